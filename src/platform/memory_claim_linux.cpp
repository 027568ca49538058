#include "platform/child_process_linux.h"
#include "platform/claim_helper_location.h"
#include "platform/memory_claim.h"

#include <QTimer>
#include <QtGlobal>

#include <charconv>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace kesto {
namespace {

// The helper's own exit status for a claim the machine could not give in
// full; it may have pushed memory out before it gave up.
constexpr int kHelperClaimFailed = 1;
// ... and for one it stopped short on purpose: memory stalled, or a gentle
// claim saw memory begin to go out to swap.
constexpr int kHelperStoppedShort = 4;

std::string signalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? std::string(" (SIG") + name + ")" : std::string();
}

std::string duration(int milliseconds)
{
    if (milliseconds % 1000 == 0)
        return std::to_string(milliseconds / 1000) + " seconds";
    return std::to_string(milliseconds) + " ms";
}

// The helper's report lines, "committed BYTES": how much of the claim it
// has committed so far.
class ProgressReader
{
public:
    // Whether what arrived holds a figure higher than any before.
    bool advanced(std::string_view arrived)
    {
        bool advanced = false;
        pending_.append(arrived);
        std::size_t lineEnd = 0;
        while ((lineEnd = pending_.find('\n')) != std::string::npos) {
            advanced = take(std::string_view(pending_).substr(0, lineEnd)) || advanced;
            pending_.erase(0, lineEnd + 1);
        }
        // Nothing the helper writes is this long: no line is coming.
        if (pending_.size() > 256)
            pending_.clear();
        return advanced;
    }

    void reset()
    {
        pending_.clear();
        committed_ = 0;
    }

private:
    bool take(std::string_view line)
    {
        constexpr std::string_view kCommitted = "committed ";
        if (!line.starts_with(kCommitted))
            return false;
        line.remove_prefix(kCommitted.size());
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc{} || end != line.data() + line.size() || value <= committed_)
            return false;
        committed_ = value;
        return true;
    }

    std::string pending_;
    std::uint64_t committed_ = 0;
};

// Claiming everything available inside the program itself would hand the
// out-of-memory killer a choice between the program and the user's other
// work wherever the estimate is too high. A short-lived helper process
// makes the claim instead and offers itself as the first to go.
class ChildProcessClaim final : public MemoryClaim
{
public:
    ChildProcessClaim(std::string helperPath, std::string problem, std::string lookedAt,
                      ClaimTimings timings)
        : helperPath_(std::move(helperPath)), problem_(std::move(problem)),
          lookedAt_(std::move(lookedAt)), timings_(timings)
    {
        noProgress_.setSingleShot(true);
        noProgress_.callOnTimeout([this] { endStuckHelper(); });
        answer_.setSingleShot(true);
        answer_.callOnTimeout([this] {
            auto pending = std::move(pending_);
            pending_ = nullptr;
            if (pending)
                pending();
        });
    }

    using MemoryClaim::start;
    void start(std::uint64_t bytes, ClaimMode mode, Done done) override
    {
        if (bytes == 0) {
            answerLater(ClaimResult::claimed(), std::move(done));
            return;
        }
        if (helperPath_.empty()) {
            answerLater(ClaimResult::failed("helper " + problem_, "the claim helper is " +
                                                                      problem_ + " (looked for " +
                                                                      lookedAt_ + ")"),
                        std::move(done));
            return;
        }
        // The helper ends when this program does, and checks that it is
        // still this program's child when it starts.
        progress_.reset();
        std::vector<std::string> arguments{std::to_string(bytes), std::to_string(::getpid())};
        if (mode == ClaimMode::Gentle)
            arguments.insert(arguments.begin(), "--gentle");
        const int error = helper_.start(
            helperPath_, arguments,
            [this, bytes, done](const ChildOutcome& child) {
                noProgress_.stop();
                stuckDone_ = nullptr;
                done(resultOf(child, bytes));
            },
            [this](std::string_view output) {
                if (progress_.advanced(output))
                    noProgress_.start();
            });
        if (error == 0) {
            stuckDone_ = std::move(done);
            noProgress_.start(timings_.noProgressMs);
        } else {
            answerLater(ClaimResult::failed("helper could not start",
                                            "the claim helper " + helperPath_ +
                                                " could not start: " + std::strerror(error)),
                        std::move(done));
        }
    }

