#pragma once

#include <QString>

class QWidget;

namespace ui {

// Tells a screen reader about a result that appears away from the focus,
// such as the status line after a clean. The window holds an unseen
// notification that shows with the text: screen readers on AT-SPI speak a
// notification as it appears, whatever has the focus, and the same text
// again when it appears again.
void announce(QWidget* window, const QString& text);

// How long an announced notification stays up for a screen reader to read
// again on request.
inline constexpr int kAnnouncementMs = 10000;

// The notification a window announces with; null before its first
// announcement.
QWidget* announcementOf(const QWidget* window);

} // namespace ui
