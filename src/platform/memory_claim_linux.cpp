#include "platform/child_process_linux.h"
#include "platform/claim_helper_location.h"
#include "platform/memory_claim.h"

#include <QtGlobal>

#include <csignal>
#include <cstring>

namespace kesto {
namespace {

// The helper's own exit status for a claim the machine could not give in
// full; it may have pushed memory out before it gave up.
constexpr int kHelperClaimFailed = 1;

std::string signalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? std::string(" (SIG") + name + ")" : std::string();
}

// Claiming everything available inside the program itself would hand the
// out-of-memory killer a choice between the program and the user's other
// work wherever the estimate is too high. A short-lived helper process
// makes the claim instead and offers itself as the first to go.
class ChildProcessClaim final : public MemoryClaim
{
public:
    ChildProcessClaim(std::string helperPath, std::string problem, std::string lookedAt)
        : helperPath_(std::move(helperPath)), problem_(std::move(problem)),
          lookedAt_(std::move(lookedAt))
    {}

    ClaimResult claimAndRelease(std::uint64_t bytes) override
    {
        if (bytes == 0)
            return ClaimResult::claimed();
        if (helperPath_.empty())
            return ClaimResult::failed("helper " + problem_, "the claim helper is " + problem_ +
                                                                 " (looked for " + lookedAt_ + ")");

        const ChildOutcome child =
            runChildKeepingWindowsAlive(helperPath_, {std::to_string(bytes)});
        const std::string helper = "the claim helper " + helperPath_;
        if (!child.started)
            return ClaimResult::failed("helper could not start",
                                       helper +
                                           " could not start: " + std::strerror(child.startError));
        if (child.endedByUs)
            return ClaimResult::cutShort("the program is ending",
                                         helper + " was ended because the program is ending");
        if (child.exitedNormally && child.exitCode == 0)
            return ClaimResult::claimed();
        if (child.exitedNormally && child.exitCode == kHelperClaimFailed)
            return ClaimResult::cutShort(
                "the machine could not give " + std::to_string(bytes) + " bytes",
                helper + " could not claim " + std::to_string(bytes) + " bytes (exit status 1)");
        if (child.exitedNormally)
            return ClaimResult::failed("helper failed", helper + " failed with exit status " +
                                                            std::to_string(child.exitCode));
        if (child.signal != 0)
            // Most often the out-of-memory killer, which is the helper's
            // purpose: it goes so that nothing else has to.
            return ClaimResult::cutShort("helper ended by signal " + std::to_string(child.signal),
                                         helper + " was ended by signal " +
                                             std::to_string(child.signal) +
                                             signalName(child.signal));
        return ClaimResult::cutShort("helper's end unknown",
                                     helper + " ended, but how could not be read");
    }

private:
    std::string helperPath_;
    std::string problem_;
    std::string lookedAt_;
};

} // namespace

std::unique_ptr<MemoryClaim> makeHelperMemoryClaim(const std::string& helperPath)
{
    return std::make_unique<ChildProcessClaim>(helperPath, "not found", helperPath);
}

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    const ClaimHelperSearch search = searchClaimHelper();
    if (search.path.empty())
        qWarning("kesto-orvelle: the claim helper is %s (looked for %s); cleaning will fail",
                 search.problem.c_str(), search.lookedAt.c_str());
    return std::make_unique<ChildProcessClaim>(search.path, search.problem, search.lookedAt);
}

} // namespace kesto
