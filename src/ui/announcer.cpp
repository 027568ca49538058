#include "ui/announcer.h"

#include <QAccessible>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui {
namespace {

constexpr char kAnnouncementName[] = "announcement";

// Lives on the control while it carries an announced text, and gives the
// control its own description back when the time is up. Not when the focus
// leaves: an automatic run disables the focused button right after each
// pass, before a screen reader has read what it was told.
class Announcement final : public QObject
{
public:
    explicit Announcement(QWidget* target)
        : QObject(target), target_(target), ownDescription_(target->accessibleDescription())
    {
        setObjectName(QString::fromLatin1(kAnnouncementName));
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Announcement::end);
    }

    void say(const QString& text)
    {
        describe(text);
        timer_.start(kAnnouncementMs);
    }

private:
    void end()
    {
        timer_.stop();
        if (target_)
            describe(ownDescription_);
        // Off the control at once, so a new announcement starts afresh.
        setParent(nullptr);
        deleteLater();
    }

    // The toolkit changes the description without telling a screen reader.
    void describe(const QString& text)
    {
        target_->setAccessibleDescription(text);
        QAccessibleEvent changed(target_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }

    QPointer<QWidget> target_;
    QString ownDescription_;
    QTimer timer_;
};

} // namespace

void announce(QWidget* window, const QString& text)
{
    if (!window || text.isEmpty())
        return;
    QWidget* target = window->focusWidget();
    if (!target)
        target = window;
    auto* announcement = target->findChild<Announcement*>(QString::fromLatin1(kAnnouncementName),
                                                          Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new Announcement(target);
    announcement->say(text);
}

} // namespace ui
