#include "platform/termination.h"

namespace kesto {

// Windows ends a desktop program by closing its windows (and Qt turns the
// end of the session into the same), which already runs the unload work.
void watchTerminationRequests(std::function<void()>) {}

} // namespace kesto
