#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace mivor::core {

// Rounds half away from zero to a whole number: 2.5 -> 3, -2.5 -> -3.
// std::llround does this exactly; floor(x + 0.5) would turn
// 0.49999999999999994 into 1.
inline std::int64_t roundHalfAwayFromZero(double value) { return std::llround(value); }

// The same, but a value beyond the int64 range (infinities included) gives
// the limit on its side instead of llround's unspecified result; NaN gives 0.
inline std::int64_t roundHalfAwayFromZeroSaturated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // +-2^63 are exact doubles, and every double of that size is whole.
    if (value >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -0x1p63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return std::llround(value);
}

// a + b, or the int64 limit the sum ran past. Instants near the limits come
// from the service unchecked, and signed overflow is undefined.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// a - b, or the int64 limit the difference ran past.
inline std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

}  // namespace mivor::core
