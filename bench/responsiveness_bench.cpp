// responsiveness_bench
//
// How long the interface thread goes without running a 10 ms timer while
// the program waits: during a real 1 GiB clean, and during one 2000 ms
// pause of the automatic run. Beside each figure stands the same wait done
// the blocking way (an in-process zero-fill, a sleep), measured in the same
// run; the target is a longest gap of at most 50 ms.

#include "platform/claim_helper_location.h"
#include "platform/pause.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kClaimBytes = std::size_t{1} << 30;
constexpr int kPauseMs = 2000;
constexpr int kTickMs = 10;

// The longest time between two ticks of a 10 ms timer while `wait` runs.
template <typename Wait> qint64 longestGapMs(Wait&& wait)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start(kTickMs);
    wait();
    // The gap that is still open when the wait ends counts too.
    longest = std::max(longest, clock.elapsed() - lastTick);
    return longest;
}

void blockingZeroFill()
{
    std::vector<unsigned char> buffer;
    buffer.resize(kClaimBytes);
    asm volatile("" : : "g"(buffer.data()) : "memory");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const std::string helper = kesto::findClaimHelper();
    if (helper.empty()) {
        std::fprintf(stderr,
                     "responsiveness_bench: kesto-orvelle-claim is not beside this program\n");
        return 1;
    }
    const auto claim = kesto::makeHelperMemoryClaim(helper);
    kesto::EventLoopPauser pauser;

    bool claimed = true;
    const qint64 clean = longestGapMs([&] {
        claimed =
            (claim->claimAndRelease(kClaimBytes).outcome == kesto::ClaimResult::Outcome::Claimed);
    });
    const qint64 blockingClean = longestGapMs(blockingZeroFill);
    const qint64 pause = longestGapMs([&] { pauser.pause(kPauseMs); });
    const qint64 blockingPause =
        longestGapMs([] { std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs)); });
    if (!claimed) {
        std::fprintf(stderr, "responsiveness_bench: the claim failed\n");
        return 1;
    }
    std::printf("clean=1GiB longest_gap=%lldms blocking=%lldms\n", static_cast<long long>(clean),
                static_cast<long long>(blockingClean));
    std::printf("pause=%dms longest_gap=%lldms blocking=%lldms\n", kPauseMs,
                static_cast<long long>(pause), static_cast<long long>(blockingPause));
    return 0;
}
