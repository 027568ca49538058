#include "platform/held_user_input.h"
#include "platform/memory_claim.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kesto {
namespace {

// Each worker writes from a zero block of this size, and looks between
// blocks at whether to stop.
constexpr SIZE_T kBlock = SIZE_T{1} << 20;

enum class Commit
{
    Done,
    Refused,
    WriteFailed,
    Stopped
};

// Releases the claim whichever way the claim ends.
class CommittedBuffer
{
public:
    explicit CommittedBuffer(SIZE_T bytes)
        : start_(static_cast<char*>(
              VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
    {}
    ~CommittedBuffer()
    {
        if (start_)
            VirtualFree(start_, 0, MEM_RELEASE);
    }
    CommittedBuffer(const CommittedBuffer&) = delete;
    CommittedBuffer& operator=(const CommittedBuffer&) = delete;

    char* start() const { return start_; }

private:
    char* start_;
};

// The kernel does the writing, so a page it cannot back (the paging file
// cannot grow, a disk error) comes back as a failed call instead of an
// access violation that would end the program.
Commit writeZeros(char* start, SIZE_T bytes, const std::atomic<bool>& stop,
                  const std::atomic<bool>& programEnding)
{
    static const std::vector<char> zeros(kBlock, 0);
    const HANDLE self = GetCurrentProcess();
    for (SIZE_T offset = 0; offset < bytes; offset += kBlock) {
        if (stop || programEnding)
            return Commit::Stopped;
        const SIZE_T length = std::min(kBlock, bytes - offset);
        SIZE_T written = 0;
        if (!WriteProcessMemory(self, start + offset, zeros.data(), length, &written) ||
            written != length)
            return Commit::WriteFailed;
    }
    return Commit::Done;
}

// One slice per core, so that the pages are committed and zeroed by every
// processor at once. The first slice that fails stops the others.
Commit writeInParallel(char* start, SIZE_T bytes, const std::atomic<bool>& programEnding)
{
    const SIZE_T cores = std::max(1U, std::thread::hardware_concurrency());
    // Whole blocks, at least one: a share rounded down could be nothing.
    const SIZE_T share = bytes / cores + (bytes % cores != 0);
    const SIZE_T slice = (share + kBlock - 1) / kBlock * kBlock;

    std::atomic<bool> stop{false};
    std::atomic<bool> writeFailed{false};
    std::vector<std::thread> workers;
    const auto work = [&](char* from, SIZE_T length) {
        if (writeZeros(from, length, stop, programEnding) == Commit::WriteFailed) {
            writeFailed = true;
            stop = true;
        }
    };
    SIZE_T offset = 0;
    while (offset < bytes) {
        const SIZE_T length = std::min(slice, bytes - offset);
        try {
            if (offset + length >= bytes)
                work(start + offset, length);
            else
                workers.emplace_back(work, start + offset, length);
        } catch (const std::system_error&) {
            work(start + offset, length);
        }
        offset += length;
    }
    for (auto& worker : workers)
        worker.join();
    if (writeFailed)
        return Commit::WriteFailed;
    return programEnding ? Commit::Stopped : Commit::Done;
}

// Windows refuses a commit it cannot back instead of ending a process, so
// the claim is made in the program itself.
Commit claimNow(std::uint64_t bytes, const std::atomic<bool>& programEnding)
{
    if (bytes == 0)
        return Commit::Done;
    if (bytes > static_cast<std::uint64_t>(static_cast<SIZE_T>(-1)))
        return Commit::Refused;
    const auto size = static_cast<SIZE_T>(bytes);
    CommittedBuffer buffer(size);
    if (!buffer.start())
        return Commit::Refused;
    return writeInParallel(buffer.start(), size, programEnding);
}

ClaimResult resultOf(Commit commit, std::uint64_t bytes)
{
    switch (commit) {
    case Commit::Done:
        return ClaimResult::claimed();
    case Commit::Stopped:
        return ClaimResult::cutShort("the program is ending",
                                     "the claim was stopped because the program is ending");
    case Commit::WriteFailed:
        return ClaimResult::cutShort("the machine could not give every byte",
                                     "Windows could not write all of " + std::to_string(bytes) +
                                         " committed bytes");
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
            return resultOf(claimNow(bytes, stop), bytes);

        // The interface thread keeps painting, running timers and taking
        // the close control while the workers claim.
        QEventLoop loop;
        Commit commit = Commit::Done;
        std::thread claimer;
        try {
            claimer = std::thread([&] {
                commit = claimNow(bytes, stop);
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
        } catch (const std::system_error&) {
            return resultOf(claimNow(bytes, stop), bytes);
        }
        const HeldUserInput held;
        loop.exec();
        // The loop also returns when the program is asked to end: stop
        // writing rather than make the user wait for the whole claim.
        stop = true;
        claimer.join();
        return resultOf(commit, bytes);
    }
};

} // namespace

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    return std::make_unique<InProcessClaim>();
}

} // namespace kesto
