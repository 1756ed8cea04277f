/*
 * Pins formatDuration, which turns a number of hours into text in one of the units sec, min, h, d,
 * mon and y, with an optional plus sign. Each row gives the hours and the expected text with and
 * without the sign, and one parameterized test checks both. The rows mark the unit edges, show
 * that rounding can reach the next unit's value without switching unit, and show that ties are
 * decided on the exact binary value of the double rather than on its decimal spelling.
 */
#include "core/format_duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mivor::core {
namespace {

// The plus sign applies to positive values only: zero, negative zero and negative values print the
// same either way.
struct DurationCase {
    const char* name;
    double hours;
    const char* text;
    const char* textWithPlus;
    friend void PrintTo(const DurationCase& row, std::ostream* os) { *os << row.name; }
};

class FormatDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, PicksTheUnitAndRoundsTheExactValue) {
    EXPECT_EQ(formatDuration(GetParam().hours), GetParam().text);
    EXPECT_EQ(formatDuration(GetParam().hours, /*showPlusSign=*/true), GetParam().textWithPlus);
}

// Unit edges: one month is 730.485 h, a twelfth of 8766 h, and 170 years, 1490220 h, is where the
// infinity sign starts; 23.99 h shows 24 h and 8765 h shows 12 mon, so the unit is picked before
// rounding.
INSTANTIATE_TEST_SUITE_P(
    Units, FormatDurationTest,
    testing::Values(
        DurationCase{"zero", 0, "0 sec", "0 sec"},
        DurationCase{"negativeZero", -0.0, "0 sec", "0 sec"},
        DurationCase{"halfAMinute", 1.0 / 120, "30 sec", "+30 sec"},
        DurationCase{"exactlyOneMinute", 1.0 / 60, "60 sec", "+60 sec"},
        DurationCase{"halfAnHour", 0.5, "30 min", "+30 min"},
        DurationCase{"oneHour", 1, "1 h", "+1 h"},
        DurationCase{"oneAndAHalfHours", 1.5, "1.5 h", "+1.5 h"},
        DurationCase{"roundsUpToTwentyFourHours", 23.99, "24 h", "+24 h"},
        DurationCase{"oneDay", 24, "1 d", "+1 d"},
        DurationCase{"hundredHours", 100, "4.2 d", "+4.2 d"},
        DurationCase{"oneMonth", 730.485, "1 mon", "+1 mon"},
        DurationCase{"thousandHours", 1000, "1.37 mon", "+1.37 mon"},
        DurationCase{"almostAYear", 8765, "12 mon", "+12 mon"},
        DurationCase{"oneYear", 8766, "1 y", "+1 y"},
        DurationCase{"tenThousandHours", 10000, "1.14 y", "+1.14 y"},
        DurationCase{"justBelowInfinity", std::nextafter(1490220.0, 0.0), "170 y", "+170 y"},
        DurationCase{"infinity", 1490220, "\u221E", "+\u221E"},
        DurationCase{"negativeHours", -2, "-2 h", "-2 h"},
        DurationCase{"negativeInfinity", -1490220, "-\u221E", "-\u221E"},
        DurationCase{"doubleInfinity", HUGE_VAL, "\u221E", "+\u221E"},
        // Exact ties round up, where printf and fmt round to even.
        DurationCase{"tieWithTwoDecimals", 1.125, "1.13 h", "+1.13 h"},
        DurationCase{"tieWithOneDecimal", 2.25, "2.3 h", "+2.3 h"},
        // Not ties: the double lies just below the half, although v * 100
        // or v * 10 computed in doubles lands exactly on it.
        DurationCase{"justBelowHalfTwoDecimals", 1.045, "1.04 h", "+1.04 h"},
        DurationCase{"justBelowHalfOneDecimal", 3.05, "3 h", "+3 h"},
        DurationCase{"justAboveHalfOneDecimal", 2.45, "2.5 h", "+2.5 h"}),
    [](const testing::TestParamInfo<DurationCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
