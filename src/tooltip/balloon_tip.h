#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tooltip {

// What a tip shows and how it behaves, as its owner registered it.
struct BalloonLook
{
    int icon = 0; // 0 none, 1 information, 2 warning, 3 error
    QString title;
    QString text; // lines separated by CR LF
    qint32 foreColour = 0;
    qint32 backColour = 0;
    bool balloon = true;     // a rounded box with a stem; else a plain box
    bool alwaysTip = true;   // also while the control's window is inactive
    bool centred = false;    // stem at the control's bottom centre; else at the pointer
    int initialDelayMs = -1; // negative: the system's hover delay
    int autoPopMs = 8000;
};

// A tip window of our own, since this platform has no balloon tooltip
// class: it watches its control's mouse through an event filter, appears
// after the hover delay, and hides when the pointer leaves or presses, or
// when its display time is up. Always on top, never takes the focus.
class BalloonTip : public QWidget
{
    Q_OBJECT

public:
    BalloonTip(QWidget* control, BalloonLook look);
    ~BalloonTip() override;

    const BalloonLook& look() const { return look_; }
    QWidget* control() const { return control_; }

    // Shows the tip with its stem's point at `anchor` (global pixels).
    void popUpAt(const QPoint& anchor);
    // Where the tip points when it pops up by itself.
    QPoint anchor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void hoverElapsed();
    void dismiss();
    QSize contentSize() const;
    QStringList lines() const;

    QPointer<QWidget> control_;
    BalloonLook look_;
    QTimer hover_;
    QTimer autoPop_;
    QPainterPath shape_;
    QRect body_;
    // Shown since the pointer came in; it stays away until the pointer leaves.
    bool poppedSinceEnter_ = false;
};

} // namespace tooltip
