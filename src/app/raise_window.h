#pragma once

#include <QString>

namespace modMain {
class Program;
}

namespace kesto {

// Brings whichever of the main and settings windows is loaded to the
// front, restored if it was minimised, with any dialog open over it.
void raiseLoadedWindow(modMain::Program& program);

// A later start launched by the desktop (`launchId`, its DESKTOP_STARTUP_ID)
// has been answered by showing `shown` (a request's "show" value): the
// window brought forward takes the launch's time, so that it may come in
// front of the window the user launched it from, and the desktop's launch
// feedback (the busy cursor) ends.
void finishLaunch(modMain::Program& program, const QString& shown, const QString& launchId);

// While it lives, a window that asks for the focus does so with the
// activation token a later start was launched with, which a Wayland
// compositor requires before it hands the focus to a program the user did
// not just click. The toolkit reads the token from XDG_ACTIVATION_TOKEN when
// a window asks for the focus, and uses it once; elsewhere it is ignored.
class ActivationTokenInUse
{
public:
    explicit ActivationTokenInUse(const QString& token);
    ~ActivationTokenInUse();
    ActivationTokenInUse(const ActivationTokenInUse&) = delete;
    ActivationTokenInUse& operator=(const ActivationTokenInUse&) = delete;

private:
    QByteArray token_;
};

} // namespace kesto
