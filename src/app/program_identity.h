#pragma once

namespace kesto {

// How the desktop knows this program. The application name is the name it
// is started by: the toolkit takes it for the window class and for the
// tray's StatusNotifier id, neither of which may hold a space; the name
// people read ("Kesto Orvelle") is given wherever it is shown.
void nameTheProgram();

// The desktop entry's id, for the window system to match the windows to
// the entry (the Wayland app id, the docks' grouping). Needs the
// application object, which resets it when it is made.
void nameTheDesktopEntry();

} // namespace kesto
