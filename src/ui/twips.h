#pragma once

#include "shared/rounding.h"

#include <QRect>
#include <QSize>

// The windows are designed in twips: 15 to a device-independent pixel
// (1/1440 inch at 96 dpi). Qt's high-DPI scaling does the rest.
namespace ui {

inline constexpr double kTwipsPerPixel = 15.0;

inline int pixels(double twips)
{
    return static_cast<int>(kesto::roundHalfEven(twips / kTwipsPerPixel));
}

inline float twips(int pixels)
{
    return static_cast<float>(pixels * kTwipsPerPixel);
}

inline QRect pixelRect(double left, double top, double width, double height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

// The primary screen's size in twips.
QSize screenSizeTwips();

// Where a window of the given outer size stands centred on the screen, in
// twips: each difference rounded to a whole twip, then halved by integer
// division.
QPoint centredPositionTwips(float width, float height);

} // namespace ui
