/*
 * Checks that MemoryHistory keeps only the newest 600 samples, in order, and that each clean is
 * tied to the sample before it, reports its age in samples, and leaves when that sample is
 * dropped.
 */
#include "memory/memory_history.h"

#include <QTest>

using kesto::MemoryHistory;

class TestMemoryHistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheLastSixHundredSamplesInOrder()
    {
        MemoryHistory history;
        QCOMPARE(history.size(), 0);
        QCOMPARE(history.newest(), 0u);
        for (std::uint64_t i = 1; i <= 650; ++i)
            history.addSample(i, 1000);
        QCOMPARE(history.size(), 600);
        const auto samples = history.samples();
        QCOMPARE(samples.size(), 600u);
        // 650 samples against a capacity of 600 drop the values 1 to 50, so the oldest kept is 51.
        QCOMPARE(samples.front(), 51u);
        QCOMPARE(samples.back(), 650u);
        QCOMPARE(history.newest(), 650u);
        for (std::size_t i = 1; i < samples.size(); ++i)
            QCOMPARE(samples[i], samples[i - 1] + 1);
        QCOMPARE(history.totalBytes(), 1000u);
    }

    void aCleanMarksTheSampleBeforeItAndLeavesWithIt()
    {
        MemoryHistory history;
        history.addClean(99); // no sample yet: nowhere to draw it
        QVERIFY(history.cleans().empty());

        history.addSample(10, 100);
        history.addClean(412);
        history.addSample(20, 100);
        history.addClean(-3);
        history.addClean(std::nullopt); // could not be made
        auto cleans = history.cleans();
        QCOMPARE(cleans.size(), 3u);
        QCOMPARE(cleans[2].releasedMB, std::nullopt);
        // Age counts the samples added after the clean's own: the first clean marks sample 10,
        // which has one sample after it, so its age is 1; the second marks sample 20, so 0.
        QCOMPARE(cleans[0].age, 1);
        QCOMPARE(cleans[0].releasedMB, std::optional<qint32>(412));
        QCOMPARE(cleans[1].age, 0);
        QCOMPARE(cleans[1].releasedMB, std::optional<qint32>(-3));

        // 598 more samples: the first clean's sample is the oldest one kept.
        for (int i = 0; i < 598; ++i)
            history.addSample(30, 100);
        cleans = history.cleans();
        QCOMPARE(cleans.size(), 3u);
        QCOMPARE(cleans[0].age, 599);
        QCOMPARE(history.samples().front(), 10u);

        // The 601st sample drops sample 10 and the first clean with it; the -3 clean's sample is
        // now the oldest, at age 599.
        history.addSample(30, 100);
        cleans = history.cleans();
        QCOMPARE(cleans.size(), 2u);
        QCOMPARE(cleans[0].releasedMB, std::optional<qint32>(-3));
        QCOMPARE(cleans[0].age, 599);
    }
};

QTEST_GUILESS_MAIN(TestMemoryHistory)
#include "tst_memory_history.moc"
