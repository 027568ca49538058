#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesto {

// Claims a zero-filled buffer, every page of it committed and written, and
// releases it again. This is what makes the operating system hand memory
// back: to satisfy the claim it evicts caches and pushes idle pages out.
class MemoryClaim
{
public:
    virtual ~MemoryClaim() = default;

    // False when the claim could not be made in full. Keeps the windows
    // painted and the timers running meanwhile, but holds user input back
    // until the caller next processes events.
    virtual bool claimAndRelease(std::uint64_t bytes) = 0;
};

// The claim as the program makes it on this operating system.
std::unique_ptr<MemoryClaim> makeSystemMemoryClaim();

} // namespace kesto
