#include "memory/modCleanUp.h"

#include "app/rounding.h"

#include <algorithm>
#include <limits>

namespace modCleanUp {
namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

// Available memory before and after one claim, in mebibytes; empty when
// the cycle failed.
std::optional<qint64> runCycle(const CleanUpServices& services)
{
    const auto before = services.probe.query();
    if (!before)
        return std::nullopt;

    // As large as every available byte, plus the one the buffer keeps.
    const std::uint64_t claim =
        before->available + (before->available < std::numeric_limits<std::uint64_t>::max());
    if (!services.claim.claimAndRelease(claim))
        return std::nullopt;
    services.pump.pumpEvents();

    const auto after = services.probe.query();
    if (!after)
        return std::nullopt;
    return toMebibytes(after->available) - toMebibytes(before->available);
}

qint32 saturatedToInt32(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

} // namespace

qint64 toMebibytes(std::uint64_t bytes)
{
    return static_cast<qint64>(kesto::roundHalfEven(static_cast<double>(bytes) / kMebibyte));
}

std::optional<qint32> CleanMemory(const CleanUpServices& services)
{
    qint64 released = 0;
    while (true) {
        const auto cycle = runCycle(services);
        if (!cycle)
            return std::nullopt;
        released += *cycle;
        if (*cycle <= 0)
            return saturatedToInt32(released);
    }
}

} // namespace modCleanUp
