#pragma once

#include "platform/physical_memory.h"

#include <chrono>
#include <functional>
#include <optional>

namespace kesto {

// Decides, tick by tick, when memory has run low for long enough that the
// main window should clean by itself. Knows nothing of windows: it is told
// each tick's reading and whether a clean could start now.
class LowMemoryWatcher
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kTicksBelow = 3;
    static constexpr std::chrono::minutes kWaitAfterClean{5};

    explicit LowMemoryWatcher(Clock clock = std::chrono::steady_clock::now);

    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Percent of installed memory; 0 switches the watch off.
    void setThresholdPercent(int percent);
    int thresholdPercent() const { return percent_; }

    // One tick. `mayClean` is false while a clean or an automatic run is in
    // progress, or the main window is not the one loaded. True when a clean
    // should start now; call cleaned() once it has finished.
    bool tick(const std::optional<kesto::PhysicalMemory>& memory, bool mayClean);

    // The clean this watcher asked for is done: the wait starts now.
    void cleaned();

    // Ticks in a row that found memory below the threshold.
    int ticksBelow() const { return ticksBelow_; }

private:
    bool below(const kesto::PhysicalMemory& memory) const;
    bool waiting() const;

    Clock clock_;
    int percent_ = 0;
    int ticksBelow_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastClean_;
};

} // namespace kesto
