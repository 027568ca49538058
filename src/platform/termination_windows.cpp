#include "platform/termination.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kesto {
namespace {

// Windows ends the process once the handler returns from these, so the
// handler waits (a little less than the system's own allowance) until the
// unload work has run.
constexpr int kUnloadAllowanceMs = 4000;

std::function<void()>* requestOnInterfaceThread = nullptr;
QSemaphore* unloaded = nullptr;
std::atomic<bool> requested = false;

// Runs on a thread Windows starts for the purpose: the request itself goes
// to the interface thread.
BOOL WINAPI onConsoleControl(DWORD event)
{
    auto* application = QCoreApplication::instance();
    // A second request, while the first one's unload still runs (or
    // hangs), goes to the system's own handler, which ends the process.
    if (!application || !requestOnInterfaceThread || requested.exchange(true))
        return FALSE;
    QMetaObject::invokeMethod(
        application,
        [] {
            (*requestOnInterfaceThread)();
            unloaded->release();
        },
        Qt::QueuedConnection);
    const bool endsProcessOnReturn =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (endsProcessOnReturn)
        unloaded->tryAcquire(1, kUnloadAllowanceMs);
    return TRUE;
}

} // namespace

// A desktop session that ends (logging off, shutting down) reaches the
// windows as WM_ENDSESSION, which the toolkit turns into aboutToQuit: the
// program unloads its windows there. What is left are the requests a
// console sends: Ctrl+C, Ctrl+Break and closing the console window.
void watchTerminationRequests(std::function<void()> request)
{
    if (requestOnInterfaceThread)
        return;
    requestOnInterfaceThread = new std::function<void()>(std::move(request));
    unloaded = new QSemaphore;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

} // namespace kesto
