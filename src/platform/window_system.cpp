#include "platform/window_system.h"

#include <QGuiApplication>
#include <QString>

namespace kesto {
namespace {

std::optional<WindowSystem> windowSystemOverride;

} // namespace

WindowSystem currentWindowSystem()
{
    if (windowSystemOverride)
        return *windowSystemOverride;
    // The toolkit has no public capability for either: its platform name
    // ("wayland", "wayland-egl", "xcb", "windows", "offscreen") tells.
    const QString platform = QGuiApplication::platformName();
    const bool wayland = platform.startsWith(QLatin1String("wayland"));
    const bool globalKeys =
        platform == QLatin1String("xcb") || platform == QLatin1String("windows");
    return {.reportsWindowPositions = !wayland,
            .offersGlobalKeys = globalKeys,
            .seeThroughWindows = wayland};
}

void useWindowSystem(std::optional<WindowSystem> windowSystem)
{
    windowSystemOverride = windowSystem;
}

} // namespace kesto
