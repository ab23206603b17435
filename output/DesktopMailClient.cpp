#include "output/DesktopMailClient.h"

#include "output/MailComposer.h"
#include "output/MailError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace mail {

namespace {

// Display names become file names: no folders, nothing the file system or the
// mail client would read as something else.
QString fileNameFor(const QString& displayName)
{
    QString n = displayName;
    for (QChar& c : n)
        if (c.unicode() < 0x20 || QStringLiteral("\"*/:<>?\\|").contains(c))
            c = QLatin1Char('_');
    n = n.trimmed();
    while (n.startsWith(QLatin1Char('.')) || n.startsWith(QLatin1Char('-')))
        n.remove(0, 1);
    return n.isEmpty() ? QStringLiteral("adjunto") : n;
}

QString exitText(int code, const QString& output)
{
    QString text;
    switch (code) {
    case 1: text = QStringLiteral("xdg-email no ha aceptado los datos del mensaje."); break;
    case 2: text = QStringLiteral("No se encuentra uno de los ficheros adjuntos."); break;
    case 3: text = QStringLiteral("No hay ningún programa de correo configurado en el escritorio."); break;
    case 4: text = QStringLiteral("El programa de correo del escritorio no ha podido abrir el mensaje."); break;
    case 5: text = QStringLiteral("No hay permiso para leer uno de los ficheros adjuntos."); break;
    default: text = QStringLiteral("xdg-email ha terminado con el código %1.").arg(code); break;
    }
    if (!output.trimmed().isEmpty())
        text += QLatin1Char(' ') + output.trimmed();
    return text;
}

}

QStringList DesktopMailClient::arguments(const DesktopMail& mail, const QString& stagingDir)
{
    // Only plain addresses go on the command line: xdg-email reads an argument
    // such as "mailto:x?attach=..." as a whole mail URL, and one starting with
    // "-" as an option.
    const auto to = MailComposer::parseAddressList(mail.to);
    const auto cc = MailComposer::parseAddressList(mail.cc);
    const auto bcc = MailComposer::parseAddressList(mail.bcc);

    QStringList args{QStringLiteral("--utf8")};
    for (const auto& a : cc)
        args << QStringLiteral("--cc") << QString::fromUtf8(a.address);
    for (const auto& a : bcc)
        args << QStringLiteral("--bcc") << QString::fromUtf8(a.address);
    if (!mail.subject.isEmpty())
        args << QStringLiteral("--subject") << mail.subject;
    const QString body = mail.html ? MailComposer::plainTextFromHtml(mail.body) : mail.body;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;

    // Every attachment is copied under its display name: the client reads the
    // files after we return, when the caller may already have removed its own.
    for (int i = 0; i < mail.attachments.size(); ++i) {
        const QFileInfo file(mail.attachments.at(i));
        if (mail.attachments.at(i).isEmpty() || !file.isFile())
            continue;
        const QString wanted = i < mail.attachmentNames.size() ? mail.attachmentNames.at(i).trimmed() : QString();
        const QString name = fileNameFor(wanted.isEmpty() ? file.fileName() : wanted);
        // A folder per attachment, so two equal names do not collide.
        const QString folder = stagingDir + QStringLiteral("/%1").arg(i + 1);
        const QString copy = folder + QLatin1Char('/') + name;
        QFile::remove(copy);
        if (!QDir().mkpath(folder) || !QFile::copy(file.absoluteFilePath(), copy))
            throw MailError(QStringLiteral("No se ha podido preparar el adjunto %1.").arg(name));
        args << QStringLiteral("--attach") << copy;
    }
    for (const auto& a : to)
        args << QString::fromUtf8(a.address);
    return args;
}

void DesktopMailClient::open(const DesktopMail& mail)
{
    const QString program = QStandardPaths::findExecutable(programName());
    if (program.isEmpty())
        throw MailError(QStringLiteral("No se encuentra el programa xdg-email (paquete xdg-utils)."));

    // The client reads the attachments after we return, so the copies stay.
    QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/velmora-correo-XXXXXX"));
    if (!staging.isValid())
        throw MailError(QStringLiteral("Ha habido un problema recuperando el directorio temporal."));
    staging.setAutoRemove(false);
    QStringList args;
    try {
        args = arguments(mail, staging.path());
    } catch (...) {
        staging.setAutoRemove(true);
        throw;
    }
    if (QDir(staging.path()).isEmpty())
        QDir().rmdir(staging.path());

    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start();
    if (!process->waitForStarted(10000)) {
        const QString why = process->errorString();
        delete process;
        QDir(staging.path()).removeRecursively();
        throw MailError(QStringLiteral("No se ha podido abrir el programa de correo: ") + why);
    }
    // xdg-email usually ends at once; with some clients it waits for them.
    if (process->waitForFinished(5000)) {
        const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        const QString output = QString::fromLocal8Bit(process->readAll());
        delete process;
        if (code != 0) {
            // Nobody took the copies.
            QDir(staging.path()).removeRecursively();
            throw MailError(exitText(code, output));
        }
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

}
