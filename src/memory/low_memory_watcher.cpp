#include "memory/low_memory_watcher.h"

namespace kesto {

LowMemoryWatcher::LowMemoryWatcher(Clock clock) : clock_(std::move(clock)) {}

void LowMemoryWatcher::setThresholdPercent(int percent)
{
    if (percent == percent_)
        return;
    percent_ = percent;
    ticksBelow_ = 0;
}

bool LowMemoryWatcher::below(const kesto::PhysicalMemory& memory) const
{
    // In whole bytes, so no rounding tips a reading just at the threshold;
    // 64 bits hold a hundred times any machine's memory.
    return memory.total > 0 &&
           memory.available * 100 < memory.total * static_cast<std::uint64_t>(percent_);
}

bool LowMemoryWatcher::waiting() const
{
    return lastClean_ && clock_() - *lastClean_ < kWaitAfterClean;
}

bool LowMemoryWatcher::tick(const std::optional<kesto::PhysicalMemory>& memory, bool mayClean)
{
    // A clean claims all available memory while it runs, so its own ticks
    // read almost nothing available: they must not count towards the next.
    if (percent_ <= 0 || !mayClean || !memory || !below(*memory)) {
        ticksBelow_ = 0;
        return false;
    }
    if (ticksBelow_ < kTicksBelow)
        ++ticksBelow_;
    if (ticksBelow_ < kTicksBelow || waiting())
        return false;
    ticksBelow_ = 0;
    return true;
}

void LowMemoryWatcher::cleaned()
{
    lastClean_ = clock_();
    ticksBelow_ = 0;
}

} // namespace kesto
