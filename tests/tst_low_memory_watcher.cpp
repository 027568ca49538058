/*
 * Tests when the low-memory watcher asks for a clean. It asks after three one-second ticks in a
 * row below the threshold percentage. A high tick, a tick while a clean is in progress, or a
 * missing reading starts the count again. After each clean it waits five minutes, and a recovery
 * does not shorten the wait. Each test drives the watcher with a fake clock through play(), which
 * turns a string of tick letters into readings and returns where a clean was asked for.
 */
#include "fakes/fake_clock.h"
#include "memory/low_memory_watcher.h"

#include <QTest>

using namespace std::chrono_literals;
using kesto::LowMemoryWatcher;

namespace {

// A total of 1000 makes each available figure read as tenths of a percent: 150 is 15 %, below a 20
// % threshold, 600 is 60 % and 200 is exactly 20 %.
constexpr std::uint64_t kTotal = 1000;

// Plays one character a tick, a second apart: 'L' low (below 20 %), 'H'
// high, 'B' low while a clean or run is in progress, 'N' no reading.
// Returns a character a tick: 'C' where a clean started, '.' elsewhere.
QString play(LowMemoryWatcher& watcher, fakes::FakeClock& clock, const QString& ticks)
{
    QString cleans;
    for (const QChar tick : ticks) {
        // Left empty for 'N', so the watcher gets std::nullopt, as for a reading that failed.
        std::optional<kesto::PhysicalMemory> memory;
        if (tick != QLatin1Char('N'))
            memory = kesto::PhysicalMemory{kTotal, tick == QLatin1Char('H') ? 600u : 150u};
        // The second argument is false only for 'B'; every other letter reports that no clean or
        // run is in progress.
        const bool clean = watcher.tick(memory, tick != QLatin1Char('B'));
        // Each request is answered by cleaned() before the clock moves, as the program would
        // report a finished clean.
        if (clean)
            watcher.cleaned();
        cleans += clean ? QLatin1Char('C') : QLatin1Char('.');
        // The clock moves after the tick, so the first tick falls at time zero and tick n at n - 1
        // seconds.
        clock.advance(1s);
    }
    return cleans;
}

} // namespace

class TestLowMemoryWatcher : public QObject
{
    Q_OBJECT

private slots:
    void cleansAfterThreeTicksBelow_data()
    {
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("cleans");
        QTest::newRow("three below") << "LLL"
                                     << "..C";
        QTest::newRow("two below") << "LL"
                                   << "..";
        QTest::newRow("recovery resets the count") << "LLHLL"
                                                   << ".....";
        QTest::newRow("counts again after recovery") << "LLHLLL"
                                                     << ".....C";
        QTest::newRow("a clean in progress resets the count") << "LLBLL"
                                                              << ".....";
        // The 'N' resets the count, so the clean needs the three 'L' ticks after it and comes at
        // the sixth tick, not the fifth.
        QTest::newRow("a failed reading resets the count") << "LLNLLL"
                                                           << ".....C";
        // Ten low ticks give one clean, at the third tick; the remaining seven seconds fall inside
        // the five-minute wait.
        QTest::newRow("one clean, then the wait") << "LLLLLLLLLL"
                                                  << "..C.......";
    }

    void cleansAfterThreeTicksBelow()
    {
        QFETCH(QString, ticks);
        QFETCH(QString, cleans);
        fakes::FakeClock clock;
        LowMemoryWatcher watcher(clock.clock());
        watcher.setThresholdPercent(20);
        QCOMPARE(play(watcher, clock, ticks), cleans);
    }

    // No threshold is set, so the watcher keeps its default, which never asks for a clean.
    void offNeverCleans()
    {
        fakes::FakeClock clock;
        LowMemoryWatcher watcher(clock.clock());
        QCOMPARE(play(watcher, clock, QStringLiteral("LLLLL")), QStringLiteral("....."));
    }

    // 200 of 1000 is exactly 20 %, which does not count as below. After five such ticks, the first
    // two ticks at 199 count up and the third asks for the clean.
    void exactlyAtTheThresholdIsNotBelow()
    {
        fakes::FakeClock clock;
        LowMemoryWatcher watcher(clock.clock());
        watcher.setThresholdPercent(20);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!watcher.tick(kesto::PhysicalMemory{kTotal, 200}, true));
        QVERIFY(!watcher.tick(kesto::PhysicalMemory{kTotal, 199}, true));
        QVERIFY(!watcher.tick(kesto::PhysicalMemory{kTotal, 199}, true));
        QVERIFY(watcher.tick(kesto::PhysicalMemory{kTotal, 199}, true));
    }

    void waitsFiveMinutesAfterItsClean()
    {
        fakes::FakeClock clock;
        LowMemoryWatcher watcher(clock.clock());
        watcher.setThresholdPercent(20);
        // 700 low ticks span 700 seconds. Indexes are turned into one-based tick numbers so they
        // match the tick numbers in the comment.
        const QString cleans = play(watcher, clock, QString(700, QLatin1Char('L')));
        QList<int> at;
        for (int i = 0; i < cleans.size(); ++i)
            if (cleans[i] == QLatin1Char('C'))
                at << i + 1;
        // Ticks 3, then 300 seconds after it, then 300 after that.
        QCOMPARE(at, (QList<int>{3, 303, 603}));
    }

    // The clean comes at 2 s and play() leaves the clock at 3 s. With 4 minutes added, "HLLL" runs
    // from 243 s to 246 s, still inside the wait that ends at 302 s. After 1 more minute the clock
    // is at 307 s. The three lows already counted during the wait let that single 'L' ask for the
    // clean at once.
    void theWaitOutlastsARecovery()
    {
        fakes::FakeClock clock;
        LowMemoryWatcher watcher(clock.clock());
        watcher.setThresholdPercent(20);
        QCOMPARE(play(watcher, clock, QStringLiteral("LLL")), QStringLiteral("..C"));
        clock.advance(4min);
        QCOMPARE(play(watcher, clock, QStringLiteral("HLLL")), QStringLiteral("...."));
        clock.advance(1min);
        QCOMPARE(play(watcher, clock, QStringLiteral("L")), QStringLiteral("C"));
    }
};

QTEST_GUILESS_MAIN(TestLowMemoryWatcher)
#include "tst_low_memory_watcher.moc"
