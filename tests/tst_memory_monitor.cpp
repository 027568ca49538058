/*
 * Runs the whole program through ProgramFixture, with a fake memory probe, a fake claim and a fake
 * notification service. It checks the tray icon and its menus, the clean started when available
 * memory falls below a chosen share, the main window's matching menus, closing to the tray,
 * notices of cleans made out of sight, and the memory history. Each test writes the settings store
 * before start(), then acts through menus, keys or ticks of the main window's timer. Claims end
 * asynchronously, so tests wait with waitUntilIdle, waitForTheRunToEnd or QTRY, and cleanup clears
 * any tray availability a test forced.
 */
#include "app/instance_request.h"
#include "app/request_answers.h"
#include "fakes/fake_clock.h"
#include "fakes/program_ending.h"
#include "fakes/program_fixture.h"
#include "fakes/timer_periods.h"
#include "ui/choice_menu.h"
#include "ui/contrast.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_history_window.h"
#include "ui/memory_monitor.h"
#include "ui/session_settings.h"
#include "ui/tray_icon.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

using namespace std::chrono_literals;
using fakes::ProgramFixture;

namespace {

// The tray's clean item always has this caption; the main window's button switches to
// kClearCaption after a clean, and its next click then only restores the status line without
// claiming.
const QString kCleanCaption = QStringLiteral("Clean System Memory");
const QString kClearCaption = QStringLiteral("Clear Status");

// A user's store with the automatic mode as given and CleanBelow as given
// (absent when empty).
void writeStore(ProgramFixture& fixture, const QString& cleanBelow, int active = 0, int passes = 0)
{
    // Active and Passes come from the arguments, so a test can start an automatic run; the default
    // 0 and 0 leave it off.
    auto values = ProgramFixture::userSettings(QString::number(active), passes, 1);
    // Only a null string leaves CleanBelow out; an empty "" is written as an empty value, so
    // "absent" and "empty" are separate cases.
    if (!cleanBelow.isNull())
        values[QStringLiteral("CleanBelow")] = cleanBelow;
    // writeSettings adds to the store rather than replacing it: later calls in the tests add keys
    // such as TipsTime or CloseToTray, and the CleanBelow written here is still read afterwards.
    fixture.writeSettings(values);
}

// Finds a Clean When Below item in the tray's submenu by its exact caption, such as "15 %" or
// "Off".
QAction* cleanBelowItem(ProgramFixture& fixture, const QString& caption)
{
    for (QAction* item : fixture.monitor().tray().cleanBelowMenu()->actions())
        if (item->text() == caption)
            return item;
    // nullptr when no caption matches; callers QVERIFY the result or use it for captions the menu
    // is known to hold.
    return nullptr;
}

// The submenu's items are checkable and at most one of them is checked at a time, so the first
// checked item found is the share in use.
QString checkedCleanBelow(ProgramFixture& fixture)
{
    for (QAction* item : fixture.monitor().tray().cleanBelowMenu()->actions())
        if (item->isChecked())
            return item->text();
    // An empty string when no item is checked.
    return {};
}

// Many ticks are needed here: the window's second is made short.
ui::frmMain* quickTicking(ui::frmMain* window)
{
    // Ten milliseconds stand for one of the window's seconds, so the low-memory count, the history
    // samples and the tray checks advance many times per second of test time.
    window->Timer1->setInterval(10);
    return window;
}

bool ticks(ui::frmMain* window, int count)
{
    // Every call sits inside QVERIFY, so a run of ticks that does not come fails the test at that
    // point.
    return ProgramFixture::ticks(window, count);
}

// The tray menu as the user sees it when it opens.
QAction* openTrayClean(ProgramFixture& fixture)
{
    auto& tray = fixture.monitor().tray();
    // The tray sets its clean item's caption and enabled state when the menu opens, so the signal
    // is emitted first, as a real opening would, before the item is read or triggered.
    emit tray.menu()->aboutToShow();
    return tray.cleanAction();
}

} // namespace

class TestMemoryMonitor : public QObject
{
    Q_OBJECT

private slots:
    // Set once for the whole run, so a request to end the program is answered as the program
    // itself answers it; the tests that end the program during a claim depend on this.
    void initTestCase() { fakes::answerTerminationAsTheProgramDoes(); }

    // The gauge's white digits stand out on every level, and a full memory
    // reads 100, not 99.
    void trayGaugeIsReadable_data()
    {
        // The rows sit at both ends and on each side of the colour steps the row names give, at
        // 75, 89 and 90, so the contrast is checked for every level's colour.
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("digits");
        QTest::newRow("empty") << 0 << QStringLiteral("0");
        QTest::newRow("half") << 50 << QStringLiteral("50");
        QTest::newRow("amber from 75") << 75 << QStringLiteral("75");
        QTest::newRow("amber to 89") << 89 << QStringLiteral("89");
        QTest::newRow("red from 90") << 90 << QStringLiteral("90");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("full") << 100 << QStringLiteral("100");
    }

    void trayGaugeIsReadable()
    {
        QFETCH(int, percent);
        QFETCH(QString, digits);
        // At 100 the gauge shows three digits, not a value held at 99.
        QCOMPARE(ui::TrayIcon::gaugeDigits(percent), digits);
        // 4.5 to 1 is the contrast asked of normal text; the failure message prints the ratio
        // actually found.
        QVERIFY2(ui::contrastRatio(Qt::white, ui::TrayIcon::gaugeLevel(percent)) >= 4.5,
                 qPrintable(QString::number(
                     ui::contrastRatio(Qt::white, ui::TrayIcon::gaugeLevel(percent)))));
        // A gauge must be drawable at 48 pixels for every percent, including 0 and 100.
        QVERIFY(!ui::TrayIcon::drawGauge(percent).pixmap(48).isNull());
    }

    // Runs after each test function, so a tray forced present or absent does not carry over into
    // the next test.
    void cleanup() { ui::TrayIcon::setTrayAvailable(std::nullopt); }

    // The program is ended while the clean it started by itself, because
    // memory ran low, claims: whichever way, it ends at once, the claim is
    // ended, the values are stored, and nothing runs on in a window gone.
    void endingDuringALowMemoryCleanIsSafe_data() { fakes::addWaysToEnd(); }

