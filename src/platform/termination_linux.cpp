#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace kesto {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler writes to the first socket, the interface thread reads the
// second.
int wakeSockets[2] = {-1, -1};

void setAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The first request is handled whole before a second one is delivered.
    for (const int signal : kTerminationSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals)
        sigaction(signal, &action, nullptr);
}

// Only async-signal-safe work here. The first request unloads the program;
// a second one, while that unload still runs (or hangs), ends it at once as
// the system's default action does. The write never blocks: when the
// socket is full, a wake-up is waiting already.
void onSignal(int)
{
    const int savedErrno = errno;
    setAction(SIG_DFL);
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(wakeSockets[0], &wake, 1);
    errno = savedErrno;
}

} // namespace

void watchTerminationRequests(std::function<void()> request)
{
    if (wakeSockets[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeSockets) != 0)
        return;

    auto* notifier =
        new QSocketNotifier(wakeSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, request = std::move(request)] {
                         char wake = 0;
                         [[maybe_unused]] const auto read = ::read(wakeSockets[1], &wake, 1);
                         notifier->setEnabled(false);
                         request();
                     });
    setAction(onSignal);
}

} // namespace kesto
