#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace kesto {

// Decides, tick by tick, when the running program cleans by itself on its
// schedule: every so many minutes. A clean that falls due while another
// clean, an automatic run or the settings window holds the program waits
// for the next tick that is free; the next one is then due that many
// minutes after it finished. Knows nothing of windows.
class CleanSchedule
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CleanSchedule(Clock clock = std::chrono::steady_clock::now);

    // Also restarts the count, from the new clock's now.
    void setClock(Clock clock);

    // Minutes between cleans, 0 for none. A new interval counts from now.
    void setIntervalMinutes(int minutes);
    int intervalMinutes() const { return minutes_; }

    // One tick. `mayClean` is false while a clean or an automatic run is in
    // progress or the settings window is open. True when a clean should
    // start now; call cleaned() once it has finished.
    bool tick(bool mayClean);

    // The clean this schedule asked for is done: the next counts from now.
    void cleaned();

    // When the next clean is due (it may be overdue, waiting for a free
    // tick); empty when there is no schedule.
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;
    // How long until then, never negative; empty when there is no schedule.
    std::optional<std::chrono::steady_clock::duration> untilNext() const;

private:
    Clock clock_;
    int minutes_ = 0;
    std::chrono::steady_clock::time_point countFrom_;
};

} // namespace kesto