    // The data rows come from fakes::addWaysToEnd, one for each way the program can be ended;
    // every row must give the same outcome.
    void endingDuringALowMemoryCleanIsSafe()
    {
        QFETCH(QString, how);
        ProgramFixture fixture;
        // A share of 90 % with 1000 of 8192 MiB available, about 12 %, makes every tick a low one,
        // so the low-memory clean starts after three ticks.
        writeStore(fixture, QStringLiteral("90"));
        fixture.probe.queueAvailableMiB({1000});
        fixture.claim.durationMs = 60'000; // a helper that takes its time
        // Ending the program quits the event loop with 0, which runUntilTheEnd hands back as the
        // status checked below.
        fixture.onEnd = [] {
            QCoreApplication::exit(0);
        };
        auto& program = fixture.start();
        QPointer<ui::frmMain> window = quickTicking(program.mainWindow());
        // A position is set so the test can see it reach the store during the ending.
        window->Move(2505, 1500);
        // The ending is started from inside the claim, so it happens while the low-memory clean is
        // still claiming.
        fixture.claim.whileClaiming = [&] {
            fakes::endProgram(program, how);
        };

        const int status = fakes::runUntilTheEnd(program);
        QCOMPARE(status, 0);
        // The one claim came from the low-memory check, not from a click, the tray or an automatic
        // run.
        QCOMPARE(fixture.controller().origin(), kesto::CleanOrigin::LowMemory);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        // The claim still running at the end was cancelled exactly once, and the controller is no
        // longer busy.
        QCOMPARE(fixture.claim.cancelled, 1);
        QVERIFY(!fixture.controller().busy());
        QCOMPARE(fixture.ends, 1);
        // The position from Move was stored during the ending, although a claim was running.
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("2505"));

