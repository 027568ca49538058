#include "fakes/program_fixture.h"
#include "ui/frmMain.h"

#include <QTest>

using fakes::ProgramFixture;

namespace {

// The store of a user who chose the automatic mode.
void chooseAutoMode(ProgramFixture& fixture, int active, int passes, int passesZero)
{
    fixture.writeUserSettings(QString::number(active), passes, passesZero);
}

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
    return window->lblPassCount->text() + QStringLiteral(" | ") + window->lblClean->text() +
           QStringLiteral(" | ") +
           colourName(window->lblClean->palette().color(QPalette::WindowText));
}

// Records what the window shows at every pause of the run.
QStringList recordPauses(ProgramFixture& fixture, ui::frmMain* window)
{
    QStringList seen;
    fixture.pauser.onPause = [&seen, window](int milliseconds) {
        seen << QString::number(milliseconds) + QStringLiteral(": ") + shown(window);
    };
    window->Timer1Tick();
    fixture.pauser.onPause = nullptr;
    return seen;
}

// Each clean: one cycle that gains, then (after a gain) one that gains nothing.
void queueCleans(ProgramFixture& fixture, std::initializer_list<int> gainsMiB)
{
    fixture.claim.machine = &fixture.probe;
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
    void offLeavesTheTextsUntouched()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 0, 3, 1);
        auto* window = fixture.start().mainWindow();
        window->Timer1Tick();
        QCOMPARE(window->lblPassCount->text(), QStringLiteral("Waiting to auto clean start"));
        QCOMPARE(window->lblClean->text(), QStringLiteral("Ready to clean."));
        QVERIFY(fixture.claim.sizes.empty());
        QVERIFY(fixture.pauser.pauses.empty());
        QVERIFY(window->AutoRunDone);
    }

    void runsShowEveryStep_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("passesZero");
        QTest::addColumn<QList<int>>("gains");
        QTest::addColumn<QStringList>("pauses");
        QTest::addColumn<QString>("end");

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
        for (const int gain : gains)
            queueCleans(fixture, {gain});

        QCOMPARE(recordPauses(fixture, window), pauses);
        QCOMPARE(shown(window), end);
        QCOMPARE(window->TotalReleasedMB, 0);
        QVERIFY(window->cmdClean->isEnabled());
        QVERIFY(window->mnuManuallyCleanMemoryItem->isEnabled());
        QVERIFY(window->AutoRunDone);

        // Later ticks only refresh the figures.
        const auto claims = fixture.claim.sizes.size();
        window->Timer1Tick();
        QCOMPARE(fixture.claim.sizes.size(), claims);
    }

    void cleanControlsAreDisabledDuringARun()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 1, 1);
        auto* window = fixture.start().mainWindow();
        bool anyEnabled = false;
        fixture.pauser.onPause = [&](int) {
            anyEnabled = anyEnabled || window->cmdClean->isEnabled() ||
                         window->mnuManuallyCleanMemoryItem->isEnabled() ||
                         window->mnuStartAutoCleanMemoryItem->isEnabled();
        };
        window->Timer1Tick();
        QVERIFY(!anyEnabled);
    }

    void manualCleanBeforeStartAutoCleanCountsInTheTotal()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 2, 1);
        auto* window = fixture.start().mainWindow();
        queueCleans(fixture, {0});
        window->Timer1Tick(); // the run at opening: clean 0, restore

        queueCleans(fixture, {12});
        QTest::mouseClick(window->cmdClean, Qt::LeftButton);
        QCOMPARE(window->cmdClean->text(), QStringLiteral("Clear Status"));

        window->mnuStartAutoCleanMemoryItem->trigger();
        QVERIFY(!window->AutoRunDone);
        queueCleans(fixture, {7});
        const QStringList pauses = recordPauses(fixture, window);
        QCOMPARE(pauses.value(0),
                 QStringLiteral("5000: 1 of 2 Standard Passes | Ready to clean. | blue"));
        QCOMPARE(
            pauses.value(2),
            QStringLiteral("5000: 2 of 2 Standard Passes | 7 MB of Memory Released!!! | blue"));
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
        QTest::ignoreMessage(QtWarningMsg, "kesto-orvelle: clean failed: the claim helper is not "
                                           "found (looked for /x)");
        const QStringList pauses = recordPauses(fixture, window);
        QCOMPARE(pauses.value(0),
                 QStringLiteral("5000: 1 of 3 Standard Passes | Clean failed: helper not found | "
                                "blue"));
        QCOMPARE(pauses.value(1),
                 QStringLiteral("2000: 1 of 3 Standard Passes | Standard Pass 1 done! | red"));
        QCOMPARE(pauses.size(), 6);
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 30 MB of Memory Released!"));
    }

    void aTickDuringARunRefreshesTheFiguresOnly()
    {
        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 1, 1);
        auto* window = fixture.start().mainWindow();
        queueCleans(fixture, {30});

        std::size_t claimsBeforeTick = 0;
        std::size_t claimsAfterTick = 0;
        fixture.pauser.onPause = [&](int) {
            if (claimsBeforeTick != 0)
                return;
            claimsBeforeTick = fixture.claim.sizes.size();
            window->lblAvailSystMem->clear();
            window->Timer1Tick();
            claimsAfterTick = fixture.claim.sizes.size();
        };
        window->Timer1Tick();
        QCOMPARE(claimsAfterTick, claimsBeforeTick);
        QVERIFY(!window->lblAvailSystMem->text().isEmpty());
        QCOMPARE(window->lblClean->text(), QStringLiteral("Total of 30 MB of Memory Released!"));
    }

    // The user closes the window, or chooses "Exit", while the run pauses;
    // the window may even be gone by the time the pause returns.
    void leavingDuringARunStopsIt_data()
    {
        QTest::addColumn<bool>("viaExit");
        QTest::addColumn<bool>("deletedDuringPause");
        QTest::newRow("close") << false << false;
        QTest::newRow("close, window deleted meanwhile") << false << true;
        QTest::newRow("Exit") << true << false;
    }

    void leavingDuringARunStopsIt()
    {
        QFETCH(bool, viaExit);
        QFETCH(bool, deletedDuringPause);

        ProgramFixture fixture;
        chooseAutoMode(fixture, 1, 3, 1);
        auto& program = fixture.start();
        QPointer<ui::frmMain> window = program.mainWindow();
        window->Move(2010, 1005);
        queueCleans(fixture, {30, 30});

        fixture.pauser.onPause = [&](int) {
            if (fixture.pauser.pauses.size() != 1)
                return;
            if (viaExit)
                window->mnuExitItem->trigger();
            else
                window->close();
            if (deletedDuringPause)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        window->Timer1Tick();

        QCOMPARE(fixture.pauser.pauses.size(), std::size_t{1});
        QCOMPARE(fixture.claim.sizes.size(), std::size_t{2}); // the first pass's two cycles
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("2010"));
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(program.loadedMainWindow(), nullptr);
        // Either way the program ends: no window is left.
        QCOMPARE(fixture.ends, 1);
        QCOMPARE(window.isNull(), deletedDuringPause);
        if (window)
            QCOMPARE(window->lblClean->text(), QStringLiteral("30 MB of Memory Released!!!"));
    }
};

QTEST_MAIN(TestAutoClean)
#include "tst_auto_clean.moc"