    void cancel() override
    {
        helper_.kill();
        noProgress_.stop();
        stuckDone_ = nullptr;
        answer_.stop();
        pending_ = nullptr;
    }

private:
    // The memory it committed is given back once it is reaped; the clean
    // fails, and the next one starts afresh.
    void endStuckHelper()
    {
        helper_.kill();
        Done done = std::move(stuckDone_);
        stuckDone_ = nullptr;
        if (done)
            done(ClaimResult::failed("helper made no progress",
                                     "the claim helper " + helperPath_ + " made no progress for " +
                                         duration(timings_.noProgressMs) + " and was ended"));
    }

    // An answer known at once still comes from the event loop.
    void answerLater(ClaimResult result, Done done)
    {
        pending_ = [result = std::move(result), done = std::move(done)] {
            done(result);
        };
        answer_.start(0);
    }

    ClaimResult resultOf(const ChildOutcome& child, std::uint64_t bytes) const
    {
        const std::string helper = "the claim helper " + helperPath_;
        if (child.exitedNormally && child.exitCode == 0)
            return ClaimResult::claimed();
        if (child.exitedNormally && child.exitCode == kHelperClaimFailed)
            return ClaimResult::cutShort(
                "the machine could not give " + std::to_string(bytes) + " bytes",
                helper + " could not claim " + std::to_string(bytes) + " bytes (exit status 1)");
        if (child.exitedNormally && child.exitCode == kHelperStoppedShort)
            return ClaimResult::cutShort("the claim stopped short",
                                         helper + " stopped short as memory stalled or began "
                                                  "to go out to swap (exit status 4)");
        if (child.exitedNormally)
            return ClaimResult::failed("helper failed", helper + " failed with exit status " +
                                                            std::to_string(child.exitCode));
        if (child.signal == SIGKILL)
            // Most often the out-of-memory killer, which is the helper's
            // purpose: it goes so that nothing else has to.
            return ClaimResult::cutShort("helper ended by signal " + std::to_string(child.signal),
                                         helper + " was ended by signal " +
                                             std::to_string(child.signal) +
                                             signalName(child.signal));
        if (child.signal != 0)
            // A crash, or somebody else's signal: nothing says memory was
            // pushed out.
            return ClaimResult::failed("helper failed", helper + " was ended by signal " +
                                                            std::to_string(child.signal) +
                                                            signalName(child.signal));
        return ClaimResult::cutShort("helper's end unknown",
                                     helper + " ended, but how could not be read");
    }

    std::string helperPath_;
    std::string problem_;
    std::string lookedAt_;
    ClaimTimings timings_;
    ChildProcess helper_;
    ProgressReader progress_;
    QTimer noProgress_;
    // The answer for a helper that has to be ended for making no progress.
    Done stuckDone_;
    QTimer answer_;
    std::function<void()> pending_;
};

} // namespace

std::unique_ptr<MemoryClaim> makeHelperMemoryClaim(const std::string& helperPath,
                                                   ClaimTimings timings)
{
    return std::make_unique<ChildProcessClaim>(helperPath, "not found", helperPath, timings);
}

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    const ClaimHelperSearch search = searchClaimHelper();
    if (search.path.empty())
        qWarning("kesto-orvelle: the claim helper is %s (looked for %s); cleaning will fail",
                 search.problem.c_str(), search.lookedAt.c_str());
    return std::make_unique<ChildProcessClaim>(search.path, search.problem, search.lookedAt,
                                               ClaimTimings{});
}

} // namespace kesto
