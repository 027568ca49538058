#include "platform/held_user_input.h"
#include "platform/memory_claim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kesto {
namespace {

constexpr int kPollMs = 5;
// How many pages are written between looks at whether to stop.
constexpr SIZE_T kPagesBetweenLooks = 4096;

enum class Commit
{
    Done,
    Refused,
    Stopped
};

// Windows refuses a commit it cannot back instead of killing a process,
// so the claim can be made in the program itself. Committed pages are zero;
// one write per page makes each of them resident.
Commit commitAndTouch(std::uint64_t bytes, const std::atomic<bool>& stop)
{
    if constexpr (sizeof(SIZE_T) < sizeof(std::uint64_t)) {
        if (bytes > static_cast<std::uint64_t>(static_cast<SIZE_T>(-1)))
            return Commit::Refused;
    }
    const auto size = static_cast<SIZE_T>(bytes);
    auto* buffer = static_cast<volatile char*>(
        VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer)
        return Commit::Refused;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    Commit result = Commit::Done;
    SIZE_T pages = 0;
    for (SIZE_T offset = 0; offset < size; offset += info.dwPageSize) {
        buffer[offset] = 0;
        if (++pages % kPagesBetweenLooks == 0 && stop) {
            result = Commit::Stopped;
            break;
        }
    }
    VirtualFree(const_cast<char*>(buffer), 0, MEM_RELEASE);
    return result;
}

ClaimResult resultOf(Commit commit, std::uint64_t bytes)
{
    switch (commit) {
    case Commit::Done:
        return ClaimResult::claimed();
    case Commit::Stopped:
        return ClaimResult::cutShort("the program is ending",
                                     "the claim was stopped because the program is ending");
    case Commit::Refused:
        break;
    }
    return ClaimResult::failed("the machine could not give " + std::to_string(bytes) + " bytes",
                               "Windows refused to commit " + std::to_string(bytes) + " bytes");
}

class InProcessClaim final : public MemoryClaim
{
public:
    ClaimResult claimAndRelease(std::uint64_t bytes) override
    {
        std::atomic<bool> stop{false};
        if (!QCoreApplication::instance())
            return resultOf(commitAndTouch(bytes, stop), bytes);

        std::atomic<bool> done{false};
        Commit commit = Commit::Done;
        std::thread worker([&] {
            commit = commitAndTouch(bytes, stop);
            done = true;
        });
        const HeldUserInput held;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(kPollMs);
        loop.exec();
        // The loop also returns when the program is asked to end: stop
        // writing rather than make the user wait for the whole claim.
        stop = true;
        worker.join();
        return resultOf(commit, bytes);
    }
};

} // namespace

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    return std::make_unique<InProcessClaim>();
}

} // namespace kesto
