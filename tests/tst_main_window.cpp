#include "fakes/program_fixture.h"
#include "platform/termination.h"
#include "settings/persistent_settings.h"
#include "ui/frmMain.h"
#include "ui/twips.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <csignal>

using fakes::ProgramFixture;

namespace {

const char* const kAllKeys[] = {"Height",     "Left",       "Top",    "Width",  "TipsTime",
                                "BackColour", "ForeColour", "Active", "Passes", "PassesZero"};

std::map<QString, QString> someStoredSettings()
{
    auto values = ProgramFixture::userSettings(QStringLiteral("1"), 5, 3);
    values[QStringLiteral("TipsTime")] = QStringLiteral("1234");
    values[QStringLiteral("BackColour")] = QStringLiteral("5");
    values[QStringLiteral("ForeColour")] = QStringLiteral("6");
    return values;
}

QPoint centredTwips(int width, int height)
{
    const QSize screen = ui::screenSizeTwips();
    return QPoint((screen.width() - width) / 2, (screen.height() - height) / 2);
}

QString stored(ProgramFixture& fixture, const char* key)
{
    return fixture.store().get(QString::fromLatin1(key));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Until a window is framed, its frame is estimated from the style
    // (about 4 px around and a 24 px title bar), as on a first start.
    void cleanup() { ui::FormWindow::setAssumedFrame(std::nullopt); }

    void firstRunWritesAllTenKeysAndOpensCentredAtTheResetSize()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();

        for (const char* key : kAllKeys)
            QVERIFY2(!stored(fixture, key).isEmpty(), key);
        QCOMPARE(stored(fixture, "Height"), QStringLiteral("2325"));
        QCOMPARE(stored(fixture, "Width"), QStringLiteral("3705"));
        QCOMPARE(stored(fixture, "TipsTime"), QStringLiteral("8000"));
        QCOMPARE(stored(fixture, "BackColour"), QStringLiteral("-2147483624"));
        QCOMPARE(stored(fixture, "PassesZero"), QStringLiteral("1"));

        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(window->Width(), 3705.0f);
        // Centred to within the pixel the twips land on.
        const QPoint centred = centredTwips(3705, 2325);
        QVERIFY(std::abs(window->Left() - centred.x()) < 15);
        QVERIFY(std::abs(window->Top() - centred.y()) < 15);
        QCOMPARE(stored(fixture, "Left"), QString::number(window->Left()));
    }

    void designedWindowAndTitle()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();

        QCOMPARE(window->windowTitle(), QStringLiteral("Kesto Orvelle - Main Menu"));
        QCOMPARE(program.MessageTitle, QStringLiteral("Main Menu"));

        QStringList menus;
        for (const QAction* top : window->menuBar()->actions()) {
            menus << top->text();
            for (const QAction* item : top->menu()->actions())
                menus << QStringLiteral("  ") + item->text();
        }
        QCOMPARE(menus,
                 (QStringList{QStringLiteral("File"), QStringLiteral("  Exit"),
                              QStringLiteral("Menu"), QStringLiteral("  Start Auto Clean Memory"),
                              QStringLiteral("  Manually Clean Memory"), QStringLiteral("Settings"),
                              QStringLiteral("  Set Clean System Memory"), QStringLiteral("Help"),
                              QStringLiteral("  Contents"), QStringLiteral("  About")}));

