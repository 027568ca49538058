#pragma once

// A desktop notification service that keeps what it is given.

#include "platform/notifications.h"

#include <QList>

namespace fakes {

class FakeNotifications : public kesto::DesktopNotifications
{
public:
    bool available() override { return serviceRunning; }
    void notify(const kesto::Notification& notification) override
    {
        shown.append(notification);
        if (refuses)
            emit failed(notification);
    }

    bool serviceRunning = false;
    bool refuses = false;
    QList<kesto::Notification> shown;
};

} // namespace fakes
