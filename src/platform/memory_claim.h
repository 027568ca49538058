#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesto {

// How a claim went.
struct ClaimResult
{
    enum class Outcome
    {
        // Every byte was committed, written and released.
        Claimed,
        // The claim was under way when it ended early: the kernel ended the
        // helper, the machine could not give every byte, or the program is
        // ending. Memory may have been pushed out all the same.
        CutShort,
        // Nothing was claimed: the claim could not be started at all.
        Failed,
    };

    Outcome outcome = Outcome::Claimed;
    // For CutShort and Failed: a few words for the status line ("helper
    // not found") and one line with the particulars (the path looked for,
    // the helper's exit status).
    std::string cause;
    std::string detail;

    static ClaimResult claimed() { return {}; }
    static ClaimResult cutShort(std::string cause, std::string detail)
    {
        return {Outcome::CutShort, std::move(cause), std::move(detail)};
    }
    static ClaimResult failed(std::string cause, std::string detail)
    {
        return {Outcome::Failed, std::move(cause), std::move(detail)};
    }
};

// Claims a zero-filled buffer, every page of it committed and written, and
// releases it again. This is what makes the operating system hand memory
// back: to satisfy the claim it evicts caches and pushes idle pages out.
class MemoryClaim
{
public:
    virtual ~MemoryClaim() = default;

    // Keeps the windows painted, the timers running and the close control
    // working meanwhile; clicks and keys wait until the claim is over.
    // When the program is asked to end meanwhile, the claim is ended at once.
    virtual ClaimResult claimAndRelease(std::uint64_t bytes) = 0;
};

// The claim as the program makes it on this operating system. Says once on
// standard error when it can never succeed (its helper is missing).
std::unique_ptr<MemoryClaim> makeSystemMemoryClaim();

} // namespace kesto
