/*
 * Tests the automatic clean run of a whole program built by ProgramFixture, with fake memory and
 * shortened pauses. Each test writes a user's store through chooseAutoMode, starts the program,
 * queues the gains the scripted claim will report with queueCleans, and then follows the run
 * through the controller's pauseStarted and runFinished signals and the ticks of the window's
 * Timer1. recordRun turns every pause into a line of the form "designed ms: pass count | status |
 * colour", so a whole run can be compared as one list. initTestCase has to run before any test
 * ends the program, so that a termination request ends it as main() does.
 */
#include "fakes/program_ending.h"
#include "fakes/program_fixture.h"
#include "fakes/timer_periods.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using fakes::ProgramFixture;

namespace {

// The store of a user who chose the automatic mode.
void chooseAutoMode(ProgramFixture& fixture, int active, int passes, int passesZero)
{
    // Active is stored as its number in text; in these tests 0 leaves the run off and 1 starts it
    // when the window opens.
    fixture.writeUserSettings(QString::number(active), passes, passesZero);
}

// Pure blue and pure red are given names so that the expected lines read plainly. Any other colour
// falls back to its "#rrggbb" name, so an unexpected colour still shows up in a failed comparison.
QString colourName(const QColor& colour)
{
    if (colour == QColor(0, 0, 255))
        return QStringLiteral("blue");
    if (colour == QColor(255, 0, 0))
        return QStringLiteral("red");
    return colour.name();
}

// What the window shows at a moment: "pass count | status | status colour".
QString shown(const ui::frmMain* window)
{
    // The colour is read from the WindowText role of the status label's palette, which is the
    // colour its text is drawn in.
    return window->lblPassCount->text() + QStringLiteral(" | ") + window->lblClean->text() +
           QStringLiteral(" | ") +
           colourName(window->lblClean->palette().color(QPalette::WindowText));
}

// Records what the window shows at every pause of the run, until the run
// ends. The pauses are shortened; they are named by the times the program
// waits.
QStringList recordRun(ProgramFixture& fixture, ui::frmMain* window)
{
    QStringList seen;
    auto& controller = fixture.controller();
    // The connection is made before the wait so that every pause during the wait is recorded.
    // Pauses that began before this call are not recorded.
    const auto recording =
        QObject::connect(&controller, &kesto::CleanController::pauseStarted, [&](int milliseconds) {
            // The shortened length is mapped back to the program's own: a pause equal to
            // afterPassMs is named 5000 and any other is named 2000. With kShortTimings {50, 20},
            // a 50 ms pause is recorded as "5000". If both timings were equal, every pause would
            // read 5000.
            const int designed = milliseconds == fixture.timings.afterPassMs ? 5000 : 2000;
            seen << QString::number(designed) + QStringLiteral(": ") + shown(window);
        });
    // The wait ends after 10 s by default. On timeout a line is added, so the list comparison
    // fails and shows why instead of hanging.
    if (!fixture.waitForTheRunToEnd())
        seen << QStringLiteral("the run did not end");
    // The lambda captures `seen` and `window` by reference, so it must not outlive this call.
    QObject::disconnect(recording);
    return seen;
}

// Each clean: one cycle that gains, then (after a gain) one that gains nothing.
void queueCleans(ProgramFixture& fixture, std::initializer_list<int> gainsMiB)
{
    fixture.claim.machine = &fixture.probe;
    // Worked example: {30} queues 30 and then 0, while {0} queues only 0. Two calls with 30 and
    // then 5 leave 30, 0, 5, 0.
    for (const int gain : gainsMiB) {
        fixture.claim.gainsMiB.push_back(gain);
        if (gain > 0)
            fixture.claim.gainsMiB.push_back(0);
    }
}

} // namespace

