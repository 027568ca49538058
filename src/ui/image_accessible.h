#pragma once

class QWidget;

namespace ui {

// Marks a widget that only draws a picture, so that a screen reader finds
// it as an image under its accessible name rather than as an empty filler.
void markAsImage(QWidget* picture);

} // namespace ui
