#pragma once

// Stand-ins for the probe, the claim and the event pump, so that tests can
// play exact sequences instantly.

#include "platform/event_pump.h"
#include "platform/memory_claim.h"
#include "platform/pause.h"
#include "platform/physical_memory.h"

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

    int queries = 0;

private:
    std::deque<std::optional<kesto::PhysicalMemory>> queue_;
    std::optional<kesto::PhysicalMemory> last_ = kesto::PhysicalMemory{8192 * MiB, 4096 * MiB};
};

// Succeeds unless told to fail or cut short a given claim; remembers every
// size asked. With a probe to act on, each claim frees the next queued
// number of MiB (none once the queue is empty), as a real machine's cleans
// would.
class ScriptedClaim final : public kesto::MemoryClaim
{
public:
    kesto::ClaimResult claimAndRelease(std::uint64_t bytes) override
    {
        sizes.push_back(bytes);
        const int claim = static_cast<int>(sizes.size());
        if (failOnClaim == claim) {
            if (whileClaiming)
                whileClaiming();
            return kesto::ClaimResult::failed("helper not found",
                                              "the claim helper is not found (looked for /x)");
        }
        if (machine) {
            machine->addAvailableMiB(gainsMiB.empty() ? 0 : gainsMiB.front());
            if (!gainsMiB.empty())
                gainsMiB.pop_front();
        }
        if (whileClaiming)
            whileClaiming();
        if (cutShortOnClaim == claim)
            return kesto::ClaimResult::cutShort("helper ended by signal 9",
                                                "the claim helper was ended by signal 9");
        return kesto::ClaimResult::claimed();
    }

    std::vector<std::uint64_t> sizes;
    std::optional<int> failOnClaim;     // 1 is the first claim; nothing is claimed
    std::optional<int> cutShortOnClaim; // as the kernel ending the helper mid-claim
    ScriptedProbe* machine = nullptr;
    std::deque<std::int64_t> gainsMiB;
    std::function<void()> whileClaiming;
};

class CountingPump final : public kesto::EventPump
{
public:
    void pumpEvents() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }

    int pumps = 0;
    std::function<void()> onPump;
};

// Returns at once and remembers every pause asked for.
class RecordingPauser final : public kesto::Pauser
{
public:
    void pause(int milliseconds) override
    {
        pauses.push_back(milliseconds);
        if (onPause)
            onPause(milliseconds);
    }

    std::vector<int> pauses;
    std::function<void(int)> onPause;
};

} // namespace fakes
