#pragma once

#include <QRect>
#include <QSize>

// The windows are designed in twips: 15 to a device-independent pixel
// (1/1440 inch at 96 dpi) at the desktop's default font. Larger desktop
// text makes every twip larger by the same ratio, as larger text does on
// Windows, so the windows and their fonts grow together. Qt's high-DPI
// scaling does the rest.
namespace ui {

inline constexpr double kTwipsPerPixel = 15.0;
// The desktop font the windows were designed beside, in points.
inline constexpr double kDefaultDesktopPointSize = 9.0;

// The desktop's general font over the default one; 1 at the default size
// and below, so the designed sizes are the smallest the windows take.
double textScale();

// Sizes: twips that grow with the desktop's text.
int pixels(double twips);
float twips(int pixels);

// Places: where a window stands is a point on the screen, not a size, so
// it stays at 15 twips a pixel whatever the font. A place stored at one
// font size is the same place at another.
int positionPixels(double twips);
float positionTwips(int pixels);

inline QRect pixelRect(double left, double top, double width, double height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

// The primary screen's size in the twips of places.
QSize screenSizeTwips();

// Where a window of the given outer size (in the twips of sizes) stands
// centred on the screen, in the twips of places: each difference rounded
// to a whole twip, then halved by integer division.
QPoint centredPositionTwips(float width, float height);

} // namespace ui
