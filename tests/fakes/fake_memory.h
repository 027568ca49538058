#pragma once

// Stand-ins for the probe and the claim, so that tests can play exact
// sequences. The claim ends through the event loop, as the real one does,
// after a time the test chooses (none by default).

#include "platform/memory_claim.h"
#include "platform/physical_memory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace fakes {

constexpr std::uint64_t MiB = 1024 * 1024;

// Answers with the queued figures in turn; once they run out, repeats the
// last one. An empty entry is a probe that fails.
class ScriptedProbe final : public kesto::MemoryProbe
{
public:
    std::uint64_t total = 8192 * MiB;

    void queueAvailableMiB(std::initializer_list<std::optional<std::uint64_t>> figures)
    {
        for (const auto& figure : figures)
            queue_.push_back(figure ? std::optional(kesto::PhysicalMemory{total, *figure * MiB})
                                    : std::nullopt);
    }

    std::optional<kesto::PhysicalMemory> query() override
    {
        ++queries;
        if (queue_.empty())
            return last_;
        last_ = queue_.front();
        queue_.pop_front();
        return last_;
    }

    // Changes what the probe reads from now on, once the queue is empty.
    void addAvailableMiB(std::int64_t change)
    {
        if (last_)
            last_->available =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(last_->available) +
                                           change * static_cast<std::int64_t>(MiB));
    }

    // Where memory sits, answered in turn; nothing once they run out.
    std::optional<kesto::MemorySources> sources() override
    {
        if (sourcesQueue.empty())
            return std::nullopt;
        const auto sources = sourcesQueue.front();
        sourcesQueue.pop_front();
        return sources;
    }

    int queries = 0;
    std::deque<std::optional<kesto::MemorySources>> sourcesQueue;

private:
    std::deque<std::optional<kesto::PhysicalMemory>> queue_;
    std::optional<kesto::PhysicalMemory> last_ = kesto::PhysicalMemory{8192 * MiB, 4096 * MiB};
};

// Succeeds unless told to fail or cut short a given claim; remembers every
// size asked. With a probe to act on, each claim frees the next queued
// number of MiB (none once the queue is empty), as a real machine's cleans
// would. Each claim ends `durationMs` after it started, from the event loop.
class ScriptedClaim final : public kesto::MemoryClaim
{
public:
    ScriptedClaim()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { end(); });
        clock_.start();
    }

    using kesto::MemoryClaim::start;
    void start(std::uint64_t bytes, kesto::ClaimMode mode, Done done) override
    {
        sizes.push_back(bytes);
        modes.push_back(mode);
        startedAtMs.push_back(clock_.elapsed());
        done_ = std::move(done);
        const int claim = static_cast<int>(sizes.size());
        if (failOnClaim == claim) {
            result_ = kesto::ClaimResult::failed("helper not found",
                                                 "the claim helper is not found (looked for /x)");
        } else {
            if (machine) {
                machine->addAvailableMiB(gainsMiB.empty() ? 0 : gainsMiB.front());
                if (!gainsMiB.empty())
                    gainsMiB.pop_front();
            }
            result_ = cutShortOnClaim == claim
                          ? kesto::ClaimResult::cutShort("helper ended by signal 9",
                                                         "the claim helper was ended by signal 9")
                          : kesto::ClaimResult::claimed();
        }
        if (whileClaiming)
            whileClaiming();
        timer_.start(durationMs);
    }

    void cancel() override
    {
        if (done_)
            ++cancelled;
        timer_.stop();
        done_ = nullptr;
    }

    bool claiming() const { return done_ != nullptr; }

    std::vector<std::uint64_t> sizes;
    std::vector<kesto::ClaimMode> modes;
    std::vector<qint64> startedAtMs;
    std::optional<int> failOnClaim;     // 1 is the first claim; nothing is claimed
    std::optional<int> cutShortOnClaim; // as the kernel ending the helper mid-claim
    ScriptedProbe* machine = nullptr;
    std::deque<std::int64_t> gainsMiB;
    // Runs when a claim starts.
    std::function<void()> whileClaiming;
    int durationMs = 0;
    int cancelled = 0;

private:
    void end()
    {
        Done done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(result_);
    }

    QTimer timer_;
    QElapsedTimer clock_;
    Done done_;
    kesto::ClaimResult result_;
};

} // namespace fakes
