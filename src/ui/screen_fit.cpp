#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ui {
namespace {

qint64 area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

QRect movedInside(QRect outer, const QRect& within)
{
    outer.moveLeft(
        std::max(within.left(), std::min(outer.left(), within.right() + 1 - outer.width())));
    outer.moveTop(
        std::max(within.top(), std::min(outer.top(), within.bottom() + 1 - outer.height())));
    return outer;
}

} // namespace

QScreen* screenHoldingMostOf(const QRect& outer)
{
    QScreen* holding = nullptr;
    qint64 largest = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const qint64 held = area(outer.intersected(screen->geometry()));
        if (held > largest) {
            largest = held;
            holding = screen;
        }
    }
    return holding;
}

QRect movedOntoScreen(const QRect& outer, const QScreen& screen)
{
    // A panel may cover part of the screen; a window too large for the
    // rest still goes no further past the screen's edges than it must.
    return movedInside(movedInside(outer, screen.availableGeometry()), screen.geometry());
}

} // namespace ui
