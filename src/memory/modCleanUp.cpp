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

MemoryCleaner::MemoryCleaner(CleanUpServices services, QObject* parent)
    : QObject(parent), services_(services)
{
    firstStep_.setSingleShot(true);
    connect(&firstStep_, &QTimer::timeout, this, &MemoryCleaner::measureAndClaim);
}

MemoryCleaner::~MemoryCleaner()
{
    cancel();
}

void MemoryCleaner::start()
{
    if (running_)
        return;
    running_ = true;
    anyCycleCompleted_ = false;
    released_ = 0;
    firstStep_.start(0);
}

void MemoryCleaner::cancel()
{
    if (!running_)
        return;
    running_ = false;
    firstStep_.stop();
    services_.claim.cancel();
}

// Once a cycle has completed its gain stands; before that, the clean fails.
CleanResult MemoryCleaner::sumOrFailure(CleanResult failure) const
{
    return anyCycleCompleted_ ? CleanResult::released(saturatedToInt32(released_)) : failure;
}

void MemoryCleaner::measureAndClaim()
{
    const auto before = services_.probe.query();
    if (!before) {
        finish(sumOrFailure(figuresUnreadable()));
        return;
    }
    before_ = before->available;
    // As large as every available byte, plus the one the buffer keeps.
    const std::uint64_t size =
        before->available + (before->available < std::numeric_limits<std::uint64_t>::max());
    services_.claim.start(size, [this](const kesto::ClaimResult& claim) { claimEnded(claim); });
}

void MemoryCleaner::claimEnded(const kesto::ClaimResult& claim)
{
    using Outcome = kesto::ClaimResult::Outcome;
    if (!running_)
        return;
    if (claim.outcome == Outcome::Failed) {
        finish(sumOrFailure(CleanResult::failed(QString::fromStdString(claim.cause),
                                                QString::fromStdString(claim.detail))));
        return;
    }
    const auto after = services_.probe.query();
    if (!after) {
        finish(sumOrFailure(figuresUnreadable()));
        return;
    }
    const qint64 cycle = toMebibytes(after->available) - toMebibytes(before_);
    released_ += cycle;
    anyCycleCompleted_ = true;
    if (cycle <= 0 || claim.outcome == Outcome::CutShort) {
        finish(CleanResult::released(saturatedToInt32(released_)));
        return;
    }
    measureAndClaim();
}

void MemoryCleaner::finish(const CleanResult& result)
{
    running_ = false;
    emit finished(result);
}

} // namespace modCleanUp
