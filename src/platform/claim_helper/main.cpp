// kesto-orvelle-claim [--gentle] SIZE [PARENT]
//
// Claims SIZE bytes of zero-filled memory, every page committed, then exits
// and so releases it. After each step it writes "committed BYTES" on a line
// of its standard output: how much it has committed so far. Kesto Orvelle starts this in a process
// of its own so that a claim larger than the machine can give ends this process, not the program or
// the user's other work. PARENT is the process id of the program that starts it; when that program
// has already ended, nothing is claimed.
//
// It commits in steps and stops a margin short of the tightest limit that
// applies: the memory group above it with the smallest limit (cgroup v1 or
// v2, nested groups too), and the machine's own available memory. The
// margin is the larger of 16 MiB and 1 % of the limit, and the file cache
// counts as room, since the kernel drops it first. It also stops when the
// kernel reports that every task is stalled waiting for memory
// (/proc/pressure/memory). With --gentle it stops as soon as memory starts
// going out to swap. Where no limit can be read, it claims SIZE in full and
// offers itself to the out-of-memory killer first, as ever.
//
// Exit status: 0 claimed in full or to the edge, 1 the claim could not be
// made, 2 bad usage, 3 the program that started it has ended, 4 stopped
// short because memory stalled or began to go out to swap.

#include "platform/memory_counters.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr int kClaimed = 0;
constexpr int kClaimFailed = 1;
constexpr int kBadUsage = 2;
constexpr int kParentGone = 3;
constexpr int kStoppedShort = 4;

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What a worker commits at a time: a few huge pages, small enough that the
// program hears of progress many times a second even on a slow machine.
constexpr std::size_t kStep = 16 * kHugePage;
// A gentle claim takes smaller steps and never gets further ahead of its
// last look than this, so that little goes out to swap once it starts.
constexpr std::size_t kGentleStep = kHugePage;
constexpr std::size_t kGentleAhead = 4 * kHugePage;
// The stretch over which memory stalls are judged.
constexpr long long kStallWindowUs = 100'000;

// Only plain decimal digits, no sign, no blanks, above zero and at most
// `most`.
bool parsePositive(std::string_view text, std::uint64_t most, std::uint64_t& value)
{
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value > 0 && value <= most;
}

// Small enough to map together with the alignment slack.
bool parseByteCount(std::string_view text, std::size_t& bytes)
{
    std::uint64_t value = 0;
    if (!parsePositive(text, SIZE_MAX - kHugePage, value))
        return false;
    bytes = static_cast<std::size_t>(value);
    return true;
}

bool parseProcessId(std::string_view text, pid_t& pid)
{
    std::uint64_t value = 0;
    if (!parsePositive(text, std::numeric_limits<pid_t>::max(), value))
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// If the claim is more than the machine can give, the kernel should end
// this process rather than anybody else.
void offerToOutOfMemoryKillerFirst()
{
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const char most[] = "1000";
    [[maybe_unused]] const auto written = write(fd, most, sizeof(most) - 1);
    close(fd);
}

// A program that ends while its claim runs (Ctrl-C on a command-line clean,
// a crash) must not leave this process holding the memory it claimed. A
// program that ended before this line would send no signal: then the
// parent is somebody else already.
bool endWithTheProgram(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return parent == 0 || getppid() == parent;
}

// Anonymous memory aligned to a huge page, so the kernel can back it with
// huge pages and fill it in fewer, larger steps.
char* mapAligned(std::size_t bytes)
{
    const std::size_t mapped = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    if (head > 0)
        munmap(start, head);
    const std::size_t tail = mapped - head - bytes;
    if (tail > 0)
        munmap(start + head + bytes, tail);
    return start + head;
}

enum class Fill
{
    Done,
    Unsupported,
    Failed
};

// Has the kernel commit and zero every page of the range.
Fill populate(char* start, std::size_t bytes)
{
    while (madvise(start, bytes, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINTR || errno == EAGAIN)
            continue;
        return errno == EINVAL ? Fill::Unsupported : Fill::Failed;
    }
    return Fill::Done;
}

// For kernels before 5.14: one write per page commits it, and a fresh
// anonymous page is zero already.
void touchEveryPage(char* start, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; offset < bytes; offset += page)
        static_cast<volatile char*>(start)[offset] = 0;
}

Fill fillRange(char* start, std::size_t bytes)
{
    const Fill fill = populate(start, bytes);
    if (fill == Fill::Unsupported)
        touchEveryPage(start, bytes);
    return fill == Fill::Unsupported ? Fill::Done : fill;
}

