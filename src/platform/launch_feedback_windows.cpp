#include "platform/launch_feedback.h"

namespace kesto {

// Windows ends a launch's busy cursor by itself once the new process
// waits for input or has gone.
void answerLaunch(QWindow*, const QString&) {}

void endLaunchFeedback(const QString&) {}

} // namespace kesto
