// The clean controller on its own, without a window: what it refuses and
// why, what it tells, and that cancelling leaves nothing running.

#include "fakes/fake_memory.h"
#include "fakes/timer_periods.h"
#include "memory/clean_controller.h"

#include <QSignalSpy>
#include <QTest>

using kesto::CleanController;
using kesto::CleanOrigin;
using kesto::CleanRefusal;
using State = kesto::CleanController::State;

namespace {

// Members are built in declaration order, so probe, claim and settings exist before the controller
// that takes them.
struct Bench
{
    // The body runs after every member, the controller included, is built; it points the scripted
    // claim at the probe the controller was also given.
    Bench() { claim.machine = &probe; }

    fakes::ScriptedProbe probe;
    fakes::ScriptedClaim claim;
    settings::AppSettingsRecord settings;
    // The pair {30, 10} comes back as the pause lengths the run test reads from pauseStarted: 30,
    // then 10, for each pass.
    CleanController controller{{probe, claim}, settings, {30, 10}};
};

} // namespace

class TestCleanController : public QObject
{
    Q_OBJECT

private slots:
    void aCleanGoesThroughItsStatesAndTellsItsResult()
    {
        Bench bench;
        // The first claim gains 25 and the second gains nothing, which ends the clean; that is why
        // two claim sizes exist before the failing one.
        bench.claim.gainsMiB = {25, 0};
        bench.claim.durationMs = 20;
        QSignalSpy states(&bench.controller, &CleanController::stateChanged);
        QSignalSpy finished(&bench.controller, &CleanController::cleanFinished);

        // nullopt means accepted; the state has changed before the event loop has run the claim.
        QCOMPARE(bench.controller.pressCleanButton(CleanOrigin::Hotkey), std::nullopt);
        QCOMPARE(bench.controller.state(), State::Claiming);
        QCOMPARE(bench.controller.statusText(), QStringLiteral("Please Wait..."));
        QVERIFY(!bench.controller.cleanControlsEnabled());
        // Argument 0 of cleanFinished is the origin and argument 2 the message; argument 1 is not
        // read here.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).value<CleanOrigin>(), CleanOrigin::Hotkey);
        QCOMPARE(finished.at(0).at(2).toString(), QStringLiteral("25 MB of Memory Released!!!"));
        QCOMPARE(bench.controller.state(), State::Finished);
        QCOMPARE(bench.controller.cleanButtonCaption(), QStringLiteral("Clear Status"));
        QCOMPARE(bench.controller.LastReleasedMB(), 25);

        // The next press only clears.
        QCOMPARE(bench.controller.pressCleanButton(CleanOrigin::CleanButton), std::nullopt);
        QCOMPARE(bench.controller.state(), State::Idle);
        QCOMPARE(bench.controller.statusText(), QStringLiteral("Ready to clean."));
        QCOMPARE(bench.claim.sizes.size(), std::size_t{2});

        // The third claim overall is the first of the next clean, so that clean fails before any
        // cycle completes.
        bench.claim.failOnClaim = 3;
        QTest::ignoreMessage(QtWarningMsg, "kesto-orvelle: clean failed: the claim helper is not "
                                           "found (looked for /x)");
        // Accepted even though it will fail: the failure arrives later through cleanFinished and
        // the Failed state, not as a refusal.
        QCOMPARE(bench.controller.requestClean(CleanOrigin::Schedule), std::nullopt);
        QVERIFY(finished.wait(5000));
        QCOMPARE(bench.controller.state(), State::Failed);
        QCOMPARE(bench.controller.statusText(), QStringLiteral("Clean failed: helper not found"));
        // The failed clean added nothing, so the total still holds the 25 from the first clean.
        QCOMPARE(bench.controller.TotalReleasedMB(), 25);
        QCOMPARE(states.count(), 5); // claiming, finished, idle, claiming, failed
    }

