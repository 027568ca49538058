/*
 * Reads physical memory and the memory sources from procfs, reporting the file cache and swap of
 * the nearest limiting group, or of the machine when no group limits.
 */
#include "platform/memory_counters.h"
#include "platform/physical_memory.h"
#include "platform/procfs_memory.h"

namespace kesto {
namespace {

class ProcfsMemoryProbe final : public MemoryProbe
{
public:
    std::optional<PhysicalMemory> query() override
    {
        return procfs::readPhysicalMemory(procfs::readWholeFile);
    }

    std::optional<MemorySources> sources() override
    {
        const auto counters = procfs::readMemoryCounters(procfs::readWholeFile);
        if (!counters)
            return std::nullopt;
        // The swapped figure stays unknown where the kernel does not count it.
        const auto& nearest = counters->nearest();
        return MemorySources{nearest.fileCache, nearest.swapped};
    }
};

} // namespace

std::unique_ptr<MemoryProbe> makeSystemMemoryProbe()
{
    return std::make_unique<ProcfsMemoryProbe>();
}

} // namespace kesto
