#pragma once

#include "platform/physical_memory.h"

#include <QString>

namespace kesto {

// The two figures of the main window, in the program's display unit of
// 1,047,000 bytes (about 0.15 % above a mebibyte).
struct MemoryFigureTexts
{
    QString total;
    QString available;
};

inline constexpr double kDisplayUnitBytes = 1'047'000.0;

// Bytes in display units, rounded half to even, as plain decimal digits.
QString displayFigure(std::uint64_t bytes);

MemoryFigureTexts DisplayFigures(const PhysicalMemory& memory);

} // namespace kesto
