#include "fakes/fake_clock.h"
#include "fakes/program_fixture.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_history_window.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using fakes::ProgramFixture;

namespace {

const QString kCleanCaption = QStringLiteral("Clean System Memory");
const QString kClearCaption = QStringLiteral("Clear Status");

// A user's store with the automatic mode as given and CleanBelow as given
// (absent when empty).
void writeStore(ProgramFixture& fixture, const QString& cleanBelow, int active = 0, int passes = 0)
{
    auto values = ProgramFixture::userSettings(QString::number(active), passes, 1);
    if (!cleanBelow.isNull())
        values[QStringLiteral("CleanBelow")] = cleanBelow;
    fixture.writeSettings(values);
}

ui::MemoryMonitor& monitorOf(ProgramFixture& fixture)
{
    return fixture.program().memoryMonitor();
}

QAction* cleanBelowItem(ProgramFixture& fixture, const QString& caption)
{
    for (QAction* item : monitorOf(fixture).tray().cleanBelowMenu()->actions())
        if (item->text() == caption)
            return item;
    return nullptr;
}

QString checkedCleanBelow(ProgramFixture& fixture)
{
    for (QAction* item : monitorOf(fixture).tray().cleanBelowMenu()->actions())
        if (item->isChecked())
            return item->text();
    return {};
}

void ticks(ui::frmMain* window, int count)
{
    for (int i = 0; i < count; ++i)
        window->Timer1Tick();
}

// The tray menu as the user sees it when it opens.
QAction* openTrayClean(ProgramFixture& fixture)
{
    auto& tray = monitorOf(fixture).tray();
    emit tray.menu()->aboutToShow();
    return tray.cleanAction();
}

} // namespace

