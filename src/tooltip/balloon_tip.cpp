/*
 * Draws and times a tooltip window of its own for one control. The constructor parents the tip to
 * the control's top-level window, sets up two single-shot timers and installs an event filter on
 * the control. The filter starts the hover timer on entry or movement and dismisses the tip on
 * leave, press, hide or deactivation. When the hover timer fires, hoverElapsed checks the control
 * once more and popUpAt measures the text, places the window and builds the outline into shape_
 * and body_ before starting the auto-pop timer. paintEvent draws from shape_ and body_, so it
 * depends on popUpAt having run first.
 */
#include "tooltip/balloon_tip.h"

#include "platform/window_system.h"
#include "tooltip/system_colours.h"
#include "ui/design_palette.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace tooltip {
namespace {

constexpr int kPadding = 8;
constexpr int kRadius = 7;
constexpr int kStemHeight = 14;
constexpr int kStemWidth = 14;
// With the tip not centred, the stem's centre lands kStemInset + kStemWidth / 2 = 25 px in from
// the body's left edge, unless clamping moves the body.
constexpr int kStemInset = 18; // from the body's edge to the stem's near side
constexpr int kIconGap = 6;
constexpr int kTitleGap = 4;
constexpr int kPointerDrop = 18; // below the pointer's hotspot, clear of the arrow
constexpr int kDefaultAutoPopMs = 5000;

// Codes 2 and 3 pick the warning and error pixmaps, and any other value gives information. It is
// only called when the icon is not 0.
QStyle::StandardPixmap iconPixmap(int icon)
{
    switch (icon) {
    case 2:
        return QStyle::SP_MessageBoxWarning;
    case 3:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// contentSize measures the title row with this font and paintEvent draws it with the same font, so
// the measured row and the drawn row match.
QFont titleFont()
{
    QFont font = QToolTip::font();
    font.setBold(true);
    return font;
}

} // namespace

// With no control, the tip has no parent and no event filter, so it appears only through a direct
// call to popUpAt.
BalloonTip::BalloonTip(QWidget* control, BalloonLook look)
    : QWidget(control ? control->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                         Qt::WindowStaysOnTopHint |
                                                         Qt::WindowDoesNotAcceptFocus),
      control_(control), look_(std::move(look))
{
    setObjectName(QStringLiteral("balloonTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A mask shapes what a window takes input from, but on a compositing
    // window system not what it shows: the corners are left unpainted.
    if (kesto::currentWindowSystem().seeThroughWindows)
        setAttribute(Qt::WA_TranslucentBackground);
    setFont(QToolTip::font());
    // Drawn on the design's light colours, as the windows are.
    setPalette(ui::designPalette());

    hover_.setSingleShot(true);
    // The default of -1 takes the style's tooltip wake-up delay. A value of 0 fires on the next
    // turn of the event loop.
    hover_.setInterval(look_.initialDelayMs >= 0
                           ? look_.initialDelayMs
                           : style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    autoPop_.setSingleShot(true);
    // A value of 0 or below falls back to 5000 ms; Create always passes 8000.
    autoPop_.setInterval(look_.autoPopMs > 0 ? look_.autoPopMs : kDefaultAutoPopMs);
    connect(&hover_, &QTimer::timeout, this, &BalloonTip::hoverElapsed);
    // Hiding on time-out leaves poppedSinceEnter_ set, so moving over the control does not bring
    // the tip back until the pointer has left.
    connect(&autoPop_, &QTimer::timeout, this, &BalloonTip::hide);

    if (control_) {
        // Without this attribute the control gets no HoverMove events, and only Enter would start
        // the hover timer.
        control_->setAttribute(Qt::WA_Hover);
        control_->installEventFilter(this);
    }
}

BalloonTip::~BalloonTip()
{
    // control_ becomes null once the control is destroyed, and then there is no filter left to
    // remove.
    if (control_)
        control_->removeEventFilter(this);
}

bool BalloonTip::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false in every case, so the control still receives each event it would without the
    // tip.
    if (watched != control_)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverMove:
        // The pointer has to rest for the whole delay.
        if (!poppedSinceEnter_ && !isVisible())
            hover_.start();
        break;
    case QEvent::Leave:
        // Cleared only here: a tip dismissed by a press stays away until the pointer leaves and
        // comes back in.
        poppedSinceEnter_ = false;
        dismiss();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        dismiss();
        break;
    default:
        break;
    }
    return false;
}

void BalloonTip::dismiss()
{
    // Stopping both timers keeps a pending hover from showing the tip after a dismissal.
    hover_.stop();
    autoPop_.stop();
    hide();
}

void BalloonTip::hoverElapsed()
{
    // The control may have been hidden, disabled or destroyed while the timer ran. In that case
    // the tip stays hidden.
    if (!control_ || !control_->isVisible() || !control_->isEnabled())
        return;
    if (!look_.alwaysTip && !control_->window()->isActiveWindow())
        return;
    popUpAt(anchor());
}

QPoint BalloonTip::anchor() const
{
    // For example, a 100 by 20 centred control points at its own (50, 20), mapped to global
    // coordinates.
    if (!control_)
        return QCursor::pos();
    if (look_.centred)
        return control_->mapToGlobal(QPoint(control_->width() / 2, control_->height()));
    return QCursor::pos() + QPoint(0, kPointerDrop);
}

QStringList BalloonTip::lines() const
{
    // CR LF is tried first, so the pair counts as one break and not two. An empty text still gives
    // one empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return look_.text.split(lineBreak);
}

QSize BalloonTip::contentSize() const
{
    const QFontMetrics textMetrics(font());
    int width = 0;
    for (const QString& line : lines())
        width = std::max(width, textMetrics.horizontalAdvance(line));
    // For example, three lines at a line spacing of 16 give a height of 48.
    int height = static_cast<int>(lines().size()) * textMetrics.lineSpacing();

    // For example, a 16 px icon, the 6 px gap and a title advance of 60 make the title row 82
    // wide, and it adds max(16, title height) + 4 to the height.
    if (!look_.title.isEmpty() || look_.icon != 0) {
        const QFontMetrics titleMetrics(titleFont());
        const int iconSize = look_.icon != 0 ? style()->pixelMetric(QStyle::PM_SmallIconSize) : 0;
        const int titleWidth =
            iconSize + (iconSize ? kIconGap : 0) + titleMetrics.horizontalAdvance(look_.title);
        width = std::max(width, titleWidth);
        height += std::max(iconSize, titleMetrics.height()) + kTitleGap;
    }
    return QSize(width, height);
}

void BalloonTip::popUpAt(const QPoint& anchor)
{
    const QSize content = contentSize();
    const QSize bodySize(content.width() + 2 * kPadding, content.height() + 2 * kPadding);
    const int stem = look_.balloon ? kStemHeight : 0;
    // Where the window system places windows itself (Wayland), the tip is
    // placed relative to its window, which the window system keeps on the
    // screen: the program does not know where the screen's edges are.
    const QScreen* screen = kesto::currentWindowSystem().reportsWindowPositions
                                ? QGuiApplication::screenAt(anchor)
                                : nullptr;
    // Without a screen, the room is a 4000 px square centred on the anchor. The "fits below" test
    // and the clamp then almost never move the tip.
    const QRect room = screen ? screen->availableGeometry()
                              : QRect(anchor - QPoint(2000, 2000), QSize(4000, 4000));

    // Below the point where it fits, else above it.
    const bool below = anchor.y() + stem + bodySize.height() <= room.bottom();
    // For example, a pointer anchor at x = 500 gives left = 500 - 18 - 7 = 475, which puts the
    // stem's centre at 25.
    int left = look_.centred ? anchor.x() - bodySize.width() / 2
                             : anchor.x() - kStemInset - kStemWidth / 2;
    // The upper bound is never less than room.left(), so the clamp's range stays valid even when
    // the body is wider than the room.
    left = std::clamp(left, room.left(), std::max(room.left(), room.right() - bodySize.width()));
    // Below, the window's top row is the stem's point at the anchor. Above, the window ends at the
    // anchor.
    const int top = below ? anchor.y() : anchor.y() - stem - bodySize.height();

    // Below, the body starts stem pixels down, which leaves the rows above it for the stem.
    body_ = QRect(QPoint(0, below ? stem : 0), bodySize);
    shape_ = QPainterPath();
    // The half-pixel inset puts the 1 px pen on pixel centres, so the outline stays inside the
    // window.
    shape_.addRoundedRect(QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    if (look_.balloon) {
        // This keeps the stem at least 14 px from either edge, off the rounded corners.
        const int minX = kRadius + kStemWidth / 2;
        const int stemX =
            std::clamp(anchor.x() - left, minX, std::max(minX, bodySize.width() - minX));
        const qreal base = below ? body_.top() + 1.0 : body_.bottom();
        const qreal point = below ? 0.5 : body_.bottom() + stem - 0.5;
        QPainterPath stemPath;
        stemPath.moveTo(stemX - kStemWidth / 2.0, base);
        stemPath.lineTo(stemX, point);
        stemPath.lineTo(stemX + kStemWidth / 2.0, base);
        stemPath.closeSubpath();
        // The union lets the stem and the body draw as one outline, with no line between them.
        shape_ = shape_.united(stemPath);
    }

    setFixedSize(bodySize.width(), bodySize.height() + stem);
    // Without a compositor there is no see-through window: the shape is
    // cut out of the window instead.
    setMask(QRegion(shape_.toFillPolygon().toPolygon(), Qt::WindingFill)
                .united(QRegion(body_.adjusted(kRadius / 2, 0, -kRadius / 2, 0))));
    move(left, top);
    show();
    raise();
    // This stops further hover events from showing the tip again until the pointer leaves.
    poppedSinceEnter_ = true;
    autoPop_.start();
}

void BalloonTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fore = toQColor(look_.foreColour);
    painter.setPen(QPen(fore, 1));
    painter.setBrush(toQColor(look_.backColour));
    painter.drawPath(shape_);

    // Lays out the title row and the lines with the same sizes and gaps that contentSize measured,
    // inside the padding.
    QRect area = body_.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (!look_.title.isEmpty() || look_.icon != 0) {
        const QFontMetrics titleMetrics(titleFont());
        const int iconSize = look_.icon != 0 ? style()->pixelMetric(QStyle::PM_SmallIconSize) : 0;
        const int rowHeight = std::max(iconSize, titleMetrics.height());
        int x = area.left();
        if (iconSize) {
            const QIcon icon = style()->standardIcon(iconPixmap(look_.icon), nullptr, this);
            icon.paint(&painter,
                       QRect(x, area.top() + (rowHeight - iconSize) / 2, iconSize, iconSize));
            x += iconSize + kIconGap;
        }
        painter.setFont(titleFont());
        // QRect's right edge is inclusive, so the +1 gives the full width left after the icon.
        painter.drawText(QRect(x, area.top(), area.right() - x + 1, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, look_.title);
        area.setTop(area.top() + rowHeight + kTitleGap);
    }

    painter.setFont(font());
    const QFontMetrics textMetrics(font());
    int y = area.top();
    for (const QString& line : lines()) {
        // Each line gets its own row and is never wrapped. The window was sized to the widest
        // line, so every line fits.
        painter.drawText(QRect(area.left(), y, area.width(), textMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += textMetrics.lineSpacing();
    }
}

} // namespace tooltip
