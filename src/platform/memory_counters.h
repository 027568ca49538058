#pragma once

// The kernel's counters that tell how far a claim may go and where the
// memory a clean frees comes from: the machine's, and those of each memory
// control group above this process that limits memory. Standard C++ only:
// the claim helper reads them too.

#include "platform/procfs_memory.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kesto::procfs {

// One place whose memory runs out: the machine, or a control group with a
// limit below the machine's memory.
struct MemoryLevel
{
    // The machine's memory, or the group's limit.
    std::uint64_t limit = 0;
    // What could be had without pushing anything out to swap: the machine's
    // MemAvailable (free memory and the cache it can drop); for a group,
    // the room under its limit and its file cache but for the pages that
    // running programs have mapped.
    std::uint64_t reclaimable = 0;
    // File pages in memory (active and inactive).
    std::uint64_t fileCache = 0;
    // Memory in swap; for a group, where the kernel counts it.
    std::optional<std::uint64_t> swapped;

    friend bool operator==(const MemoryLevel&, const MemoryLevel&) = default;
};

struct MemoryCounters
{
    MemoryLevel machine;
    // Pages written out to swap since the machine started (pswpout).
    std::optional<std::uint64_t> swapOuts;
    // Each control group above that limits memory, innermost first.
    std::vector<MemoryLevel> groups;
    // Microseconds in which every task waited for memory (the "full" line
    // of /proc/pressure/memory), where the kernel tracks it.
    std::optional<std::uint64_t> fullStallMicroseconds;

    // The group where this process runs, or else the machine: the place
    // whose figures a clean reports.
    const MemoryLevel& nearest() const { return groups.empty() ? machine : groups.front(); }
};

std::optional<MemoryCounters> readMemoryCounters(const FileReader& read);

// How much memory a claim leaves untouched under a limit: the larger of
// 16 MiB and 1 % of the limit.
std::uint64_t claimMargin(std::uint64_t limit);

// How much more a claim may commit now before it comes within the margin
// of any limit, counting file cache as room (it is dropped first) and
// never memory that would have to go to swap. 0 at or past the edge.
std::uint64_t roomToTheEdge(const MemoryCounters& counters);

} // namespace kesto::procfs
