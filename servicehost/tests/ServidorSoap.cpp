/*
 * Runs a Python test service as a child process and reads back the requests it recorded. The
 * configuration goes to a file in the object's temporary folder, the port comes back as the first
 * line of the script's output, and the requests are read from a file in that same folder. lanza
 * writes the configuration before starting the process, since its path is an argument.
 */
#include "servicehost/tests/ServidorSoap.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

ServidorSoap::~ServidorSoap()
{
    // The process must be gone before the temporary folder it works in is removed.
    if (proceso_.state() != QProcess::NotRunning) {
        proceso_.kill();
        proceso_.waitForFinished(5000);
    }
}

void ServidorSoap::configura(const QJsonObject& config)
{
    QFile f(dir_.filePath(QStringLiteral("config.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(config).toJson());
}

QString ServidorSoap::lanza(const QString& script, const QJsonObject& config, const QStringList& extra)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return QStringLiteral("python3 no está instalado");
    configura(config);
    proceso_.start(python, QStringList{QStringLiteral(VELMORA_SOURCE_DIR "/") + script, QStringLiteral("--config"),
                                       dir_.filePath(QStringLiteral("config.json"))}
                               + extra);
    if (!proceso_.waitForStarted(10000)) return QStringLiteral("no arranca el servidor");
    // Output can arrive in pieces, so this waits for a whole line before reading the port.
    while (!proceso_.canReadLine()) {
        if (!proceso_.waitForReadyRead(10000)) return QString::fromUtf8(proceso_.readAllStandardError());
    }
    // toInt gives 0 for text that is not a number, so the test for a positive port covers that
    // too.
    puerto_ = proceso_.readLine().trimmed().toInt();
    return puerto_ > 0 ? QString() : QStringLiteral("puerto no válido");
}

QList<QJsonObject> ServidorSoap::peticiones() const
{
    QList<QJsonObject> r;
    QFile f(dir_.filePath(QStringLiteral("requests.jsonl")));
    // No file yet means no requests so far.
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty()) r << QJsonDocument::fromJson(l).object();
    return r;
}

int ServidorSoap::llamadas(const QString& op) const
{
    int n = 0;
    // Reads the file again on each call, so the count is current.
    for (const QJsonObject& p : peticiones())
        if (p.value("op").toString() == op) ++n;
    return n;
}

QString ServidorSoap::parametro(const QJsonObject& peticion, const QString& nombre)
{
    // With repeated names the first one wins.
    for (const QJsonValue& v : peticion.value("params").toArray())
        if (v.toArray().at(0).toString() == nombre) return v.toArray().at(1).toString();
    return {};
}
