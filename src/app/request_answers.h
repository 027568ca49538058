#pragma once

#include "app/instance_message.h"

namespace modMain {
class Program;
}

namespace kesto {

// What the running program does for a request from a later start: each
// key it knows is acted on, in a fixed order (values first, then what is
// shown), and the reply says what failed and which keys it did not know.
InstanceMessage answerRequest(modMain::Program& program, const InstanceMessage& request);

} // namespace kesto
