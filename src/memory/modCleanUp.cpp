#include "memory/modCleanUp.h"

#include "shared/rounding.h"

#include <algorithm>
#include <limits>

namespace modCleanUp {
namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

qint32 saturatedToInt32(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

CleanResult figuresUnreadable()
{
    return CleanResult::failed(QStringLiteral("memory figures unreadable"),
                               QStringLiteral("the memory figures could not be read"));
}

} // namespace

qint64 toMebibytes(std::uint64_t bytes)
{
    return static_cast<qint64>(kesto::roundHalfEven(static_cast<double>(bytes) / kMebibyte));
}

CleanResult CleanMemory(const CleanUpServices& services)
{
    using Outcome = kesto::ClaimResult::Outcome;
    qint64 released = 0;
    bool anyCycleCompleted = false;
    const auto sumSoFar = [&] {
        return CleanResult::released(saturatedToInt32(released));
    };

    while (true) {
        const auto before = services.probe.query();
        if (!before)
            return anyCycleCompleted ? sumSoFar() : figuresUnreadable();

        // As large as every available byte, plus the one the buffer keeps.
        const std::uint64_t size =
            before->available + (before->available < std::numeric_limits<std::uint64_t>::max());
        const kesto::ClaimResult claim = services.claim.claimAndRelease(size);
        if (claim.outcome == Outcome::Failed)
            return anyCycleCompleted ? sumSoFar()
                                     : CleanResult::failed(QString::fromStdString(claim.cause),
                                                           QString::fromStdString(claim.detail));
        services.pump.pumpEvents();

        const auto after = services.probe.query();
        if (!after)
            return anyCycleCompleted ? sumSoFar() : figuresUnreadable();
        const qint64 cycle = toMebibytes(after->available) - toMebibytes(before->available);
        released += cycle;
        anyCycleCompleted = true;
        if (cycle <= 0 || claim.outcome == Outcome::CutShort)
            return sumSoFar();
    }
}

} // namespace modCleanUp
