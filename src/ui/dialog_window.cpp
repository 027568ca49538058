#include "ui/dialog_window.h"

#include "ui/form_window.h"
#include "ui/twips.h"

namespace ui {

DialogWindow::DialogWindow(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

void DialogWindow::setClientAreaTwips(double width, double height)
{
    setFixedSize(pixels(width), pixels(height));
}

void DialogWindow::centreOnScreen()
{
    const QMargins frame = expectedFrame(this);
    const float outerWidth = twips(width() + frame.left() + frame.right());
    const float outerHeight = twips(height() + frame.top() + frame.bottom());
    const QSize screen = screenSizeTwips();
    const qint32 left = kesto::roundToInt32(screen.width() - outerWidth).value_or(0) / 2;
    const qint32 top = kesto::roundToInt32(screen.height() - outerHeight).value_or(0) / 2;
    move(pixels(left), pixels(top));
}

} // namespace ui
