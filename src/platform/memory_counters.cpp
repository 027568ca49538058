/*
 * Gathers the machine's memory figures from /proc/meminfo, swap-outs from /proc/vmstat and the
 * full-stall total from /proc/pressure/memory, plus one level for each limiting control group from
 * this process's group up to the mount point. Every file is read through the caller's reader.
 * roomToTheEdge then takes the smallest room across the machine and those groups, after each keeps
 * its margin.
 */
#include "platform/memory_counters.h"

#include <algorithm>
#include <string>

namespace kesto::procfs {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;

// If either figure is unknown the sum is unknown, so a missing Active(file) never yields half the
// cache; the caller then falls back to 0.
std::optional<std::uint64_t> sum(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b)
{
    if (!a || !b)
        return std::nullopt;
    return *a + *b;
}

std::optional<MemoryLevel> machineLevel(std::string_view meminfo)
{
    const auto memory = parseMeminfo(meminfo);
    if (!memory)
        return std::nullopt;
    MemoryLevel level;
    level.limit = memory->total;
    level.reclaimable = memory->available;
    level.fileCache =
        sum(meminfoValue(meminfo, "Active(file)"), meminfoValue(meminfo, "Inactive(file)"))
            .value_or(0);
    const auto swapTotal = meminfoValue(meminfo, "SwapTotal");
    const auto swapFree = meminfoValue(meminfo, "SwapFree");
    // Swap is set only when both lines are present; SwapFree above SwapTotal gives 0 instead of
    // wrapping around.
    if (swapTotal && swapFree)
        level.swapped = *swapTotal > *swapFree ? *swapTotal - *swapFree : 0;
    return level;
}

// The group's own figures, hierarchical: what its subgroups hold counts.
std::optional<MemoryLevel> groupLevel(const FileReader& read, const std::string& folder,
                                      CgroupVersion version, std::uint64_t machineTotal)
{
    const bool v2 = version == CgroupVersion::V2;
    const auto limitText = read(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    // cgroup v2 writes "max" for no limit, and v1 a huge number.
    const auto limit = limitText ? parseNumber(*limitText) : std::nullopt;
    // A limit at or above the machine's memory cannot run out before the machine does, so that
    // group is left out; an unreadable or unparsable limit leaves it out too.
    if (!limit || *limit >= machineTotal)
        return std::nullopt;
    const auto usageText = read(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    const auto usage = usageText ? parseNumber(*usageText) : std::nullopt;
    const auto stat = read(folder + "/memory.stat");

    MemoryLevel level;
    level.limit = *limit;
    std::uint64_t mapped = 0;
    if (stat) {
        const auto file =
            v2 ? sum(keyedValue(*stat, "active_file"), keyedValue(*stat, "inactive_file"))
               : sum(keyedValue(*stat, "total_active_file"),
                     keyedValue(*stat, "total_inactive_file"));
        level.fileCache = file.value_or(0);
        // Pages mapped by running programs (their code above all) are the
        // last the kernel drops, and dropping them makes the programs read
        // them straight back: they are no room for a claim.
        mapped = keyedValue(*stat, v2 ? "file_mapped" : "total_mapped_file").value_or(0);
        if (v2) {
            const auto swapText = read(folder + "/memory.swap.current");
            level.swapped = swapText ? parseNumber(*swapText) : std::nullopt;
        } else {
            // Only where the kernel counts swap per group.
            level.swapped = keyedValue(*stat, "total_swap");
        }
    }
    // Usage that cannot be read leaves no room but the cache.
    const std::uint64_t used = usage.value_or(*limit);
    // Example: limit 1000 MiB, usage 900, file cache 300 and mapped 50 give 100 of room plus 250
    // of cache, so 350 reclaimable.
    const std::uint64_t room = used < *limit ? *limit - used : 0;
    level.reclaimable = room + (level.fileCache > mapped ? level.fileCache - mapped : 0);
    return level;
}

// Takes the total= figure from the first line that starts with "full "; if that line has no
// total=, no figure is returned and no later line is searched.
std::optional<std::uint64_t> fullStall(std::string_view pressure)
{
    constexpr std::string_view kFull = "full ";
    constexpr std::string_view kTotal = "total=";
    std::size_t at = 0;
    while (at < pressure.size()) {
        auto end = pressure.find('\n', at);
        if (end == std::string_view::npos)
            end = pressure.size();
        const auto line = pressure.substr(at, end - at);
        if (line.starts_with(kFull)) {
            const auto total = line.find(kTotal);
            if (total == std::string_view::npos)
                return std::nullopt;
            return parseNumber(line.substr(total + kTotal.size()));
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<MemoryCounters> readMemoryCounters(const FileReader& read)
{
    const auto meminfo = read("/proc/meminfo");
    const auto machine = meminfo ? machineLevel(*meminfo) : std::nullopt;
    if (!machine)
        return std::nullopt;
    MemoryCounters counters;
    counters.machine = *machine;
    if (const auto vmstat = read("/proc/vmstat"))
        counters.swapOuts = keyedValue(*vmstat, "pswpout");
    if (const auto pressure = read("/proc/pressure/memory"))
        counters.fullStallMicroseconds = fullStall(*pressure);

    if (const auto cgroup = findMemoryCgroup(read)) {
        std::string folder = cgroup->folder;
        // Walks up one path component at a time. A step that would cut below the mount point is
        // clamped to it, and the mount point is tried last before the loop ends.
        while (true) {
            if (const auto level = groupLevel(read, folder, cgroup->version, machine->limit))
                counters.groups.push_back(*level);
            if (folder.size() <= cgroup->mountPoint.size())
                break;
            folder.erase(folder.rfind('/'));
            if (folder.size() < cgroup->mountPoint.size())
                folder = cgroup->mountPoint;
        }
    }
    return counters;
}

// Example: an 8 GiB limit gives about 82 MiB; any limit under 1600 MiB keeps the 16 MiB floor.
std::uint64_t claimMargin(std::uint64_t limit)
{
    return std::max(16 * kMebibyte, limit / 100);
}

std::uint64_t roomToTheEdge(const MemoryCounters& counters)
{
    const auto room = [](const MemoryLevel& level) {
        const std::uint64_t margin = claimMargin(level.limit);
        return level.reclaimable > margin ? level.reclaimable - margin : 0;
    };
    // Any level whose reclaimable is within its margin yields 0, which then wins the minimum.
    std::uint64_t least = room(counters.machine);
    for (const auto& group : counters.groups)
        least = std::min(least, room(group));
    return least;
}

} // namespace kesto::procfs