class TestAutoClean : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fakes::answerTerminationAsTheProgramDoes(); }

    // With Active at 0, two ticks pass with no claim and no run, both labels keep their first
    // texts, and AutoRunDone is already set.
    void offLeavesTheTextsUntouched()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 0, 3, 1);
        auto* window = fixture.start().mainWindow();
        QSignalSpy runs(&fixture.controller(), &kesto::CleanController::runStarted);
        QVERIFY(ProgramFixture::ticks(window, 2));
        QCOMPARE(window->lblPassCount->text(), QStringLiteral("Waiting to auto clean start"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QVERIFY(fixture.claim.sizes.empty());
        QCOMPARE(runs.count(), 0);
        QVERIFY(window->AutoRunDone);
    }

    // Each row gives Passes, PassesZero, the gains queued one clean at a time, the expected pause
    // lines in order, and what the window shows once the run ends.
    void runsShowEveryStep_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("passesZero");
        QTest::addColumn<QList<int>>("gains");
        QTest::addColumn<QStringList>("pauses");
        QTest::addColumn<QString>("end");

        // The gains 30 and 5 become the queue 30, 0, 5, 0. The total line adds them up: 30 + 5 =
        // 35.
        QTest::newRow("three standard passes, the second restores")
            << 3 << 1 << QList<int>{30, 5}
            << QStringList{QStringLiteral(
                               "5000: 1 of 3 Standard Passes | 30 MB of Memory Released!!! | blue"),
                           QStringLiteral(
                               "2000: 1 of 3 Standard Passes | Standard Pass 1 done! | red"),
                           QStringLiteral("5000: 2 of 3 Standard Passes | Ready to clean. | blue"),
                           QStringLiteral(
                               "2000: 2 of 3 Standard Passes | Standard Pass 2 done! | red"),
                           QStringLiteral(
                               "5000: 3 of 3 Standard Passes | 5 MB of Memory Released!!! | blue"),
                           QStringLiteral(
                               "2000: 3 of 3 Standard Passes | Standard Pass 3 done! | red")}
            << QStringLiteral(
                   "Waiting to auto clean start | Total of 35 MB of Memory Released! | blue");

        // With Passes at 0 the run is in "Passes Until Zero" mode, and PassesZero is the count it
        // goes up to. Here the total is 40 + 0 = 40.
        QTest::newRow("passes until zero, cleans gaining 40 then 0")
            << 0 << 1 << QList<int>{40, 0}
            << QStringList{QStringLiteral("5000: 1 of 1 Passes Until Zero | 40 MB of Memory "
                                          "Released!!! | blue"),
                           QStringLiteral(
                               "5000: 1 of 1 Passes Until Zero | Ready to clean. | blue"),
                           QStringLiteral("5000: 1 of 1 Passes Until Zero | 0 MB of Memory "
                                          "Released!!! | blue"),
                           QStringLiteral(
                               "2000: 1 of 1 Passes Until Zero | Until Zero Passe 1 Done! | red"),
                           QStringLiteral(
                               "5000: 1 of 1 Passes Until Zero | Ready to clean. | blue")}
            << QStringLiteral(
                   "Waiting to auto clean start | Total of 40 MB of Memory Released! | blue");

        // Both cleans gain nothing, so the pass counter goes from 1 of 2 to 2 of 2 and the total
        // ends at 0.
        QTest::newRow("passes until zero counts up to its number")
            << 0 << 2 << QList<int>{0, 0}
            << QStringList{QStringLiteral("5000: 1 of 2 Passes Until Zero | 0 MB of Memory "
                                          "Released!!! | blue"),
                           QStringLiteral(
                               "2000: 1 of 2 Passes Until Zero | Until Zero Passe 1 Done! | red"),
                           QStringLiteral(
                               "5000: 2 of 2 Passes Until Zero | Ready to clean. | blue"),
                           QStringLiteral(
                               "2000: 2 of 2 Passes Until Zero | Until Zero Passe 2 Done! | red"),
                           QStringLiteral("5000: 2 of 2 Passes Until Zero | 0 MB of Memory "
                                          "Released!!! | blue")}
            << QStringLiteral(
                   "Waiting to auto clean start | Total of 0 MB of Memory Released! | blue");
    }

    void runsShowEveryStep()
    {
        QFETCH(int, passes);
        QFETCH(int, passesZero);
        QFETCH(QList<int>, gains);
        QFETCH(QStringList, pauses);
        QFETCH(QString, end);

        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, passes, passesZero);
        auto* window = fixture.start().mainWindow();
        // Each gain is queued as its own clean, so any gain above zero is followed by its 0.
        for (const int gain : gains)
            queueCleans(fixture, {gain});

        QCOMPARE(recordRun(fixture, window), pauses);
        QCOMPARE(shown(window), end);
        // Once the run has ended, the controller's total is back at 0, while the label still shows
        // the sum.
        QCOMPARE(fixture.controller().TotalReleasedMB(), 0);
        QVERIFY(window->cmdClean->isEnabled());
        QVERIFY(window->mnuManuallyCleanMemoryItem->isEnabled());
        QVERIFY(window->mnuStartAutoCleanMemoryItem->isEnabled());
        QVERIFY(window->AutoRunDone);

        // Later ticks only refresh the figures.
        const auto claims = fixture.claim.sizes.size();
        // One more tick after the run must make no claim and leave every text as it was.
        QVERIFY(ProgramFixture::ticks(window, 1));
        QCOMPARE(fixture.claim.sizes.size(), claims);
        QCOMPARE(shown(window), end);
    }

    // Throughout the run, in its claims and its pauses, nothing that would
    // start another clean can be used.
    void cleanControlsAreDisabledDuringARun()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 1, 1);
        fixture.claim.durationMs = 30;
        auto* window = fixture.start().mainWindow();
        int looks = 0;
        bool anyEnabled = false;
        const auto look = [&] {
            ++looks;
            anyEnabled = anyEnabled || window->cmdClean->isEnabled() ||
                         window->mnuManuallyCleanMemoryItem->isEnabled() ||
                         window->mnuStartAutoCleanMemoryItem->isEnabled();
        };
        // The window is the receiver, so the connection goes away with the window. The same look
        // also runs while the claim is being made.
        connect(&fixture.controller(), &kesto::CleanController::pauseStarted, window, look);
        fixture.claim.whileClaiming = look;
        QVERIFY(fixture.waitForTheRunToEnd());
        QCOMPARE(looks, 3); // the claim and both pauses
        QVERIFY(!anyEnabled);
    }

    void manualCleanBeforeStartAutoCleanCountsInTheTotal()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 2, 1);
        auto* window = fixture.start().mainWindow();
        // This queue is for the run that starts when the window opens; its 0 adds nothing to the
        // later total.
        queueCleans(fixture, {0});
        QVERIFY(fixture.waitForTheRunToEnd()); // the run at opening: clean 0, restore

        queueCleans(fixture, {12});
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QVERIFY(fixture.waitUntilIdle());
        // This text shows that the manual clean has finished and left its result on screen.
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));

        window->mnuStartAutoCleanMemoryItem->trigger();
        // Triggering the menu item clears AutoRunDone at once, before the new run makes any claim.
        QVERIFY(!window->AutoRunDone);
        queueCleans(fixture, {7});
        const QStringList pauses = recordRun(fixture, window);
        QCOMPARE(pauses.value(0),
                 QStringLiteral("5000: 1 of 2 Standard Passes | Ready to clean. | blue"));
        QCOMPARE(
            pauses.value(2),
            QStringLiteral("5000: 2 of 2 Standard Passes | 7 MB of Memory Released!!! | blue"));
        // 12 from the manual clean plus 7 from the run gives 19.
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 19 MB of Memory Released!"));
    }

    // A clean that could not be made says so, counts as 0, and the run
    // goes on with its next pass.
    void aFailedCleanCountsAsZeroAndTheRunGoesOn()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 3, 1);
        auto* window = fixture.start().mainWindow();
        fixture.claim.failOnClaim = 1;
        queueCleans(fixture, {30});
        // The expected warning is registered before the run emits it. The whole text has to match,
        // or the warning is reported as a failure.
        QTest::ignoreMessage(QtWarningMsg, "kesto-orvelle: clean failed: the claim helper is not "
                                           "found (looked for /x)");
        const QStringList pauses = recordRun(fixture, window);
        QCOMPARE(pauses.value(0),
                 QStringLiteral("5000: 1 of 3 Standard Passes | Clean failed: helper not found | "
                                "blue"));
        QCOMPARE(pauses.value(1),
                 QStringLiteral("2000: 1 of 3 Standard Passes | Standard Pass 1 done! | red"));
        // The failed clean still takes its place, so all three passes pause twice.
        QCOMPARE(pauses.size(), 6);
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 30 MB of Memory Released!"));
    }

    // The window's one-second refresh goes on through the run's claims and
    // pauses, and starts no second run.
    void theFiguresStayLiveDuringARun()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 1, 1);
        // The pause as long as the program's own: two ticks end well within
        // it, however late a busy machine hands them out.
        fixture.timings = {5000, 20};
        // A 5 s pause covers the two 1 s ticks checked below.
        auto* window = fixture.start().mainWindow();
        queueCleans(fixture, {30});

        QSignalSpy runs(&fixture.controller(), &kesto::CleanController::runStarted);
        QSignalSpy pauses(&fixture.controller(), &kesto::CleanController::pauseStarted);
        // The run starts on the first tick.
        QVERIFY(ProgramFixture::withinTicks(window, 1, [&] { return !pauses.isEmpty(); }));
        // The label is cleared so that filling it again proves a tick was handled while the run
        // paused.
        window->lblAvailSystMem->clear();
        const int queries = fixture.probe.queries;
        QVERIFY(ProgramFixture::ticks(window, 2));
        QVERIFY(fixture.controller().busy());
        QVERIFY(!window->lblAvailSystMem->text().isEmpty());
        // Each of the two ticks queries the probe exactly once.
        QCOMPARE(fixture.probe.queries, queries + 2);
        QVERIFY(fixture.waitForTheRunToEnd());
        QCOMPARE(runs.count(), 1);
        // The two claims are the clean that gains 30 and the clean that gains 0.
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{2});
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 30 MB of Memory Released!"));
    }

    // The user closes the window, chooses "Exit", or the program is asked
    // to end, while the run pauses: the program ends at once with its
    // values stored, and the run goes no further.
    void endingDuringAPauseEndsTheProgram_data() { fakes::addWaysToEnd(); }

    void endingDuringAPauseEndsTheProgram()
    {
        QFETCH(QString, how);
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 3, 1);
        // A pause long enough that only the ending can end it.
        fixture.timings = {60'000, 60'000};
        // Exiting with 0 lets runUntilTheEnd tell a real ending apart from its 30 s timeout, which
        // returns 1.
        fixture.onEnd = [] {
            QCoreApplication::exit(0);
        };
        auto& program = fixture.start();
        QPointer<ui::frmMain> window = program.mainWindow();
        // The window is moved so that the stored Left can show the position was saved when the
        // program ended.
        window->Move(2010, 1005);
        queueCleans(fixture, {30, 30});
        // A single-shot connection means only the first pause ends the program. endProgram posts
        // the ending to the event loop, so the program does not end inside the signal itself.
        QObject::connect(
            &fixture.controller(), &kesto::CleanController::pauseStarted, &program,
            [&program, how] { fakes::endProgram(program, how); }, Qt::SingleShotConnection);

        const int status = fakes::runUntilTheEnd(program);
        QCOMPARE(status, 0);
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{2}); // the first pass's two cycles
        QVERIFY(!fixture.controller().busy());
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("2010"));
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(program.loadedMainWindow(), nullptr);
        QCOMPARE(fixture.ends, 1);

        // The window goes; nothing left behind runs on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // Two of the window's seconds, in which a tick left behind would run.
        QVERIFY(fakes::periodsPass(1000, 2));
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{2});
    }

    // Opening the settings window in the middle of a run ends the run; the
    // main window that comes back starts afresh.
    void theSettingsWindowEndsARun()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 3, 1);
        fixture.timings = {60'000, 60'000};
        auto& program = fixture.start();
        queueCleans(fixture, {30});
        QSignalSpy pauses(&fixture.controller(), &kesto::CleanController::pauseStarted);
        // The run starts on the first tick. With 60 s pauses it then stays in its first pause
        // until the settings window opens.
        QVERIFY(ProgramFixture::withinTicks(program.mainWindow(), 1,
                                            [&] { return !pauses.isEmpty(); }));
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        QVERIFY(program.loadedSettingsWindow());
        QVERIFY(!fixture.controller().busy());
        // While the settings window is open, a clean asked for from the tray is refused, and the
        // refusal gives that reason.
        QCOMPARE(fixture.controller().requestClean(kesto::CleanOrigin::Tray),
                 std::optional(kesto::CleanRefusal::SettingsWindowOpen));

        // The timings are shortened again before the window closes, so anything started by closing
        // it uses the short pauses.
        fixture.timings = ProgramFixture::kShortTimings;
        program.loadedSettingsWindow()->close();
        // Closing the settings window must run the fixture's end callback exactly once.
        QCOMPARE(fixture.ends, 1);
    }
};

// QTEST_MAIN creates the application and runs every private slot in order. The moc include is
// needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestAutoClean)
#include "tst_auto_clean.moc"
