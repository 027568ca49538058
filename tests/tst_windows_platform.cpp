// The Windows memory figures and the claim the program makes in its own
// process. Claims stay small: under Wine the machine is the whole host.

#include "platform/memory_claim.h"
#include "platform/physical_memory.h"

#include <QTest>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

using Outcome = kesto::ClaimResult::Outcome;

// Makes one claim and waits, with the event loop running, until it ends.
Outcome claim(kesto::MemoryClaim& claim, std::uint64_t bytes)
{
    std::optional<Outcome> outcome;
    claim.start(bytes, [&outcome](const kesto::ClaimResult& result) { outcome = result.outcome; });
    if (outcome)
        return Outcome::CutShort; // told from inside start(): never allowed
    if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60'000))
        return Outcome::CutShort;
    return *outcome;
}

// Waits until everything posted to the event loop before the call has been
// delivered: posted events go out in the order they were posted.
bool earlierPostsDelivered()
{
    QObject marker;
    bool delivered = false;
    QMetaObject::invokeMethod(
        &marker, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&delivered] { return delivered; }, 60'000);
}

} // namespace

class TestWindowsPlatform : public QObject
{
    Q_OBJECT

private slots:
    void probeReportsInstalledAndAvailableMemory()
    {
        const auto memory = kesto::makeSystemMemoryProbe()->query();
        QVERIFY(memory);
        QVERIFY(memory->total >= 64 * MiB);
        QVERIFY(memory->available > 0);
        QVERIFY(memory->available <= memory->total);
    }

    void smallClaimSucceeds_data()
    {
        QTest::addColumn<std::uint64_t>("bytes");
        QTest::newRow("nothing") << std::uint64_t{0};
        QTest::newRow("one byte") << std::uint64_t{1};
        QTest::newRow("not a whole number of blocks") << 3 * MiB + 12345;
        QTest::newRow("64 MiB") << 64 * MiB;
    }

    void smallClaimSucceeds()
    {
        QFETCH(std::uint64_t, bytes);
        QCOMPARE(claim(*kesto::makeSystemMemoryClaim(), bytes), Outcome::Claimed);
    }

    // More than a process's whole address space, so that no system can
    // give it (Wine commits lazily and would start writing a claim that
    // merely exceeds the memory): the claim fails, the program goes on and
    // can claim again.
    void claimTheMachineCannotGiveFailsWithoutHarm_data()
    {
        QTest::addColumn<std::uint64_t>("bytes");
        QTest::newRow("256 TiB") << (std::uint64_t{256} << 40);
        QTest::newRow("the largest size there is") << ~std::uint64_t{0};
    }

    void claimTheMachineCannotGiveFailsWithoutHarm()
    {
        QFETCH(std::uint64_t, bytes);
        const auto system = kesto::makeSystemMemoryClaim();
        QCOMPARE(claim(*system, bytes), Outcome::Failed);
        QCOMPARE(claim(*system, MiB), Outcome::Claimed);
    }

    // The claim runs on threads of its own: start() returns at once and
    // the outcome comes through the event loop.
    void claimEndsThroughTheEventLoop()
    {
        const auto system = kesto::makeSystemMemoryClaim();
        std::optional<Outcome> outcome;
        system->start(64 * MiB,
                      [&outcome](const kesto::ClaimResult& result) { outcome = result.outcome; });
        QVERIFY(!outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60'000);
        QCOMPARE(*outcome, Outcome::Claimed);
    }

    // Cancelling stops the workers and gives the memory back before it
    // returns; nothing is told, and the next claim works.
    void cancellingStopsTheClaim()
    {
        const auto system = kesto::makeSystemMemoryClaim();
        bool told = false;
        system->start(256 * MiB, [&told](const kesto::ClaimResult&) { told = true; });
        system->cancel();
        // Its workers have stopped: whatever they told is queued by now.
        QVERIFY(earlierPostsDelivered());
        QVERIFY(!told);
        QCOMPARE(claim(*system, MiB), Outcome::Claimed);
    }
};

QTEST_MAIN(TestWindowsPlatform)
#include "tst_windows_platform.moc"
