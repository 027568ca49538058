// kesto-orvelle-claim SIZE [PARENT]
//
// Claims SIZE bytes of zero-filled memory, every page committed, then exits
// and so releases it. After each step it writes "committed BYTES" on a line
// of its standard output: how much it has committed so far. Kesto Orvelle starts this in a process
// of its own so that a claim larger than the machine can give ends this process, not the program or
// the user's other work. PARENT is the process id of the program that starts it; when that program
// has already ended, nothing is claimed.
//
// Exit status: 0 claimed in full, 1 the claim could not be made, 2 bad usage,
// 3 the program that started it has ended.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What a worker commits at a time: a few huge pages, small enough that the
// program hears of progress many times a second even on a slow machine.
constexpr std::size_t kStep = 16 * kHugePage;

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

// The workers commit the buffer a step at a time, from the front, and the
// main thread watches them: it tells the program after each step how much
// is committed, so that the program can tell a slow claim from a stuck one.
class SteppedClaim
{
public:
    SteppedClaim(char* buffer, std::size_t bytes) : buffer_(buffer), bytes_(bytes) {}

    // Returns whether every byte was committed.
    bool run()
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        const std::size_t wanted = online > 0 ? static_cast<std::size_t>(online) : 1;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            working_ = wanted;
            watching_ = true;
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
            // No thread to spare: this one commits, and reports as it goes.
            {
                std::lock_guard lock(mutex_);
                working_ = 1;
                watching_ = false;
            }
            work();
        } else {
            watch();
        }
        for (auto& worker : workers)
            worker.join();
        return !failed_ && committed_ == bytes_;
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        while (!failed_ && granted_ < bytes_) {
            const std::size_t from = granted_;
            const std::size_t length = std::min(kStep, bytes_ - from);
            granted_ += length;
            lock.unlock();
            const Fill fill = fillRange(buffer_ + from, length);
            lock.lock();
            if (fill == Fill::Failed) {
                failed_ = true;
                break;
            }
            committed_ += length;
            if (!watching_)
                report(committed_);
            stepDone_.notify_one();
        }
        --working_;
        stepDone_.notify_one();
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        std::size_t reported = 0;
        while (working_ > 0) {
            stepDone_.wait(lock);
            if (committed_ > reported) {
                reported = committed_;
                report(reported);
            }
        }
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
    std::mutex mutex_;
    std::condition_variable stepDone_;
    std::size_t granted_ = 0;
    std::size_t committed_ = 0;
    std::size_t working_ = 0;
    bool watching_ = false;
    bool failed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::size_t bytes = 0;
    pid_t parent = 0;
    if (argc < 2 || argc > 3 || !parseByteCount(argv[1], bytes) ||
        (argc == 3 && !parseProcessId(argv[2], parent))) {
        std::fprintf(stderr, "usage: kesto-orvelle-claim BYTES [PARENT]\n"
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

    if (!SteppedClaim(buffer, bytes).run()) {
        std::fprintf(stderr, "kesto-orvelle-claim: cannot commit %zu bytes\n", bytes);
        return kClaimFailed;
    }
    // Exiting releases the whole buffer at once.
    return kClaimed;
}
