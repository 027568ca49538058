#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <QWidget>

namespace ui {
namespace {

constexpr char kAnnouncementName[] = "announcement";

// An unseen widget that a screen reader finds as a notification whose name
// is the announced text. It draws nothing, takes neither focus nor clicks,
// and stands behind the window's controls.
class Announcement final : public QWidget
{
public:
    explicit Announcement(QWidget* window) : QWidget(window)
    {
        setObjectName(QString::fromLatin1(kAnnouncementName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
        hide();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    }

    void say(const QString& text)
    {
        // Appearing is what a screen reader speaks: a second text, or the
        // same one again, appears anew.
        hide();
        setAccessibleName(text);
        show();
        lower();
        timer_.start(kAnnouncementMs);
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QTimer timer_;
};

QAccessibleInterface* notificationFactory(const QString&, QObject* object)
{
    if (auto* announcement = dynamic_cast<Announcement*>(object))
        return new QAccessibleWidget(announcement, QAccessible::Notification);
    return nullptr;
}

} // namespace

QWidget* announcementOf(const QWidget* window)
{
    return window ? window->findChild<Announcement*>(QString::fromLatin1(kAnnouncementName),
                                                     Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void announce(QWidget* window, const QString& text)
{
    if (!window || text.isEmpty())
        return;
    auto* announcement = static_cast<Announcement*>(announcementOf(window));
    if (!announcement) {
        QAccessible::installFactory(notificationFactory);
        announcement = new Announcement(window);
    }
    announcement->say(text);
}

} // namespace ui
