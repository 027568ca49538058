/*
 * Builds one control's balloon tip. Create checks the control, style and icon, then turns the text
 * and colours into the TOOLINFO record and the fields. It hands them as a BalloonLook to a new
 * BalloonTip, which this object owns. Any earlier tip window is destroyed first, both by Create
 * and by the destructor.
 */
#include "tooltip/cToolTip.h"

#include "tooltip/system_colours.h"

#include <QCoreApplication>
#include <QLabel>

namespace tooltip {
namespace {

constexpr qint32 kPopupTimeMs = 8000;

// The control's own window, which a tip attaches to. Labels are drawn on
// their container and have none.
QWidget* windowOfControl(QWidget* control)
{
    // A null control or a label gives no window, and Create then returns 0.
    if (!control || qobject_cast<QLabel*>(control))
        return nullptr;
    return control;
}

qint32 resolved(qint32 colour)
{
    // A set high bit marks a system colour: the low 31 bits are the index that GetSysColor turns
    // into an RGB value.
    if (colour < 0)
        return GetSysColor(static_cast<int>(static_cast<quint32>(colour) & 0x7FFFFFFFu));
    return colour;
}

} // namespace

cToolTip::cToolTip() = default;

cToolTip::~cToolTip()
{
    destroyTip();
}

void cToolTip::destroyTip()
{
    // If the tip window was already destroyed along with its parent window, the pointer is null
    // and nothing is deleted.
    delete TipWindow_.data();
    TipWindow_ = nullptr;
    Style_ = -1;
}

quintptr cToolTip::Create(QWidget* cntParent, QString strText, qint32 ttsStyle, bool Centered,
                          qint32 ttiIcon, QString Title, qint32 lngForeColor, qint32 lngBackColor,
                          qint32 HoverTime, qint32 PopupTime)
{
    // Every tip looks the same, whatever the caller asked for.
    PopupTime = kPopupTimeMs;
    lngForeColor = 0;
    lngBackColor = kInfoBackground;

    // This runs before the checks, so a refused Create also leaves no earlier tip behind.
    destroyTip();

    ToolInfo_.hwnd = windowOfControl(cntParent);
    const bool attached = ToolInfo_.hwnd != nullptr;
    const bool styleKnown = ttsStyle == 0 || ttsStyle == TTS_ALWAYSTIP || ttsStyle == TTS_BALLOON ||
                            ttsStyle == (TTS_BALLOON | TTS_ALWAYSTIP);
    const bool iconKnown = ttiIcon >= 0 && ttiIcon <= 3;
    if (!attached || !styleKnown || !iconKnown)
        return 0;

    ToolInfo_.cbSize = 44;
    ToolInfo_.uFlags = TTF_SUBCLASS | (Centered ? TTF_CENTERTIP : 0);
    ToolInfo_.rect = ToolInfo_.hwnd->rect();
    ToolInfo_.hinst = reinterpret_cast<quintptr>(QCoreApplication::instance());

    Title_ = Title;
    if (InitialTitle_.isEmpty())
        InitialTitle_ = Title;

    // For example, "a|b" becomes "a\r\nb", and with no title it becomes "a b".
    QString text = strText.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    if (Title_.isEmpty())
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    ToolInfo_.lpszText = text.toLocal8Bit();
    if (InitialText_.isEmpty())
        InitialText_ = Text();

    lngForeColor = resolved(lngForeColor);
    lngBackColor = resolved(lngBackColor);
    // Equal colours would make the text unreadable, so the pair falls back to the fixed one.
    if (lngForeColor == lngBackColor) {
        lngForeColor = kButtonText;
        lngBackColor = kInfoBackground;
    }

    ForeCol_ = lngForeColor;
    BackCol_ = lngBackColor;
    Style_ = ttsStyle;
    Icon_ = ttiIcon;
    HoverTime_ = HoverTime;
    PopupTime_ = PopupTime;
    Title_ = QStringLiteral("Tool Tip ");

    BalloonLook look;
    look.icon = Icon_;
    look.title = Title_;
    look.text = Text();
    look.foreColour = ForeCol_;
    look.backColour = BackCol_;
    look.balloon = (Style_ & TTS_BALLOON) != 0;
    look.alwaysTip = (Style_ & TTS_ALWAYSTIP) != 0;
    look.centred = Centered;
    look.initialDelayMs = HoverTime_;
    look.autoPopMs = PopupTime_;
    // The tip is parented to the control's window, so it is destroyed with that window and
    // TipWindow_ then reads null.
    TipWindow_ = new BalloonTip(ToolInfo_.hwnd, look);
    return reinterpret_cast<quintptr>(TipWindow_.data());
}

} // namespace tooltip
