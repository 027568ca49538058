#pragma once

#include "platform/event_pump.h"
#include "platform/memory_claim.h"
#include "platform/physical_memory.h"

#include <QtGlobal>

#include <optional>

// The program's one cleaning operation.
namespace modCleanUp {

// What a clean works with; tests hand in their own.
struct CleanUpServices
{
    kesto::MemoryProbe& probe;
    kesto::MemoryClaim& claim;
    kesto::EventPump& pump;
};

// Bytes in whole mebibytes, rounded half to even.
qint64 toMebibytes(std::uint64_t bytes);

// Claims all available memory and releases it, cycle after cycle for as
// long as a cycle gains something, and returns the mebibytes of available
// memory gained in all (the last cycle's figure, 0 or less, included).
// Empty when a cycle failed: the probe could not read, or the claim could
// not be made; the cycles still pending are then abandoned.
std::optional<qint32> CleanMemory(const CleanUpServices& services);

} // namespace modCleanUp
