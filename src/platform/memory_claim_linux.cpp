#include "platform/child_process_linux.h"
#include "platform/claim_helper_location.h"
#include "platform/memory_claim.h"

namespace kesto {
namespace {

// Claiming everything available inside the program itself would hand the
// out-of-memory killer a choice between the program and the user's other
// work wherever the estimate is too high. A short-lived helper process
// makes the claim instead and offers itself as the first to go.
class ChildProcessClaim final : public MemoryClaim
{
public:
    explicit ChildProcessClaim(std::string helperPath) : helperPath_(std::move(helperPath)) {}

    bool claimAndRelease(std::uint64_t bytes) override
    {
        if (bytes == 0)
            return true;
        return runChildKeepingWindowsAlive(helperPath_, {std::to_string(bytes)}).succeeded();
    }

private:
    std::string helperPath_;
};

} // namespace

std::unique_ptr<MemoryClaim> makeHelperMemoryClaim(const std::string& helperPath)
{
    return std::make_unique<ChildProcessClaim>(helperPath);
}

std::unique_ptr<MemoryClaim> makeSystemMemoryClaim()
{
    return makeHelperMemoryClaim(findClaimHelper());
}

} // namespace kesto
