#pragma once
// The system log (syslog) in place of the event log.
#include <QString>

namespace platform {

enum class LogLevel { Error, Warning, Information, Debug };

class EventLog {
public:
    explicit EventLog(const QString& ident);
    ~EventLog();
    void write(LogLevel level, const QString& message) const;

private:
    QByteArray ident_;
};

} // namespace platform
