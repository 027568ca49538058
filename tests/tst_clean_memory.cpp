/*
 * Checks MemoryCleaner against a scripted probe and claim. A clean is a series of cycles: each
 * reads available memory, claims a buffer of that size, then reads again once the claim has ended,
 * and the cycles repeat while they gain. The tests script the readings pair by pair, then compare
 * the released figure, the number of claims and the number of readings. cleanWith runs one clean
 * through the event loop and requires that no answer arrives during start(). Failure, cancelling
 * and cut-short claims are covered, and toMebibytes is checked for rounding half to even.
 */
#include "fakes/fake_memory.h"
#include "fakes/timer_periods.h"
#include "memory/modCleanUp.h"

#include <QSignalSpy>
#include <QTest>

using fakes::MiB;

namespace {

// Runs one clean through the event loop and returns what it gave.
std::optional<modCleanUp::CleanResult> cleanWith(fakes::ScriptedProbe& probe,
                                                 fakes::ScriptedClaim& claim)
{
    modCleanUp::MemoryCleaner cleaner({probe, claim});
    // Set only by the finished signal, so it stays empty until the cleaner reports.
    std::optional<modCleanUp::CleanResult> result;
    QObject::connect(&cleaner, &modCleanUp::MemoryCleaner::finished,
                     [&result](const modCleanUp::CleanResult& given) { result = given; });
    cleaner.start();
    // A result already present here came from inside start(); returning nullopt then makes the
    // caller's QVERIFY fail.
    if (result)
        return std::nullopt; // it must not answer before the event loop runs
    // qWaitFor runs the event loop until the result arrives or 5 s pass; a timeout also gives
    // nullopt.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return std::nullopt;
    return result;
}

} // namespace

class TestCleanMemory : public QObject
{
    Q_OBJECT

private slots:
    // Each cycle reads before and after; the figures are available MiB.
    void cyclesRepeatWhileTheyGain_data()
    {
        // Readings are consumed in pairs, one before and one after each claim.
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<int>("released");
        QTest::addColumn<int>("cycles");

        // 100→130 gains 30, 130→135 gains 5, and 135→135 gains 0 and stops the clean: 35 over
        // three cycles.
        QTest::newRow("30, 5, 0 -> 35") << QList<int>{100, 130, 130, 135, 135, 135} << 35 << 3;
        // The losing second cycle still counts, 30 − 2 = 28, and then the clean stops.
        QTest::newRow("30, -2 -> 28") << QList<int>{100, 130, 130, 128} << 28 << 2;
        QTest::newRow("first cycle gains nothing") << QList<int>{100, 100} << 0 << 1;
        // A first cycle that loses reports the negative figure, not zero.
        QTest::newRow("first cycle loses") << QList<int>{100, 93} << -7 << 1;
        // The second cycle's before-reading is 50, not the 110 from the first cycle: 10 + (49 −
        // 50) = 9.
        QTest::newRow("the next cycle measures afresh") << QList<int>{100, 110, 50, 49} << 9 << 2;
    }

    void cyclesRepeatWhileTheyGain()
    {
        QFETCH(QList<int>, availableMiB);
        QFETCH(int, released);
        QFETCH(int, cycles);

        fakes::ScriptedProbe probe;
        for (const int figure : availableMiB)
            probe.queueAvailableMiB({static_cast<std::uint64_t>(figure)});
        fakes::ScriptedClaim claim;

        const auto result = cleanWith(probe, claim);
        QVERIFY(result);
        QCOMPARE(result->releasedMB(), std::optional<qint32>(released));
        QCOMPARE(static_cast<int>(claim.sizes.size()), cycles);
        // Two readings per cycle and none extra.
        QCOMPARE(probe.queries, 2 * cycles);
    }

    // The buffer holds every available byte, plus the one it keeps.
    void claimIsAsLargeAsAllAvailableMemory()
    {
        fakes::ScriptedProbe probe;
        probe.queueAvailableMiB({100, 100});
        fakes::ScriptedClaim claim;
        QVERIFY(cleanWith(probe, claim));
        // 100 available MiB give a claim of 100 × MiB + 1 bytes.
        QCOMPARE(claim.sizes, std::vector<std::uint64_t>{100 * MiB + 1});
    }

    // The second reading waits until the claim has ended and its memory is
    // given back, however long the claim takes.
    void theSecondReadingWaitsForTheClaimToEnd()
    {
        fakes::ScriptedProbe probe;
        probe.queueAvailableMiB({100, 100});
        fakes::ScriptedClaim claim;
        claim.durationMs = 100;
        modCleanUp::MemoryCleaner cleaner({probe, claim});
        QSignalSpy finished(&cleaner, &modCleanUp::MemoryCleaner::finished);
        cleaner.start();
        QTRY_VERIFY(claim.claiming());
        // While the claim is still held, only the first reading has been taken.
        QCOMPARE(probe.queries, 1);
        QVERIFY(cleaner.running());
        QVERIFY(finished.wait(5000));
        QCOMPARE(probe.queries, 2);
        QVERIFY(!cleaner.running());
    }

    // A clean cancelled in the middle of its claim ends the claim and
    // reports nothing.
    void cancellingEndsTheClaimAndReportsNothing()
    {
        fakes::ScriptedProbe probe;
        fakes::ScriptedClaim claim;
        claim.durationMs = 100;
        modCleanUp::MemoryCleaner cleaner({probe, claim});
        QSignalSpy finished(&cleaner, &modCleanUp::MemoryCleaner::finished);
        cleaner.start();
        QTRY_VERIFY(claim.claiming());
        cleaner.cancel();
        // The claim was told to end exactly once, and running() is already false straight after
        // cancel().
        QCOMPARE(claim.cancelled, 1);
        QVERIFY(!cleaner.running());
        // Twice the claim's time: a claim left going would have ended, and
        // its clean been told, by then.
        QVERIFY(fakes::periodsPass(claim.durationMs, 2));
        QCOMPARE(finished.count(), 0);
    }