class TestMemoryMonitor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ui::TrayIcon::setTrayAvailable(std::nullopt); }

    // --- The clean when memory runs low -------------------------------

    void threeLowTicksCleanOnceThenWaitFiveMinutes()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        fixture.probe.queueAvailableMiB({1000}); // of 8192: 12 %
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {300, 0, 40, 0};
        fakes::FakeClock clock;
        auto* window = fixture.start().mainWindow();
        monitorOf(fixture).watcher().setClock(clock.clock());

        ticks(window, 2);
        QVERIFY(fixture.claim.sizes.empty());
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        ticks(window, 1);
        QCOMPARE(window->lblClean->text(), QStringLiteral("300 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        QCOMPARE(window->TotalReleasedMB, 300);
        const auto claimsAfterFirst = fixture.claim.sizes.size();

        // Still low (1300 of 8192): nothing more for five minutes.
        for (int i = 0; i < 299; ++i) {
            clock.advance(1s);
            window->Timer1Tick();
        }
        QCOMPARE(fixture.claim.sizes.size(), claimsAfterFirst);
        QCOMPARE(window->cmdClean->text(), kClearCaption);

        // Then one clean, restoring the button first as a click would.
        clock.advance(1s);
        window->Timer1Tick();
        QCOMPARE(window->lblClean->text(), QStringLiteral("40 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        QCOMPARE(window->TotalReleasedMB, 340);
    }

    void aRecoveryInBetweenStartsTheCountAgain()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        fixture.probe.queueAvailableMiB({1000, 1000, 5000, 1000, 1000});
        auto* window = fixture.start().mainWindow();
        ticks(window, 5);
        QVERIFY(fixture.claim.sizes.empty());
        ticks(window, 1);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
    }

    void offByDefault()
    {
        ProgramFixture fixture;
        writeStore(fixture, QString());
        fixture.probe.queueAvailableMiB({100});
        auto* window = fixture.start().mainWindow();
        ticks(window, 10);
        QVERIFY(fixture.claim.sizes.empty());
        // Stored as off, like any missing key.
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), QStringLiteral("0"));
    }

    void neverDuringACleanOrAnAutomaticRun()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"), 1, 1);
        fixture.probe.queueAvailableMiB({1000});
        auto* window = fixture.start().mainWindow();
        // Ticks keep coming while the run waits and while its clean claims.
        fixture.pauser.onPause = [window](int) {
            ticks(window, 3);
        };
        fixture.claim.whileClaiming = [window] {
            ticks(window, 3);
        };
        window->Timer1Tick(); // starts the run: one pass, one clean
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 0 MB of Memory Released!"));

        // Afterwards the count starts from nothing.
        fixture.pauser.onPause = nullptr;
        fixture.claim.whileClaiming = nullptr;
        ticks(window, 2);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        ticks(window, 1);
        QCOMPARE(fixture.claim.sizes.size(), 2u);
    }

    void neverWhileTheSettingsWindowIsLoaded()
    {
        ProgramFixture fixture;
        writeStore(fixture, QStringLiteral("25"));
        fixture.probe.queueAvailableMiB({1000});
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        ticks(window, 2);
        window->mnuSetCleanSystemMemoryItem->trigger();
        QVERIFY(program.loadedSettingsWindow());
        // A tick of the window just unloaded, already on its way.
        ticks(window, 3);
        QVERIFY(fixture.claim.sizes.empty());

        program.loadedSettingsWindow()->cmdMain->click();
        auto* fresh = program.loadedMainWindow();
        QVERIFY(fresh && fresh != window);
        ticks(fresh, 3);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
    }

    void storedValuesThatAreNotUsableReadAsOff_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("absent") << QString() << 0 << "Off"
                                << "0";
        QTest::newRow("empty") << "" << 0 << "Off"
                               << "0";
        QTest::newRow("not a number") << "often" << 0 << "Off"
                                      << "0";
        QTest::newRow("negative") << "-5" << 0 << "Off"
                                  << "0";
        QTest::newRow("above 90") << "91" << 0 << "Off"
                                  << "0";
        QTest::newRow("beyond 32 bits") << "4294967316" << 0 << "Off"
                                        << "0";
        QTest::newRow("offered") << "20" << 20 << "20 %"
                                 << "20";
        QTest::newRow("with blanks") << " 30 " << 30 << "30 %"
                                     << " 30 ";
        QTest::newRow("not offered") << "40" << 40 << "40 %"
                                     << "40";
        QTest::newRow("highest") << "90" << 90 << "90 %"
                                 << "90";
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
        fixture.writeSettings({{QStringLiteral("TipsTime"), QStringLiteral("1234")}});
        fixture.start();
        QCOMPARE(monitorOf(fixture).cleanBelow(), percent);
        QCOMPARE(checkedCleanBelow(fixture), checked);
        // A damaged value is put back to off like any damaged key; a usable
        // one is kept as written, and the other keys are left alone.
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), afterwards);
        QCOMPARE(fixture.store().get(QStringLiteral("TipsTime")), QStringLiteral("1234"));
    }

    void removingTheKeyOnlyTurnsTheFeatureOff()
    {
        ProgramFixture fixture;
        writeStore(fixture, QString(), 1, 4);
        auto& program = fixture.start();
        QCOMPARE(program.AppSettings.Active, 1);
        QCOMPARE(program.AppSettings.Passes, 4);
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(monitorOf(fixture).cleanBelow(), 0);
    }

    // --- The tray menu -------------------------------------------------

    void trayMenuItems()
    {
        ProgramFixture fixture;
        fixture.start();
        QStringList items;
        for (const QAction* item : monitorOf(fixture).tray().menu()->actions())
            if (!item->isSeparator())
                items << item->text();
        QCOMPARE(
            items,
            (QStringList{kCleanCaption, QStringLiteral("Show"), QStringLiteral("Clean When Below"),
                         QStringLiteral("Clean Every"), QStringLiteral("Start at Login"),
                         QStringLiteral("System-Wide Key: The display (offscreen) gives "
                                        "programs no system-wide keys"),
                         QStringLiteral("Memory History"), QStringLiteral("Exit")}));
        QStringList levels;
        for (const QAction* item : monitorOf(fixture).tray().cleanBelowMenu()->actions()) {
            QVERIFY(item->isCheckable());
            levels << item->text();
        }
        QCOMPARE(levels, (QStringList{QStringLiteral("Off"), QStringLiteral("10 %"),
                                      QStringLiteral("15 %"), QStringLiteral("20 %"),
                                      QStringLiteral("25 %"), QStringLiteral("30 %")}));
    }

    // Unlike the button, the tray's item never only clears the status:
    // every use from the tray is a clean.
    void trayCleanAlwaysCleans()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {37, 0, 12, 0};
        auto* window = fixture.start().mainWindow();

        openTrayClean(fixture)->trigger();
        QCOMPARE(window->lblClean->text(), QStringLiteral("37 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), kClearCaption);
        QCOMPARE(fixture.claim.sizes.size(), 2u);

        QAction* clean = openTrayClean(fixture);
        QCOMPARE(clean->text(), kCleanCaption);
        clean->trigger();
        QCOMPARE(window->lblClean->text(), QStringLiteral("12 MB of Memory Released!!!"));
        QCOMPARE(fixture.claim.sizes.size(), 4u);
        QCOMPARE(openTrayClean(fixture)->text(), kCleanCaption);
    }

    void trayCleanDuringPleaseWaitIsTurnedAway()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        QAction* clean = openTrayClean(fixture);
        int pumps = 0;
        fixture.pump.onPump = [&] {
            if (++pumps == 1) {
                QCOMPARE(window->lblClean->text(), QStringLiteral("Please Wait..."));
                clean->trigger();
            }
        };
        clean->trigger();
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
    }

    void trayCleanIsOffDuringAnAutomaticRun()
    {
        ProgramFixture fixture;
        writeStore(fixture, QString(), 1, 1);
        auto* window = fixture.start().mainWindow();
        bool enabledDuringRun = true;
        fixture.pauser.onPause = [&](int) {
            QAction* clean = openTrayClean(fixture);
            enabledDuringRun = enabledDuringRun && clean->isEnabled();
            clean->trigger();
        };
        window->Timer1Tick();
        QVERIFY(!enabledDuringRun);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
        QVERIFY(openTrayClean(fixture)->isEnabled());
    }

    void trayCleanIsOffWhileTheSettingsWindowIsLoaded()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        QAction* clean = openTrayClean(fixture);
        QVERIFY(!clean->isEnabled());
        clean->trigger();
        QVERIFY(fixture.claim.sizes.empty());
    }

    void trayExitDoesTheMainWindowsExit()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        window->Move(1995, 1500);
        monitorOf(fixture).tray().exitAction()->trigger();
        QCOMPARE(fixture.ends, 1);
        QVERIFY(!program.loadedMainWindow());
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("1995"));
        QCOMPARE(fixture.store().get(QStringLiteral("Top")), QStringLiteral("1500"));
    }

    void trayExitFromTheSettingsWindowKeepsItsValues()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        program.loadedSettingsWindow()->chkActive->click();
        monitorOf(fixture).tray().exitAction()->trigger();
        QCOMPARE(fixture.ends, 1);
        QVERIFY(!program.loadedSettingsWindow());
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
        writeStore(fixture, QStringLiteral("40"));
        fixture.start();
        QAction* choice = cleanBelowItem(fixture, item);
        QVERIFY(choice);
        choice->trigger();
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), stored);
        QCOMPARE(monitorOf(fixture).cleanBelow(), stored.toInt());
        QCOMPARE(checkedCleanBelow(fixture), item);
    }

    void aChoiceTakesEffectAtOnce()
    {
        ProgramFixture fixture;
        fixture.probe.queueAvailableMiB({1000});
        auto* window = fixture.start().mainWindow();
        ticks(window, 3);
        QVERIFY(fixture.claim.sizes.empty());
        cleanBelowItem(fixture, QStringLiteral("15 %"))->trigger();
        ticks(window, 3);
        QCOMPARE(fixture.claim.sizes.size(), 1u);
    }

    // --- The icon and the window it stands for ---------------------------

    void iconAndTooltipShowTheMainWindowsFigures()
    {
        ProgramFixture fixture;
        fixture.probe.queueAvailableMiB({2048, 2048, 2040, 1024});
        auto* window = fixture.start().mainWindow();
        auto& tray = monitorOf(fixture).tray();
        QVERIFY(!tray.shownPercent());

        window->Timer1Tick();
        QCOMPARE(tray.toolTip(), QStringLiteral("Kesto Orvelle\nAvailable: 2051 of 8204 MB"));
        QCOMPARE(tray.shownPercent(), std::optional(75));
        QCOMPARE(tray.redraws(), 1);
        QVERIFY(!tray.icon().isNull());

        window->Timer1Tick(); // same figures
        window->Timer1Tick(); // another figure, same share in use
        QCOMPARE(tray.toolTip(), QStringLiteral("Kesto Orvelle\nAvailable: 2043 of 8204 MB"));
        QCOMPARE(tray.redraws(), 1);

        window->Timer1Tick();
        QCOMPARE(tray.shownPercent(), std::optional(88));
        QCOMPARE(tray.redraws(), 2);
    }

    void minimisingHidesToTheTrayAndAClickBringsItBack()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        window->Move(1500, 1200);
        const QRect before = window->geometry();

        window->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(!window->isVisible());

        emit monitorOf(fixture).tray().clicked();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QCOMPARE(window->geometry(), before);
    }

    void aSecondStartBringsTheWindowBackFromTheTray()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->show();
        QVERIFY(!monitorOf(fixture).bringBackFromTray());
        window->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(!window->isVisible());
        QVERIFY(monitorOf(fixture).bringBackFromTray());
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
        window->Timer1Tick();
        QVERIFY(!window->isVisible());

        ui::TrayIcon::setTrayAvailable(false);
        window->Timer1Tick();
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
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
    }

    void showBringsBackTheSettingsWindowWhenItIsLoaded()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        auto* settingsWindow = program.loadedSettingsWindow();
        settingsWindow->showMinimized();
        monitorOf(fixture).tray().showAction()->trigger();
        QVERIFY(settingsWindow->isVisible());
        QVERIFY(!settingsWindow->isMinimized());
    }

    void aCleanWhileHiddenIsToldByTheTray_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("hidden") << true
                                << QStringList{QStringLiteral("12 MB of Memory Released!!!")};
        QTest::newRow("on screen") << false << QStringList{};
    }

    void aCleanWhileHiddenIsToldByTheTray()
    {
        QFETCH(bool, hidden);
        QFETCH(QStringList, notes);
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {12, 0};
        auto* window = fixture.start().mainWindow();
        window->show();
        if (hidden)
            window->hide();
        QSignalSpy spy(&monitorOf(fixture).tray(), &ui::TrayIcon::notified);
        openTrayClean(fixture)->trigger();
        QStringList seen;
        for (const auto& arguments : spy)
            seen << arguments.at(0).toString();
        QCOMPARE(seen, notes);
    }

    // --- The history -----------------------------------------------------

    void historyWindowShowsTheCleans()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {412, 0, -3};
        auto* window = fixture.start().mainWindow();
        ticks(window, 2);
        window->CleanButtonAction();
        window->CleanButtonAction(); // restores: no clean, no mark
        ticks(window, 1);
        window->CleanButtonAction();
        window->CleanButtonAction();
        fixture.claim.failOnClaim = 4;
        window->CleanButtonAction();

        monitorOf(fixture).tray().historyAction()->trigger();
        auto* history = monitorOf(fixture).historyWindow();
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("Kesto Orvelle - Memory History"));
        QCOMPARE(history->markLabels(),
                 (QStringList{QStringLiteral("412 MB"), QStringLiteral("-3 MB"),
                              QStringLiteral("failed")}));
        QCOMPARE(history->upperBoundLabel(), QStringLiteral("Installed: 8204 MB"));
        QCOMPARE(monitorOf(fixture).history().size(), 3);
    }

    void historyWindowResizesAndTakesTheDesktopsColours()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        ticks(window, 5);
        monitorOf(fixture).showHistory();
        auto* history = monitorOf(fixture).historyWindow();
        history->resize(900, 500);
        QCOMPARE(history->size(), QSize(900, 500));
        QVERIFY(!history->testAttribute(Qt::WA_QuitOnClose));

        QPalette desktop = history->palette();
        desktop.setColor(QPalette::Base, QColor(30, 30, 40));
        history->setPalette(desktop);
        const QImage drawn = history->grab().toImage();
        QCOMPARE(drawn.pixelColor(2, 2), QColor(30, 30, 40));
    }
};

QTEST_MAIN(TestMemoryMonitor)
#include "tst_memory_monitor.moc"