        QCOMPARE(window->Label1->text(), QStringLiteral("Total System Memory"));
        QCOMPARE(window->Label2->text(), QStringLiteral("Available System Memory"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
        QCOMPARE(window->lblPassCount->text(), QStringLiteral("Waiting to auto clean start"));
        // The button's tooltip became a balloon.
        QCOMPARE(window->cmdClean->toolTip(), QString());
        QCOMPARE(window->ToolTips.keys(), QStringList{QStringLiteral("cmdClean")});
        QCOMPARE(window->lblAvailSystMem->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        QCOMPARE(window->lblPassCount->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(window->lblClean->font().pointSizeF(), 8.25);
        QVERIFY(window->lblClean->font().bold());
        QCOMPARE(window->lblPassCount->font().pointSizeF(), 9.0);
        QCOMPARE(window->cmdClean->geometry(), QRect(12, 49, 218, 25));
        QCOMPARE(window->Timer1->interval(), 1000);
        QVERIFY(window->Timer1->isActive());
        QCOMPARE(window->focusProxy(), window->cmdClean);
    }

    void figuresStayEmptyUntilTheFirstTick()
    {
        ProgramFixture fixture;
        fixture.probe.queueAvailableMiB({1024});
        auto* window = fixture.start().mainWindow();
        QCOMPARE(window->lblTotalSystMem->text(), QString());
        QCOMPARE(window->lblAvailSystMem->text(), QString());

        window->Timer1Tick();
        QCOMPARE(window->lblTotalSystMem->text(), QStringLiteral("8204")); // 8 GiB
        QCOMPARE(window->lblAvailSystMem->text(), QStringLiteral("1026")); // 1 GiB
    }

    void storedGeometryComesBack()
    {
        ProgramFixture fixture;
        fixture.writeSettings(someStoredSettings());
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        QCOMPARE(window->geometryTwips().Left, 1500.0f);
        QCOMPARE(window->geometryTwips().Top, 1200.0f);
        QCOMPARE(window->Height(), 2400.0f);
        QCOMPARE(window->Width(), 3810.0f);
        QCOMPARE(program.AppSettings.TipsTime, 1234);
        QCOMPARE(program.AppSettings.Passes, 5);
        QVERIFY(window->mnuStartAutoCleanMemoryItem->isEnabled());
    }

    // Where the frame is so thin that the designed window is no taller
    // than 2300 twips, every load resets the placement.
    void thinFrameAlwaysOpensAtTheResetPlacement()
    {
        ui::FormWindow::setAssumedFrame(QMargins(1, 1, 1, 1));
        ProgramFixture fixture;
        fixture.writeSettings(someStoredSettings());
        auto* window = fixture.start().mainWindow();
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(window->Width(), 3705.0f);
        QCOMPARE(stored(fixture, "Height"), QStringLiteral("2325"));
    }

    void removingOnlyForeColourRewritesTheSixDefaults()
    {
        ProgramFixture fixture;
        fixture.writeSettings(someStoredSettings());
        fixture.store().remove(QStringLiteral("ForeColour"));
        auto& program = fixture.start();

        QCOMPARE(stored(fixture, "ForeColour"), QStringLiteral("0"));
        QCOMPARE(stored(fixture, "TipsTime"), QStringLiteral("8000"));
        QCOMPARE(stored(fixture, "Active"), QStringLiteral("0"));
        QCOMPARE(stored(fixture, "Passes"), QStringLiteral("0"));
        QCOMPARE(stored(fixture, "PassesZero"), QStringLiteral("1"));
        QCOMPARE(stored(fixture, "Left"), QStringLiteral("1500"));
        QCOMPARE(program.AppSettings.Active, 0);
        QCOMPARE(program.AppSettings.PassesZero, 1);
        QVERIFY(!program.mainWindow()->mnuStartAutoCleanMemoryItem->isEnabled());
    }

    void damagedStoreStartsWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("active");
        QTest::addColumn<float>("height");

        const QByteArray good = "TipsTime=8000\nBackColour=-2147483624\nForeColour=0\n"
                                "Height=2400\nLeft=1500\nTop=1200\nWidth=3810\n";
        QTest::newRow("garbage") << QByteArray("\x01\x02 ]]]][[[ no = sense \xff\xfe\n=\n") << 0
                                 << 0 << 2325.0f;
        QTest::newRow("Passes not a number")
            << "[Orvelle]\n" + good + "Active=1\nPasses=abc\nPassesZero=2\n"
            << 0 << 1 << 2400.0f;
        QTest::newRow("Passes beyond 32 bits")
            << "[Orvelle]\n" + good + "Active=1\nPasses=99999999999\nPassesZero=2\n"
            << 0 << 1 << 2400.0f;
        QTest::newRow("Passes a fraction, rounded half to even")
            << "[Orvelle]\n" + good + "Active=1\nPasses=2.5\nPassesZero=2\n"
            << 2 << 1 << 2400.0f;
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
        QCOMPARE(settings::readStoredNumber(stored(fixture, "Height")),
                 std::optional<qint32>(static_cast<qint32>(height)));
    }

    void windowOffEveryScreenOpensAtTheResetPlacement()
    {
        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Left")] = QStringLiteral("-90000");
        fixture.writeSettings(values);
        auto* window = fixture.start().mainWindow();
        const QPoint centred = centredTwips(3705, 2325);
        QVERIFY(std::abs(window->Left() - centred.x()) < 15);
        QCOMPARE(window->Height(), 2325.0f);
        QCOMPARE(stored(fixture, "Left"), QString::number(window->Left()));
    }

    void cleanButtonAlternates_data()
    {
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<bool>("claimFails");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("released");

        QTest::newRow("gain") << QList<int>{100, 130, 130, 130} << false
                              << QStringLiteral("30 MB of Memory Released!!!") << 30;
        QTest::newRow("loss keeps its minus sign")
            << QList<int>{100, 93} << false << QStringLiteral("-7 MB of Memory Released!!!") << -7;
        QTest::newRow("failure counts as 0")
            << QList<int>{100} << true << QStringLiteral("0 MB of Memory Released!!!") << 0;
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
        if (claimFails)
            fixture.claim.failOnClaim = 1;

        QString statusAtFirstPump;
        fixture.pump.onPump = [&] {
            if (statusAtFirstPump.isEmpty())
                statusAtFirstPump = window->lblClean->text();
        };
        QString captionWhileClaiming;
        bool enabledWhileClaiming = true;
        fixture.claim.whileClaiming = [&] {
            captionWhileClaiming = window->cmdClean->text();
            enabledWhileClaiming = window->cmdClean->isEnabled();
        };

        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QCOMPARE(statusAtFirstPump, QStringLiteral("Please Wait..."));
        QCOMPARE(captionWhileClaiming, QStringLiteral("Cleaning Memory"));
        QVERIFY(!enabledWhileClaiming);
        QCOMPARE(window->lblClean->text(), status);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));
        QVERIFY(window->cmdClean->isEnabled());
        QCOMPARE(window->LastReleasedMB, released);
        QCOMPARE(window->TotalReleasedMB, released);
        QVERIFY(!window->lblAvailSystMem->text().isEmpty());

        const auto claims = fixture.claim.sizes.size();
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(fixture.claim.sizes.size(), claims);
        QCOMPARE(window->TotalReleasedMB, released);
    }

