#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace ui {

QSize screenSizeTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    return QSize(static_cast<int>(twips(size.width())), static_cast<int>(twips(size.height())));
}

QPoint centredPositionTwips(float width, float height)
{
    const QSize screen = screenSizeTwips();
    return QPoint(kesto::roundToInt32(screen.width() - width).value_or(0) / 2,
                  kesto::roundToInt32(screen.height() - height).value_or(0) / 2);
}

} // namespace ui
