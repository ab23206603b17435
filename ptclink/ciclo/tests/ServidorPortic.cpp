#include "ptclink/ciclo/tests/ServidorPortic.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

ServidorPortic::~ServidorPortic()
{
    if (proceso_.state() != QProcess::NotRunning) {
        proceso_.kill();
        proceso_.waitForFinished(5000);
    }
}

void ServidorPortic::configura(const QJsonObject& config)
{
    QFile f(dir_.filePath(QStringLiteral("config.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(config).toJson());
}

QString ServidorPortic::arranca(const QJsonObject& config, bool tls)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return QStringLiteral("python3 no está instalado");
    configura(config);
    QStringList args{QStringLiteral(VELMORA_SOURCE_DIR "/ptclink/ciclo/tests/servidor_portic.py"), QStringLiteral("--config"),
                     dir_.filePath(QStringLiteral("config.json"))};
    tls_ = tls;
    if (tls) {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) return QStringLiteral("openssl no está instalado");
        QProcess o;
        o.setWorkingDirectory(dir_.path());
        o.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2",
                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!o.waitForFinished(60000) || o.exitCode() != 0) return QString::fromUtf8(o.readAllStandardError());
        args << QStringLiteral("--cert") << dir_.filePath(QStringLiteral("cert.pem")) << QStringLiteral("--key")
             << dir_.filePath(QStringLiteral("key.pem"));
    }
    proceso_.start(python, args);
    if (!proceso_.waitForStarted(10000)) return QStringLiteral("no arranca el servidor");
    while (!proceso_.canReadLine()) {
        if (!proceso_.waitForReadyRead(10000)) return QString::fromUtf8(proceso_.readAllStandardError());
    }
    puerto_ = proceso_.readLine().trimmed().toInt();
    return puerto_ > 0 ? QString() : QStringLiteral("puerto no válido");
}

QString ServidorPortic::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/soap/servlet/rpcrouter").arg(tls_ ? "https" : "http").arg(puerto_);
}

QList<QJsonObject> ServidorPortic::peticiones() const
{
    QList<QJsonObject> r;
    QFile f(dir_.filePath(QStringLiteral("requests.jsonl")));
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty()) r << QJsonDocument::fromJson(l).object();
    return r;
}

int ServidorPortic::llamadas(const QString& op, const QString& id) const
{
    int n = 0;
    for (const QJsonObject& p : peticiones()) {
        if (p.value("op").toString() != op) continue;
        if (!id.isEmpty() && p.value("params").toArray().at(2).toArray().at(1).toString() != id) continue;
        ++n;
    }
    return n;
}
