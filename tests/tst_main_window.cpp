/*
 * Drives the program's main window through ProgramFixture. The fixture supplies a fresh settings
 * store, a memory probe fed with queued available-memory figures, a claim whose length, failure
 * and side effects each test sets, and a count of program ends. The tests check that the stored
 * settings are repaired key by key. They check that unusable geometry gives way to the reset
 * placement of 3705 by 2325 twips, centred on the screen. Other tests cover the designed labels
 * and menus, the clean button that alternates between cleaning and clearing the status, and a
 * clean in progress that blocks a second clean but not the menus or the program's end. The rest
 * check keyboard access, focus and what a screen reader is told after each result.
 */
#include "fakes/desktop_font.h"
#include "fakes/program_ending.h"
#include "fakes/program_fixture.h"
#include "fakes/timer_periods.h"
#include "platform/termination.h"
#include "settings/persistent_settings.h"
#include "ui/announcer.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_monitor.h"
#include "ui/session_settings.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using fakes::ProgramFixture;

namespace {

// The fixture's user settings give Active "1", 5 passes and 3 for PassesZero, with the geometry
// that storedGeometryComesBack expects back. TipsTime and both colours are set away from their
// defaults, so a test can tell a value that was kept from one that was rewritten.
std::map<QString, QString> someStoredSettings()
{
    auto values = ProgramFixture::userSettings(QStringLiteral("1"), 5, 3);
    values[QStringLiteral("TipsTime")] = QStringLiteral("1234");
    values[QStringLiteral("BackColour")] = QStringLiteral("5");
    values[QStringLiteral("ForeColour")] = QStringLiteral("6");
    return values;
}

// Half of the screen's spare room on each side, by integer division. For example, a screen 19200
// twips wide and a window 3705 wide give a left edge at (19200 - 3705) / 2 = 7747.
QPoint centredTwips(int width, int height)
{
    const QSize screen = ui::screenSizeTwips();
    return QPoint((screen.width() - width) / 2, (screen.height() - height) / 2);
}

} // namespace