        // The window's deletion is deferred, so posted deletes are delivered before the QPointer
        // is checked for null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // Ten of the window's short seconds, and both pauses of a run.
        QVERIFY(fakes::periodsPass(10, 10));
        QVERIFY(fakes::periodsPass(fixture.timings.afterPassMs, 2));
        // Still one claim: neither a tick nor a pause of a run started another after the end.
        QCOMPARE(fixture.claim.sizes.size(), 1u);
    }

    // With the window hidden in the tray and a claim that does not end,
    // the tray still shows the window and ends the program.
    void theTrayAnswersDuringAClaim()
    {
        // A tray must be present, or minimising would leave the window minimised instead of hiding
        // it.
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        window->show();
        window->showMinimized();
        // The hide follows the minimise only after events are processed, so the check is retried.
        QTRY_VERIFY(!window->isVisible());
        // A claim of a minute outlasts the test, so every later step happens while it runs.
        fixture.claim.durationMs = 60'000;
        openTrayClean(fixture)->trigger();
        QTRY_VERIFY(fixture.claim.claiming());

        // The tray's click and its Show item both bring the window back, even with a claim
        // running.
        emit fixture.monitor().tray().clicked();
        QVERIFY(window->isVisible());
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        fixture.monitor().tray().showAction()->trigger();
        QVERIFY(window->isVisible());

        // Exit ends the program once and leaves no claim running.
        fixture.monitor().tray().exitAction()->trigger();
        QCOMPARE(fixture.ends, 1);
        QVERIFY(!fixture.claim.claiming());
    }

    // --- The clean when memory runs low -------------------------------

    void threeLowTicksCleanOnceThenWaitFiveMinutes()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        // The probe goes on reporting this reading, so available memory stays low until a claim
        // adds to it.
        fixture.probe.queueAvailableMiB({1000}); // of 8192: 12 %
        // With the probe linked, each claim's gain is added to the probe's available memory, which
        // is why the reading after the first clean is 1300 MiB.
        fixture.claim.machine = &fixture.probe;
        // Gains are handed to successive claims in turn: the first clean takes 300 and then 0, the
        // second 40 and then 0.
        fixture.claim.gainsMiB = {300, 0, 40, 0};
        fakes::FakeClock clock;
        auto* window = quickTicking(fixture.start().mainWindow());
        // The fake clock is given to the watcher after start, so the five-minute wait is measured
        // on time the test advances and not on the real clock.
        fixture.monitor().watcher().setClock(clock.clock());

        // Two low ticks in a row are not enough to clean.
        QVERIFY(ticks(window, 2));
        QVERIFY(fixture.claim.sizes.empty());
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        // The third low tick in a row starts the clean, marked as coming from low memory.
        QVERIFY(ticks(window, 1));
        QCOMPARE(fixture.controller().origin(), kesto::CleanOrigin::LowMemory);
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(window->lblClean->text(), QStringLiteral("300 MB of Memory Released!!!"));
        // The button now offers Clear Status, as after a click.
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        QCOMPARE(fixture.controller().TotalReleasedMB(), 300);
        // Kept so the quiet period is checked against the claims made so far, whatever their
        // number per clean.
        const auto claimsAfterFirst = fixture.claim.sizes.size();

        // Still low (1300 of 8192): nothing more for five minutes.
        clock.advance(299s);
        // 299 seconds after the clean, five more low ticks bring no new claim: the wait is five
        // whole minutes.
        QVERIFY(ticks(window, 5));
        QCOMPARE(fixture.claim.sizes.size(), claimsAfterFirst);
        QCOMPARE(window->cmdClean->text(), kClearCaption);

        // Then one clean, restoring the button first as a click would.
        clock.advance(1s);
        // At exactly 300 seconds one more tick is enough; the count of three is not needed again.
        QVERIFY(ticks(window, 1));
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(window->lblClean->text(), QStringLiteral("40 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        // The total adds up over cleans: 300 + 40 = 340 MB.
        QCOMPARE(fixture.controller().TotalReleasedMB(), 340);
    }

    void aRecoveryInBetweenStartsTheCountAgain()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        // The 5000 MiB reading on the third tick breaks the run of low readings; ticks four and
        // five count two again, and the sixth makes the third low tick in a row.
        fixture.probe.queueAvailableMiB({1000, 1000, 5000, 1000, 1000});
        auto* window = quickTicking(fixture.start().mainWindow());
        QVERIFY(ticks(window, 5));
        // Five ticks with four low readings among them still bring no clean, because the lows are
        // not three in a row.
        QVERIFY(fixture.claim.sizes.empty());
        QVERIFY(ticks(window, 1));
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
    }

    void offByDefault()
    {
        ProgramFixture fixture;
        // CleanBelow is left out of the store entirely.
        writeStore(fixture, QString());
        // 100 MiB is far below any share the menu offers, yet ten ticks bring no clean while the
        // feature is off.
        fixture.probe.queueAvailableMiB({100});
        auto* window = quickTicking(fixture.start().mainWindow());
        QVERIFY(ticks(window, 10));
        QVERIFY(fixture.claim.sizes.empty());
        // Stored as off, like any missing key.
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), QStringLiteral("0"));
    }

    void neverDuringACleanOrAnAutomaticRun()
    {
        ProgramFixture fixture;
        // Active 1 and Passes 1 start an automatic run of one pass when the program starts.
        writeStore(fixture, QStringLiteral("25"), 1, 1);
        // Every tick reads as low, so only the rule against cleaning during a run or a clean keeps
        // the monitor from claiming.
        fixture.probe.queueAvailableMiB({1000});
        // Ticks keep coming while the run waits and while its clean claims:
        // long enough for 20 of them even where a busy machine hands out
        // one late tick for several missed.
        fixture.claim.durationMs = 300;
        // Both pauses of the run last 300 ms, as the claim does.
        fixture.timings = {300, 300};
        auto* window = quickTicking(fixture.start().mainWindow());
        // The spy counts every tick of the main window's timer, so the test can show that ticks
        // came during the run.
        QSignalSpy ticked(window->Timer1, &QTimer::timeout);
        QVERIFY(fixture.waitForTheRunToEnd()); // one pass, one clean
        // At least 20 low ticks came during the run, yet the only claim is the run's own.
        QVERIFY(ticked.count() >= 20);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        // The status line keeps the run's own wording; the monitor wrote nothing over it.
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 0 MB of Memory Released!"));

        // Afterwards the count starts from nothing.
        QVERIFY(ticks(window, 2));
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QVERIFY(ticks(window, 1));
        QTRY_COMPARE(fixture.claim.sizes.size(), 2u);
    }

    void neverWhileTheSettingsWindowIsLoaded()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        fixture.probe.queueAvailableMiB({1000});
        auto& program = fixture.start();
        QPointer<ui::frmMain> window = quickTicking(program.mainWindow());
        // Two low ticks, one short of a clean, before the settings window takes the main window's
        // place.
        QVERIFY(ticks(window, 2));
        window->mnuSetCleanSystemMemoryItem->trigger();
        // The settings window is now loaded, and the old main window is on its way to deletion.
        QVERIFY(program.loadedSettingsWindow());
        // Ten of the window's short seconds, while none of its ticks runs.
        QVERIFY(fakes::periodsPass(10, 10));
        QVERIFY(fixture.claim.sizes.empty());
        // A low-memory request made directly is turned away with SettingsWindowOpen, not just left
        // unanswered.
        QCOMPARE(fixture.controller().requestClean(kesto::CleanOrigin::LowMemory),
                 std::optional(kesto::CleanRefusal::SettingsWindowOpen));

        // Returning from the settings window makes a fresh main window and deletes the old one, as
        // the null QPointer shows.
        program.loadedSettingsWindow()->cmdMain->click();
        auto* fresh = program.loadedMainWindow();
        QVERIFY(fresh && window.isNull());
        // The fresh window needs its own short interval; three of its ticks bring the clean.
        QVERIFY(ticks(quickTicking(fresh), 3));
        QTRY_COMPARE(fixture.claim.sizes.size(), 1u);
    }

    void storedValuesThatAreNotUsableReadAsOff_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("afterwards");
        // Each row gives the stored text, the share the monitor then uses, the caption left
        // checked, and what the store holds after start.
        QTest::newRow("absent") << QString() << 0 << "Off"
                                << "0";
        QTest::newRow("empty") << "" << 0 << "Off"
                               << "0";
        QTest::newRow("not a number") << "often" << 0 << "Off"
                                      << "0";
        QTest::newRow("negative") << "-5" << 0 << "Off"
                                  << "0";
        // 90 is the highest share accepted, so 91 is refused and reads as off.
        QTest::newRow("above 90") << "91" << 0 << "Off"
                                  << "0";
        // 4294967316 is 2^32 + 20, past what 32 bits hold; it reads as off, not as a share of 20.
        QTest::newRow("beyond 32 bits") << "4294967316" << 0 << "Off"
                                        << "0";
        QTest::newRow("offered") << "20" << 20 << "20 %"
                                 << "20";
        // Surrounding blanks are accepted when reading, and the stored text keeps them.
        QTest::newRow("with blanks") << " 30 " << 30 << "30 %"
                                     << " 30 ";
        // 40 is not among the menu's fixed items, yet "40 %" is the checked caption, so an item
        // for it is in the menu.
        QTest::newRow("not offered") << "40" << 40 << "40 %"
                                     << "40";
        QTest::newRow("highest") << "90" << 90 << "90 %"
                                 << "90";
        // 12.5 is exactly halfway and rounds to the even 12; the store keeps "12.5" as written.
        QTest::newRow("fraction, rounded half to even") << "12.5" << 12 << "12 %"
                                                        << "12.5";
    }

    void storedValuesThatAreNotUsableReadAsOff()
    {
        QFETCH(QString, stored);
        QFETCH(int, percent);
        QFETCH(QString, checked);
        QFETCH(QString, afterwards);
        ProgramFixture fixture;
        writeStore(fixture, stored);
        // A key unrelated to CleanBelow, written to show that repairing CleanBelow leaves the
        // other keys as they were.
        fixture.writeSettings({{QStringLiteral("TipsTime"), QStringLiteral("1234")}});
        fixture.start();
        // cleanBelow() gives the share in use, 0 for off.
        QCOMPARE(fixture.monitor().cleanBelow(), percent);
        QCOMPARE(checkedCleanBelow(fixture), checked);
        // A damaged value is put back to off like any damaged key; a usable
        // one is kept as written, and the other keys are left alone.
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), afterwards);
        QCOMPARE(fixture.store().get(QStringLiteral("TipsTime")), QStringLiteral("1234"));
    }

    void removingTheKeyOnlyTurnsTheFeatureOff()
    {
        ProgramFixture fixture;
        // Active 1 and Passes 4 without CleanBelow: the missing key must not cause the other
        // settings to be reset.
        writeStore(fixture, QString(), 1, 4);
        auto& program = fixture.start();
        QCOMPARE(program.AppSettings.Active, 1);
        QCOMPARE(program.AppSettings.Passes, 4);
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
        // Only the share falls to 0; Active and Passes load and stay stored as written.
        QCOMPARE(fixture.monitor().cleanBelow(), 0);
    }

    // --- The tray menu -------------------------------------------------

    void trayMenuItems()
    {
        ProgramFixture fixture;
        fixture.start();
        QStringList items;
        // Separators are skipped, so only the captions' order is compared.
        for (const QAction* item : fixture.monitor().tray().menu()->actions())
            if (!item->isSeparator())
                items << item->text();
        // The system-wide key item's caption depends on the key chosen, so it is read from the
        // session's own action.
        QCOMPARE(items,
                 (QStringList{kCleanCaption, QStringLiteral("Show"),
                              QStringLiteral("Clean When Below"), QStringLiteral("Clean Every"),
                              QStringLiteral("Gentle Clean (Spare Programs)"),
                              QStringLiteral("Start at Login"), QStringLiteral("Close to Tray"),
                              fixture.monitor().session().hotkeyAction()->text(),
                              QStringLiteral("Memory History"), QStringLiteral("Exit")}));
        // The eighth non-separator item is the system-wide key's.
        QVERIFY(items[7].startsWith(QStringLiteral("System-Wide Key: ")));
        QStringList levels;
        // Each level is checkable, and the submenu offers Off and five shares from 10 to 30 %.
        for (const QAction* item : fixture.monitor().tray().cleanBelowMenu()->actions()) {
            QVERIFY(item->isCheckable());
            levels << item->text();
        }
        QCOMPARE(levels, (QStringList{QStringLiteral("Off"), QStringLiteral("10 %"),
                                      QStringLiteral("15 %"), QStringLiteral("20 %"),
                                      QStringLiteral("25 %"), QStringLiteral("30 %")}));
    }

    // "Gentle Clean (Spare Programs)" is stored and used from the next
    // clean on; after a clean, the tray's tooltip, the notification and the
    // history's list say where the memory came from, while the status line
    // stays as it is.
    void aGentleCleanAndWhereItsMemoryCameFrom()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {312, 0};
        // Readings before and after the clean: the file cache falls 500 − 220 = 280 MiB and swap
        // grows 132 − 100 = 32 MiB, the figures the messages give.
        fixture.probe.sourcesQueue = {kesto::MemorySources{500 * fakes::MiB, 100 * fakes::MiB},
                                      kesto::MemorySources{220 * fakes::MiB, 132 * fakes::MiB}};
        auto* window = fixture.start().mainWindow();
        // The gentle mode is a single checkable action, off at first, placed in both the tray menu
        // and the main window's Settings menu.
        QAction* gentle = fixture.monitor().gentleAction();
        QVERIFY(gentle->isCheckable());
        QVERIFY(!gentle->isChecked());
        QVERIFY(fixture.monitor().tray().menu()->actions().contains(gentle));
        QVERIFY(window->mnuSettingsItem->actions().contains(gentle));
        gentle->trigger();
        // Choosing it stores "1" at once, before any clean.
        QCOMPARE(fixture.stored("Gentle"), QStringLiteral("1"));
        // A running service is needed for the notification checked below.
        fixture.notifications().serviceRunning = true;
        // The history window is opened before the clean so its list can be checked for the clean's
        // line.
        fixture.monitor().showHistory();
        // One tick gives the history a sample; a clean made before any sample is not recorded in
        // it.
        QVERIFY(ticks(quickTicking(window), 1));
        // Minimised, so the clean ends out of sight and is announced.
        window->showMinimized();

        openTrayClean(fixture)->trigger();
        QVERIFY(fixture.waitUntilIdle());
        // The claim started after the choice used the gentle mode.
        QCOMPARE(fixture.claim.modes.front(), kesto::ClaimMode::Gentle);
        // The status line gives the released amount only, without the sources.
        QCOMPARE(window->lblClean->text(), QStringLiteral("312 MB of Memory Released!!!"));
        const QString from = QStringLiteral("From the file cache: 280 MB; moved to swap: 32 MB");
        // The tooltip's last two lines give the clean's result and where its memory came from, the
        // same as the notification's body.
        QVERIFY2(fixture.monitor().tray().toolTip().endsWith(
                     QStringLiteral("\nLast clean: 312 MB released\n") + from),
                 qPrintable(fixture.monitor().tray().toolTip()));
        // The notification may come after the clean ends, so the check is retried.
        QTRY_VERIFY(!fixture.notifications().shown.isEmpty());
        QCOMPARE(fixture.notifications().shown.last().body,
                 QStringLiteral("312 MB of Memory Released!!!\n") + from);
        auto* list = fixture.monitor().historyWindow()->figures();
        // The list line carries the sources in brackets, and exactly one line matches.
        QVERIFY(list->findItems(QStringLiteral(": 312 MB released (from the file cache: 280 MB; "
                                               "moved to swap: 32 MB)"),
                                Qt::MatchEndsWith)
                    .size() == 1);
    }

    // Unlike the button, the tray's item never only clears the status:
    // every use from the tray is a clean.
    void trayCleanAlwaysCleans()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        // Gains go to claims in turn: 37 and 0 for the first clean, 12 and 0 for the second, two
        // claims each.
        fixture.claim.gainsMiB = {37, 0, 12, 0};
        auto* window = fixture.start().mainWindow();

        openTrayClean(fixture)->trigger();
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(window->lblClean->text(), QStringLiteral("37 MB of Memory Released!!!"));
        // The button has turned to Clear Status, yet the tray item still cleans.
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        QCOMPARE(fixture.claim.sizes.size(), 2u);

        // Opened again after the clean, the tray item keeps the Clean caption.
        QAction* clean = openTrayClean(fixture);
        QCOMPARE(clean->text(), kCleanCaption);
        clean->trigger();
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(window->lblClean->text(), QStringLiteral("12 MB of Memory Released!!!"));
        // The second use from the tray made its two claims instead of only clearing the status.
        QCOMPARE(fixture.claim.sizes.size(), 4u);
        QCOMPARE(openTrayClean(fixture)->text(), kCleanCaption);
    }

    void trayCleanDuringACleanIsTurnedAway()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        // A 50 ms claim keeps the first clean running while the test tries again.
        fixture.claim.durationMs = 50;
        openTrayClean(fixture)->trigger();
        // The status line changes as soon as the item is triggered, before the claim ends.
        QCOMPARE(window->lblClean->text(), QStringLiteral("Please Wait..."));
        QAction* clean = openTrayClean(fixture);
        // The item is disabled while the clean runs, and triggering it anyway does nothing.
        QVERIFY(!clean->isEnabled());
        clean->trigger();
        // Even a direct press from the tray is refused with CleanInProgress.
        QCOMPARE(fixture.controller().pressCleanButton(kesto::CleanOrigin::Tray),
                 std::optional(kesto::CleanRefusal::CleanInProgress));
        QVERIFY(fixture.waitUntilIdle());
        // Only the first clean's claim was made.
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
        // Once idle, opening the menu enables the item again.
        QVERIFY(openTrayClean(fixture)->isEnabled());
    }

    void trayCleanIsOffDuringAnAutomaticRun()
    {
        ProgramFixture fixture;
        // Active 1 with a single pass, and the low-memory clean left off.
        writeStore(fixture, QString(), 1, 1);
        fixture.start();
        bool enabledDuringRun = true;
        // At the start of the run's pause the menu is opened and the item triggered; each time it
        // must be disabled.
        connect(&fixture.controller(), &kesto::CleanController::pauseStarted, this, [&] {
            QAction* clean = openTrayClean(fixture);
            enabledDuringRun = enabledDuringRun && clean->isEnabled();
            clean->trigger();
        });
        QVERIFY(fixture.waitForTheRunToEnd());
        QVERIFY(!enabledDuringRun);
        // The triggers during the pause made no claim; the one claim is the run's.
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QVERIFY(openTrayClean(fixture)->isEnabled());
    }

    void trayCleanIsOffWhileTheSettingsWindowIsLoaded()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        QAction* clean = openTrayClean(fixture);
        // While the settings window is loaded the tray item is disabled, and triggering it makes
        // no claim.
        QVERIFY(!clean->isEnabled());
        clean->trigger();
        QVERIFY(fixture.claim.sizes.empty());
    }

    void trayExitDoesTheMainWindowsExit()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        // A position that the exit must store.
        window->Move(1995, 1500);
        fixture.monitor().tray().exitAction()->trigger();
        QCOMPARE(fixture.ends, 1);
        // Exit ends the program once and unloads the main window.
        QVERIFY(!program.loadedMainWindow());
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("1995"));
        QCOMPARE(fixture.store().get(QStringLiteral("Top")), QStringLiteral("1500"));
    }

    void trayExitFromTheSettingsWindowKeepsItsValues()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        // The box is ticked but not confirmed; Exit from the tray still stores it.
        program.loadedSettingsWindow()->chkActive->click();
        fixture.monitor().tray().exitAction()->trigger();
        QCOMPARE(fixture.ends, 1);
        QVERIFY(!program.loadedSettingsWindow());
        // Active was 0, as writeStore defaults it; the stored 1 comes from the box.
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
    }

    void cleanWhenBelowStoresTheChoice_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Off") << "Off"
                             << "0";
        QTest::newRow("10 %") << "10 %"
                              << "10";
        QTest::newRow("15 %") << "15 %"
                              << "15";
        QTest::newRow("20 %") << "20 %"
                              << "20";
        QTest::newRow("25 %") << "25 %"
                              << "25";
        QTest::newRow("30 %") << "30 %"
                              << "30";
    }

    void cleanWhenBelowStoresTheChoice()
    {
        QFETCH(QString, item);
        QFETCH(QString, stored);
        ProgramFixture fixture;
        // Starting from 40 makes every row a change, Off included.
        writeStore(fixture, QStringLiteral("40"));
        fixture.start();
        QAction* choice = cleanBelowItem(fixture, item);
        QVERIFY(choice);
        choice->trigger();
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), stored);
        // The share in use matches what was stored; "0" for Off gives 0.
        QCOMPARE(fixture.monitor().cleanBelow(), stored.toInt());
        QCOMPARE(checkedCleanBelow(fixture), item);
    }

    void aChoiceTakesEffectAtOnce()
    {
        ProgramFixture fixture;
        // 1000 of 8192 MiB is about 12 %, below 15 % but not below 10 %.
        fixture.probe.queueAvailableMiB({1000});
        auto* window = quickTicking(fixture.start().mainWindow());
        QVERIFY(ticks(window, 3));
        // With the default off, three low readings make no claim.
        QVERIFY(fixture.claim.sizes.empty());
        // 15 % is chosen during ticking, and the count already reaches three on the next ticks.
        cleanBelowItem(fixture, QStringLiteral("15 %"))->trigger();
        QVERIFY(ticks(window, 3));
        // The claim ends asynchronously, so its count is retried.
        QTRY_COMPARE(fixture.claim.sizes.size(), 1u);
    }

    // --- The main window's menus ------------------------------------------

    void theMainWindowsMenusHoldHistoryAndCleanBelow()
    {
        ProgramFixture fixture;
        auto* main = fixture.start().mainWindow();
        // Gives each menu's captions, with "-" for a separator, so the order of items and
        // separators is compared.
        const auto captions = [](const QMenu* menu) {
            QStringList texts;
            for (const QAction* item : menu->actions())
                texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
            return texts;
        };
        // The designed items stay as they are, first.
        QCOMPARE(captions(main->mnuMenuItem),
                 (QStringList{QStringLiteral("Start Auto Clean Memory"),
                              QStringLiteral("Manually Clean Memory"), QStringLiteral("-"),
                              QStringLiteral("Memory History")}));
        // Only the first three items are fixed here; the rest are the shared actions.
        QCOMPARE(captions(main->mnuSettingsItem).mid(0, 3),
                 (QStringList{QStringLiteral("Set Clean System Memory"), QStringLiteral("-"),
                              QStringLiteral("Clean When Below")}));
        QCOMPARE(
            captions(main->mnuCleanBelowItem),
            (QStringList{QStringLiteral("Off"), QStringLiteral("10 %"), QStringLiteral("15 %"),
                         QStringLiteral("20 %"), QStringLiteral("25 %"), QStringLiteral("30 %")}));
        // cleanBelowChoices is looked up by percent; item(0) is Off, checked when no share is
        // stored.
        QVERIFY(main->cleanBelowChoices->item(0)->isChecked());
    }

    // However the share is chosen, it is used, stored, and checked in both
    // menus; a later main window shows it too.
    void everyWayToChooseTheShareShowsInBothMenus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("percent");
        QTest::newRow("the main window's menu") << QStringLiteral("main") << 25;
        QTest::newRow("the tray's menu") << QStringLiteral("tray") << 15;
        // A later start passes the share in an instance message, which is answered like a second
        // start of the program.
        QTest::newRow("a later start") << QStringLiteral("request") << 20;
        // 45 is not an offered share, yet it must still be used, stored and checked.
        QTest::newRow("a later start, a share not offered") << QStringLiteral("request") << 45;
    }

    void everyWayToChooseTheShareShowsInBothMenus()
    {
        QFETCH(QString, from);
        QFETCH(int, percent);
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* main = program.mainWindow();
        if (from == QLatin1String("main")) {
            // item(percent) finds the main window's item for that share.
            main->cleanBelowChoices->item(percent)->trigger();
        } else if (from == QLatin1String("tray")) {
            cleanBelowItem(fixture, QString::number(percent) + QStringLiteral(" %"))->trigger();
        } else {
            kesto::InstanceMessage request;
            request.set(kesto::request::kCleanBelow, QString::number(percent));
            // kShowNothing keeps the request from showing a window, so only the share changes.
            request.set(kesto::request::kShow, kesto::request::kShowNothing);
            // answerRequest reports no problems for these values.
            QCOMPARE(kesto::problemsIn(kesto::answerRequest(program, request)), QStringList());
        }
        const QString caption = QString::number(percent) + QStringLiteral(" %");
        QCOMPARE(fixture.monitor().cleanBelow(), percent);
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), QString::number(percent));
        QCOMPARE(checkedCleanBelow(fixture), caption);
        // For 45 the main window also has an item, made for the share that is not offered.
        QVERIFY(main->cleanBelowChoices->item(percent));
        QVERIFY(main->cleanBelowChoices->item(percent)->isChecked());

        // A fresh main window, back from the settings window.
        const QPointer<ui::frmMain> first(main);
        // The main window is deleted later, so posted deletes are delivered before the settings
        // window is used.
        main->mnuSetCleanSystemMemoryItem->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.loadedSettingsWindow()->cmdMain->click();
        // The same is done for the settings window before the fresh main window is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* fresh = program.loadedMainWindow();
        // The first main window is gone, so the check is made on a window built after the choice.
        QVERIFY(!first);
        QVERIFY(fresh);
        // The fresh main window shows the share chosen earlier.
        QVERIFY(fresh->cleanBelowChoices->item(percent)->isChecked());
    }

    void memoryHistoryOpensAndClosesByKeyboard()
    {
        ProgramFixture fixture;
        auto* main = fixture.start().mainWindow();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // The history window is made only when it is asked for.
        QCOMPARE(fixture.monitor().historyWindow(), nullptr);
        // F10 opens "File"; Right goes to "Menu", whose last item is the
        // history: Up from the first item wraps round to it.
        QTest::keyClick(main, Qt::Key_F10);
        QTest::keyClick(main->menuBar(), Qt::Key_Right);
        QTRY_VERIFY(main->mnuMenuItem->isVisible());
        QTest::keyClick(main->mnuMenuItem, Qt::Key_Up);
        // Up from the first item wraps to the last, the history item.
        QCOMPARE(main->mnuMenuItem->activeAction(), main->mnuMemoryHistoryItem);
        QTest::keyClick(main->mnuMenuItem, Qt::Key_Return);
        // The window appears after the menu closes, so the check is retried.
        QTRY_VERIFY(fixture.monitor().historyWindow());
        auto* history = fixture.monitor().historyWindow();
        QVERIFY(history->isVisible());
        // And Escape closes it again.
        QVERIFY(QTest::qWaitForWindowActive(history));
        QTest::keyClick(history, Qt::Key_Escape);
        QTRY_VERIFY(!history->isVisible());
    }

    void cleanWhenBelowIsChosenFromTheMainWindowByKeyboard()
    {
        ProgramFixture fixture;
        auto* main = fixture.start().mainWindow();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_F10);
        QTest::keyClick(main->menuBar(), Qt::Key_Right);
        // Two presses of Right pass from File to Menu and then to Settings.
        QTest::keyClick(main->menuBar(), Qt::Key_Right);
        QTRY_VERIFY(main->mnuSettingsItem->isVisible());
        // Up from the top wraps to the last item that can be chosen, then
        // climbs over each one below "Clean When Below" (the system-wide
        // key's item can be chosen only where the platform has such keys).
        const QList<QAction*> items = main->mnuSettingsItem->actions();
        // ups counts the choosable items from Clean When Below to the end; with Clean When Below
        // and three such items after it, ups is 4: the first Up wraps to the last and three more
        // climb to Clean When Below.
        int ups = 0;
        for (qsizetype i = items.indexOf(main->mnuCleanBelowItem->menuAction());
             i >= 0 && i < items.size(); ++i)
            if (!items[i]->isSeparator() && items[i]->isEnabled() && items[i]->isVisible())
                ++ups;
        for (int i = 0; i < ups; ++i)
            QTest::keyClick(main->mnuSettingsItem, Qt::Key_Up);
        // Hidden, disabled and separator items are skipped by keyboard moves, which is why they
        // were left out of the count.
        QCOMPARE(main->mnuSettingsItem->activeAction(), main->mnuCleanBelowItem->menuAction());
        // Right opens the submenu.
        QTest::keyClick(main->mnuSettingsItem, Qt::Key_Right);
        QTRY_VERIFY(main->mnuCleanBelowItem->isVisible());
        // Off is first: two down is 15 %.
        QTest::keyClick(main->mnuCleanBelowItem, Qt::Key_Down);
        QTest::keyClick(main->mnuCleanBelowItem, Qt::Key_Down);
        QTest::keyClick(main->mnuCleanBelowItem, Qt::Key_Return);
        // The choice is applied after the menu closes, so it is retried.
        QTRY_COMPARE(fixture.monitor().cleanBelow(), 15);
        QCOMPARE(checkedCleanBelow(fixture), QStringLiteral("15 %"));
    }

    // --- The icon and the window it stands for ---------------------------

    void iconAndTooltipShowTheMainWindowsFigures()
    {
        ProgramFixture fixture;
        // The probe hands out these readings one per tick.
        fixture.probe.queueAvailableMiB({2048, 2048, 2040, 1024});
        auto* window = fixture.start().mainWindow();
        auto& tray = fixture.monitor().tray();
        // Nothing is shown before the first tick.
        QVERIFY(!tray.shownPercent());

        QVERIFY(ticks(quickTicking(window), 1));
        QCOMPARE(tray.toolTip(), QStringLiteral("Kesto Orvelle\nAvailable: 2051 of 8204 MB"));
        // The gauge shows the used share: (8204 − 2051) / 8204 is 75 %.
        QCOMPARE(tray.shownPercent(), std::optional(75));
        // The first tick draws the icon once.
        QCOMPARE(tray.redraws(), 1);
        QVERIFY(!tray.icon().isNull());

        // The tooltip follows every reading, but the share stays 75, so the icon is not drawn
        // again.
        QVERIFY(ticks(window, 2)); // the same figures, then another of the same share
        QCOMPARE(tray.toolTip(), QStringLiteral("Kesto Orvelle\nAvailable: 2043 of 8204 MB"));
        QCOMPARE(tray.redraws(), 1);

        QVERIFY(ticks(window, 1));
        QCOMPARE(tray.shownPercent(), std::optional(88));
        // The share changes to 88, so the icon is drawn a second time.
        QCOMPARE(tray.redraws(), 2);
    }

    void minimisingHidesToTheTrayAndAClickBringsItBack()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        // Move, then read the geometry, so it can be compared once the window is back.
        window->Move(1500, 1200);
        const QRect before = window->geometry();

        window->showMinimized();
        // The hide follows the minimise only after events are processed.
        QCoreApplication::processEvents();
        QVERIFY(!window->isVisible());

        emit fixture.monitor().tray().clicked();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        // The window comes back unminimised, at its old place and size.
        QCOMPARE(window->geometry(), before);
    }

    void aSecondStartBringsTheWindowBackFromTheTray()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        // bringBackFromTray returns false when the window was not hidden to the tray, and true
        // when it brought it back.
        QVERIFY(!fixture.monitor().bringBackFromTray());
        window->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(!window->isVisible());
        QVERIFY(fixture.monitor().bringBackFromTray());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void aTrayThatGoesAwayGivesTheWindowBack()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        window->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(!window->isVisible());
        // While the tray exists, a tick leaves the window hidden.
        QVERIFY(ticks(quickTicking(window), 1));
        QVERIFY(!window->isVisible());

        // The tray goes away; the next tick sees this and shows the window again, unminimised.
        ui::TrayIcon::setTrayAvailable(false);
        QVERIFY(ticks(window, 1));
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void withoutATrayMinimisingStaysMinimised()
    {
        ui::TrayIcon::setTrayAvailable(false);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        window->showMinimized();
        QCoreApplication::processEvents();
        // With no tray to hold it, minimising does not hide the window.
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
    }

    // "Close to Tray": a close by the window's frame hides the window to
    // the tray only when the user asked for it and a tray shows the icon;
    // otherwise it ends the program, as it always has. The first such close
    // says where the program went, once.
    void closingByTheFrameGoesToTheTrayOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("ends");
        // Each row gives the stored CloseToTray value, whether a tray is present, and whether a
        // close by the frame ends the program.
        QTest::newRow("on, tray") << QStringLiteral("1") << true << false;
        QTest::newRow("off, tray") << QStringLiteral("0") << true << true;
        QTest::newRow("never set, tray") << QString() << true << true;
        QTest::newRow("on, no tray") << QStringLiteral("1") << false << true;
    }

    void closingByTheFrameGoesToTheTrayOnlyWhenAsked()
    {
        QFETCH(QString, stored);
        QFETCH(bool, tray);
        QFETCH(bool, ends);
        ui::TrayIcon::setTrayAvailable(tray);
        ProgramFixture fixture;
        // "0" keeps the low-memory clean off during the test.
        writeStore(fixture, QStringLiteral("0"));
        if (!stored.isNull())
            fixture.writeSettings({{QStringLiteral("CloseToTray"), stored}});
        auto& program = fixture.start();
        fixture.notifications().serviceRunning = true;
        QPointer<ui::frmMain> main = program.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The Close to Tray item is checked only for a stored "1".
        QCOMPARE(fixture.monitor().closeToTrayAction()->isChecked(), stored == u'1');

        // By the window's frame.
        main->close();
        const auto told = [&fixture] {
            QStringList bodies;
            for (const kesto::Notification& shown : fixture.notifications().shown)
                bodies << shown.body;
            return bodies;
        };
        if (ends) {
            // Ending the program tells the user nothing.
            QCOMPARE(fixture.ends, 1);
            QVERIFY(!program.loadedMainWindow());
            QCOMPARE(told(), QStringList());
            return;
        }
        const QStringList stillRunning{QStringLiteral(
            "Kesto Orvelle is still running in the tray. Click its icon to bring the window "
            "back, or choose Exit in the icon's menu to end it.")};
        QCOMPARE(fixture.ends, 0);
        // The window is still the loaded main window, only hidden, and the one notice says where
        // it went.
        QCOMPARE(program.loadedMainWindow(), main.data());
        QVERIFY(!main->isVisible());
        QCOMPARE(told(), stillRunning);
        // The program runs on: the window keeps ticking.
        QVERIFY(ticks(quickTicking(main), 2));

        // A click on the icon brings it back; the next close is not told.
        emit fixture.monitor().tray().clicked();
        // The tray's click brings the hidden window back.
        QVERIFY(main->isVisible());
        main->close();
        QVERIFY(!main->isVisible());
        QCOMPARE(fixture.ends, 0);
        // A second close hides the window again without a second notice.
        QCOMPARE(told(), stillRunning);
        // A second start brings it back too, and Exit still ends.
        QVERIFY(fixture.monitor().bringBackFromTray());
        QVERIFY(main->isVisible());
        // Exit from the window's own menu still ends the program.
        main->mnuExitItem->trigger();
        QCOMPARE(fixture.ends, 1);
    }

    // The program's own closes, such as the settings window taking the main
    // window's place, never go to the tray.
    void theSettingsWindowStillTakesTheMainWindowsPlace()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("0"));
        // CloseToTray is on, yet the settings window's own close of the main window must not hide
        // it to the tray.
        fixture.writeSettings({{QStringLiteral("CloseToTray"), QStringLiteral("1")}});
        auto& program = fixture.start();
        QPointer<ui::frmMain> main = program.mainWindow();
        main->mnuSetCleanSystemMemoryItem->trigger();
        QVERIFY(program.loadedSettingsWindow());
        QVERIFY(!program.loadedMainWindow());
        // The old main window is deleted, not hidden, and no notice is shown.
        QTRY_VERIFY(!main);
        QCOMPARE(fixture.ends, 0);
        QVERIFY(fixture.notifications().shown.isEmpty());
    }

    // One item in the tray and one in "Settings", one state: chosen from
    // either, it is checked in both and stored.
    void closeToTrayIsChosenFromEitherMenuAndStored()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("0"));
        auto* main = fixture.start().mainWindow();
        // The Settings menu's Close to Tray item is found by caption.
        QAction* fromSettings = nullptr;
        for (QAction* item : main->mnuSettingsItem->actions())
            if (item->text() == QStringLiteral("Close to Tray"))
                fromSettings = item;
        QAction* fromTray = nullptr;
        for (QAction* item : fixture.monitor().tray().menu()->actions())
            if (item->text() == QStringLiteral("Close to Tray"))
                fromTray = item;
        QVERIFY(fromSettings && fromTray);
        QVERIFY(fromSettings->isCheckable() && !fromSettings->isChecked());
        QCOMPARE(fixture.stored("CloseToTray"), QStringLiteral("0"));

        // Triggering either item sets the one shared state, stores it and reaches AppSettings.
        fromSettings->trigger();
        QVERIFY(fromTray->isChecked());
        QCOMPARE(fixture.stored("CloseToTray"), QStringLiteral("1"));
        QCOMPARE(fixture.program().AppSettings.CloseToTray, 1);
        // Triggering the other item turns it off again in both menus and in the store.
        fromTray->trigger();
        QVERIFY(!fromSettings->isChecked());
        QCOMPARE(fixture.stored("CloseToTray"), QStringLiteral("0"));
    }

    void showBringsBackTheSettingsWindowWhenItIsLoaded()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        auto* settingsWindow = program.loadedSettingsWindow();
        settingsWindow->showMinimized();
        // With the settings window loaded, Show restores it rather than a main window.
        fixture.monitor().tray().showAction()->trigger();
        QVERIFY(settingsWindow->isVisible());
        QVERIFY(!settingsWindow->isMinimized());
    }

    // A clean that ends out of sight is told through the desktop's
    // notification service, tray or not; the tray tells it only where no
    // service runs (or the service turns it away).
    void aCleanOutOfSightIsAnnounced_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QStringList>("notified");
        QTest::addColumn<QStringList>("trayNotes");
        const QStringList told{QStringLiteral("12 MB of Memory Released!!!")};
        const QStringList none;
        const QString running = QStringLiteral("running");
        const QString absent = QStringLiteral("absent");
        const QString refusing = QStringLiteral("refusing");
        const QString hidden = QStringLiteral("hidden");
        const QString minimised = QStringLiteral("minimised");
        // notified lists the notification bodies the service should show; trayNotes lists the
        // messages the tray icon should show itself.
        QTest::newRow("hidden, tray, no service") << hidden << absent << true << none << told;
        QTest::newRow("hidden, tray, service") << hidden << running << true << told << none;
        QTest::newRow("hidden, no tray, service") << hidden << running << false << told << none;
        QTest::newRow("minimised, no tray, service")
            << minimised << running << false << told << none;
        QTest::newRow("minimised, tray, service") << minimised << running << true << told << none;
        QTest::newRow("on screen, tray, service")
            << QStringLiteral("shown") << running << true << none << none;
        // When the service refuses, the notice goes to both the service and the tray.
        QTest::newRow("a service that refuses, tray") << hidden << refusing << true << told << told;
        // Minimised with neither tray nor service: there is nothing to tell the user through.
        QTest::newRow("minimised, no tray, no service")
            << minimised << absent << false << none << none;
    }

    void aCleanOutOfSightIsAnnounced()
    {
        QFETCH(QString, window);
        QFETCH(QString, service);
        QFETCH(bool, tray);
        QFETCH(QStringList, notified);
        QFETCH(QStringList, trayNotes);
        ui::TrayIcon::setTrayAvailable(tray);
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {12, 0};
        auto* main = fixture.start().mainWindow();
        // Any state but "absent" has the service running; "refusing" also has it turn notices
        // away.
        fixture.notifications().serviceRunning = service != QLatin1String("absent");
        fixture.notifications().refuses = service == QLatin1String("refusing");
        main->show();
        if (window == QLatin1String("hidden"))
            main->hide();
        else if (window == QLatin1String("minimised"))
            main->showMinimized();
        // Counts the messages the tray shows itself, each carrying its text as the first argument.
        QSignalSpy spy(&fixture.monitor().tray(), &ui::TrayIcon::notified);
        openTrayClean(fixture)->trigger();
        QVERIFY(fixture.waitUntilIdle());

        QStringList seen;
        for (const auto& arguments : spy)
            seen << arguments.at(0).toString();
        QCOMPARE(seen, trayNotes);
        QStringList bodies;
        // Each notice carries the program's name as both sender and summary, the desktop entry and
        // icon names, and an image.
        for (const kesto::Notification& shown : fixture.notifications().shown) {
            bodies << shown.body;
            QCOMPARE(shown.appName, QStringLiteral("Kesto Orvelle"));
            QCOMPARE(shown.summary, QStringLiteral("Kesto Orvelle"));
            QCOMPARE(shown.iconName, QStringLiteral("com.kestosoft.KestoOrvelle"));
            QCOMPARE(shown.desktopEntry, QStringLiteral("com.kestosoft.KestoOrvelle"));
            QVERIFY(!shown.image.isNull());
        }
        QCOMPARE(bodies, notified);
    }

    // --- The history -----------------------------------------------------

    void historyWindowShowsTheCleans()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        // Gains go to claims in turn: 412 and 0 for the first clean, -3 for the second.
        fixture.claim.gainsMiB = {412, 0, -3};
        auto* window = quickTicking(fixture.start().mainWindow());
        QSignalSpy ticked(window->Timer1, &QTimer::timeout);
        const auto click = [&] {
            window->cmdClean->click();
            return fixture.waitUntilIdle();
        };
        // Two ticks give the history samples, so the cleans can be marked on it.
        QVERIFY(ticks(window, 2));
        QVERIFY(click());
        // Each click after a clean only restores the button.
        QVERIFY(click()); // restores: no clean, no mark
        QVERIFY(ticks(window, 1));
        QVERIFY(click());
        QVERIFY(click());
        // The claims so far gained 412, 0 and -3, so the fifth click's clean makes the fourth
        // claim, which fails and is marked "failed".
        fixture.claim.failOnClaim = 4;
        QVERIFY(click());

        fixture.monitor().tray().historyAction()->trigger();
        auto* history = fixture.monitor().historyWindow();
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("Kesto Orvelle - Memory History"));
        // One mark per clean, in order: a gain, a loss and a failure.
        QCOMPARE(history->markLabels(),
                 (QStringList{QStringLiteral("412 MB"), QStringLiteral("-3 MB"),
                              QStringLiteral("failed")}));
        QCOMPARE(history->upperBoundLabel(), QStringLiteral("Installed: 8204 MB"));
        // One sample a tick, however many came during the cleans.
        QCOMPARE(fixture.monitor().history().size(), ticked.count());
    }

    void historyWindowResizesAndTakesTheDesktopsColours()
    {
        ProgramFixture fixture;
        auto* window = quickTicking(fixture.start().mainWindow());
        QVERIFY(ticks(window, 5));
        fixture.monitor().showHistory();
        auto* history = fixture.monitor().historyWindow();
        history->resize(900, 500);
        QCOMPARE(history->size(), QSize(900, 500));
        // Closing the history window must not end the program.
        QVERIFY(!history->testAttribute(Qt::WA_QuitOnClose));

        QPalette desktop = history->palette();
        desktop.setColor(QPalette::Base, QColor(30, 30, 40));
        history->setPalette(desktop);
        const QImage drawn = history->grab().toImage();
        // A pixel near the corner shows the palette's Base colour, so the graph's background
        // follows the desktop palette.
        QCOMPARE(drawn.pixelColor(2, 2), QColor(30, 30, 40));
    }
};

QTEST_MAIN(TestMemoryMonitor)
#include "tst_memory_monitor.moc"
