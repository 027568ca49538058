// How the program lives in the desktop session: started hidden, "Start at
// Login", "Clean Every" and the system-wide key's menu item, with a real
// settings store and a real autostart folder (both temporary).

#include "fakes/fake_clock.h"
#include "fakes/program_fixture.h"
#include "fakes/timer_periods.h"
#include "ui/frmMain.h"
#include "ui/memory_monitor.h"
#include "ui/session_settings.h"
#include "ui/tray_icon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTime>

using namespace std::chrono_literals;
using fakes::ProgramFixture;

namespace {

QAction* itemOf(QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

// On Windows the entry is a registry value, tested on its own in
// tst_windows_session.
#ifdef Q_OS_WIN
#define skipWhereTheEntryIsNoFile() QSKIP("the login entry is a registry value on Windows")
#else
#define skipWhereTheEntryIsNoFile() (void)0
#endif

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString autostartEntry()
{
    return autostartFolder() + QStringLiteral("/com.kestosoft.KestoOrvelle.desktop");
}

} // namespace

class TestSessionFeatures : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(autostartEntry());
        QFile::remove(autostartFolder());
        QDir(autostartFolder()).removeRecursively();
    }

    void cleanup() { ui::TrayIcon::setTrayAvailable(std::nullopt); }

    // --- --hidden ----------------------------------------------------

    void hiddenStartWithATrayShowsNoWindowButRuns()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.startHidden();
        ui::frmMain* main = program.loadedMainWindow();
        QVERIFY(main);
        QVERIFY(!main->isVisible());
        // The window ticks all the same: its figures are filled in.
        QVERIFY(ProgramFixture::withinTicks(
            main, 1, [&] { return !main->lblAvailSystMem->text().isEmpty(); }));
        QVERIFY(!main->isVisible());
        // A click on the icon brings it.
        emit fixture.monitor().tray().clicked();
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
    }

    void hiddenStartWithoutATrayStartsMinimised()
    {
        ui::TrayIcon::setTrayAvailable(false);
        ProgramFixture fixture;
        auto& program = fixture.startHidden();
        ui::frmMain* main = program.loadedMainWindow();
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QTRY_VERIFY(main->isMinimized());
    }

    // The automatic mode still runs its passes on the first tick.
    void hiddenStartRunsTheAutomaticMode()
    {
        ui::TrayIcon::setTrayAvailable(true);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("1"), 1, 1);
        fixture.startHidden();
        QVERIFY(ProgramFixture::withinTicks(fixture.program().loadedMainWindow(), 1,
                                            [&] { return !fixture.claim.sizes.empty(); }));
        QVERIFY(!fixture.program().loadedMainWindow()->isVisible());
    }

    // --- Clean Every -------------------------------------------------

    void cleanEveryChoiceIsStoredAndTheTooltipTellsWhen()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        auto& tray = fixture.monitor().tray();
        QStringList captions;
        for (const QAction* item : tray.cleanEveryMenu()->actions())
            captions << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(captions, (QStringList{QStringLiteral("Off *"), QStringLiteral("15 Minutes"),
                                        QStringLiteral("30 Minutes"), QStringLiteral("60 Minutes"),
                                        QStringLiteral("120 Minutes")}));
        QVERIFY(!tray.toolTip().contains(QStringLiteral("Next clean")));

        const QTime before = QTime::currentTime();
        itemOf(tray.cleanEveryMenu(), QStringLiteral("30 Minutes"))->trigger();
        const QTime after = QTime::currentTime();
        QCOMPARE(fixture.store().get(QStringLiteral("CleanEvery")), QStringLiteral("30"));
        QCOMPARE(program.AppSettings.CleanEvery, 30);
        QVERIFY(itemOf(tray.cleanEveryMenu(), QStringLiteral("30 Minutes"))->isChecked());
        const QString tip = tray.toolTip();
        const QString last = tip.section(QLatin1Char('\n'), -1);
        QVERIFY2(last == QStringLiteral("Next clean: ") +
                             before.addSecs(30 * 60).toString(QStringLiteral("HH:mm")) ||
                     last == QStringLiteral("Next clean: ") +
                                 after.addSecs(30 * 60).toString(QStringLiteral("HH:mm")),
                 qPrintable(tip));

        // The same menu in the main window's Settings menu.
        QVERIFY(program.loadedMainWindow()->mnuSettingsItem->actions().contains(
            tray.cleanEveryMenu()->menuAction()));

        itemOf(tray.cleanEveryMenu(), QStringLiteral("Off"))->trigger();
        QCOMPARE(fixture.store().get(QStringLiteral("CleanEvery")), QStringLiteral("0"));
        QVERIFY(!tray.toolTip().contains(QStringLiteral("Next clean")));
    }

    // A stored value the menu does not offer is shown among the others.
    void storedIntervalIsCheckedEvenWhenNotOffered()
    {
        ProgramFixture fixture;
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("CleanEvery")] = QStringLiteral("45");
        fixture.writeSettings(values);
        fixture.start();
        QStringList captions;
        for (const QAction* item : fixture.monitor().tray().cleanEveryMenu()->actions())
            captions << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("Off"), QStringLiteral("15 Minutes"),
                              QStringLiteral("30 Minutes"), QStringLiteral("45 Minutes *"),
                              QStringLiteral("60 Minutes"), QStringLiteral("120 Minutes")}));
        QCOMPARE(fixture.monitor().cleanEvery(), 45);
    }

    // The main window's own ticks make the scheduled cleans; one that
    // falls due while the settings window is open waits for the main
    // window's next tick.
    void scheduledCleansRunOnTheTicksAndWaitForTheSettingsWindow()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        fakes::FakeClock clock;
        fixture.monitor().schedule().setClock(clock.clock());
        itemOf(fixture.monitor().tray().cleanEveryMenu(), QStringLiteral("15 Minutes"))->trigger();

        clock.advance(14min);
        QVERIFY(ProgramFixture::ticks(program.loadedMainWindow(), 2));
        QVERIFY(fixture.claim.sizes.empty());
        clock.advance(1min);
        QVERIFY(ProgramFixture::withinTicks(program.loadedMainWindow(), 1,
                                            [&] { return !fixture.claim.sizes.empty(); }));
        QVERIFY(fixture.waitUntilIdle());
        QVERIFY(program.loadedMainWindow()->lblClean->text().endsWith(
            QStringLiteral(" MB of Memory Released!!!")));
        const std::size_t afterFirst = fixture.claim.sizes.size();

        // Due again while the settings window is open: nothing until the
        // main window is back.
        program.loadedMainWindow()->mnuSetCleanSystemMemoryItem->trigger();
        QTRY_VERIFY(!program.loadedMainWindow());
        clock.advance(20min);
        // Two of the main window's seconds, while none of its ticks runs.
        QVERIFY(fakes::periodsPass(1000, 2));
        QCOMPARE(fixture.claim.sizes.size(), afterFirst);
        program.switchToMain(*program.loadedSettingsWindow());
        QVERIFY(ProgramFixture::withinTicks(program.loadedMainWindow(), 1, [&] {
            return fixture.claim.sizes.size() > afterFirst;
        }));
    }

    void systemWideKeyAndDoubleClickClean()
    {
        ProgramFixture fixture;
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {20, 0, 30, 0};
        auto& program = fixture.start();
        emit fixture.monitor().session().hotkeyPressed();
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(program.loadedMainWindow()->lblClean->text(),
                 QStringLiteral("20 MB of Memory Released!!!"));
        // A second one cleans again: it never only clears the status.
        emit fixture.monitor().tray().doubleClicked();
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(program.loadedMainWindow()->lblClean->text(),
                 QStringLiteral("30 MB of Memory Released!!!"));
    }

    // --- Start at Login ----------------------------------------------

    void startAtLoginShowsWhatTheEntrySays()
    {
        skipWhereTheEntryIsNoFile();
        ProgramFixture fixture;
        auto& program = fixture.start();
        QAction* item = fixture.monitor().session().startAtLoginAction();
        QCOMPARE(item->text(), QStringLiteral("Start at Login"));
        QVERIFY(program.loadedMainWindow()->mnuSettingsItem->actions().contains(item));
        QVERIFY(!item->isChecked());

        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(QFile::exists(autostartEntry()));

        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!QFile::exists(autostartEntry()));

        // Switched on elsewhere (the command line, another tool): the menu
        // shows it when it opens.
        QVERIFY(QDir().mkpath(autostartFolder()));
        QFile entry(autostartEntry());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=K\nExec=kesto-orvelle --hidden\n");
        entry.close();
        emit program.loadedMainWindow()->mnuSettingsItem->aboutToShow();
        QVERIFY(item->isChecked());
    }

    void startAtLoginThatCannotBeWrittenIsToldAndStaysOff()
    {
        skipWhereTheEntryIsNoFile();
        // A file where the autostart folder should be.
        QFile blocker(autostartFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        ProgramFixture fixture;
        fixture.start();
        QAction* item = fixture.monitor().session().startAtLoginAction();
        item->trigger();
        QVERIFY(!item->isChecked());
        QMessageBox* told = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                told = box;
        QVERIFY(told);
        QVERIFY2(told->text().startsWith(
                     QStringLiteral("Starting at login could not be switched on: cannot make the "
                                    "folder ")),
                 qPrintable(told->text()));
        told->close();
    }

    // --- The system-wide key's menu item ------------------------------

    void hotkeyItemShowsTheKeyOrWhyThereIsNone()
    {
        ProgramFixture fixture;
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("Hotkey")] = QStringLiteral("Ctrl+Alt+M");
        fixture.writeSettings(values);
        fixture.start();
        auto& session = fixture.monitor().session();
        QCOMPARE(session.hotkey()->text(), QStringLiteral("Ctrl+Alt+M"));
#ifdef Q_OS_WIN
        // Windows gives the key whatever the display, and the item opens
        // the window that sets it.
        QCOMPARE(session.hotkeyAction()->text(), QStringLiteral("System-Wide Key: Ctrl+Alt+M"));
        QVERIFY(session.hotkeyAction()->isEnabled());
#else
        // The offscreen display, like Wayland, gives programs no such key.
        QCOMPARE(session.hotkeyAction()->text(),
                 QStringLiteral("System-Wide Key: The display (offscreen) gives programs no "
                                "system-wide keys"));
        QVERIFY(!session.hotkeyAction()->isEnabled());
#endif
    }
};

QTEST_MAIN(TestSessionFeatures)
#include "tst_session_features.moc"
