/*
 * Runs a clean as a loop driven from the event loop. start() arms a zero-delay timer.
 * measureAndClaim reads available memory and claims about that much. claimEnded reads again, adds
 * the change in mebibytes to released_, and either claims once more or finishes. sum() turns the
 * total into a result, adding file-cache and swap figures where the probe reported them both
 * before the first cycle and at the end. A failure before any completed cycle gives a failed
 * result; after one, it gives the total so far.
 */
#include "memory/modCleanUp.h"

#include "shared/rounding.h"

#include <algorithm>
#include <limits>

namespace modCleanUp {
namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

qint32 saturatedToInt32(qint64 value)
{
    // Clamps the value, so a total beyond qint32 is reported as its largest value rather than
    // wrapping.
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

CleanResult figuresUnreadable()
{
    return CleanResult::failed(QStringLiteral("memory figures unreadable"),
                               QStringLiteral("the memory figures could not be read"));
}

// Only what went down, or up, counts: a cache that grew gave nothing.
qint32 fallInMebibytes(std::uint64_t before, std::uint64_t after)
{
    return before > after ? saturatedToInt32(toMebibytes(before - after)) : 0;
}

} // namespace

QString describeSources(const GainSources& sources)
{
    return QStringLiteral("From the file cache: %1 MB; moved to swap: %2 MB")
        .arg(sources.fileCacheMB)
        .arg(sources.swapMB);
}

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

void MemoryCleaner::start(kesto::ClaimMode mode)
{
    if (running_)
        return;
    running_ = true;
    mode_ = mode;
    sourcesBefore_.reset();
    anyCycleCompleted_ = false;
    released_ = 0;
    // The first measurement waits for the event loop, so start() returns before any probing or
    // claiming.
    firstStep_.start(0);
}

void MemoryCleaner::cancel()
{
    if (!running_)
        return;
    // Cleared first, so a claim callback that still arrives returns at the running_ check in
    // claimEnded and emits nothing.
    running_ = false;
    firstStep_.stop();
    services_.claim.cancel();
}

// Once a cycle has completed its gain stands; before that, the clean fails.
CleanResult MemoryCleaner::sumOrFailure(CleanResult failure) const
{
    return anyCycleCompleted_ ? sum() : failure;
}

CleanResult MemoryCleaner::sum() const
{
    std::optional<GainSources> sources;
    // The end reading is taken only where a baseline exists; without one there are no sources.
    const auto after = sourcesBefore_ ? services_.probe.sources() : std::nullopt;
    if (after) {
        sources = GainSources{fallInMebibytes(sourcesBefore_->fileCache, after->fileCache), 0};
        if (sourcesBefore_->swapped && after->swapped)
            sources->swapMB = fallInMebibytes(*after->swapped, *sourcesBefore_->swapped);
    }
    return CleanResult::released(saturatedToInt32(released_), sources);
}

void MemoryCleaner::measureAndClaim()
{
    const auto before = services_.probe.query();
    if (!before) {
        finish(sumOrFailure(figuresUnreadable()));
        return;
    }
    before_ = before->available;
    // The baseline is taken only before the first cycle, so the sources cover the whole clean.
    if (!anyCycleCompleted_)
        sourcesBefore_ = services_.probe.sources();
    // As large as every available byte, plus the one the buffer keeps. A
    // gentle claim goes on through the file cache, which the figure of a
    // memory group counts as used, and the claim stops it in time.
    const std::uint64_t size =
        mode_ == kesto::ClaimMode::Gentle
            ? std::max(before->total, before->available)
            : before->available + (before->available < std::numeric_limits<std::uint64_t>::max());
    services_.claim.start(size, mode_,
                          [this](const kesto::ClaimResult& claim) { claimEnded(claim); });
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
    // The change between the rounded readings: 1,000.4 MiB before and 1,200.6 MiB after give 1000
    // and 1201, so the cycle counts 201.
    const qint64 cycle = toMebibytes(after->available) - toMebibytes(before_);
    released_ += cycle;
    anyCycleCompleted_ = true;
    // A cycle that gained nothing is still added (a negative figure lowers the total), and it ends
    // the clean, as a claim cut short does.
    if (cycle <= 0 || claim.outcome == Outcome::CutShort) {
        finish(sum());
        return;
    }
    measureAndClaim();
}

void MemoryCleaner::finish(const CleanResult& result)
{
    // Cleared before the signal, so a slot handling finished() can start the next clean at once.
    running_ = false;
    emit finished(result);
}

} // namespace modCleanUp
