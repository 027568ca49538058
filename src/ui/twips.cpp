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

} // namespace ui
