#pragma once

#include <QString>

namespace modMain {
class Program;
}

namespace kesto {

// Brings whichever of the main and settings windows is loaded to the
// front, restored if it was minimised, with any dialog open over it.
void raiseLoadedWindow(modMain::Program& program);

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
