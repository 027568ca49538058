#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace kesto {
namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the interface thread.
void onSignal(int)
{
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &wake, 1);
}

} // namespace

void watchTerminationRequests(std::function<void()> request)
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;

    auto* notifier =
        new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, request = std::move(request)] {
                         char wake = 0;
                         [[maybe_unused]] const auto read = ::read(signalPipe[1], &wake, 1);
                         notifier->setEnabled(false);
                         request();
                     });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace kesto
