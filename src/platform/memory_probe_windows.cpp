#include "platform/physical_memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kesto {
namespace {

// GlobalMemoryStatusEx rather than GlobalMemoryStatus: its 64-bit fields
// hold machines of 2 GiB and more exactly.
class WindowsMemoryProbe final : public MemoryProbe
{
public:
    std::optional<PhysicalMemory> query() override
    {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof(status);
        if (!GlobalMemoryStatusEx(&status))
            return std::nullopt;
        return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
    }
};

} // namespace

std::unique_ptr<MemoryProbe> makeSystemMemoryProbe()
{
    return std::make_unique<WindowsMemoryProbe>();
}

} // namespace kesto
