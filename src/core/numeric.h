#pragma once

#include <cmath>
#include <cstdint>

namespace mivor::core {

// Rounds half away from zero to a whole number: 2.5 -> 3, -2.5 -> -3.
// std::llround does this exactly; floor(x + 0.5) would turn
// 0.49999999999999994 into 1.
inline std::int64_t roundHalfAwayFromZero(double value) { return std::llround(value); }

}  // namespace mivor::core
