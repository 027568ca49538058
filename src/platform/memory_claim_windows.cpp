#include "platform/memory_claim.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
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
Commit writeZeros(const char* zeros, char* start, SIZE_T bytes, const std::atomic<bool>& stop,
                  const std::atomic<bool>& programEnding)
{
    const HANDLE self = GetCurrentProcess();
    for (SIZE_T offset = 0; offset < bytes; offset += kBlock) {
        if (stop || programEnding)
            return Commit::Stopped;
        const SIZE_T length = std::min(kBlock, bytes - offset);
        SIZE_T written = 0;
        if (!WriteProcessMemory(self, start + offset, zeros, length, &written) || written != length)
            return Commit::WriteFailed;
    }
    return Commit::Done;
}

// One slice per core, so that the pages are committed and zeroed by every
// processor at once. The first slice that fails stops the others.
Commit writeInParallel(const char* zeros, char* start, SIZE_T bytes,
                       const std::atomic<bool>& programEnding)
{
    const SIZE_T cores = std::max(1U, std::thread::hardware_concurrency());
    // Whole blocks, at least one: a share rounded down could be nothing.
    const SIZE_T share = bytes / cores + (bytes % cores != 0);
    const SIZE_T slice = (share + kBlock - 1) / kBlock * kBlock;

    std::atomic<bool> stop{false};
    std::atomic<bool> writeFailed{false};
    std::vector<std::thread> workers;
    const auto work = [&](char* from, SIZE_T length) {
        if (writeZeros(zeros, from, length, stop, programEnding) == Commit::WriteFailed) {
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
// the claim is made in the program itself. The block of zeros the workers
// write from is taken before the commit: once the commit has taken all
// available memory, even that small allocation could fail.
Commit claimNow(std::uint64_t bytes, const std::atomic<bool>& programEnding)
{
    if (bytes == 0)
        return Commit::Done;
    if (bytes > static_cast<std::uint64_t>(static_cast<SIZE_T>(-1)))
        return Commit::Refused;
    std::unique_ptr<char[]> zeros(new (std::nothrow) char[kBlock]());
    if (!zeros)
        return Commit::Refused;
    const auto size = static_cast<SIZE_T>(bytes);
    CommittedBuffer buffer(size);
    if (!buffer.start())
        return Commit::Refused;
    return writeInParallel(zeros.get(), buffer.start(), size, programEnding);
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

// The workers claim on threads of their own; the interface thread goes on
// and hears the outcome through its event loop.
class InProcessClaim final : public MemoryClaim
{
public:
    ~InProcessClaim() override { cancel(); }

    using MemoryClaim::start;
    // Windows moves memory to the paging file on its own schedule, so a
    // gentle claim is made as a full one here.
    void start(std::uint64_t bytes, ClaimMode /*mode*/, Done done) override
    {
        done_ = std::move(done);
        bytes_ = bytes;
        stop_ = false;
        const unsigned generation = ++generation_;
        try {
            claimer_ = std::thread([this, bytes, generation] {
                commit_ = claimNow(bytes, stop_);
                answerLater(generation);
            });
        } catch (const std::system_error&) {
            // No thread to claim on: the claim is made here, and told from
            // the event loop all the same.
            commit_ = claimNow(bytes, stop_);
            answerLater(generation);
        }
    }

    // Stops the workers between two blocks rather than make the user wait
    // for the whole claim; the memory is released before this returns.
    void cancel() override
    {
        stop_ = true;
        if (claimer_.joinable())
            claimer_.join();
        done_ = nullptr;
    }

private:
    void answerLater(unsigned generation)
    {
        QMetaObject::invokeMethod(
            &receiver_, [this, generation] { answer(generation); }, Qt::QueuedConnection);
    }

    // A claim cancelled meanwhile may still have its answer queued.
    void answer(unsigned generation)
    {
        if (generation != generation_ || !done_)
            return;
        if (claimer_.joinable())
            claimer_.join();
        Done done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(resultOf(commit_, bytes_));
    }

    // Queued calls to it are dropped once the claim is gone.
    QObject receiver_;
    std::thread claimer_;
    std::atomic<bool> stop_{false};
    Commit commit_ = Commit::Done;
    std::uint64_t bytes_ = 0;
    unsigned generation_ = 0;
    Done done_;
};

} // namespace

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    return std::make_unique<InProcessClaim>();
}

} // namespace kesto
