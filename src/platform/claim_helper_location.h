#pragma once

#include "platform/memory_claim.h"

#include <memory>
#include <string>

namespace kesto {

// The claim helper's file name; it lives beside the program in a build
// tree and in libexec/kesto-orvelle once installed.
inline constexpr char kClaimHelperName[] = "kesto-orvelle-claim";

// Where the helper was looked for and what was found there.
struct ClaimHelperSearch
{
    // The helper's absolute path; empty when there is no usable one.
    std::string path;
    // When there is none: "not found" or "not executable".
    std::string problem;
    // The places looked at, for telling the user.
    std::string lookedAt;
};

ClaimHelperSearch searchClaimHelper();

// The absolute path of the claim helper that belongs to this program, or
// empty text when there is none (every claim then fails).
std::string findClaimHelper();

// How long a claim may go without progress. The helper tells how much it
// has committed after every step it takes; one that tells nothing more for
// this long is stuck (a stopped process, a hung page fault), and is ended
// so that the next clean can run. A step is 32 MiB: even a
// machine that has to write every page out to a slow disk takes well under
// a second for one. Tests make it short.
struct ClaimTimings
{
    int noProgressMs = 10'000;
};

// A claim made by the helper at `helperPath`, which must be absolute.
std::unique_ptr<MemoryClaim> makeHelperMemoryClaim(const std::string& helperPath,
                                                   ClaimTimings timings = {});

} // namespace kesto
