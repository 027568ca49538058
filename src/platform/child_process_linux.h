#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace kesto {

struct ChildOutcome
{
    bool started = false;
    // Why it could not be started (an errno value), when it could not.
    int startError = 0;
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
    // The program was asked to end while the child ran, so the child was
    // ended (SIGKILL) and reaped rather than waited for.
    bool endedByUs = false;

    bool succeeded() const { return started && exitedNormally && exitCode == 0; }
};

// Starts `program` (an absolute path, never looked up in PATH, never through
// a shell) with `arguments` and an empty environment. The child gets
// /dev/null as input and output, shares only our standard error, and
// inherits no other descriptor. Waits for it while the event loop keeps
// windows painted, timers running and the close control working; clicks and
// keys wait until the child has ended. When the application
// quits meanwhile (its event loops are told to exit), the child is killed at
// once: a program asked to end never waits for a helper that may take long
// or hang.
ChildOutcome runChildKeepingWindowsAlive(const std::string& program,
                                         const std::vector<std::string>& arguments);

} // namespace kesto
