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

// A claim made by the helper at `helperPath`, which must be absolute.
std::unique_ptr<MemoryClaim> makeHelperMemoryClaim(const std::string& helperPath);

} // namespace kesto
