#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kesto {

// Every fractional-to-whole conversion in the program goes to the nearest
// whole number, ties to the even one (2.5 -> 2, 1.5 -> 2, 0.5 -> 0).
inline double roundHalfEven(double value)
{
    const int mode = std::fegetround();
    if (mode == FE_TONEAREST)
        return std::nearbyint(value);
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    return rounded;
}

// Rounded to a signed 32-bit value, or empty when it does not fit (or is
// not a number at all).
inline std::optional<std::int32_t> roundToInt32(double value)
{
    const double rounded = roundHalfEven(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

} // namespace kesto
