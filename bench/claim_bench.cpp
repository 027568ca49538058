// claim_bench SIZE_GIB
//
// Claims SIZE_GIB gibibytes five times by each of three methods, in turns,
// and prints the median speed of each in GiB/s:
//   ours   the program's claim, helper start included;
//   naive  a growable byte array zero-filled in this process
//          (std::vector<unsigned char>::resize, then release);
//   limit  the machine's memory-write limit: memset of zero over a buffer
//          of the same size whose pages are already faulted in, one thread
//          per core.
// The last line compares ours with the other two, measured in the same run.

#include "platform/claim_helper_location.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

template <typename Work> double secondsFor(Work&& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the compiler from proving the buffer unused.
void escape(const void* pointer)
{
    asm volatile("" : : "g"(pointer) : "memory");
}

void naiveClaim(std::size_t bytes)
{
    std::vector<unsigned char> buffer;
    buffer.resize(bytes);
    escape(buffer.data());
    buffer.resize(1);
    buffer.shrink_to_fit();
    escape(buffer.data());
}

void parallelZero(unsigned char* buffer, std::size_t bytes)
{
    const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t slice = (bytes + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        const std::size_t offset = std::min(bytes, i * slice);
        const std::size_t length = std::min(slice, bytes - offset);
        workers.emplace_back([=] { std::memset(buffer + offset, 0, length); });
    }
    for (auto& worker : workers)
        worker.join();
    escape(buffer);
}

// One claim, waited for in an event loop of its own: this program does
// nothing else meanwhile.
bool claimInFull(kesto::MemoryClaim& claim, std::size_t bytes)
{
    QEventLoop loop;
    bool claimed = false;
    claim.start(bytes, [&](const kesto::ClaimResult& result) {
        claimed = result.outcome == kesto::ClaimResult::Outcome::Claimed;
        loop.quit();
    });
    loop.exec();
    return claimed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double gib = argc == 2 ? std::atof(argv[1]) : 0.0;
    if (gib <= 0.0) {
        std::fprintf(stderr, "usage: claim_bench SIZE_GIB\n");
        return 2;
    }
    const auto bytes = static_cast<std::size_t>(gib * kGiB);

    const std::string helper = kesto::findClaimHelper();
    if (helper.empty()) {
        std::fprintf(stderr, "claim_bench: kesto-orvelle-claim is not beside this program\n");
        return 1;
    }
    const auto claim = kesto::makeHelperMemoryClaim(helper);

    // Faulted once, then only rewritten.
    std::unique_ptr<unsigned char[]> faulted(new unsigned char[bytes]);
    parallelZero(faulted.get(), bytes);

    std::vector<double> ours, naive, limit;
    for (int round = 1; round <= kRounds; ++round) {
        // This machine is a VM that hands freed memory back to its host after
        // a moment, and touching such memory again is several times slower.
        // An untimed claim just before each timed one gives both methods
        // memory the host has not taken back yet.
        bool claimed = claimInFull(*claim, bytes);
        ours.push_back(gib / secondsFor([&] { claimed = claimInFull(*claim, bytes) && claimed; }));
        claimed = claimInFull(*claim, bytes) && claimed;
        naive.push_back(gib / secondsFor([&] { naiveClaim(bytes); }));
        limit.push_back(gib / secondsFor([&] { parallelZero(faulted.get(), bytes); }));
        if (!claimed) {
            std::fprintf(stderr, "claim_bench: the claim failed\n");
            return 1;
        }
        std::printf("round %d: ours=%.2f naive=%.2f limit=%.2f GiB/s\n", round, ours.back(),
                    naive.back(), limit.back());
        std::fflush(stdout);
    }

    const double o = median(ours), n = median(naive), l = median(limit);
    std::printf("size=%sGiB ours=%.2f naive=%.2f limit=%.2f ours/naive=%.2f ours/limit=%.2f\n",
                argv[1], o, n, l, o / n, o / l);
    return 0;
}
