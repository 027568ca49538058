#include "ui/twips.h"

#include "shared/rounding.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ui {

double textScale()
{
    const double desktop = QGuiApplication::font().pointSizeF();
    // A font given in pixels only has no point size: taken as the default.
    if (desktop <= 0)
        return 1.0;
    return std::max(1.0, desktop / kDefaultDesktopPointSize);
}

int pixels(double twips)
{
    return static_cast<int>(kesto::roundHalfEven(twips * textScale() / kTwipsPerPixel));
}

float twips(int pixels)
{
    return static_cast<float>(pixels * kTwipsPerPixel / textScale());
}

int positionPixels(double twips)
{
    return static_cast<int>(kesto::roundHalfEven(twips / kTwipsPerPixel));
}

float positionTwips(int pixels)
{
    return static_cast<float>(pixels * kTwipsPerPixel);
}

QSize screenSizeTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    return QSize(static_cast<int>(positionTwips(size.width())),
                 static_cast<int>(positionTwips(size.height())));
}

QPoint centredPositionTwips(float width, float height)
{
    const QSize screen = screenSizeTwips();
    // A size in the twips of places: as large as it is in pixels.
    const double scale = textScale();
    return QPoint(kesto::roundToInt32(screen.width() - width * scale).value_or(0) / 2,
                  kesto::roundToInt32(screen.height() - height * scale).value_or(0) / 2);
}

} // namespace ui
