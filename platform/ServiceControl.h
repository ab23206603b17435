#pragma once
// Services are systemd units; restarting goes through systemctl (-H host for another machine).
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct CommandResult {
    int exitCode = -1;
    QString output;
    QString error;
    bool started = false;
};

class ServiceControl {
public:
    using Runner = std::function<CommandResult(const QString& program, const QStringList& args)>;

    // host empty or "localhost": this machine.
    explicit ServiceControl(QString host = QString());
    void setRunner(Runner runner) { runner_ = std::move(runner); } // tests
    bool isActive(const QString& unit) const;
    // Stops the unit when it is active, then starts it. Returns an empty text or the reason.
    QString restart(const QString& unit) const;
    QString stop(const QString& unit) const;
    QString start(const QString& unit) const;

private:
    CommandResult systemctl(const QStringList& args) const;
    QString host_;
    Runner runner_;
};

CommandResult runCommand(const QString& program, const QStringList& args, int timeoutMs = 30000);

} // namespace platform
