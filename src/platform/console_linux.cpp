#include "platform/console.h"

namespace kesto {

// Standard output and error are the terminal's already.
void useStartingConsoleForOutput() {}

} // namespace kesto
