// Which grading presses the gate lets through: one gesture (a double click,
// two Returns in a row) grades once, judged by the presses' own timestamps
// on the window system's 32-bit clock.

#include "ui/common/grade_gesture_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
constexpr std::chrono::milliseconds kQtDefaultInterval{400};

struct GateRow {
    const char* name;
    // The press that started the last grade; absent: none yet.
    std::optional<std::uint64_t> lastGrade;
    std::uint64_t pressedAt;
    std::chrono::milliseconds interval;
    bool admitted;
    friend void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }
};

class GradeGestureGateTest : public testing::TestWithParam<GateRow> {};

TEST_P(GradeGestureGateTest, RefusesOnlyAPressWithinTheIntervalAfterTheGradingPress) {
    const GateRow& row = GetParam();
    GradeGestureGate gate;
    if (row.lastGrade) {
        gate.graded(*row.lastGrade);
    }
    EXPECT_EQ(gate.admits(row.pressedAt, row.interval), row.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GradeGestureGateTest,
    testing::Values(
        GateRow{"NoGradeYet", std::nullopt, 5'000, kQtDefaultInterval, true},
        GateRow{"SameInstant", 5'000, 5'000, kQtDefaultInterval, false},
        GateRow{"FastDoubleClick120ms", 5'000, 5'120, kQtDefaultInterval, false},
        GateRow{"SlowDoubleClick200ms", 5'000, 5'200, kQtDefaultInterval, false},
        GateRow{"SlowDoubleClick300ms", 5'000, 5'300, kQtDefaultInterval, false},
        GateRow{"SlowDoubleClick380ms", 5'000, 5'380, kQtDefaultInterval, false},
        GateRow{"JustInside399ms", 5'000, 5'399, kQtDefaultInterval, false},
        GateRow{"AtTheInterval400ms", 5'000, 5'400, kQtDefaultInterval, true},
        GateRow{"TwoASecond500ms", 5'000, 5'500, kQtDefaultInterval, true},
        GateRow{"ShorterDesktopInterval", 5'000, 5'300, std::chrono::milliseconds(250), true},
        GateRow{"LongerDesktopInterval", 5'000, 5'500, std::chrono::milliseconds(600), false},
        GateRow{"NoInterval", 5'000, 5'000, std::chrono::milliseconds(0), true},
        // Made by a program (QTest::keyClick, click(), accessibility).
        GateRow{"PressWithoutTimestamp", 5'000, 0, kQtDefaultInterval, true},
        GateRow{"AfterAGradeWithoutTimestamp", 0, 120, kQtDefaultInterval, true},
        // Out of order: never refused, whatever the distance.
        GateRow{"BeforeTheGradingPress", 5'000, 4'900, kQtDefaultInterval, true},
        // The 32-bit clock wrapped between the presses.
        GateRow{"WrappedWithin", kWrap - 100, 100, kQtDefaultInterval, false},
        GateRow{"WrappedBeyond", kWrap - 100, 400, kQtDefaultInterval, true},
        GateRow{"WrappedJustAtZero", kWrap - 1, 1, kQtDefaultInterval, false},
        // A 64-bit timestamp counts by its low 32 bits.
        GateRow{"HighBitsWithin", 7 * kWrap + 5'000, 7 * kWrap + 5'200, kQtDefaultInterval, false},
        GateRow{"HighBitsAcrossWrap", 7 * kWrap - 50, 7 * kWrap + 350, kQtDefaultInterval, true}),
    [](const testing::TestParamInfo<GateRow>& row) { return std::string(row.param.name); });

// Presses at a steady pace, each starting a grade when the gate lets it: the
// reference moves only with a grade, so a refused press does not hold up
// the one after it.
struct GatePaceRow {
    const char* name;
    std::uint64_t stepMs;
    std::vector<bool> admitted;
    friend void PrintTo(const GatePaceRow& row, std::ostream* os) { *os << row.name; }
};

class GradeGestureGatePaceTest : public testing::TestWithParam<GatePaceRow> {};

TEST_P(GradeGestureGatePaceTest, EachPressIsMeasuredFromTheLastGradingPress) {
    const GatePaceRow& row = GetParam();
    GradeGestureGate gate;
    std::vector<bool> admitted;
    // Starts just before the clock wraps: the pace must not notice.
    std::uint64_t pressedAt = kWrap - 3 * row.stepMs / 2;
    for (std::size_t press = 0; press < row.admitted.size(); ++press) {
        const bool admits = gate.admits(pressedAt, kQtDefaultInterval);
        admitted.push_back(admits);
        if (admits) {
            gate.graded(pressedAt);
        }
        pressedAt += row.stepMs;
    }
    EXPECT_EQ(admitted, row.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GradeGestureGatePaceTest,
    testing::Values(GatePaceRow{"TwoASecond", 500, {true, true, true, true, true, true}},
                    GatePaceRow{"FourASecond", 250, {true, false, true, false, true, false}},
                    // 0, 150 and 300 are one gesture; 450 starts the next.
                    GatePaceRow{"EveryHundredFiftyMs", 150,
                                {true, false, false, true, false, false, true}}),
    [](const testing::TestParamInfo<GatePaceRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
