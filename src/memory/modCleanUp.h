#pragma once

#include "platform/memory_claim.h"
#include "platform/physical_memory.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <optional>

// The program's one cleaning operation.
namespace modCleanUp {

// What a clean works with; tests hand in their own.
struct CleanUpServices
{
    kesto::MemoryProbe& probe;
    kesto::MemoryClaim& claim;
};

// Where a clean's gain came from, in whole mebibytes: the file cache the
// kernel dropped and the memory it moved to swap; the rest was free memory
// that programs gave back or the kernel's own.
struct GainSources
{
    qint32 fileCacheMB = 0;
    qint32 swapMB = 0;

    friend bool operator==(const GainSources&, const GainSources&) = default;
};

// "From the file cache: 280 MB; moved to swap: 32 MB".
QString describeSources(const GainSources& sources);

// What a clean gave: the mebibytes released, or why no clean could be made.
class CleanResult
{
public:
    static CleanResult released(qint32 mebibytes, std::optional<GainSources> sources = {})
    {
        return CleanResult(mebibytes, {}, {}, sources);
    }
    static CleanResult failed(QString cause, QString detail)
    {
        return CleanResult(std::nullopt, std::move(cause), std::move(detail), {});
    }

    bool failed() const { return !releasedMB_.has_value(); }
    // The figure; empty when the clean failed.
    std::optional<qint32> releasedMB() const { return releasedMB_; }
    // A failed clean counts as 0 wherever cleans are added up.
    qint32 countedMB() const { return releasedMB_.value_or(0); }
    // A few words for the status line ("helper not found").
    QString cause() const { return cause_; }
    // One line with the particulars, for standard error.
    QString detail() const { return detail_; }
    // Where the gain came from; empty where the system does not tell.
    std::optional<GainSources> sources() const { return sources_; }

private:
    CleanResult(std::optional<qint32> releasedMB, QString cause, QString detail,
                std::optional<GainSources> sources)
        : releasedMB_(releasedMB), cause_(std::move(cause)), detail_(std::move(detail)),
          sources_(sources)
    {}

    std::optional<qint32> releasedMB_;
    QString cause_;
    QString detail_;
    std::optional<GainSources> sources_;
};

// Bytes in whole mebibytes, rounded half to even.
qint64 toMebibytes(std::uint64_t bytes);

// The program's one cleaning operation: claims all available memory and
// releases it, cycle after cycle for as long as a cycle gains something,
// and gives the mebibytes of available memory gained in all (the last
// cycle's figure, 0 or less, included).
//
// A claim cut short (the kernel ended the helper, the machine could not
// give every byte) still completes its cycle: it is measured and counted,
// and the clean ends there. Once a cycle has completed, nothing discards
// its gain: a later claim or reading that fails ends the clean with the
// sum so far. The clean fails only when no cycle could be completed: no
// claim could be made, the helper failed, or the figures could not be read.
//
// Each step runs from the event loop: start() returns at once, the claim
// ends asynchronously, and finished() tells the result.
class MemoryCleaner : public QObject
{
    Q_OBJECT

public:
    explicit MemoryCleaner(CleanUpServices services, QObject* parent = nullptr);
    ~MemoryCleaner() override;

    // Starts a clean; its first measurement is made once the caller has
    // returned to the event loop. Does nothing while one runs. A gentle
    // clean claims up to the installed amount and lets the claim stop
    // where memory would start going out to swap.
    void start(kesto::ClaimMode mode = kesto::ClaimMode::Full);
    bool running() const { return running_; }
    // Ends a clean under way at once; finished() is not emitted.
    void cancel();

signals:
    void finished(const modCleanUp::CleanResult& result);

private:
    void measureAndClaim();
    void claimEnded(const kesto::ClaimResult& claim);
    void finish(const CleanResult& result);
    CleanResult sumOrFailure(CleanResult failure) const;
    CleanResult sum() const;

    CleanUpServices services_;
    QTimer firstStep_;
    bool running_ = false;
    bool anyCycleCompleted_ = false;
    kesto::ClaimMode mode_ = kesto::ClaimMode::Full;
    std::optional<kesto::MemorySources> sourcesBefore_;
    qint64 released_ = 0;
    std::uint64_t before_ = 0;
};

} // namespace modCleanUp