    // A claim the kernel cut short still pushed memory out: its cycle is
    // measured and counted, and the clean ends there.
    void claimCutShortEndsTheCleanWithItsCycleCounted_data()
    {
        QTest::addColumn<int>("cutShortClaim");
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<int>("released");
        QTest::newRow("after a gaining cycle")
            << 2 << QList<int>{100, 130, 130, 150, 150, 170} << 50;
        // Cut short in the first claim: 100→120 gives 20 from one claim, and the rest stays
        // unread.
        QTest::newRow("in the first cycle") << 1 << QList<int>{100, 120, 120, 140} << 20;
        // The cut-short cycle lost 5 and is counted all the same: 30 − 5 = 25.
        QTest::newRow("losing") << 2 << QList<int>{100, 130, 130, 125} << 25;
    }

    void claimCutShortEndsTheCleanWithItsCycleCounted()
    {
        QFETCH(int, cutShortClaim);
        QFETCH(QList<int>, availableMiB);
        QFETCH(int, released);

        fakes::ScriptedProbe probe;
        for (const int figure : availableMiB)
            probe.queueAvailableMiB({static_cast<std::uint64_t>(figure)});
        fakes::ScriptedClaim claim;
        claim.cutShortOnClaim = cutShortClaim;

        const auto result = cleanWith(probe, claim);
        QVERIFY(result);
        QCOMPARE(result->releasedMB(), std::optional<qint32>(released));
        // The number of claims stops at the cut-short one.
        QCOMPARE(static_cast<int>(claim.sizes.size()), cutShortClaim);
    }

    // Only a clean without a single completed cycle fails, and it says why;
    // once a cycle has gained, nothing discards that gain.
    void failureKeepsWhatEarlierCyclesGained_data()
    {
        QTest::addColumn<int>("failingClaim");
        QTest::addColumn<QList<int>>("availableMiB"); // -1: the probe cannot read
        QTest::addColumn<std::optional<qint32>>("released");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("claims");

        const QList<int> gaining{100, 130, 130, 140, 140, 140};
        // The first claim fails with nothing gained, so the clean fails with a cause; the attempt
        // is still recorded in sizes.
        QTest::newRow("no claim can be made")
            << 1 << gaining << std::optional<qint32>() << QStringLiteral("helper not found") << 1;
        // 100→130 gains 30 before the second claim fails, so the clean succeeds with 30 and no
        // cause.
        QTest::newRow("the second claim cannot be made")
            << 2 << gaining << std::optional<qint32>(30) << QString() << 2;
        // With no first reading, no claim is attempted.
        QTest::newRow("first reading fails") << 0 << QList<int>{-1} << std::optional<qint32>()
                                             << QStringLiteral("memory figures unreadable") << 0;
        // The claim was made but the reading after it failed, so no cycle completed.
        QTest::newRow("reading after the first claim fails")
            << 0 << QList<int>{100, -1} << std::optional<qint32>()
            << QStringLiteral("memory figures unreadable") << 1;
        // The first cycle gained 30; the next before-reading fails and the clean ends with that
        // 30.
        QTest::newRow("reading fails after a gain")
            << 0 << QList<int>{100, 130, -1} << std::optional<qint32>(30) << QString() << 1;
    }

    void failureKeepsWhatEarlierCyclesGained()
    {
        QFETCH(int, failingClaim);
        QFETCH(QList<int>, availableMiB);
        QFETCH(std::optional<qint32>, released);
        QFETCH(QString, cause);
        QFETCH(int, claims);

        fakes::ScriptedProbe probe;
        for (const int figure : availableMiB)
            probe.queueAvailableMiB(
                {figure < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(figure))});
        fakes::ScriptedClaim claim;
        if (failingClaim > 0)
            claim.failOnClaim = failingClaim;

        const auto result = cleanWith(probe, claim);
        QVERIFY(result);
        QCOMPARE(result->releasedMB(), released);
        // A clean fails exactly when it has no released figure, and countedMB then gives 0.
        QCOMPARE(result->failed(), !released.has_value());
        QCOMPARE(result->cause(), cause);
        QCOMPARE(result->countedMB(), released.value_or(0));
        QCOMPARE(static_cast<int>(claim.sizes.size()), claims);
    }

    void mebibytesRoundHalfToEven_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<qint64>("mebibytes");
        // Halves go to the even neighbour: 0.5 → 0, 1.5 → 2, 2.5 → 2.
        QTest::newRow("half rounds down to even") << quint64{MiB / 2} << qint64{0};
        QTest::newRow("one and a half rounds up") << quint64{3 * MiB / 2} << qint64{2};
        QTest::newRow("two and a half rounds down") << quint64{5 * MiB / 2} << qint64{2};
        QTest::newRow("just over half") << quint64{MiB / 2 + 1} << qint64{1};
        // 6144 MiB is 6 GiB, more bytes than 32 bits can count, so this row checks the conversion
        // keeps the full figure.
        QTest::newRow("above 4 GiB") << quint64{6144 * MiB} << qint64{6144};
    }

    void mebibytesRoundHalfToEven()
    {
        QFETCH(quint64, bytes);
        QFETCH(qint64, mebibytes);
        QCOMPARE(modCleanUp::toMebibytes(bytes), mebibytes);
    }
};

QTEST_GUILESS_MAIN(TestCleanMemory)
#include "tst_clean_memory.moc"
