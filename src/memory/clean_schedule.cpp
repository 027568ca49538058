/*
 * Keeps one start point, countFrom_, which construction, setClock, a changed interval and
 * cleaned() each move to the clock's now. The due time is that point plus the interval. tick
 * changes nothing, so a due clean is reported on every free tick until cleaned() is called.
 */
#include "memory/clean_schedule.h"

#include <algorithm>

namespace kesto {

CleanSchedule::CleanSchedule(Clock clock) : clock_(std::move(clock)), countFrom_(clock_()) {}

void CleanSchedule::setClock(Clock clock)
{
    clock_ = std::move(clock);
    countFrom_ = clock_();
}

void CleanSchedule::setIntervalMinutes(int minutes)
{
    // Setting the same interval again returns here, so it does not postpone a clean already
    // counting.
    if (minutes == minutes_)
        return;
    minutes_ = std::max(minutes, 0);
    countFrom_ = clock_();
}

std::optional<std::chrono::steady_clock::time_point> CleanSchedule::nextDue() const
{
    if (minutes_ <= 0)
        return std::nullopt;
    return countFrom_ + std::chrono::minutes(minutes_);
}

std::optional<std::chrono::steady_clock::duration> CleanSchedule::untilNext() const
{
    const auto due = nextDue();
    if (!due)
        return std::nullopt;
    // An overdue clean gives zero rather than a negative span.
    return std::max(*due - clock_(), std::chrono::steady_clock::duration::zero());
}

bool CleanSchedule::tick(bool mayClean)
{
    const auto due = nextDue();
    return due && mayClean && clock_() >= *due;
}

void CleanSchedule::cleaned()
{
    countFrom_ = clock_();
}

} // namespace kesto
