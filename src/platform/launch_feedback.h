#pragma once

#include <QString>

class QWindow;

namespace kesto {

// The desktop's feedback while a program it launched is starting (a busy
// cursor, a "starting" entry in the task bar). Under X11 that is a startup
// notification named by the id the launcher hands the new process in
// DESKTOP_STARTUP_ID; the toolkit ends it when the process shows its first
// window, which a start that only passes its request to the program
// already running never does. Where there is no X11 display these do
// nothing (Wayland's launches travel as activation tokens instead).

// Tells the window system that `window`, just brought to the front,
// answers the launch `launchId` (its _NET_STARTUP_ID), and asks for the
// focus with the launch's time, so that a window manager that keeps
// programs from stealing the focus lets it come forward over the window
// the user launched it from.
void answerLaunch(QWindow* window, const QString& launchId);

// Ends the desktop's feedback for the launch `launchId`.
void endLaunchFeedback(const QString& launchId);

} // namespace kesto
