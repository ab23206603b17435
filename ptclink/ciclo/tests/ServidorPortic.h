#pragma once
// The test's Portic web service (servidor_portic.py) on 127.0.0.1, plus a self-signed
// certificate for it when TLS is asked for.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class ServidorPortic {
public:
    ~ServidorPortic();
    // Empty when it runs, else why not.
    QString arranca(const QJsonObject& config, bool tls = false);
    void configura(const QJsonObject& config);
    QString url() const;
    QString certificado() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    // Requests received so far: {"op", "ns", "params": [[name, value]...], "path", ...}.
    QList<QJsonObject> peticiones() const;
    int llamadas(const QString& op, const QString& id = {}) const;

private:
    QTemporaryDir dir_;
    QProcess proceso_;
    int puerto_ = 0;
    bool tls_ = false;
};
