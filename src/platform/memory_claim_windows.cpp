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

// Windows refuses a commit it cannot back instead of killing a process,
// so the claim can be made in the program itself. Committed pages are zero;
// one write per page makes each of them resident.
bool commitAndTouch(std::uint64_t bytes)
{
    if constexpr (sizeof(SIZE_T) < sizeof(std::uint64_t)) {
        if (bytes > static_cast<std::uint64_t>(static_cast<SIZE_T>(-1)))
            return false;
    }
    const auto size = static_cast<SIZE_T>(bytes);
    auto* buffer = static_cast<volatile char*>(
        VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer)
        return false;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    for (SIZE_T offset = 0; offset < size; offset += info.dwPageSize)
        buffer[offset] = 0;
    VirtualFree(const_cast<char*>(buffer), 0, MEM_RELEASE);
    return true;
}

class InProcessClaim final : public MemoryClaim
{
public:
    bool claimAndRelease(std::uint64_t bytes) override
    {
        if (!QCoreApplication::instance())
            return commitAndTouch(bytes);

        std::atomic<bool> done{false};
        bool claimed = false;
        std::thread worker([&] {
            claimed = commitAndTouch(bytes);
            done = true;
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(kPollMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        return claimed;
    }
};

} // namespace

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    return std::make_unique<InProcessClaim>();
}

} // namespace kesto
