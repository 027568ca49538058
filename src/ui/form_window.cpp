#include "ui/form_window.h"

#include "platform/window_system.h"
#include "settings/persistent_settings.h"
#include "shared/rounding.h"
#include "ui/design_palette.h"
#include "ui/screen_fit.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QStyle>

#include <algorithm>

namespace ui {
namespace {

// The last frame a window manager drew around one of our windows in this
// run: the best guess for the next window before it is framed.
std::optional<QMargins> lastSeenFrame;
std::optional<QMargins> assumedFrameOverride;

QMargins styleFrameEstimate(const QStyle* style)
{
    const int border = std::max(1, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    const int titleBar = std::max(18, style->pixelMetric(QStyle::PM_TitleBarHeight));
    return QMargins(border, titleBar + border, border, border);
}

} // namespace

QMargins expectedFrame(const QWidget* window)
{
    return lastSeenFrame.value_or(
        assumedFrameOverride.value_or(styleFrameEstimate(window->style())));
}

FormWindow::FormWindow(QWidget* parent) : QMainWindow(parent)
{
    // A fixed single border with a minimise control and no maximise control.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setPalette(designPalette());
}

int FormWindow::narrowestClientWidthPx() const
{
    // A menu bar narrower than its titles hides the last ones behind an
    // extension arrow, as a large desktop font would make it.
    return menuWidget() ? menuWidget()->sizeHint().width() : 0;
}

std::optional<QMargins> FormWindow::realFrameMargins() const
{
    if (!isVisible())
        return std::nullopt;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (outer == inner)
        return std::nullopt;
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QMargins FormWindow::frameMarginsPx() const
{
    if (const auto real = realFrameMargins())
        return *real;
    return expectedFrame(this);
}

QMargins FormWindow::assumedFrame() const
{
    return assumedFrameOverride.value_or(styleFrameEstimate(style()));
}

// The client area is measured in twips, which grow with the desktop's
// text; the frame and the menu bar at the design's own 15 twips a pixel, as
// the text was when they were designed: the window manager's frame does
// not grow with the text, and a menu bar grows less than its font. So a
// larger font never makes the design seem smaller than at the default.
float FormWindow::HeightAsDesigned() const
{
    const QMargins frame = assumedFrame();
    const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    return twips(height() - menu) +
           static_cast<float>((menu + frame.top() + frame.bottom()) * kTwipsPerPixel);
}

float FormWindow::WidthAsDesigned() const
{
    const QMargins frame = assumedFrame();
    return twips(width()) + static_cast<float>((frame.left() + frame.right()) * kTwipsPerPixel);
}

void FormWindow::setAssumedFrame(std::optional<QMargins> frame)
{
    assumedFrameOverride = frame;
}

void FormWindow::rememberFrame(std::optional<QMargins> frame)
{
    lastSeenFrame = frame;
}

float FormWindow::Height() const
{
    const QMargins frame = frameMarginsPx();
    return twips(height() + frame.top() + frame.bottom());
}

float FormWindow::Width() const
{
    const QMargins frame = frameMarginsPx();
    return twips(width() + frame.left() + frame.right());
}

float FormWindow::Left() const
{
    return positionTwips(x());
}

float FormWindow::Top() const
{
    return positionTwips(y());
}

void FormWindow::setOuterSizePx(int width, int height)
{
    requestedOuterPx_ = QSize(width, height);
    sizedWithRealFrame_ = realFrameMargins().has_value();
    const QMargins frame = frameMarginsPx();
    setFixedSize(std::max({1, width - frame.left() - frame.right(), narrowestClientWidthPx()}),
                 std::max(1, height - frame.top() - frame.bottom()));
}

void FormWindow::setHeight(float twips)
{
    setOuterSizePx(pixels(Width()), pixels(twips));
}

void FormWindow::setWidth(float twips)
{
    setOuterSizePx(pixels(twips), pixels(Height()));
}

void FormWindow::setLeft(float twips)
{
    move(positionPixels(twips), y());
}

void FormWindow::setTop(float twips)
{
    move(x(), positionPixels(twips));
}

void FormWindow::Move(float left, float top)
{
    move(positionPixels(left), positionPixels(top));
}

QRect FormWindow::outerRectPx() const
{
    return QRect(pos(), size().grownBy(frameMarginsPx()));
}

void FormWindow::keepOnScreen()
{
    if (!kesto::currentWindowSystem().reportsWindowPositions)
        return;
    const QRect outer = outerRectPx();
    if (const QScreen* screen = screenHoldingMostOf(outer))
        move(movedOntoScreen(outer, *screen).topLeft());
}

settings::WindowGeometry FormWindow::geometryTwips() const
{
    // A size at a larger font is a fraction of a twip; the file holds whole
    // ones, which give back the same pixels at any font up to 15 times the
    // usual size.
    const auto whole = [](float twips) {
        return static_cast<float>(kesto::roundHalfEven(twips));
    };
    return {whole(Height()), whole(Left()), whole(Top()), whole(Width())};
}

void FormWindow::saveGeometry(settings::SettingsStore& store) const
{
    if (kesto::currentWindowSystem().reportsWindowPositions)
        settings::SaveGeometry(store, geometryTwips());
    else
        settings::SaveSize(store, geometryTwips());
}

void FormWindow::storeGeometry(settings::AppSettingsRecord& record) const
{
    if (kesto::currentWindowSystem().reportsWindowPositions)
        settings::StoreGeometry(geometryTwips(), record);
    else
        settings::StoreSize(geometryTwips(), record);
}

void FormWindow::setClientAreaTwips(double width, double height)
{
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setFixedSize(std::max(pixels(width), narrowestClientWidthPx()), pixels(height) + menuHeight);
}

bool FormWindow::event(QEvent* event)
{
    // The menus exist by the time the window is first polished.
    if (event->type() == QEvent::Polish)
        useDesignPalette(this);
    const bool handled = QMainWindow::event(event);
    // A new desktop font may widen the menu bar.
    if (event->type() == QEvent::FontChange && requestedOuterPx_.isValid())
        setOuterSizePx(requestedOuterPx_.width(), requestedOuterPx_.height());
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::Show) {
        if (const auto real = realFrameMargins()) {
            lastSeenFrame = real;
            if (!sizedWithRealFrame_ && requestedOuterPx_.isValid())
                setOuterSizePx(requestedOuterPx_.width(), requestedOuterPx_.height());
            sizedWithRealFrame_ = true;
        }
    }
    return handled;
}

void FormWindow::Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    unloadWork();
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
    afterClose();
}

} // namespace ui
