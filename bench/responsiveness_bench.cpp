// responsiveness_bench [CLAIM_MIB] [RUNS]
//
// How long the interface thread goes without running its timers while the
// program works:
//  - during a real clean of CLAIM_MIB (1024 by default): the longest gap of
//    a 10 ms timer, beside the same amount zero-filled the blocking way;
//  - during a 3-pass automatic run of the real program (settings Active=1,
//    Passes=3, a stand-in claim of 1500 ms, the real 5000 and 2000 ms
//    pauses): the longest gap between two runs of the main window's real
//    1 s refresh, beside the same refresh's longest gap while the program
//    is idle. Target: at most 1.1 s. Run RUNS times (3 by default); the
//    median is printed.
//
// Run it inside a memory control group of its own (see scripts/look.sh):
// the clean claims CLAIM_MIB for real.

#include "app/modMain.h"
#include "fakes/fake_memory.h"
#include "platform/claim_helper_location.h"
#include "settings/settings_store.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kTickMs = 10;
constexpr int kStandInClaimMs = 1500;
constexpr int kIdleMs = 5000;

// The longest time between two timeouts of `timer` while `wait` runs its
// own event loop.
template <typename Wait> qint64 longestGapMs(QTimer& timer, Wait&& wait)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    const auto connection = QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    clock.start();
    wait();
    // The gap that is still open when the wait ends counts too.
    longest = std::max(longest, clock.elapsed() - lastTick);
    QObject::disconnect(connection);
    return longest;
}

void blockingZeroFill(std::size_t bytes)
{
    std::vector<unsigned char> buffer;
    buffer.resize(bytes);
    asm volatile("" : : "g"(buffer.data()) : "memory");
}

struct RefreshGaps
{
    qint64 idle = 0;
    qint64 run = 0;
};

// One program with its main window; the run starts at the window's first
// tick.
RefreshGaps refreshGapsOfOneRun()
{
    QTemporaryDir dir;
    settings::SettingsStore store(dir.filePath(QStringLiteral("Kesto Soft.conf")));
    // 4096 of 8192 MiB available throughout; a claim that takes a fixed
    // time and frees nothing.
    fakes::ScriptedProbe probe;
    fakes::ScriptedClaim claim;
    claim.durationMs = kStandInClaimMs;
    RefreshGaps gaps;

    // Idle: the automatic mode off.
    for (const bool active : {false, true}) {
        store.save(QStringLiteral("Active"), active ? QStringLiteral("1") : QStringLiteral("0"));
        store.save(QStringLiteral("Passes"), QStringLiteral("3"));
        store.sync();
        modMain::Program program({probe, claim, store}, [] {});
        modMain::Main(program);
        QTimer& refresh = *program.mainWindow()->Timer1;
        auto& controller = program.cleanController();
        QEventLoop loop;
        if (active) {
            QObject::connect(&controller, &kesto::CleanController::runFinished, &loop,
                             &QEventLoop::quit);
            // From the start of the run to its end.
            QEventLoop untilStart;
            QObject::connect(&controller, &kesto::CleanController::runStarted, &untilStart,
                             &QEventLoop::quit);
            untilStart.exec();
            gaps.run = longestGapMs(refresh, [&] { loop.exec(); });
        } else {
            QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
            gaps.idle = longestGapMs(refresh, [&] { loop.exec(); });
        }
        program.mainWindow()->close();
    }
    return gaps;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::uint64_t claimMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string helper = kesto::findClaimHelper();
    if (helper.empty() || claimMiB == 0) {
        std::fprintf(stderr,
                     "responsiveness_bench: kesto-orvelle-claim is not beside this program\n");
        return 1;
    }

    const auto claim = kesto::makeHelperMemoryClaim(helper);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.start(kTickMs);
    bool claimed = false;
    const qint64 clean = longestGapMs(ticker, [&] {
        QEventLoop loop;
        claim->start(claimMiB * kMiB, [&](const kesto::ClaimResult& result) {
            claimed = result.outcome == kesto::ClaimResult::Outcome::Claimed;
            loop.quit();
        });
        loop.exec();
    });
    const qint64 blockingClean =
        longestGapMs(ticker, [&] { blockingZeroFill(static_cast<std::size_t>(claimMiB * kMiB)); });
    ticker.stop();
    if (!claimed) {
        std::fprintf(stderr, "responsiveness_bench: the claim failed\n");
        return 1;
    }
    std::printf("clean=%lluMiB longest_gap=%lldms blocking=%lldms\n",
                static_cast<unsigned long long>(claimMiB), static_cast<long long>(clean),
                static_cast<long long>(blockingClean));
    std::fflush(stdout);

    std::vector<qint64> idle, run;
    for (int i = 1; i <= runs; ++i) {
        const RefreshGaps gaps = refreshGapsOfOneRun();
        idle.push_back(gaps.idle);
        run.push_back(gaps.run);
        std::printf("run %d: refresh longest_gap idle=%lldms automatic_run=%lldms\n", i,
                    static_cast<long long>(gaps.idle), static_cast<long long>(gaps.run));
        std::fflush(stdout);
    }
    const qint64 i = median(idle), r = median(run);
    std::printf("refresh during a 3-pass automatic run: median longest_gap=%lldms idle=%lldms "
                "run/idle=%.2f (target: at most 1100ms)\n",
                static_cast<long long>(r), static_cast<long long>(i),
                static_cast<double>(r) / static_cast<double>(i));
    return 0;
}
