#pragma once

#include <QRect>

class QScreen;

namespace ui {

// The screen that holds the largest part of `outer`, a window's outer
// rectangle in screen pixels; none when no screen holds any of it (a
// monitor that has gone).
QScreen* screenHoldingMostOf(const QRect& outer);

// `outer` moved the least that puts it wholly on `screen`: within the part
// the desktop leaves free for windows where it fits there, else within the
// whole screen. Whatever is larger than the screen keeps its left or top
// edge on the screen's.
QRect movedOntoScreen(const QRect& outer, const QScreen& screen);

} // namespace ui
