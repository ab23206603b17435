#pragma once
// What the tests' local SOAP services (servidor_soap.py and its services) share from the C++
// side: the process on 127.0.0.1, its configuration file and the requests it recorded.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ServidorSoap {
public:
    ~ServidorSoap();
    void configura(const QJsonObject& config);
    // Requests received so far: {"op", "ns", "params": [[name, value]...], "path", ...}.
    QList<QJsonObject> peticiones() const;
    int llamadas(const QString& op) const;
    // A parameter of a request.
    static QString parametro(const QJsonObject& peticion, const QString& nombre);

protected:
    // Starts the service script (a path below the source folder) with the configuration and
    // `extra` arguments. Empty when it runs, else why not.
    QString lanza(const QString& script, const QJsonObject& config, const QStringList& extra = {});

    QTemporaryDir dir_;
    QProcess proceso_;
    int puerto_ = 0;
};
