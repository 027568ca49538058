#pragma once

#include <optional>
#include <string>

namespace kesto {

// Why no window can be shown here (for example no graphical session), or
// nothing when a display is there to use. Checked before the toolkit starts,
// which would otherwise abort.
std::optional<std::string> missingDisplayReason();

} // namespace kesto