// Each test builds its own ProgramFixture, so no settings or windows carry over between tests. The
// only shared state, the assumed frame, is put back by cleanup().
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Until a window is framed, its frame is estimated from the style
    // (about 4 px around and a 24 px title bar), as on a first start.
    void cleanup() { ui::FormWindow::setAssumedFrame(std::nullopt); }

    // With no stored settings the program writes every key, so the loop fails on the first key
    // still empty and names it.
    void firstRunWritesEveryKeyAndOpensCentredAtTheResetSize()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();

        for (const auto& row : settings::kSettingKeys)
            QVERIFY2(!fixture.stored(row.name).isEmpty(), row.name);
        QCOMPARE(fixture.stored("Height"), QStringLiteral("2325"));
        QCOMPARE(fixture.stored("Width"), QStringLiteral("3705"));
        QCOMPARE(fixture.stored("TipsTime"), QStringLiteral("8000"));
        QCOMPARE(fixture.stored("BackColour"), QStringLiteral("-2147483624"));
        QCOMPARE(fixture.stored("PassesZero"), QStringLiteral("1"));

        // The reset size is stored as written, and the window reports the same size in twips.
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(window->Width(), 3705.0f);
        // Centred to within the pixel the twips land on.
        const QPoint centred = centredTwips(3705, 2325);
        // 15 twips is one pixel at 96 dots per inch, so the tolerance allows the centred position
        // to round to a whole pixel.
        QVERIFY(std::abs(window->Left() - centred.x()) < 15);
        QVERIFY(std::abs(window->Top() - centred.y()) < 15);
        // The position actually used is what gets stored, not the centred value computed here.
        QCOMPARE(fixture.stored("Left"), QString::number(window->Left()));
    }

    void designedWindowAndTitle()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();

        // The window title carries the program's name, while MessageTitle keeps only the part
        // after the dash.
        QCOMPARE(window->windowTitle(), QStringLiteral("Kesto Orvelle - Main Menu"));
        QCOMPARE(program.MessageTitle, QStringLiteral("Main Menu"));

        // Menu titles and items are flattened into one list, with items indented by two spaces, so
        // a single comparison covers the order of both.
        QStringList menus;
        for (const QAction* top : window->menuBar()->actions()) {
            // As it reads: a mnemonic's '&' only underlines its letter.
            menus << QString(top->text()).remove(QLatin1Char('&'));
            for (const QAction* item : top->menu()->actions())
                menus << QStringLiteral("  ") + item->text();
        }
        // The designed items, each followed by what the program adds after
        // a separator (shown here as an empty line).
        QCOMPARE(
            menus,
            (QStringList{
                QStringLiteral("File"), QStringLiteral("  Exit"), QStringLiteral("Menu"),
                QStringLiteral("  Start Auto Clean Memory"),
                QStringLiteral("  Manually Clean Memory"), QStringLiteral("  "),
                QStringLiteral("  Memory History"), QStringLiteral("Settings"),
                QStringLiteral("  Set Clean System Memory"), QStringLiteral("  "),
                QStringLiteral("  Clean When Below"), QStringLiteral("  Clean Every"),
                QStringLiteral("  Gentle Clean (Spare Programs)"),
                QStringLiteral("  Start at Login"), QStringLiteral("  Close to Tray"),
                QStringLiteral("  ") + program.memoryMonitor().session().hotkeyAction()->text(),
                QStringLiteral("Help"), QStringLiteral("  Contents"), QStringLiteral("  About")}));

        QCOMPARE(window->Label1->text(), QStringLiteral("Total System Memory"));
        QCOMPARE(window->Label2->text(), QStringLiteral("Available System Memory"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
        QCOMPARE(window->lblPassCount->text(), QStringLiteral("Waiting to auto clean start"));
        // The button's tooltip became a balloon.
        QCOMPARE(window->cmdClean->toolTip(), QString());
        // ToolTips holds the one balloon the program made, keyed by the button's name.
        QCOMPARE(window->ToolTips.keys(), QStringList{QStringLiteral("cmdClean")});
        QCOMPARE(window->lblAvailSystMem->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        QCOMPARE(window->lblPassCount->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(window->lblClean->font().pointSizeF(), 8.25);
        QVERIFY(window->lblClean->font().bold());
        QCOMPARE(window->lblPassCount->font().pointSizeF(), 9.0);
        // The button's geometry is in pixels, relative to the window.
        QCOMPARE(window->cmdClean->geometry(), QRect(12, 49, 218, 25));
        QCOMPARE(window->Timer1->interval(), 1000);
        QVERIFY(window->Timer1->isActive());
        // The window hands its focus to the clean button, which other tests rely on for Space and
        // Enter.
        QCOMPARE(window->focusProxy(), window->cmdClean);
    }

    void figuresStayEmptyUntilTheFirstTick()
    {
        ProgramFixture fixture;
        // One figure is queued, but the labels must stay empty until Timer1 first fires and reads
        // it.
        fixture.probe.queueAvailableMiB({1024});
        auto* window = fixture.start().mainWindow();
        QCOMPARE(window->lblTotalSystMem->text(), QString());
        QCOMPARE(window->lblAvailSystMem->text(), QString());

        // ticks() waits for one firing of Timer1; the test fails if it does not come.
        QVERIFY(ProgramFixture::ticks(window, 1));
        QCOMPARE(window->lblTotalSystMem->text(), QStringLiteral("8204")); // 8 GiB
        QCOMPARE(window->lblAvailSystMem->text(), QStringLiteral("1026")); // 1 GiB
    }

    void storedGeometryComesBack()
    {
        ProgramFixture fixture;
        // Written before start(), so the load reads these values rather than defaults.
        fixture.writeSettings(someStoredSettings());
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        QCOMPARE(window->geometryTwips().Left, 1500.0f);
        QCOMPARE(window->geometryTwips().Top, 1200.0f);
        QCOMPARE(window->Height(), 2400.0f);
        QCOMPARE(window->Width(), 3810.0f);
        // TipsTime and Passes come from someStoredSettings(), which shows that non-geometry values
        // load too.
        QCOMPARE(program.AppSettings.TipsTime, 1234);
        QCOMPARE(program.AppSettings.Passes, 5);
        QVERIFY(window->mnuStartAutoCleanMemoryItem->isEnabled());
    }

    // Where the frame is so thin that the designed window is no taller
    // than 2300 twips, every load resets the placement.
    void thinFrameAlwaysOpensAtTheResetPlacement()
    {
        // A one-pixel frame all round replaces the style's estimate for this test only; cleanup()
        // puts the estimate back.
        ui::FormWindow::setAssumedFrame(QMargins(1, 1, 1, 1));
        ProgramFixture fixture;
        fixture.writeSettings(someStoredSettings());
        auto* window = fixture.start().mainWindow();
        // The stored 2400 by 3810 is discarded, and the reset size is both used and written back.
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(window->Width(), 3705.0f);
        QCOMPARE(fixture.stored("Height"), QStringLiteral("2325"));
    }

    // The repair puts back only what is missing or damaged: the user's
    // automatic mode beside it is kept.
    void removingOnlyForeColourRewritesOnlyIt_data()
    {
        // A single space stands for an empty value, since an empty string in this column means the
        // key is removed.
        QTest::addColumn<QString>("damage"); // empty: remove the key
        QTest::newRow("removed") << QString();
        QTest::newRow("empty") << QStringLiteral(" ");
        QTest::newRow("not a number") << QStringLiteral("black");
    }

    void removingOnlyForeColourRewritesOnlyIt()
    {
        QFETCH(QString, damage);
        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Passes")] = QStringLiteral("4");
        values[QStringLiteral("PassesZero")] = QStringLiteral("7");
        fixture.writeSettings(values);
        // Removal goes straight to the store; a damaged value is written through writeSettings()
        // with that key alone, so every other key keeps the value written just before.
        if (damage.isEmpty())
            fixture.store().remove(QStringLiteral("ForeColour"));
        else
            fixture.writeSettings({{QStringLiteral("ForeColour"), damage}});
        auto& program = fixture.start();

        // Only ForeColour is rewritten, to 0. Every key beside it, including the automatic-mode
        // values Passes 4 and PassesZero 7, reads back unchanged.
        QCOMPARE(fixture.stored("ForeColour"), QStringLiteral("0"));
        QCOMPARE(fixture.stored("TipsTime"), QStringLiteral("1234"));
        QCOMPARE(fixture.stored("BackColour"), QStringLiteral("5"));
        QCOMPARE(fixture.stored("Active"), QStringLiteral("1"));
        QCOMPARE(fixture.stored("Passes"), QStringLiteral("4"));
        QCOMPARE(fixture.stored("PassesZero"), QStringLiteral("7"));
        QCOMPARE(fixture.stored("Left"), QStringLiteral("1500"));
        // The values in use match the stored ones, and the auto-clean menu item follows Active
        // being 1.
        QCOMPARE(program.AppSettings.Active, 1);
        QCOMPARE(program.AppSettings.Passes, 4);
        QCOMPARE(program.AppSettings.PassesZero, 7);
        QVERIFY(program.mainWindow()->mnuStartAutoCleanMemoryItem->isEnabled());
    }

    // A value outside its key's range reads as the default and is written
    // back as the value in use, so the file is sound after one start.
    void valueOutOfRangeIsUsedAndStoredAsItsDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("repaired");
        // Each row pairs an out-of-range value with the default that the load both uses and
        // stores.
        QTest::newRow("Active 2") << QStringLiteral("Active") << QStringLiteral("2")
                                  << QStringLiteral("0");
        QTest::newRow("Passes 100")
            << QStringLiteral("Passes") << QStringLiteral("100") << QStringLiteral("0");
        QTest::newRow("PassesZero 0")
            << QStringLiteral("PassesZero") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("TipsTime -1")
            << QStringLiteral("TipsTime") << QStringLiteral("-1") << QStringLiteral("8000");
    }

    void valueOutOfRangeIsUsedAndStoredAsItsDefault()
    {
        QFETCH(QString, key);
        QFETCH(QString, damage);
        QFETCH(QString, repaired);
        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[key] = damage;
        fixture.writeSettings(values);
        auto& program = fixture.start();
        // The store is read back first. The later loop leaves out Left and Top, because the load
        // writes back the position the window actually takes.
        QCOMPARE(fixture.store().get(key), repaired);
        // The key's row in settings::kSettingKeys carries a pointer to its member of AppSettings,
        // so the value in use is read through .* and compared as text.
        for (const auto& row : settings::kSettingKeys)
            if (settings::keyName(row.key) == key)
                QCOMPARE(QString::number(program.AppSettings.*row.field), repaired);
        // The other values stay as the user left them.
        for (const auto& [other, text] : values)
            if (other != key && other != QStringLiteral("Left") && other != QStringLiteral("Top"))
                QCOMPARE(fixture.store().get(other), text);
    }

    // Stored geometry that would give a sliver, or a window larger than the
    // screen (whose buffer alone could get the program killed), is not
    // applied: the window opens at the reset placement, which is stored.
    void unusableStoredSizeOpensAtTheResetPlacement_data()
    {
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("width");
        QTest::newRow("huge") << QStringLiteral("300000") << QStringLiteral("300000");
        QTest::newRow("enormous") << QStringLiteral("2000000000") << QStringLiteral("2000000000");
        QTest::newRow("negative") << QStringLiteral("-2325") << QStringLiteral("-3705");
        QTest::newRow("tiny") << QStringLiteral("15") << QStringLiteral("15");
        // A normal height does not save a width of 900 twips; either dimension alone is enough to
        // reset the placement.
        QTest::newRow("only the width too small")
            << QStringLiteral("2400") << QStringLiteral("900");
        // The width here is sound; only the height exceeds the screen.
        QTest::newRow("taller than the screen")
            << QStringLiteral("20000") << QStringLiteral("3810");
    }

    void unusableStoredSizeOpensAtTheResetPlacement()
    {
        QFETCH(QString, height);
        QFETCH(QString, width);
        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Height")] = height;
        values[QStringLiteral("Width")] = width;
        fixture.writeSettings(values);
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(window->Width(), 3705.0f);
        const QPoint centred = centredTwips(3705, 2325);
        QVERIFY(std::abs(window->Left() - centred.x()) < 15);
        QCOMPARE(fixture.stored("Height"), QStringLiteral("2325"));
        QCOMPARE(fixture.stored("Width"), QStringLiteral("3705"));

        // The next save, by either window, stores sound values too.
        program.switchToSettings(*window);
        program.settingsWindow()->close();
        // value_or(0) turns an unreadable stored number into a failure of the check.
        QVERIFY(settings::readStoredNumber(fixture.stored("Height")).value_or(0) >= 2325);
        QVERIFY(settings::readStoredNumber(fixture.stored("Width")).value_or(0) >= 3705);
    }

    void damagedStoreStartsWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("active");
        QTest::addColumn<float>("height");

        // These lines hold the geometry and the other values but no section header; each row adds
        // the header and the automatic-mode keys.
        const QByteArray good = "TipsTime=8000\nBackColour=-2147483624\nForeColour=0\n"
                                "Height=2400\nLeft=1500\nTop=1200\nWidth=3810\n";
        // A file with no usable line gives the defaults: 0 passes, automatic mode off, and the
        // reset height of 2325.
        QTest::newRow("garbage") << QByteArray("\x01\x02 ]]]][[[ no = sense \xff\xfe\n=\n") << 0
                                 << 0 << 2325.0f;
        QTest::newRow("Passes not a number")
            << "[Orvelle]\n" + good + "Active=1\nPasses=abc\nPassesZero=2\n"
            << 0 << 1 << 2400.0f;
        QTest::newRow("Passes beyond 32 bits")
            << "[Orvelle]\n" + good + "Active=1\nPasses=99999999999\nPassesZero=2\n"
            << 0 << 1 << 2400.0f;
        // 2.5 reads as 2, so the value is rounded half to even, not truncated and not rounded up.
        QTest::newRow("Passes a fraction, rounded half to even")
            << "[Orvelle]\n" + good + "Active=1\nPasses=2.5\nPassesZero=2\n"
            << 2 << 1 << 2400.0f;
        // An unreadable Height resets the whole placement, while Passes 4 and Active 1 from the
        // same file are kept.
        QTest::newRow("Height not a number resets the placement")
            << "[Orvelle]\n" + QByteArray(good).replace("Height=2400", "Height=tall") +
                   "Active=1\nPasses=4\nPassesZero=2\n"
            << 4 << 1 << 2325.0f;
    }

    void damagedStoreStartsWithDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, passes);
        QFETCH(int, active);
        QFETCH(float, height);

        ProgramFixture fixture;
        fixture.writeSettingsFile(file);
        auto& program = fixture.start();
        QCOMPARE(program.AppSettings.Passes, passes);
        QCOMPARE(program.AppSettings.Active, active);
        QCOMPARE(program.mainWindow()->Height(), height);
        // The next write repairs the store.
        program.mainWindow()->close();
        QCOMPARE(settings::readStoredNumber(fixture.stored("Height")),
                 std::optional<qint32>(static_cast<qint32>(height)));
    }

    // Figures that cannot be read leave the last ones shown and are said
    // once on standard error, not at every tick.
    void unreadableFiguresAreSaidOnce()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        // The first tick reads 2048; the two ticks after it get no figures.
        fixture.probe.queueAvailableMiB({2048, std::nullopt, std::nullopt});
        // A 10 ms interval lets the three ticks pass quickly.
        window->Timer1->setInterval(10);
        QVERIFY(ProgramFixture::ticks(window, 1));
        const QString shown = window->lblAvailSystMem->text();
        const QRegularExpression line(QStringLiteral("memory figures could not be read"));
        // The warning is expected once. failOnWarning then makes any second matching warning fail
        // the test, which is what proves it is said only once.
        QTest::ignoreMessage(QtWarningMsg, line);
        QTest::failOnWarning(line);
        QVERIFY(ProgramFixture::ticks(window, 2));
        // The label still shows the figure from the last reading that worked.
        QCOMPARE(window->lblAvailSystMem->text(), shown);
    }

    void windowOffEveryScreenOpensAtTheResetPlacement()
    {
        ProgramFixture fixture;
        auto values = someStoredSettings();
        // A left edge of -90000 twips puts the window off every screen, so the reset size and the
        // centred position are used instead.
        values[QStringLiteral("Left")] = QStringLiteral("-90000");
        fixture.writeSettings(values);
        auto* window = fixture.start().mainWindow();
        const QPoint centred = centredTwips(3705, 2325);
        QVERIFY(std::abs(window->Left() - centred.x()) < 15);
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(fixture.stored("Left"), QString::number(window->Left()));
    }

    void cleanButtonAlternates_data()
    {
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<bool>("claimFails");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("released");

        // The first figure is read before the claim and the next one after it, so 100 then 130
        // gives 30 MB released; the remaining figures serve later readings.
        QTest::newRow("gain") << QList<int>{100, 130, 130, 130} << false
                              << QStringLiteral("30 MB of Memory Released!!!") << 30;
        QTest::newRow("loss keeps its minus sign")
            << QList<int>{100, 93} << false << QStringLiteral("-7 MB of Memory Released!!!") << -7;
        // With a failed claim no second figure is read, and the result counts as 0 MB.
        QTest::newRow("failure says so and counts as 0")
            << QList<int>{100} << true << QStringLiteral("Clean failed: helper not found") << 0;
    }

    void cleanButtonAlternates()
    {
        QFETCH(QList<int>, availableMiB);
        QFETCH(bool, claimFails);
        QFETCH(QString, status);
        QFETCH(int, released);

        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        for (const int figure : availableMiB)
            fixture.probe.queueAvailableMiB({static_cast<std::uint64_t>(figure)});
        if (claimFails) {
            // The claim is made to fail, and the warning it causes is expected, so it does not
            // fail the test.
            fixture.claim.failOnClaim = 1;
            QTest::ignoreMessage(QtWarningMsg, "kesto-orvelle: clean failed: the claim helper is "
                                               "not found (looked for /x)");
        }

        // A 50 ms claim keeps the intermediate states on screen long enough to be recorded.
        fixture.claim.durationMs = 50;

        // Recorded as the user would see it, at every change.
        QStringList seen;
        // Every change signal from the controller records the status, the button text and whether
        // the button is enabled. A state that repeats the last one is skipped, so the list holds
        // only the transitions.
        connect(&fixture.controller(), &kesto::CleanController::changed, window, [&] {
            const QString now =
                window->lblClean->text() + QStringLiteral(" | ") + window->cmdClean->text() +
                (window->cmdClean->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QVERIFY(fixture.waitUntilIdle());
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("Please Wait... | Clean System Memory (disabled)"),
                           QStringLiteral("Please Wait... | Cleaning Memory (disabled)"),
                           status + QStringLiteral(" | Clear Status"),
                       }));
        // The button becomes usable again after the clean, whatever its result.
        QVERIFY(window->cmdClean->isEnabled());
        QCOMPARE(fixture.controller().LastReleasedMB(), released);
        QCOMPARE(fixture.controller().TotalReleasedMB(), released);
        QVERIFY(!window->lblAvailSystMem->text().isEmpty());

        // The second click only clears the status: no new claim, and the running total is
        // unchanged.
        const auto claims = fixture.claim.sizes.size();
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(fixture.claim.sizes.size(), claims);
        QCOMPARE(fixture.controller().TotalReleasedMB(), released);
    }

    // While a clean runs, what would start another one cannot be used, and
    // a request that comes anyway is refused with its reason; the menus
    // still open, and the clean goes on to its result.
    void actionsDuringACleanStartNoSecondClean()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        fixture.probe.queueAvailableMiB({100, 100});
        fixture.claim.durationMs = 100;
        QSignalSpy refused(&fixture.controller(), &kesto::CleanController::refused);

        window->mnuManuallyCleanMemoryItem->trigger();
        // Waiting until the claim is running ensures the checks below happen during the clean.
        QTRY_VERIFY(fixture.claim.claiming());
        QVERIFY(!window->cmdClean->isEnabled());
        QVERIFY(!window->mnuManuallyCleanMemoryItem->isEnabled());
        QVERIFY(!window->mnuStartAutoCleanMemoryItem->isEnabled());
        // A click on the disabled button and a trigger of the disabled menu item send nothing.
        // Only the direct hotkey request is refused, which the single refused signal counted below
        // shows.
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        window->mnuManuallyCleanMemoryItem->trigger();
        QCOMPARE(fixture.controller().requestClean(kesto::CleanOrigin::Hotkey),
                 std::optional(kesto::CleanRefusal::CleanInProgress));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(kesto::describeRefusal(kesto::CleanRefusal::CleanInProgress),
                 QStringLiteral("a clean is already in progress"));

        // The menu still opens as a popup while the claim runs.
        window->mnuMenuItem->popup(window->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(window->mnuMenuItem->isVisible());
        window->mnuMenuItem->close();

        QVERIFY(fixture.waitUntilIdle());
        // Only the first request made a claim; the figures 100 and 100 give 0 MB.
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{1});
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));
        QVERIFY(window->mnuManuallyCleanMemoryItem->isEnabled());
    }

    // Disabling the focused button during a clean loses the focus; it comes
    // back afterwards, so Space presses the button again.
    void focusReturnsToTheCleanButtonAfterAClean_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Space") << QStringLiteral("Space");
        QTest::newRow("menu") << QStringLiteral("menu");
        QTest::newRow("automatic run") << QStringLiteral("automatic run");
    }

    void focusReturnsToTheCleanButtonAfterAClean()
    {
        QFETCH(QString, how);
        // The automatic-run row starts no clean by hand: Active "1" lets the program run one by
        // itself.
        const bool automatic = how == QLatin1String("automatic run");
        ProgramFixture fixture;
        fixture.writeUserSettings(automatic ? QStringLiteral("1") : QStringLiteral("0"), 1, 1);
        auto* window = fixture.start().mainWindow();
        fixture.probe.queueAvailableMiB({100, 130, 130});
        QCOMPARE(window->focusWidget(), window->cmdClean);

        QWidget* focusDuringClean = window->cmdClean;
        // The focus is sampled from inside the claim, the only time the button is disabled.
        fixture.claim.whileClaiming = [&] {
            focusDuringClean = window->focusWidget();
        };
        if (how == QLatin1String("Space"))
            QTest::keyClick(window->cmdClean, Qt::Key_Space);
        else if (how == QLatin1String("menu"))
            window->mnuManuallyCleanMemoryItem->trigger();
        // An automatic run is waited out to its end; a manual clean only until the controller is
        // idle.
        QVERIFY(automatic ? fixture.waitForTheRunToEnd() : fixture.waitUntilIdle());
        QVERIFY(!fixture.claim.sizes.empty());
        QVERIFY(focusDuringClean != window->cmdClean);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));

        // Focus is back on the button, so the next Space goes to it and clears the status.
        QCOMPARE(window->focusWidget(), window->cmdClean);
        QTest::keyClick(window->focusWidget(), Qt::Key_Space);
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
    }

    // Alt and the underlined letter open each menu; the title reads the
    // same as designed, to the eye and to a screen reader.
    void altAndALetterOpenEachMenu_data()
    {
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("title");
        QTest::newRow("File") << int(Qt::Key_F) << QStringLiteral("File");
        QTest::newRow("Menu") << int(Qt::Key_M) << QStringLiteral("Menu");
        QTest::newRow("Settings") << int(Qt::Key_S) << QStringLiteral("Settings");
        QTest::newRow("Help") << int(Qt::Key_H) << QStringLiteral("Help");
    }

    void altAndALetterOpenEachMenu()
    {
        QFETCH(int, letter);
        QFETCH(QString, title);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        // Alt shortcuts reach only the active window, so the test waits for it to become active
        // first.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, static_cast<Qt::Key>(letter), Qt::AltModifier);
        QMenu* opened = nullptr;
        // The assignment inside the retried check keeps the popup for the checks that follow; the
        // doubled parentheses mark it as intended.
        QTRY_VERIFY((opened = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        // The icon text drops the mnemonic's '&', so it matches the title as it reads.
        QCOMPARE(opened->menuAction()->iconText(), title);
        QCOMPARE(opened->windowTitle(), title);
        // The screen reader's view of the menu bar must name the same title among its children.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
        QStringList names;
        for (int i = 0; i < bar->childCount(); ++i)
            names << bar->child(i)->text(QAccessible::Name);
        QVERIFY2(names.contains(title), qPrintable(names.join(QLatin1Char(','))));
        QTest::keyClick(opened, Qt::Key_Escape);
    }

    // Enter presses the focused clean button as Space does; after a clean
    // a screen reader is told that the next press only clears the status.
    void enterPressesTheCleanButtonWhichTellsWhatItDoesNext()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 1, 1);
        auto* window = fixture.start().mainWindow();
        fixture.probe.queueAvailableMiB({100, 130, 130});
        const QString balloon = window->cmdClean->accessibleDescription();
        QVERIFY(!balloon.isEmpty());
        QCOMPARE(window->focusWidget(), window->cmdClean);
        // Return presses the button here, and the keypad's Enter clears the status later, so both
        // keys are covered.
        QTest::keyClick(window->cmdClean, Qt::Key_Return);
        QVERIFY(fixture.waitUntilIdle());
        QVERIFY(!fixture.claim.sizes.empty());
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window->cmdClean);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Clear Status"));
        // The description puts what the next press does ahead of the balloon's text.
        QCOMPARE(button->text(QAccessible::Description),
                 QStringLiteral("Now clears the status line; the press after that cleans. ") +
                     balloon);
        QTest::keyClick(window->focusWidget(), Qt::Key_Enter);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
        // After the status is cleared, the description is the balloon alone again.
        QCOMPARE(button->text(QAccessible::Description), balloon);
    }

    // A screen reader hears every result as a notification that appears
    // in the window: each clean's, a run's total, and a failure.
    void resultsAreAnnounced_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<bool>("claimFails");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("manual clean") << QStringLiteral("0") << QList<int>{100, 130, 130} << false
                                      << QStringList{QStringLiteral("30 MB of Memory Released!!!")};
        QTest::newRow("failure") << QStringLiteral("0") << QList<int>{100} << true
                                 << QStringList{QStringLiteral("Clean failed: helper not found")};
        // The run's figures give one pass of 30 MB and one of 0 MB, then the total. The third pass
        // is not heard, as the comment in the test explains.
        QTest::newRow("automatic run of three passes")
            << QStringLiteral("1") << QList<int>{100, 100, 130, 130, 130, 130, 130} << false
            << QStringList{QStringLiteral("30 MB of Memory Released!!!"),
                           QStringLiteral("0 MB of Memory Released!!!"),
                           QStringLiteral("Total of 30 MB of Memory Released!")};
    }

    void resultsAreAnnounced()
    {
        QFETCH(QString, active);
        QFETCH(QList<int>, availableMiB);
        QFETCH(bool, claimFails);
        QFETCH(QStringList, heard);
        ProgramFixture fixture;
        fixture.writeUserSettings(active, 3, 1);
        auto* window = fixture.start().mainWindow();
        for (const int figure : availableMiB)
            fixture.probe.queueAvailableMiB({static_cast<std::uint64_t>(figure)});
        if (claimFails) {
            fixture.claim.failOnClaim = 1;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("clean failed")));
        }

        // What a screen reader finds shown after each pass and at the end
        // (a pass that finds "Clear Status" only restores it).
        QStringList announced;
        // Samples the announcement as a screen reader would find it. It skips when none is shown,
        // checks the role, and records a text only when it differs from the last one.
        const auto note = [&] {
            QWidget* notification = ui::announcementOf(window);
            if (!notification || !notification->isVisible())
                return;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(notification);
            QCOMPARE(face->role(), QAccessible::Notification);
            const QString text = face->text(QAccessible::Name);
            if (announced.isEmpty() || announced.last() != text)
                announced << text;
        };
        // Looked at as often as the event loop turns, while the real timers
        // run the clean or the automatic run.
        QTimer watch;
        // A 1 ms timer samples as often as the event loop turns, so a short-lived announcement is
        // not missed.
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, note);
        watch.start();
        if (active == QLatin1String("1")) {
            // The run is given three ticks of the window to reach its total.
            QVERIFY(ProgramFixture::withinTicks(window, 3, [&] {
                return window->lblClean->text().startsWith(QStringLiteral("Total of"));
            }));
        } else {
            QTest::keyClick(window->cmdClean, Qt::Key_Space);
            QTRY_COMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));
        }
        // Nothing more is heard: not at the window's next tick, nor after
        // the pauses of a run that went on.
        QVERIFY(ProgramFixture::ticks(window, 1));
        QVERIFY(fakes::periodsPass(fixture.timings.afterPassMs, 2));
        note();
        QCOMPARE(announced, heard);
        // Unseen, and the keyboard stays where it was.
        QCOMPARE(window->focusWidget(), window->cmdClean);
        // The notification does not cover the window's top-left corner.
        QVERIFY(window->childAt(0, 0) != ui::announcementOf(window));

        // It goes after a while, to appear again with the next result.
        if (!claimFails)
            return;
        // Only the failure row waits for the notification to hide, up to kAnnouncementMs plus 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::announcementOf(window)->isVisible(),
                                 ui::kAnnouncementMs + 2000);
    }

    // A large desktop font widens the menu bar, and the window grows with
    // it: a stored width, in twips, stays as it was and shows every menu
    // title, never the extension arrow.
    void noMenuTitleIsHidden_data()
    {
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<int>("storedWidth");
        QTest::newRow("usual font") << 9.0 << 3810;
        QTest::newRow("16 pt") << 16.0 << 3810;
        QTest::newRow("24 pt") << 24.0 << 3810;
    }

    void noMenuTitleIsHidden()
    {
        QFETCH(double, pointSize);
        QFETCH(int, storedWidth);
        // The larger desktop font stays in force until the end of the test.
        const fakes::DesktopFont desktopFont(pointSize);

        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Width")] = QString::number(storedWidth);
        fixture.writeSettings(values);
        auto* window = fixture.start().mainWindow();
        // Activating the layout settles the menu bar's geometry before it is measured.
        window->layout()->activate();

        QMenuBar* bar = window->menuBar();
        QCOMPARE(bar->width(), window->width());
        for (QMenu* menu : {window->mnuFileItem, window->mnuMenuItem, window->mnuSettingsItem,
                            window->mnuHelpItem}) {
            const QRect title = bar->actionGeometry(menu->menuAction());
            // Each title must have a non-empty rectangle that lies wholly inside the bar, and a
            // failure names the menu.
            QVERIFY2(!title.isEmpty() && bar->rect().contains(title), qPrintable(menu->title()));
        }
        // The menu bar's extension arrow is a QToolButton child; it may be absent or hidden, but
        // never shown. The width check that follows allows one pixel, given in twips by
        // ui::twips(1).
        const auto* extension = bar->findChild<QToolButton*>();
        QVERIFY(!extension || !extension->isVisible());
        // To the pixel, which is fewer twips at a larger font.
        QVERIFY(std::abs(window->Width() - float(storedWidth)) <= ui::twips(1));
    }

    void autoCleanMenuFollowsTheAutomaticMode_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << QStringLiteral("1") << true;
        QTest::newRow("off") << QStringLiteral("0") << false;
        // Passes is set to 0 in every row, so only Active decides whether the menu item is
        // enabled.
        QTest::newRow("any other number is damaged and reads as off")
            << QStringLiteral("7") << false;
    }

    void autoCleanMenuFollowsTheAutomaticMode()
    {
        QFETCH(QString, active);
        QFETCH(bool, enabled);
        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Active")] = active;
        values[QStringLiteral("Passes")] = QStringLiteral("0");
        fixture.writeSettings(values);
        QCOMPARE(fixture.start().mainWindow()->mnuStartAutoCleanMemoryItem->isEnabled(), enabled);
    }

    void exitSavesGeometryThenEnds()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        // Move() takes twips, the unit in which the geometry is stored.
        window->Move(1995, 1005);
        window->mnuExitItem->trigger();
        // Exit ends the program exactly once; fixture.ends counts those ends.
        QCOMPARE(fixture.ends, 1);
        QCOMPARE(fixture.stored("Left"), QStringLiteral("1995"));
        QCOMPARE(fixture.stored("Top"), QStringLiteral("1005"));
        // The main window is unloaded, not only hidden.
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }

    void closingByTheFrameSavesGeometry()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        window->Move(3000, 1500);
        window->close();
        QCOMPARE(fixture.stored("Left"), QStringLiteral("3000"));
        // Closing by the frame saves the geometry as Exit does, but the fixture is not asked to
        // end the program.
        QCOMPARE(program.loadedMainWindow(), nullptr);

        // The next run opens where this one ended.
        QCOMPARE(fixture.start().mainWindow()->Left(), 3000.0f);
    }

    // However the user ends the program in the middle of a claim that
    // would take long, it ends at once: the claim is ended, the values are
    // stored.
    void endingDuringACleanEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        // The termination signal has a test of its own below: a process
        // has one watcher of it.
        QTest::newRow("close by the frame") << QStringLiteral("close");
        QTest::newRow("Exit") << QStringLiteral("exit");
        QTest::newRow("tray's Exit") << QStringLiteral("tray exit");
        QTest::newRow("end of the session") << QStringLiteral("session end");
    }

    void endingDuringACleanEndsTheProgram()
    {
        QFETCH(QString, how);
        // Closing the window must not quit the application before runUntilTheEnd() sees the end;
        // the guard restores the setting even when a check fails.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(true); });
        ProgramFixture fixture;
        // The end the program asks for leaves the event loop with 0, which runUntilTheEnd()
        // returns.
        fixture.onEnd = [] {
            QCoreApplication::exit(0);
        };
        auto& program = fixture.start();
        // A QPointer, because ending the program can delete the window.
        QPointer<ui::frmMain> window = program.mainWindow();
        window->Move(2505, 1500);
        fixture.probe.queueAvailableMiB({100});
        // Pointing the claim at the probe lets its gains change the figures that are read. A
        // 60-second claim means an ending that waited for it would show.
        fixture.claim.machine = &fixture.probe;
        fixture.claim.gainsMiB = {30, 30, 30};
        fixture.claim.durationMs = 60'000;
        // The ending is made from inside the claim, while it is running.
        fixture.claim.whileClaiming = [&] {
            fakes::endProgram(program, how);
        };

        // Queued with a zero delay, so the click happens once runUntilTheEnd() has started the
        // loop.
        QTimer::singleShot(0, window, [&] { window->cmdClean->click(); });
        QCOMPARE(fakes::runUntilTheEnd(program), 0);
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{1});
        // The claim was cancelled exactly once and is no longer running.
        QCOMPARE(fixture.claim.cancelled, 1);
        QVERIFY(!fixture.claim.claiming());
        QCOMPARE(program.loadedMainWindow(), nullptr);
        QCOMPARE(fixture.stored("Left"), QStringLiteral("2505"));
    }

    // Nothing is held back while a claim runs: the menus open, and "Exit"
    // ends the program at once.
    void inputDuringAClaimIsHandledAtOnce()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        window->show();
        // The window must be shown and exposed for a real mouse click through its window handle to
        // reach it.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        fixture.claim.durationMs = 60'000;
        window->cmdClean->click();
        QTRY_VERIFY(fixture.claim.claiming());

        // A click on the disabled button does nothing to the clean.
        const QPoint onButton = window->cmdClean->mapTo(window, window->cmdClean->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onButton);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Cleaning Memory"));
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{1});

        // Making the File title the active action opens its menu, as a click on the title would.
        window->menuBar()->setActiveAction(window->mnuFileItem->menuAction());
        QTRY_VERIFY(window->mnuFileItem->isVisible());
        // Exit from the open menu ends the program at once, even though the claim would still have
        // most of its minute to run.
        window->mnuExitItem->trigger();
        QCOMPARE(fixture.ends, 1);
        QVERIFY(!fixture.claim.claiming());
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }

    void terminationSignalEndsThroughTheUnloadWork()
    {
        // On Windows this test is skipped.
        if (QSysInfo::kernelType() == QLatin1String("winnt"))
            QSKIP("Windows has no termination signals: the end of the session and a console's "
                  "Ctrl+C reach the program instead");
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->Move(2505, 1500);
        int requests = 0;
        // The process has one watcher, which is why this case is kept out of the data rows above.
        // Its callback counts the requests and unloads the windows, as an ending does.
        kesto::watchTerminationRequests([&] {
            ++requests;
            program.unloadLoadedWindows();
        });
        std::raise(SIGTERM);
        // One turn of the event loop is enough for the raised signal to reach the callback.
        QCoreApplication::processEvents();
        QCOMPARE(requests, 1);
        // Unloading saved the position, and the main window is gone.
        QCOMPARE(fixture.stored("Left"), QStringLiteral("2505"));
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
