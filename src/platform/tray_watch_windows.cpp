#include "platform/tray_watch.h"

namespace kesto {
namespace {

// The taskbar's notification area is always there. When Explorer restarts
// it broadcasts "TaskbarCreated", on which the toolkit adds its icon again
// by itself.
class TaskbarTray : public SystemTrayWatch
{
public:
    bool trayPresent() override { return true; }
};

} // namespace

std::unique_ptr<SystemTrayWatch> makeSystemTrayWatch()
{
    return std::make_unique<TaskbarTray>();
}

} // namespace kesto