// Why the claim stopped before its full size.
enum class Stop
{
    None,
    // A margin short of the tightest limit: the memory still free and the
    // file cache that can be dropped are spent.
    Edge,
    // Every task on the machine waited for memory much of the time.
    Stalls,
    // A gentle claim saw memory go out to swap.
    Swapping,
};

const char* describe(Stop stop)
{
    switch (stop) {
    case Stop::Edge:
        return "the edge";
    case Stop::Stalls:
        return "memory stalls";
    case Stop::Swapping:
        return "swapping";
    case Stop::None:
        break;
    }
    return "nothing";
}

using Counters = std::optional<kesto::procfs::MemoryCounters>;

// What tells how far the claim may go: the kernel's counters, read afresh
// at every look, and whether the claim is gentle.
struct Watch
{
    std::function<Counters()> read;
    bool gentle = false;
};

// The workers commit the buffer a step at a time, from the front, and the
// main thread watches them: after each step it tells the program how much
// is committed, so that the program can tell a slow claim from a stuck
// one, and it hands out only as much as the machine or the memory group
// can give without reaching its limit.
class SteppedClaim
{
public:
    SteppedClaim(char* buffer, std::size_t bytes, Watch watch)
        : buffer_(buffer), bytes_(bytes), watch_(std::move(watch)),
          step_(watch_.gentle ? kGentleStep : kStep)
    {}

    // Returns whether the claim went as far as it should, and why it
    // stopped short.
    bool run()
    {
        const auto counters = watch_.read();
        {
            std::lock_guard lock(mutex_);
            // Where no limit can be read the claim goes on to its full
            // size, and the out-of-memory killer ends it where it must.
            allowed_ = counters ? allowance(*counters) : bytes_;
        }
        if (counters) {
            startSwap_ = swapFigure(*counters);
            lastStall_ = counters->fullStallMicroseconds;
            lastStallAt_ = Clock::now();
        }

        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        const std::size_t wanted = online > 0 ? static_cast<std::size_t>(online) : 1;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            working_ = wanted;
        }
        for (std::size_t i = 0; i < wanted; ++i) {
            try {
                workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                std::lock_guard lock(mutex_);
                --working_;
            }
        }
        if (workers.empty()) {
            // No thread to spare: this one commits as far as the first look
            // allowed, without looking again.
            {
                std::lock_guard lock(mutex_);
                alone_ = true;
                working_ = 1;
            }
            work();
        } else {
            watch();
        }
        for (auto& worker : workers)
            worker.join();
        return !failed_;
    }

    Stop stopped() const { return stop_; }
    std::size_t committed() const { return committed_; }

