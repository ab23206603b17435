/*
 * Writes messages to syslog, mapping each level to a syslog priority.
 */
#include "platform/EventLog.h"

#include <syslog.h>

namespace platform {

EventLog::EventLog(const QString& ident) : ident_(ident.toUtf8())
{
    // openlog() may keep this pointer instead of a copy, so ident_ must live until closelog().
    openlog(ident_.constData(), LOG_PID, LOG_USER);
}

EventLog::~EventLog()
{
    closelog();
}

void EventLog::write(LogLevel level, const QString& message) const
{
    int pri = LOG_INFO;
    switch (level) {
    case LogLevel::Error: pri = LOG_ERR; break;
    case LogLevel::Warning: pri = LOG_WARNING; break;
    case LogLevel::Information: pri = LOG_INFO; break;
    case LogLevel::Debug: pri = LOG_DEBUG; break;
    }
    // The fixed format keeps a '%' in the message literal.
    syslog(pri, "%s", message.toUtf8().constData());
}

} // namespace platform
