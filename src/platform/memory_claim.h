#pragma once

#include <cstdint>
#include <functional>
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
        // The claim was under way when it ended early: the kernel's
        // out-of-memory killer ended the helper, or the machine could not
        // give every byte. Memory may have been pushed out all the same.
        CutShort,
        // Nothing was claimed, or the claim went wrong in a way that says
        // nothing about memory: it could not be started, or the helper
        // failed or crashed.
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

// How far a claim goes. A full claim pushes out whatever it must, idle
// programs' memory to swap included; a gentle one stops as soon as memory
// starts going out to swap, so it frees what the kernel can drop (the file
// cache) and spares programs.
enum class ClaimMode
{
    Full,
    Gentle,
};

// Claims a zero-filled buffer, every page of it committed and written, and
// releases it again. This is what makes the operating system hand memory
// back: to satisfy the claim it evicts caches and pushes idle pages out.
//
// The claim runs beside the event loop, which goes on meanwhile: windows
// paint, timers tick and every input is handled at once.
class MemoryClaim
{
public:
    using Done = std::function<void(const ClaimResult&)>;

    virtual ~MemoryClaim() = default;

    // Starts a claim of at most `bytes`; `done` is called once, from the
    // event loop, when it has ended, never from inside start(). One claim
    // at a time: start() is not called again before `done` or cancel().
    virtual void start(std::uint64_t bytes, ClaimMode mode, Done done) = 0;
    void start(std::uint64_t bytes, Done done) { start(bytes, ClaimMode::Full, std::move(done)); }
    // Ends a claim under way at once and waits until its memory is given
    // back (the helper is killed and reaped, the threads stop); `done` is
    // not called. Does nothing when no claim runs.
    virtual void cancel() = 0;
};

// The claim as the program makes it on this operating system. Says once on
// standard error when it can never succeed (its helper is missing).
std::unique_ptr<MemoryClaim> makeSystemMemoryClaim();

} // namespace kesto
