/*
 * Launches the Python test server through the inherited lanza, first writing a key and certificate
 * with openssl if TLS is wanted. The tls_ flag set by arranca later picks the scheme in url, so
 * start the server before asking for its address.
 */
#include "ptclink/ciclo/tests/ServidorPortic.h"

#include <QStandardPaths>

QString ServidorPortic::arranca(const QJsonObject& config, bool tls)
{
    QStringList args;
    tls_ = tls;
    if (tls) {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) return QStringLiteral("openssl no está instalado");
        QProcess o;
        o.setWorkingDirectory(dir_.path());
        // The relative names key.pem and cert.pem land in dir_, where the arguments below and
        // certificado look for them.
        o.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2",
                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!o.waitForFinished(60000) || o.exitCode() != 0) return QString::fromUtf8(o.readAllStandardError());
        args << QStringLiteral("--cert") << dir_.filePath(QStringLiteral("cert.pem")) << QStringLiteral("--key")
             << dir_.filePath(QStringLiteral("key.pem"));
    }
    return lanza(QStringLiteral("ptclink/ciclo/tests/servidor_portic.py"), config, args);
}

QString ServidorPortic::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/soap/servlet/rpcrouter").arg(tls_ ? "https" : "http").arg(puerto_);
}

int ServidorPortic::llamadas(const QString& op, const QString& id) const
{
    if (id.isEmpty()) return ServidorSoap::llamadas(op);
    int n = 0;
    // The message id is compared with the second entry of the third call parameter.
    for (const QJsonObject& p : peticiones())
        if (p.value("op").toString() == op && p.value("params").toArray().at(2).toArray().at(1).toString() == id) ++n;
    return n;
}