    void actionsDuringACleanStartNoSecondClean()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        fixture.probe.queueAvailableMiB({100, 100});

        // At the "Please Wait..." point the action is turned away; during the
        // claim the menu restores the captions, and a further one still
        // starts nothing.
        fixture.pump.onPump = [&] {
            if (fixture.pump.pumps == 1)
                window->CleanButtonAction();
        };
        QString statusAfterMenu;
        fixture.claim.whileClaiming = [&] {
            window->mnuManuallyCleanMemoryItem->trigger();
            statusAfterMenu = window->lblClean->text();
            window->mnuManuallyCleanMemoryItem->trigger();
        };
        window->mnuManuallyCleanMemoryItem->trigger();

        QCOMPARE(fixture.claim.sizes.size(), std::size_t{1});
        QCOMPARE(statusAfterMenu, QStringLiteral("Ready to clean."));
        QCOMPARE(window->lblClean->text(), QStringLiteral("0 MB of Memory Released!!!"));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));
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
        const bool automatic = how == QLatin1String("automatic run");
        ProgramFixture fixture;
        fixture.writeUserSettings(automatic ? QStringLiteral("1") : QStringLiteral("0"), 1, 1);
        auto* window = fixture.start().mainWindow();
        fixture.probe.queueAvailableMiB({100, 130, 130});
        QCOMPARE(window->focusWidget(), window->cmdClean);

        QWidget* focusDuringClean = window->cmdClean;
        fixture.claim.whileClaiming = [&] {
            focusDuringClean = window->focusWidget();
        };
        if (how == QLatin1String("Space"))
            QTest::keyClick(window->cmdClean, Qt::Key_Space);
        else if (how == QLatin1String("menu"))
            window->mnuManuallyCleanMemoryItem->trigger();
        else
            window->Timer1Tick();
        QVERIFY(!fixture.claim.sizes.empty());
        QVERIFY(focusDuringClean != window->cmdClean);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));

        QCOMPARE(window->focusWidget(), window->cmdClean);
        QTest::keyClick(window->focusWidget(), Qt::Key_Space);
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clean System Memory"));
    }

    // A large desktop font widens the menu bar; the window widens with it
    // rather than hide a menu title behind the extension arrow, and keeps
    // a stored width that is wide enough.
    void noMenuTitleIsHidden_data()
    {
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<int>("storedWidth");
        QTest::addColumn<bool>("widthKept");
        QTest::newRow("usual font") << 9.0 << 3810 << true;
        QTest::newRow("16 pt") << 16.0 << 3810 << false;
        QTest::newRow("16 pt, a wide stored width") << 16.0 << 7500 << true;
        QTest::newRow("24 pt") << 24.0 << 3810 << false;
    }

    void noMenuTitleIsHidden()
    {
        QFETCH(double, pointSize);
        QFETCH(int, storedWidth);
        QFETCH(bool, widthKept);
        const QFont usual = QApplication::font();
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(usual); });
        QFont desktop = usual;
        desktop.setPointSizeF(pointSize);
        QApplication::setFont(desktop);

        ProgramFixture fixture;
        auto values = someStoredSettings();
        values[QStringLiteral("Width")] = QString::number(storedWidth);
        fixture.writeSettings(values);
        auto* window = fixture.start().mainWindow();
        window->layout()->activate();

        QMenuBar* bar = window->menuBar();
        QCOMPARE(bar->width(), window->width());
        for (QMenu* menu : {window->mnuFileItem, window->mnuMenuItem, window->mnuSettingsItem,
                            window->mnuHelpItem}) {
            const QRect title = bar->actionGeometry(menu->menuAction());
            QVERIFY2(!title.isEmpty() && bar->rect().contains(title), qPrintable(menu->title()));
        }
        const auto* extension = bar->findChild<QToolButton*>();
        QVERIFY(!extension || !extension->isVisible());
        if (widthKept)
            QCOMPARE(window->Width(), float(storedWidth));
        else
            QVERIFY(window->Width() > float(storedWidth));
    }

    void autoCleanMenuFollowsTheAutomaticMode_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << QStringLiteral("1") << true;
        QTest::newRow("off") << QStringLiteral("0") << false;
        QTest::newRow("any other number counts as on") << QStringLiteral("7") << true;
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
        window->Move(1995, 1005);
        window->mnuExitItem->trigger();
        QCOMPARE(fixture.ends, 1);
        QCOMPARE(stored(fixture, "Left"), QStringLiteral("1995"));
        QCOMPARE(stored(fixture, "Top"), QStringLiteral("1005"));
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }

    void closingByTheFrameSavesGeometry()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        window->Move(3000, 1500);
        window->close();
        QCOMPARE(stored(fixture, "Left"), QStringLiteral("3000"));
        QCOMPARE(program.loadedMainWindow(), nullptr);

        // The next run opens where this one ended.
        QCOMPARE(fixture.start().mainWindow()->Left(), 3000.0f);
    }

    void terminationSignalEndsThroughTheUnloadWork()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        program.mainWindow()->Move(2505, 1500);
        int requests = 0;
        kesto::watchTerminationRequests([&] {
            ++requests;
            program.unloadLoadedWindows();
        });
        std::raise(SIGTERM);
        QCoreApplication::processEvents();
        QCOMPARE(requests, 1);
        QCOMPARE(stored(fixture, "Left"), QStringLiteral("2505"));
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
