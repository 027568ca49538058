#pragma once

#include <optional>

namespace kesto {

// What the desktop's window system tells a program and lets it do. X11 and
// Windows say where every window stands, put a popup where the program
// asks, and let a program take a key for the whole desktop. Wayland does
// none of that: the compositor places windows itself and never says where,
// places a popup relative to its parent window, and leaves system-wide keys
// to the desktop.
struct WindowSystem
{
    // Where a top-level window stands can be read back, in the same screen
    // coordinates the program moves it in.
    bool reportsWindowPositions = true;
    // A program may take a key for the whole desktop.
    bool offersGlobalKeys = true;
    // Every window is composited, so a window's unpainted parts show what
    // is behind it; elsewhere a shaped window is cut out with a mask.
    bool seeThroughWindows = false;
};

// The window system the application's windows are on. Decided by the
// toolkit's platform, which is chosen at start-up (the same Linux program
// runs on X11 and on Wayland), so no build option can tell.
WindowSystem currentWindowSystem();

// Makes currentWindowSystem() answer as the given one, for tests that run
// on a virtual screen; empty for the real one again.
void useWindowSystem(std::optional<WindowSystem> windowSystem);

} // namespace kesto
