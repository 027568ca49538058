// One window per user and display: a second start brings the first one's
// window to the front and leaves; what a crash leaves behind blocks nobody.

#include "app/raise_window.h"
#include "app/single_instance.h"
#include "fakes/program_fixture.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDisplay = QStringLiteral(":42");

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void aSecondStartRaisesTheFirst()
    {
        QTemporaryDir folder;
        kesto::SingleInstance first(folder.path(), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        QSignalSpy raised(&first, &kesto::SingleInstance::raiseRequested);

        kesto::SingleInstance second(folder.path(), kDisplay);
        QCOMPARE(second.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QVERIFY(raised.wait());
        QCOMPARE(raised.size(), 1);
    }

    // A start launched with an activation token (Wayland) hands it to the
    // running instance, which needs it to take the focus; the token is
    // used once, and a start without one passes none.
    void theActivationTokenGoesAlongWithTheRequest()
    {
        QTemporaryDir folder;
        kesto::SingleInstance first(folder.path(), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        QSignalSpy raised(&first, &kesto::SingleInstance::raiseRequested);

        qputenv("XDG_ACTIVATION_TOKEN", "launcher-token-1");
        kesto::SingleInstance second(folder.path(), kDisplay);
        QCOMPARE(second.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QVERIFY(raised.wait());
        QCOMPARE(raised.takeFirst().at(0).toString(), QStringLiteral("launcher-token-1"));
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

        kesto::SingleInstance third(folder.path(), kDisplay);
        QCOMPARE(third.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QVERIFY(raised.wait());
        QCOMPARE(raised.takeFirst().at(0).toString(), QString());
    }

    // The running program asks for the focus with the token, as the
    // toolkit's Wayland platform reads it; one no window used is dropped.
    void theRaiseCarriesTheTokenToTheToolkit()
    {
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        {
            const kesto::ActivationTokenInUse token(QStringLiteral("launcher-token-2"));
            QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("launcher-token-2"));
        }
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        {
            const kesto::ActivationTokenInUse none{QString()};
            QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        }
    }

    void anotherDisplayIsAnotherInstance()
    {
        QTemporaryDir folder;
        kesto::SingleInstance first(folder.path(), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        kesto::SingleInstance elsewhere(folder.path(), QStringLiteral("wayland-1"));
        QCOMPARE(elsewhere.start(), kesto::SingleInstance::Start::First);
    }

    void theEndOfTheFirstLetsTheNextBeFirst()
    {
        QTemporaryDir folder;
        {
            kesto::SingleInstance first(folder.path(), kDisplay);
            QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        }
        kesto::SingleInstance next(folder.path(), kDisplay);
        QCOMPARE(next.start(), kesto::SingleInstance::Start::First);
    }

    void aCrashedInstanceDoesNotBlock()
    {
        QTemporaryDir folder;
        QProcess crashed;
        crashed.start(QStringLiteral(KESTO_CRASHED_INSTANCE), {folder.path(), kDisplay});
        QVERIFY(crashed.waitForReadyRead(30'000));
        QCOMPARE(crashed.readAll(), QByteArray("first\n"));
        crashed.kill();
        QVERIFY(crashed.waitForFinished(30'000));

        kesto::SingleInstance next(folder.path(), kDisplay);
        QVERIFY(QFileInfo::exists(next.lockPath()));
        QCOMPARE(next.start(), kesto::SingleInstance::Start::First);
        // And it answers the start after it.
        QSignalSpy raised(&next, &kesto::SingleInstance::raiseRequested);
        kesto::SingleInstance later(folder.path(), kDisplay);
        QCOMPARE(later.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QVERIFY(raised.wait());
    }

    // The program itself: started while another instance runs, it opens no
    // window, asks that one to the front and exits 0.
    void theProgramStartedAgainLeavesAtOnce()
    {
        QTemporaryDir runtime;
        QTemporaryDir config;
        const QString display = QStringLiteral(":kesto-test");
        kesto::SingleInstance first(runtime.path(), display);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        QSignalSpy raised(&first, &kesto::SingleInstance::raiseRequested);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("from-launcher"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KESTO_PROGRAM), {});
        // It leaves by itself; a program that opened its window would not.
        QVERIFY(program.waitForFinished(60'000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(raised.wait());
        QCOMPARE(raised.at(0).at(0).toString(), QStringLiteral("from-launcher"));
        // Nothing was stored: it never loaded a window.
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void raisingRestoresTheMinimisedMainWindow()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        ui::frmMain* main = program.loadedMainWindow();
        QVERIFY(main);
        main->showMinimized();
        QVERIFY(main->isMinimized());

        kesto::raiseLoadedWindow(program);
        QVERIFY(!main->isMinimized());
        QVERIFY(main->isVisible());
        QCOMPARE(program.loadedSettingsWindow(), nullptr);
    }

    void raisingFindsTheSettingsWindow()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        program.switchToSettings(*program.loadedMainWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::frmSetClean* settingsWindow = program.loadedSettingsWindow();
        QVERIFY(settingsWindow);
        settingsWindow->showMinimized();

        kesto::raiseLoadedWindow(program);
        QVERIFY(!settingsWindow->isMinimized());
        QVERIFY(settingsWindow->isVisible());
        // The main window is not brought back by it.
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
