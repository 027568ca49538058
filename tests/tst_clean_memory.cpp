#include "fakes/fake_memory.h"
#include "memory/modCleanUp.h"

#include <QTest>

using fakes::MiB;

class TestCleanMemory : public QObject
{
    Q_OBJECT

private slots:
    // Each cycle reads before and after; the figures are available MiB.
    void cyclesRepeatWhileTheyGain_data()
    {
        QTest::addColumn<QList<int>>("availableMiB");
        QTest::addColumn<int>("released");
        QTest::addColumn<int>("cycles");

        QTest::newRow("30, 5, 0 -> 35") << QList<int>{100, 130, 130, 135, 135, 135} << 35 << 3;
        QTest::newRow("30, -2 -> 28") << QList<int>{100, 130, 130, 128} << 28 << 2;
        QTest::newRow("first cycle gains nothing") << QList<int>{100, 100} << 0 << 1;
        QTest::newRow("first cycle loses") << QList<int>{100, 93} << -7 << 1;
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
        fakes::CountingPump pump;

        QCOMPARE(modCleanUp::CleanMemory({probe, claim, pump}), std::optional<qint32>(released));
        QCOMPARE(static_cast<int>(claim.sizes.size()), cycles);
        QCOMPARE(pump.pumps, cycles);
        QCOMPARE(probe.queries, 2 * cycles);
    }

    // The buffer holds every available byte, plus the one it keeps.
    void claimIsAsLargeAsAllAvailableMemory()
    {
        fakes::ScriptedProbe probe;
        probe.queueAvailableMiB({100, 100});
        fakes::ScriptedClaim claim;
        fakes::CountingPump pump;
        modCleanUp::CleanMemory({probe, claim, pump});
        QCOMPARE(claim.sizes, std::vector<std::uint64_t>{100 * MiB + 1});
    }

    // Pumping happens after the release and before the second reading.
    void eventsArePumpedBetweenReleaseAndMeasurement()
    {
        fakes::ScriptedProbe probe;
        probe.queueAvailableMiB({100, 100});
        fakes::ScriptedClaim claim;
        fakes::CountingPump pump;
        int queriesAtPump = -1;
        std::size_t claimsAtPump = 0;
        pump.onPump = [&] {
            queriesAtPump = probe.queries;
            claimsAtPump = claim.sizes.size();
        };
        modCleanUp::CleanMemory({probe, claim, pump});
        QCOMPARE(queriesAtPump, 1);
        QCOMPARE(claimsAtPump, std::size_t{1});
    }

    void failureAbandonsEveryPendingCycle_data()
    {
        QTest::addColumn<int>("failingClaim");
        QTest::addColumn<bool>("probeFailsInstead");
        QTest::newRow("claim fails in the first cycle") << 1 << false;
        QTest::newRow("claim fails in the second cycle") << 2 << false;
        QTest::newRow("probe fails after a gain") << 0 << true;
    }

    void failureAbandonsEveryPendingCycle()
    {
        QFETCH(int, failingClaim);
        QFETCH(bool, probeFailsInstead);

        fakes::ScriptedProbe probe;
        if (probeFailsInstead)
            probe.queueAvailableMiB({100, 130, std::nullopt});
        else
            probe.queueAvailableMiB({100, 130, 130, 140, 140, 140});
        fakes::ScriptedClaim claim;
        if (failingClaim > 0)
            claim.failOnClaim = failingClaim;
        fakes::CountingPump pump;

        QCOMPARE(modCleanUp::CleanMemory({probe, claim, pump}), std::nullopt);
        QCOMPARE(static_cast<int>(claim.sizes.size()), probeFailsInstead ? 1 : failingClaim);
    }

    void mebibytesRoundHalfToEven_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<qint64>("mebibytes");
        QTest::newRow("half rounds down to even") << quint64{MiB / 2} << qint64{0};
        QTest::newRow("one and a half rounds up") << quint64{3 * MiB / 2} << qint64{2};
        QTest::newRow("two and a half rounds down") << quint64{5 * MiB / 2} << qint64{2};
        QTest::newRow("just over half") << quint64{MiB / 2 + 1} << qint64{1};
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
