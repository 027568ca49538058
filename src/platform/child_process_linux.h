#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace kesto {

struct ChildOutcome
{
    bool started = false;
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;

    bool succeeded() const { return started && exitedNormally && exitCode == 0; }
};

// Starts `program` (an absolute path, never looked up in PATH, never through
// a shell) with `arguments` and an empty environment. The child gets
// /dev/null as input and output, shares only our standard error, and
// inherits no other descriptor. Waits for it while the event loop keeps
// windows painted and timers running; user input waits for the next time
// the caller processes events.
ChildOutcome runChildKeepingWindowsAlive(const std::string& program,
                                         const std::vector<std::string>& arguments);

} // namespace kesto
