#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a call on the Qt main thread, so the program closes
// its windows and database connections in order. Installed after the database client has
// started, since the client puts handlers of its own on these signals that keep the process
// running.
#include <functional>

namespace platform {

class TerminationSignals {
public:
    // The callback runs once per signal, on the thread that owns the application object.
    static void install(std::function<void()> onSignal);
};

} // namespace platform
