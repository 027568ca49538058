#pragma once

#include <QString>

class QWidget;

namespace ui {

// Tells a screen reader about a result that appears away from the focus,
// such as the status line after a clean. Screen readers on AT-SPI speak a
// change to the description of the focused control at once, so the text
// becomes for a while the description of the control that has the focus
// in the window (the window itself when nothing in it has), and a further
// announcement of the same text is spoken again.
void announce(QWidget* window, const QString& text);

// How long an announced text stays the control's description: long enough
// for a screen reader to read it again on request, short enough that it
// does not linger once the status line has moved on.
inline constexpr int kAnnouncementMs = 10000;

} // namespace ui
