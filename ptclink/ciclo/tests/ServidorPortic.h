#pragma once
// The test's Portic web service (servidor_portic.py) on 127.0.0.1, plus a self-signed
// certificate for it when TLS is asked for.
#include "servicehost/tests/ServidorSoap.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class ServidorPortic : public ServidorSoap {
public:
    // Empty when it runs, else why not.
    QString arranca(const QJsonObject& config, bool tls = false);
    QString url() const;
    QString certificado() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    // Calls of `op`; with `id`, only those asking for that message.
    int llamadas(const QString& op, const QString& id = {}) const;

private:
    bool tls_ = false;
};
