/*
 * Checks CleanSchedule on a fake clock. tick(free) says whether a clean should start now, which
 * happens only when the interval has passed and the program is free. The caller then calls
 * cleaned(), which starts the next interval from that moment. An interval of 0 turns cleaning off,
 * and setting a different interval restarts the count from now; nextDue and untilNext report the
 * next time and the wait left.
 */
#include "fakes/fake_clock.h"
#include "memory/clean_schedule.h"

#include <QTest>

using namespace std::chrono_literals;
using kesto::CleanSchedule;

namespace {

// Plays one character a minute: '.' a free tick, 'B' a tick while a clean,
// a run or the settings window holds the program. Returns a character a
// tick: 'C' where a scheduled clean started, '.' elsewhere.
QString play(CleanSchedule& schedule, fakes::FakeClock& clock, const QString& ticks)
{
    QString cleans;
    for (const QChar tick : ticks) {
        // The clock moves before each tick, so the first tick falls at minute 1.
        clock.advance(1min);
        const bool clean = schedule.tick(tick != QLatin1Char('B'));
        if (clean)
            schedule.cleaned();
        cleans += clean ? QLatin1Char('C') : QLatin1Char('.');
    }
    return cleans;
}

} // namespace

class TestCleanSchedule : public QObject
{
    Q_OBJECT

private slots:
    void cleansEveryIntervalAndWaitsWhenBusy_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("cleans");
        QTest::newRow("every 3 minutes") << 3 << "........."
                                         << "..C..C..C";
        // Due at minute 3 but busy at minutes 3 and 4, so the clean starts at minute 5 and the
        // next one at 8.
        QTest::newRow("due while busy: at the next free tick") << 3 << "..BB....."
                                                               << "....C..C.";
        QTest::newRow("busy before it is due changes nothing") << 3 << "BB......."
                                                               << "..C..C..C";
        // With one minute, every free tick cleans; the busy tick only skips one.
        QTest::newRow("every minute") << 1 << "...B.."
                                      << "CCC.CC";
        QTest::newRow("off") << 0 << "......"
                             << "......";
    }

    void cleansEveryIntervalAndWaitsWhenBusy()
    {
        QFETCH(int, minutes);
        QFETCH(QString, ticks);
        QFETCH(QString, cleans);
        fakes::FakeClock clock;
        CleanSchedule schedule(clock.clock());
        schedule.setIntervalMinutes(minutes);
        QCOMPARE(play(schedule, clock, ticks), cleans);
    }

    void aNewIntervalCountsFromNow()
    {
        fakes::FakeClock clock;
        CleanSchedule schedule(clock.clock());
        schedule.setIntervalMinutes(15);
        clock.advance(14min);
        // Changing 15 to 30 at minute 14 makes the clean due at minute 44: 29 quiet ticks, then
        // one clean.
        schedule.setIntervalMinutes(30);
        QCOMPARE(play(schedule, clock, QString(29, QLatin1Char('.'))),
                 QString(29, QLatin1Char('.')));
        QCOMPARE(play(schedule, clock, QStringLiteral(".")), QStringLiteral("C"));
        // Choosing the interval already set does not restart the count.
        clock.advance(20min);
        schedule.setIntervalMinutes(30);
        // The clean at minute 44 set the next one for 74; at minute 64, choosing 30 again leaves
        // 10 minutes.
        QCOMPARE(schedule.untilNext(), std::optional<std::chrono::steady_clock::duration>(10min));
    }

    void tellsWhenTheNextCleanIsDue()
    {
        fakes::FakeClock clock;
        CleanSchedule schedule(clock.clock());
        QVERIFY(!schedule.nextDue());
        QVERIFY(!schedule.untilNext());

        schedule.setIntervalMinutes(60);
        QCOMPARE(*schedule.nextDue(), clock.now + 60min);
        clock.advance(45min);
        QCOMPARE(*schedule.untilNext(), std::chrono::steady_clock::duration(15min));
        // Overdue while the program is busy: due now, never negative.
        clock.advance(20min);
        // 65 minutes after choosing 60, the clean is 5 minutes overdue, but a busy tick does not
        // start it.
        QVERIFY(!schedule.tick(false));
        QCOMPARE(*schedule.untilNext(), std::chrono::steady_clock::duration::zero());
        QVERIFY(schedule.tick(true));
        schedule.cleaned();
        QCOMPARE(*schedule.nextDue(), clock.now + 60min);

        schedule.setIntervalMinutes(0);
        QVERIFY(!schedule.nextDue());
    }
};

QTEST_GUILESS_MAIN(TestCleanSchedule)
#include "tst_clean_schedule.moc"
