#pragma once

#include "memory/low_memory_watcher.h"

#include <chrono>

namespace fakes {

// A clock that moves only when told to.
class FakeClock
{
public:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

    void advance(std::chrono::steady_clock::duration by) { now += by; }

    kesto::LowMemoryWatcher::Clock clock()
    {
        return [this] {
            return now;
        };
    }
};

} // namespace fakes
