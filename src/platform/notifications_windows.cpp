#include "platform/notifications.h"

namespace kesto {
namespace {

// Windows tells the user through the tray's balloon, which the tray icon
// shows itself.
class NoNotificationService : public DesktopNotifications
{
public:
    bool available() override { return false; }
    void notify(const Notification& notification) override { emit failed(notification); }
};

} // namespace

std::unique_ptr<DesktopNotifications> makeDesktopNotifications()
{
    return std::make_unique<NoNotificationService>();
}

} // namespace kesto
