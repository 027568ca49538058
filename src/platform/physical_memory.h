#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace kesto {

// Physical memory in bytes: what is installed, and what could be claimed
// right now without taking it from anybody.
struct PhysicalMemory
{
    std::uint64_t total = 0;
    std::uint64_t available = 0;

    friend bool operator==(const PhysicalMemory&, const PhysicalMemory&) = default;
};

// Where memory sits that a clean can free: the file cache the kernel can
// drop, and what is in swap. The machine's figures, or those of the memory
// group the program runs in.
struct MemorySources
{
    std::uint64_t fileCache = 0;
    // Empty where swap is not counted (a group without swap accounting).
    std::optional<std::uint64_t> swapped;

    friend bool operator==(const MemorySources&, const MemorySources&) = default;
};

class MemoryProbe
{
public:
    virtual ~MemoryProbe() = default;

    // Empty when the operating system would not tell.
    virtual std::optional<PhysicalMemory> query() = 0;
    // Empty where the operating system does not tell.
    virtual std::optional<MemorySources> sources() { return std::nullopt; }
};

// The operating system's own figures (one implementation per OS).
std::unique_ptr<MemoryProbe> makeSystemMemoryProbe();

} // namespace kesto
