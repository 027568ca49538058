#pragma once

// For checking that something does NOT happen where no tick of the
// program's own is there to count (its window has gone, or the settings
// window stands in its place): periods counted on the event loop's own
// timers. Timers fire in the order they fall due, so by the time `count`
// periods of `intervalMs` have passed here, every timer of the program's of
// that interval or shorter that was running has fired at least count - 1
// times, however busy the machine; a sleep of so many milliseconds promises
// nothing of the kind.

#include <QSignalSpy>
#include <QTimer>

namespace fakes {

inline bool periodsPass(int intervalMs, int count)
{
    QTimer period;
    period.setInterval(intervalMs);
    QSignalSpy passed(&period, &QTimer::timeout);
    period.start();
    while (passed.count() < count)
        if (!passed.wait(intervalMs + 5000))
            return false;
    return true;
}

} // namespace fakes
