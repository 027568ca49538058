/*
 * On Windows a display is always taken to be there.
 */
#include "platform/display.h"

namespace kesto {

std::optional<std::string> missingDisplayReason()
{
    return std::nullopt;
}

} // namespace kesto
