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

class MemoryProbe
{
public:
    virtual ~MemoryProbe() = default;

    // Empty when the operating system would not tell.
    virtual std::optional<PhysicalMemory> query() = 0;
};

// The operating system's own figures (one implementation per OS).
std::unique_ptr<MemoryProbe> makeSystemMemoryProbe();

} // namespace kesto