private:
    using Clock = std::chrono::steady_clock;

    // Hands out steps, whole huge pages except at the very end, never
    // beyond what the last look allowed.
    void work()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return ended() || grantable() > 0; });
            if (ended())
                break;
            const std::size_t from = granted_;
            const std::size_t length = grantable();
            granted_ += length;
            lock.unlock();
            const Fill fill = fillRange(buffer_ + from, length);
            lock.lock();
            if (fill == Fill::Failed) {
                failed_ = true;
                break;
            }
            committed_ += length;
            stepDone_.notify_one();
        }
        --working_;
        stepDone_.notify_one();
        wake_.notify_all();
    }

    bool ended() const
    {
        return failed_ || stop_ != Stop::None || granted_ >= bytes_ || (alone_ && grantable() == 0);
    }

    std::size_t grantable() const
    {
        const std::size_t left =
            std::min(bytes_ - granted_, allowed_ - std::min(allowed_, granted_));
        const std::size_t length = std::min(step_, left);
        if (length == bytes_ - granted_)
            return length;
        return length / kHugePage * kHugePage;
    }

    // How far the claim may go from what is committed now.
    std::size_t allowance(const kesto::procfs::MemoryCounters& counters) const
    {
        std::uint64_t room = kesto::procfs::roomToTheEdge(counters);
        // A gentle claim looks again after each little way, so that it
        // stops soon after the first page goes out to swap.
        if (watch_.gentle)
            room = std::min<std::uint64_t>(room, kGentleAhead);
        return committed_ + static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes_));
    }

    // The swap figure a gentle claim watches: the memory group's swap where
    // the kernel counts it, else the machine's count of pages swapped out.
    static std::optional<std::uint64_t> swapFigure(const kesto::procfs::MemoryCounters& counters)
    {
        if (!counters.groups.empty() && counters.groups.front().swapped)
            return counters.groups.front().swapped;
        return counters.swapOuts;
    }

    // Every task waited for memory more than a fifth of the time since the
    // last look a tenth of a second or more ago.
    bool stalls(const kesto::procfs::MemoryCounters& counters)
    {
        const auto now = Clock::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - lastStallAt_).count();
        if (!counters.fullStallMicroseconds || elapsed < kStallWindowUs)
            return false;
        const bool stalled = lastStall_ && *counters.fullStallMicroseconds > *lastStall_ &&
                             (*counters.fullStallMicroseconds - *lastStall_) * 5 >
                                 static_cast<std::uint64_t>(elapsed);
        lastStall_ = counters.fullStallMicroseconds;
        lastStallAt_ = now;
        return stalled;
    }

    // Looks at the counters after every step, and at least every few
    // milliseconds while the workers wait for room.
    void watch()
    {
        std::unique_lock lock(mutex_);
        std::size_t reported = 0;
        while (working_ > 0) {
            stepDone_.wait_for(lock, std::chrono::milliseconds(5));
            if (committed_ > reported) {
                reported = committed_;
                report(reported);
            }
            if (working_ == 0 || ended())
                continue;
            lock.unlock();
            const auto counters = watch_.read();
            lock.lock();
            if (!counters)
                continue;
            if (watch_.gentle) {
                const auto swap = swapFigure(*counters);
                if (swap && startSwap_ && *swap > *startSwap_)
                    stop_ = Stop::Swapping;
            }
            if (stop_ == Stop::None && stalls(*counters))
                stop_ = Stop::Stalls;
            if (stop_ == Stop::None) {
                allowed_ = allowance(*counters);
                // Nothing under way and no room for another step.
                if (granted_ == committed_ && grantable() == 0)
                    stop_ = Stop::Edge;
            }
            wake_.notify_all();
        }
        if (committed_ > reported)
            report(committed_);
    }

    // One short line in one write, so that it arrives whole.
    static void report(std::size_t committed)
    {
        char line[48];
        const int length = std::snprintf(line, sizeof(line), "committed %zu\n", committed);
        if (length > 0) [[maybe_unused]]
            const auto written = write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
    }

    char* const buffer_;
    const std::size_t bytes_;
    const Watch watch_;
    const std::size_t step_;
    std::mutex mutex_;
    std::condition_variable stepDone_;
    std::condition_variable wake_;
    std::size_t granted_ = 0;
    std::size_t committed_ = 0;
    std::size_t allowed_ = 0;
    std::size_t working_ = 0;
    bool failed_ = false;
    bool alone_ = false;
    Stop stop_ = Stop::None;
    std::optional<std::uint64_t> startSwap_;
    std::optional<std::uint64_t> lastStall_;
    Clock::time_point lastStallAt_;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool gentle = !arguments.empty() && arguments.front() == "--gentle";
    if (gentle)
        arguments.erase(arguments.begin());
    std::size_t bytes = 0;
    pid_t parent = 0;
    if (arguments.empty() || arguments.size() > 2 || !parseByteCount(arguments[0], bytes) ||
        (arguments.size() == 2 && !parseProcessId(arguments[1], parent))) {
        std::fprintf(stderr, "usage: kesto-orvelle-claim [--gentle] BYTES [PARENT]\n"
                             "BYTES is a positive whole number of bytes in decimal digits;\n"
                             "PARENT the process id of the program that starts it.\n");
        return kBadUsage;
    }

    offerToOutOfMemoryKillerFirst();
    if (!endWithTheProgram(parent))
        return kParentGone;

    char* buffer = mapAligned(bytes);
    if (!buffer) {
        std::fprintf(stderr, "kesto-orvelle-claim: cannot map %zu bytes: %s\n", bytes,
                     std::strerror(errno));
        return kClaimFailed;
    }
    madvise(buffer, bytes, MADV_HUGEPAGE);

    SteppedClaim claim(
        buffer, bytes,
        {[] { return kesto::procfs::readMemoryCounters(kesto::procfs::readWholeFile); }, gentle});
    if (!claim.run()) {
        std::fprintf(stderr, "kesto-orvelle-claim: cannot commit %zu bytes\n", bytes);
        return kClaimFailed;
    }
    if (claim.stopped() != Stop::None)
        std::printf("stopped at %s after %zu bytes\n", describe(claim.stopped()),
                    claim.committed());
    std::fflush(stdout);
    // Exiting releases the whole buffer at once.
    return claim.stopped() == Stop::Stalls || claim.stopped() == Stop::Swapping ? kStoppedShort
                                                                                : kClaimed;
}
