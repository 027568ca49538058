#pragma once

#include "tooltip/balloon_tip.h"

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace tooltip {

// The tool as registered with a tip window, laid out as the native record
// (44 bytes on the platform it comes from).
struct TOOLINFO
{
    quint32 cbSize = 0;
    quint32 uFlags = 0;
    QWidget* hwnd = nullptr; // the control's window
    quint32 uId = 0;
    QRect rect; // the control's client rectangle
    quintptr hinst = 0;
    QByteArray lpszText; // an 8-bit copy of the text
    qint32 lParam = 0;
};

inline constexpr qint32 TTS_ALWAYSTIP = 1;
inline constexpr qint32 TTS_BALLOON = 64;
inline constexpr quint32 TTF_CENTERTIP = 2;
inline constexpr quint32 TTF_SUBCLASS = 16;

// One control's tooltip: normally a balloon with a title and an icon.
// Destroying the object destroys its tip window.
class cToolTip
{
public:
    cToolTip();
    ~cToolTip();
    cToolTip(const cToolTip&) = delete;
    cToolTip& operator=(const cToolTip&) = delete;

    // Builds the tip for `cntParent`; returns the tip window's handle, or 0
    // when refused: a style other than 0, 1, 64, 65, an icon other than
    // 0 to 3, or a control that has no window of its own (a label, an
    // image) or no control at all. The display time, text and background
    // colour passed are replaced by fixed values: 8000 ms, black on the
    // tooltip background.
    quintptr Create(QWidget* cntParent, QString strText, qint32 ttsStyle = 0, bool Centered = false,
                    qint32 ttiIcon = 0, QString Title = QString(), qint32 lngForeColor = 0,
                    qint32 lngBackColor = 0, qint32 HoverTime = -1, qint32 PopupTime = 0);

    qint32 BackCol() const { return BackCol_; }
    qint32 ForeCol() const { return ForeCol_; }
    qint32 HoverTime() const { return HoverTime_; }
    qint32 Icon() const { return Icon_; }
    qint32 PopupTime() const { return PopupTime_; }
    qint32 Style() const { return Style_; }
    bool Centered() const { return (ToolInfo_.uFlags & TTF_CENTERTIP) != 0; }
    QString Text() const { return QString::fromLocal8Bit(ToolInfo_.lpszText); }
    QString Title() const { return Title_; }
    QString InitialText() const { return InitialText_; }
    QString InitialTitle() const { return InitialTitle_; }

    // The tip window, while there is one.
    BalloonTip* tipWindow() const { return TipWindow_; }

private:
    void destroyTip();

    QPointer<BalloonTip> TipWindow_;
    qint32 Style_ = -1;
    qint32 Icon_ = 0;
    qint32 ForeCol_ = 0;
    qint32 BackCol_ = 0;
    QString Title_;
    qint32 HoverTime_ = 0;
    qint32 PopupTime_ = 0;
    QString InitialText_;
    QString InitialTitle_;
    TOOLINFO ToolInfo_;
};

} // namespace tooltip
