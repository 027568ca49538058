#include "app/raise_window.h"

#include "app/instance_request.h"
#include "app/modMain.h"
#include "platform/launch_feedback.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_monitor.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace kesto {
namespace {

const char* const kTokenVariable = "XDG_ACTIVATION_TOKEN";

void bringToFront(QWidget* window)
{
    // A window on its way out is never shown again.
    if (!window || !window->isVisible())
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void raiseLoadedWindow(modMain::Program& program)
{
    QWidget* loaded = program.loadedMainWindow();
    if (!loaded)
        loaded = program.loadedSettingsWindow();
    bringToFront(loaded);
    // About and Help are modal over the main window: they stay the front.
    bringToFront(QApplication::activeModalWidget());
}

void finishLaunch(modMain::Program& program, const QString& shown, const QString& launchId)
{
    QWidget* front = nullptr;
    if (shown == request::kShowMain) {
        front = QApplication::activeModalWidget();
        if (!front)
            front = program.loadedSettingsWindow();
        if (!front)
            front = program.loadedMainWindow();
    } else if (shown == request::kShowHistory) {
        front = program.memoryMonitor().historyWindow();
    }
    if (front && front->isVisible())
        answerLaunch(front->windowHandle(), launchId);
    endLaunchFeedback(launchId);
}

ActivationTokenInUse::ActivationTokenInUse(const QString& token) : token_(token.toUtf8())
{
    if (!token_.isEmpty())
        qputenv(kTokenVariable, token_);
}

ActivationTokenInUse::~ActivationTokenInUse()
{
    // A token no window used (no window asked, or no Wayland) is stale by
    // the next request, and a claim helper started later must not inherit it.
    if (!token_.isEmpty() && qgetenv(kTokenVariable) == token_)
        qunsetenv(kTokenVariable);
}

} // namespace kesto
