#pragma once

#include <functional>

namespace kesto {

// Calls `request` on the interface thread when the operating system asks
// the program to end (SIGTERM, SIGINT, SIGHUP on Linux), so that it can end
// through its ordinary unload work.
void watchTerminationRequests(std::function<void()> request);

} // namespace kesto
