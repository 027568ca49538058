// Where the window system places windows itself and never says where
// (Wayland), the program stores its windows' sizes but keeps the position
// the user had: whatever position it could read there would be made up.

#include "fakes/program_fixture.h"
#include "platform/window_system.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/twips.h"

#include <QScopeGuard>
#include <QTest>

#include <cmath>

using fakes::ProgramFixture;

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWaylandPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init() { kesto::useWindowSystem(kesto::WindowSystem{.reportsWindowPositions = false}); }
    void cleanup() { kesto::useWindowSystem(std::nullopt); }

    // However the program ends, from whichever window: the stored Left and
    // Top (1500, 1200) stay, whatever position the toolkit believes in; the
    // size the window had is stored.
    void endingKeepsThePositionAndStoresTheSize_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit") << QStringLiteral("exit");
        QTest::newRow("the main window's frame") << QStringLiteral("close main");
        QTest::newRow("the end of the session, a signal") << QStringLiteral("unload");
        QTest::newRow("the settings window's frame") << QStringLiteral("close settings");
        QTest::newRow("settings, Main, then Exit") << QStringLiteral("settings and back");
    }

    void endingKeepsThePositionAndStoresTheSize()
    {
        QFETCH(QString, how);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        ui::frmMain* main = program.mainWindow();
        QCOMPARE(main->Height(), 2400.0f);
        main->Move(-45, -450);
        main->setWidth(4500);

        if (how == QLatin1String("exit")) {
            main->mnuExitItem->trigger();
        } else if (how == QLatin1String("close main")) {
            main->close();
        } else if (how == QLatin1String("unload")) {
            program.unloadLoadedWindows();
        } else {
            main->mnuSetCleanSystemMemoryItem->trigger();
            flushDeletes();
            ui::frmSetClean* settingsWindow = program.loadedSettingsWindow();
            QVERIFY(settingsWindow);
            // It took over the size; the position it was given is the kept one.
            QCOMPARE(settingsWindow->Width(), 4500.0f);
            QCOMPARE(program.AppSettings.Left, 1500);
            QCOMPARE(program.AppSettings.Top, 1200);
            settingsWindow->Move(300, 9000);
            if (how == QLatin1String("close settings")) {
                settingsWindow->close();
            } else {
                settingsWindow->cmdMain->click();
                flushDeletes();
                QVERIFY(program.loadedMainWindow());
                QCOMPARE(program.loadedMainWindow()->Width(), 4500.0f);
                program.loadedMainWindow()->Move(-45, -450);
                program.loadedMainWindow()->mnuExitItem->trigger();
            }
        }
        QCOMPARE(program.loadedMainWindow(), nullptr);
        QCOMPARE(program.loadedSettingsWindow(), nullptr);
        QCOMPARE(fixture.stored("Left"), QStringLiteral("1500"));
        QCOMPARE(fixture.stored("Top"), QStringLiteral("1200"));
        QCOMPARE(fixture.stored("Width"), QStringLiteral("4500"));
        QCOMPARE(fixture.stored("Height"), QStringLiteral("2400"));
    }

    // A missing or damaged position is stored centred, as a desktop that
    // honours it would open the window; the other one stays.
    void anUnusablePositionIsStoredCentred_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Left missing") << QStringLiteral("Left") << QString();
        QTest::newRow("Top not a number") << QStringLiteral("Top") << QStringLiteral("high");
    }

    void anUnusablePositionIsStoredCentred()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        ProgramFixture fixture;
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("Left")] = QStringLiteral("1995");
        values[QStringLiteral("Top")] = QStringLiteral("1005");
        values.erase(key);
        fixture.writeSettings(values);
        if (!text.isEmpty())
            fixture.writeSettings({{key, text}});
        auto& program = fixture.start();
        program.mainWindow()->mnuExitItem->trigger();

        const QSize screen = ui::screenSizeTwips();
        const float width = fixture.stored("Width").toFloat();
        const float height = fixture.stored("Height").toFloat();
        const bool left = key == QLatin1String("Left");
        const float centred = left ? (screen.width() - width) / 2 : (screen.height() - height) / 2;
        QVERIFY2(std::abs(fixture.stored(left ? "Left" : "Top").toFloat() - centred) < 15,
                 qPrintable(fixture.stored(left ? "Left" : "Top")));
        QCOMPARE(fixture.stored(left ? "Top" : "Left"),
                 left ? QStringLiteral("1005") : QStringLiteral("1995"));
    }

    // A position on no screen here may be the user's place on another
    // desktop: it is kept, and the stored size is used.
    void aPositionOffEveryScreenIsKept()
    {
        ProgramFixture fixture;
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("Left")] = QStringLiteral("-90000");
        values[QStringLiteral("Width")] = QStringLiteral("4200");
        fixture.writeSettings(values);
        auto& program = fixture.start();
        QCOMPARE(program.mainWindow()->Width(), 4200.0f);
        program.mainWindow()->mnuExitItem->trigger();
        QCOMPARE(fixture.stored("Left"), QStringLiteral("-90000"));
        QCOMPARE(fixture.stored("Width"), QStringLiteral("4200"));
    }
};

QTEST_MAIN(TestWaylandPlacement)
#include "tst_wayland_placement.moc"
