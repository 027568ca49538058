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
};

} // namespace

std::unique_ptr<MemoryProbe> makeSystemMemoryProbe()
{
    return std::make_unique<ProcfsMemoryProbe>();
}

} // namespace kesto
