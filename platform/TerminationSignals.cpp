/*
 * Turns a signal into a Qt event: the handler writes one byte to a socket pair, and a notifier on
 * the other end drains it and runs the stored callback from the event loop.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int fds[2] = {-1, -1};
std::function<void()> callback;

void handler(int)
{
    // A signal handler may call only async-signal-safe functions, and write is one of them.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(fds[0], &c, 1);
}

} // namespace

void TerminationSignals::install(std::function<void()> onSignal)
{
    callback = std::move(onSignal);
    // A repeated install replaces the callback but keeps the existing sockets and notifier.
    if (fds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char buf[16];
            while (::read(fds[1], buf, sizeof buf) == static_cast<ssize_t>(sizeof buf)) {}
            if (callback) callback();
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

} // namespace platform
