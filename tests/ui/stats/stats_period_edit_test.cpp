// The period selector's rules: field text, pending-range edits and the
// month picker's year.

#include "ui/stats/stats_period_edit.h"

#include "../common/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mivor::ui {
namespace {

using PickedMonth = std::optional<std::string>;

// Tests the period selector's free functions: how a From or To pick changes the pending range, the
// field's text, and the month picker's starting year, marked month and month keys. Pick cases run
// as a parameterized suite, each named by its own text, with the period before, the end picked,
// the month or none, and the expected period and acceptance. A refused pick leaves the period
// unchanged, picking the same month again clears that end, and an empty pick clears it.
struct PickCase {
    const char* name;
    StatsPeriod before;
    bool isFrom;
    PickedMonth month;
    StatsPeriod after;
    bool accepted;
    // PrintTo makes a failing case print its name rather than raw bytes.
    friend void PrintTo(const PickCase& row, std::ostream* os) { *os << row.name; }
};

class StatsPeriodPickTest : public testing::TestWithParam<PickCase> {};

TEST_P(StatsPeriodPickTest, PendingRangeAfterAPick) {
    const PickCase& c = GetParam();
    StatsPeriod period = c.before;
    const bool accepted = c.isFrom ? pickPeriodFrom(period, c.month) : pickPeriodTo(period, c.month);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(period, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Picks, StatsPeriodPickTest,
    testing::Values(PickCase{"FromOnOpen", {}, true, "202403", {"202403", {}}, true},
                    PickCase{"SameFromAgainOpensIt", {"202403", {}}, true, "202403", {}, true},
                    PickCase{"ToBeforeFromIsRefused", {"202405", {}}, false, "202403", {"202405", {}}, false},
                    PickCase{"FromAfterToIsRefused", {{}, "202403"}, true, "202405", {{}, "202403"}, false},
                    PickCase{"OneMonthRangePasses", {"202403", {}}, false, "202403", {"202403", "202403"}, true},
                    PickCase{"SameToAgainOpensIt", {{}, "202403"}, false, "202403", {}, true},
                    PickCase{"ClearFrom", {"202401", "202403"}, true, {}, {{}, "202403"}, true},
                    PickCase{"ClearTo", {"202401", "202403"}, false, {}, {"202401", {}}, true}),
    [](const testing::TestParamInfo<PickCase>& row) { return std::string(row.param.name); });

TEST(StatsPeriodEditTest, FieldText) {
    // With no bounds the start shows an ellipsis and the end shows Today.
    EXPECT_EQ(formatPeriodFieldText({}, {}), QStringLiteral("\u2026 \u2014 Today"));
    EXPECT_EQ(formatPeriodFieldText("202403", {}), QStringLiteral("Mar 2024 \u2014 Today"));
    EXPECT_EQ(formatPeriodFieldText("202401", "202402"), QStringLiteral("Jan 2024 \u2014 Feb 2024"));
    // The year is shown without its leading zeros, so "000512" becomes "Dec 5".
    EXPECT_EQ(formatPeriodMonth("000512"), QStringLiteral("Dec 5"));
}

TEST(StatsPeriodEditTest, PickerYearAndMarkedMonth) {
    // The year comes from the key's first four digits. A missing, too short or non-numeric key
    // falls back to the given current year.
    EXPECT_EQ(pickerInitialYear({}, 2026), 2026);
    EXPECT_EQ(pickerInitialYear("202", 2026), 2026) << "too short";
    EXPECT_EQ(pickerInitialYear("20x4", 2026), 2026);
    EXPECT_EQ(pickerInitialYear("202403", 2026), 2024);
    // The month index is zero-based and is marked only in the key's own year. A key that is not
    // six characters marks nothing.
    EXPECT_EQ(pickerSelectedMonthIndex("202403", 2024), 2);
    EXPECT_EQ(pickerSelectedMonthIndex("202403", 2025), std::nullopt);
    EXPECT_EQ(pickerSelectedMonthIndex("20241", 2024), std::nullopt);
    EXPECT_EQ(pickerSelectedMonthIndex({}, 2024), std::nullopt);
    // Months go in zero-based and come out with the year padded to four digits and the month to
    // two.
    EXPECT_EQ(pickerMonthKey(2025, 0), "202501");
    EXPECT_EQ(pickerMonthKey(7, 11), "000712");
}

}  // namespace
}  // namespace mivor::ui
