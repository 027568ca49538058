#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace kesto {

// A short message from the program through the desktop's notification
// service, beside any tray icon: the tray keeps its own icon meanwhile.
struct Notification
{
    QString appName;      // the program's name, as the desktop shows it
    QString summary;      // the first line
    QString body;         // the message
    QString iconName;     // the program's icon in the desktop's icon theme
    QImage image;         // the same icon, for a desktop where it is not installed
    QString desktopEntry; // the desktop entry's id, without ".desktop"
    int timeoutMs = 5000;
};

class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    ~DesktopNotifications() override = default;

    // Whether the desktop has a notification service to take a message now.
    virtual bool available() = 0;
    // Shows `notification`, in place of the one shown before where that one
    // still shows. failed() follows when the service turned it away.
    virtual void notify(const Notification& notification) = 0;

signals:
    void failed(const kesto::Notification& notification);
};

// The desktop's notification service (on Linux the freedesktop.org service
// on the session bus); where the system has none, one that is never
// available.
std::unique_ptr<DesktopNotifications> makeDesktopNotifications();

} // namespace kesto
