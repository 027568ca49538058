#pragma once

#include "ui/design_colours.h"

#include <QColor>
#include <QPalette>

class QMenu;
class QWidget;

namespace ui {

QColor designColour(design::Rgb colour);

// The light palette of the design, every role and every group set, so that
// a window that carries it draws the designed colours on the designed
// backgrounds whatever the desktop's palette, and no role of a dark desktop
// palette reaches a control inside.
QPalette designPalette();

// A list's palette: the design's, on its own background. Set on the list
// itself, so no colour of a container (a frame's red caption) reaches its
// items or scroll bars.
QPalette listPalette(design::Rgb background);

// Gives a window, and every menu it holds (menus are windows of their own
// and inherit nothing), the design's palette.
void useDesignPalette(QWidget* window);

// A submenu shared by several menus (the tray's and a window's) takes the
// palette of the menu it opens from, each time it opens: the design's
// under a window's menu bar, the desktop's in the tray.
void followOpeningMenuPalette(QMenu* submenu);

} // namespace ui
