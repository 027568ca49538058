#include "memory/display_figures.h"

#include "shared/rounding.h"

namespace kesto {

QString displayFigure(std::uint64_t bytes)
{
    // Exact for every figure a machine can have: below 2^53 display units.
    const double units = roundHalfEven(static_cast<double>(bytes) / kDisplayUnitBytes);
    return QString::number(static_cast<qint64>(units));
}

MemoryFigureTexts DisplayFigures(const PhysicalMemory& memory)
{
    return {displayFigure(memory.total), displayFigure(memory.available)};
}

} // namespace kesto
