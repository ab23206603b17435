#pragma once
// The test's Valencia web services (servidor_valencia.py) on 127.0.0.1.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ServidorValencia {
public:
    ~ServidorValencia();
    // Empty when it runs, else why not.
    QString arranca(const QJsonObject& config);
    void configura(const QJsonObject& config);
    // The services folder ("http://127.0.0.1:port/services/").
    QString base() const;
    // Requests received so far: {"op", "ns", "params": [[name, value]...], "path", ...}.
    QList<QJsonObject> peticiones() const;
    int llamadas(const QString& op) const;
    // A parameter of a request.
    static QString parametro(const QJsonObject& peticion, const QString& nombre);

private:
    QTemporaryDir dir_;
    QProcess proceso_;
    int puerto_ = 0;
};
