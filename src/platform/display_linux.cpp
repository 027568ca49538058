/*
 * Tells from the environment alone whether Qt's platform plugin can reach a graphical session.
 */
#include "platform/display.h"

#include <cstdlib>
#include <string_view>

namespace kesto {
namespace {

// An empty variable counts as unset.
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::optional<std::string> missingDisplayReason()
{
    // A platform chosen by hand (offscreen, vnc, ...) needs no desktop.
    if (isSet("QT_QPA_PLATFORM")) {
        const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
        // Only the xcb and wayland platforms need the session variables checked below.
        if (!platform.starts_with("xcb") && !platform.starts_with("wayland"))
            return std::nullopt;
    }
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return std::string("no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set; "
                       "start Kesto Orvelle from a desktop session");
}

} // namespace kesto