    void requestsThatCannotRunNowAreRefusedWithTheirReason()
    {
        Bench bench;
        bench.claim.durationMs = 50;
        QSignalSpy refused(&bench.controller, &CleanController::refused);

        // Settings.Active still has its default value here, which the controller treats as the
        // automatic mode being off.
        QCOMPARE(bench.controller.requestAutomaticRun(CleanOrigin::AutomaticRun),
                 std::optional(CleanRefusal::AutomaticModeOff));
        // This clean takes 50 ms and keeps the controller busy for the refusals that follow.
        QCOMPARE(bench.controller.requestClean(CleanOrigin::LowMemory), std::nullopt);
        for (const auto origin : {CleanOrigin::CleanButton, CleanOrigin::Tray})
            QCOMPARE(bench.controller.pressCleanButton(origin),
                     std::optional(CleanRefusal::CleanInProgress));
        // With the automatic mode now on, the run is refused because a clean is still going, not
        // because of the mode.
        bench.settings.Active = 1;
        QCOMPARE(bench.controller.requestAutomaticRun(CleanOrigin::AutomaticRun),
                 std::optional(CleanRefusal::CleanInProgress));
        // Waits for the LowMemory clean to end, so the next refusal comes from the settings window
        // alone.
        QTRY_VERIFY(!bench.controller.busy());

        bench.controller.setSettingsWindowOpen(true);
        // whyNot only asks: the count of five below shows that these calls emit no refused signal.
        QCOMPARE(bench.controller.whyNot(), std::optional(CleanRefusal::SettingsWindowOpen));
        QCOMPARE(bench.controller.requestClean(CleanOrigin::SecondStart),
                 std::optional(CleanRefusal::SettingsWindowOpen));
        bench.controller.setSettingsWindowOpen(false);
        QCOMPARE(bench.controller.whyNot(), std::nullopt);

        // The five refusals are automatic mode off, the button, the tray, the automatic run while
        // busy, and the second start. Argument 0 is the origin, so entry 1 is the button press.
        QCOMPARE(refused.count(), 5);
        QCOMPARE(refused.at(1).at(0).value<CleanOrigin>(), CleanOrigin::CleanButton);
        // Only the accepted LowMemory clean made a claim; none of the refused requests reached the
        // claim.
        QCOMPARE(bench.claim.sizes.size(), std::size_t{1});
        QCOMPARE(kesto::describeRefusal(CleanRefusal::SettingsWindowOpen),
                 QStringLiteral("the settings window is open"));
        QCOMPARE(kesto::describeRefusal(CleanRefusal::AutomaticModeOff),
                 QStringLiteral("the automatic mode is off"));
    }

    void aRunTellsItsStartItsPausesAndItsTotal()
    {
        Bench bench;
        bench.settings.Active = 1;
        bench.settings.Passes = 2;
        bench.claim.gainsMiB = {9, 0};
        QSignalSpy started(&bench.controller, &CleanController::runStarted);
        QSignalSpy pauses(&bench.controller, &CleanController::pauseStarted);
        QSignalSpy finished(&bench.controller, &CleanController::runFinished);

        QCOMPARE(bench.controller.requestAutomaticRun(CleanOrigin::AutomaticRun), std::nullopt);
        QVERIFY(bench.controller.runInProgress());
        QVERIFY(finished.wait(5000));
        QCOMPARE(started.count(), 1);
        QList<int> waited;
        for (const auto& pause : pauses)
            waited << pause.at(0).toInt();
        // Two pauses per pass, in the order given to the controller, so four for two passes.
        QCOMPARE(waited, (QList<int>{30, 10, 30, 10}));
        // Argument 1 of runFinished is the total across the run's passes.
        QCOMPARE(finished.at(0).at(1).toInt(), 9);
        QCOMPARE(finished.at(0).at(2).toString(),
                 QStringLiteral("Total of 9 MB of Memory Released!"));
        QCOMPARE(bench.controller.state(), State::Finished);
        QVERIFY(!bench.controller.runInProgress());
        // A run's releases are not added to TotalReleasedMB, which stays at 0 here.
        QCOMPARE(bench.controller.TotalReleasedMB(), 0);
    }

    // Cancelled in a claim or in a pause, a run stops there: the claim is
    // ended, nothing more is claimed or told, and the controller is idle.
    void cancellingStopsEverything_data()
    {
        QTest::addColumn<bool>("inAPause");
        QTest::newRow("in a claim") << false;
        QTest::newRow("in a pause") << true;
    }

    void cancellingStopsEverything()
    {
        QFETCH(bool, inAPause);
        Bench bench;
        bench.settings.Active = 1;
        bench.settings.Passes = 3;
        // With no claim time the run soon reaches its first pause; with a minute-long claim it is
        // caught while claiming.
        bench.claim.durationMs = inAPause ? 0 : 60'000;
        QSignalSpy told(&bench.controller, &CleanController::cleanFinished);
        QSignalSpy ended(&bench.controller, &CleanController::runFinished);
        QSignalSpy pauses(&bench.controller, &CleanController::pauseStarted);
        QCOMPARE(bench.controller.requestAutomaticRun(CleanOrigin::AutomaticRun), std::nullopt);
        if (inAPause)
            QVERIFY(pauses.wait(5000));
        else
            QTRY_VERIFY(bench.claim.claiming());

        // cancel acts at once, so the checks that follow need no event loop.
        bench.controller.cancel();
        QCOMPARE(bench.controller.state(), State::Idle);
        QVERIFY(!bench.controller.runInProgress());
        QVERIFY(!bench.claim.claiming());
        const auto claims = bench.claim.sizes.size();
        // As long as three of the run's pauses: a run left going would have
        // claimed again by then.
        QVERIFY(fakes::periodsPass(30, 3));
        QCOMPARE(bench.claim.sizes.size(), claims);
        // A run cancelled in its pause has already reported its first clean; one cancelled in its
        // claim has reported nothing.
        QCOMPARE(told.count(), inAPause ? 1 : 0);
        // runFinished is not emitted for a run cancelled in either place.
        QCOMPARE(ended.count(), 0);
        QCOMPARE(bench.controller.statusText(), QStringLiteral("Ready to clean."));
        QCOMPARE(bench.controller.passCountText(), QStringLiteral("Waiting to auto clean start"));
    }
};

QTEST_GUILESS_MAIN(TestCleanController)
#include "tst_clean_controller.moc"
