/*
 * Queries, stops and starts systemd units by running systemctl through a replaceable runner, which
 * defaults to runCommand(). systemctl() builds the full argument list for each request, and stop()
 * and start() ask isActive() first, so a unit already seen in the wanted state is left alone. They
 * return an empty text on success, else a message saying what failed.
 */
#include "platform/ServiceControl.h"

#include <QProcess>

namespace platform {

CommandResult runCommand(const QString& program, const QStringList& args, int timeoutMs)
{
    CommandResult r;
    QProcess p;
    p.start(program, args); // no shell
    if (!p.waitForStarted(5000)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    // A command that overruns is killed and returned with started true and exitCode still at its
    // initial -1, so callers test both fields.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.error = QStringLiteral("Tiempo de espera agotado.");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    r.error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

ServiceControl::ServiceControl(QString host)
    : host_(std::move(host)), runner_([](const QString& prog, const QStringList& args) { return runCommand(prog, args); })
{
}

CommandResult ServiceControl::systemctl(const QStringList& args) const
{
    QStringList all;
    // For host "srv1" the arguments become -H srv1 is-active --quiet velmora.service; "LOCALHOST"
    // adds nothing.
    if (!host_.isEmpty() && host_.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        all << QStringLiteral("-H") << host_;
    all << args;
    return runner_(QStringLiteral("systemctl"), all);
}

static QString unitName(const QString& unit)
{
    return unit.endsWith(QLatin1String(".service")) ? unit : unit + QStringLiteral(".service");
}

bool ServiceControl::isActive(const QString& unit) const
{
    const CommandResult r = systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), unitName(unit)});
    return r.started && r.exitCode == 0;
}

QString ServiceControl::stop(const QString& unit) const
{
    if (!isActive(unit))
        return QString();
    const CommandResult r = systemctl({QStringLiteral("stop"), unitName(unit)});
    if (!r.started || r.exitCode != 0)
        return r.error.isEmpty() ? QStringLiteral("No se pudo detener el servicio %1.").arg(unit) : r.error;
    return QString();
}

QString ServiceControl::start(const QString& unit) const
{
    if (isActive(unit))
        return QString();
    const CommandResult r = systemctl({QStringLiteral("start"), unitName(unit)});
    if (!r.started || r.exitCode != 0)
        return r.error.isEmpty() ? QStringLiteral("No se pudo iniciar el servicio %1.").arg(unit) : r.error;
    return QString();
}

QString ServiceControl::restart(const QString& unit) const
{
    const QString s = stop(unit);
    // A failed stop ends the restart here, so start() is not tried on a unit that may still be
    // running.
    if (!s.isEmpty())
        return s;
    return start(unit);
}

} // namespace platform
