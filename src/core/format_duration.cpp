#include "core/format_duration.h"

#include "core/numeric.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace mivor::core {
namespace {

constexpr double kInfinityFromHours = 1490220;  // 170 years of 8766 hours
constexpr double kOneMinuteInHours = 0.016666666666666666;
constexpr double kHoursPerDay = 24;
constexpr double kHoursPerMonth = 730.485;  // 8766 / 12
constexpr double kHoursPerYear = 8766;      // 365.25 days

// round(v * 10^decimals) for 0 <= v < 2^53, deciding from v's exact binary
// value: v = m * 2^e, so v * 10^d = (m * 10^d) / 2^-e exactly, and the
// remainder of that division shows whether the value lies below, at or above
// the half. printf and fmt would round an exact tie (1.125) to even instead.
std::uint64_t scaleAndRoundHalfUp(double v, int decimals) {
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent);  // v = fraction * 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;  // now v = mantissa * 2^exponent, mantissa < 2^53
    std::uint64_t scaled = mantissa;
    for (int i = 0; i < decimals; ++i) {
        scaled *= 10;  // < 2^60: no overflow
    }
    if (exponent >= 0) {
        // Only v in [2^52, 2^53) gets here (exponent 0): a whole number.
        return scaled;
    }
    const int shift = -exponent;
    if (shift >= 62) {
        // scaled < 2^60 < 2^(shift-1): below one half.
        return 0;
    }
    const std::uint64_t quotient = scaled >> shift;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
    const bool halfOrMore = remainder >= (std::uint64_t{1} << (shift - 1));
    return quotient + (halfOrMore ? 1 : 0);
}

// One decimal from 2 on, two below; trailing zeros and point removed.
std::string formatValue(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (value >= 0x1p53) {
        // Whole already, and the units never get here (at most 170).
        return fmt::format("{:.0f}", value);
    }
    const int decimals = value >= 2 ? 1 : 2;
    const std::uint64_t divisor = decimals == 1 ? 10 : 100;
    const std::uint64_t scaled = scaleAndRoundHalfUp(value, decimals);
    std::string text = std::to_string(scaled / divisor);
    std::string fraction = std::to_string(scaled % divisor);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        text += '.' + fraction;
    }
    return text;
}

}  // namespace

std::string formatDuration(double hours, bool showPlusSign) {
    const double a = std::fabs(hours);
    std::string sign;
    if (hours < 0) {
        sign = "-";
    } else if (hours > 0 && showPlusSign) {
        sign = "+";
    }
    if (a >= kInfinityFromHours) {
        return sign + "\u221E";
    }
    if (a <= kOneMinuteInHours) {
        return sign + std::to_string(roundHalfAwayFromZero(a * 3600)) + " sec";
    }
    if (a < 1) {
        return sign + formatValue(a * 60) + " min";
    }
    if (a < kHoursPerDay) {
        return sign + formatValue(a) + " h";
    }
    if (a < kHoursPerMonth) {
        return sign + formatValue(a / kHoursPerDay) + " d";
    }
    if (a >= kHoursPerYear) {
        return sign + formatValue(a / kHoursPerYear) + " y";
    }
    return sign + formatValue(a / kHoursPerMonth) + " mon";
}

}  // namespace mivor::core
