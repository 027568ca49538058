#pragma once

#include <QIcon>
#include <QWidget>

namespace ui {

// The program's logo as its window icon.
QIcon programIcon();

// The logo drawn to fill the widget, sharp at any screen scale.
QWidget* makeLogo(QWidget* parent);

} // namespace ui
