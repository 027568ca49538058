/*
 * Sets up a fixed-size dialog with the design's palette and a system menu and close control, sizes
 * its client area from twips, and centres it on the screen with the frame counted.
 */
#include "ui/dialog_window.h"

#include "ui/design_palette.h"
#include "ui/form_window.h"
#include "ui/twips.h"

namespace ui {

DialogWindow::DialogWindow(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setPalette(designPalette());
}

void DialogWindow::setClientAreaTwips(double width, double height)
{
    // setFixedSize pins minimum and maximum alike, so the user cannot resize the dialog.
    setFixedSize(pixels(width), pixels(height));
}

void DialogWindow::centreOnScreen()
{
    // Before the window manager has framed the dialog, this is the last frame seen or the style's
    // estimate, so the centre is off by any error in that guess.
    const QMargins frame = expectedFrame(this);
    const float outerWidth = twips(width() + frame.left() + frame.right());
    const float outerHeight = twips(height() + frame.top() + frame.bottom());
    const QPoint centred = centredPositionTwips(outerWidth, outerHeight);
    move(positionPixels(centred.x()), positionPixels(centred.y()));
}

} // namespace ui
