// When what a press answers for counts as read: its reading time starts at
// the first paint of something new and is not restarted by repaints of the
// same thing.

#include "ui/common/reading_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using std::chrono::milliseconds;

// One thing the clock saw: a paint (of a thing, or of nothing) or a clear.
struct Step {
    enum class Kind { paint, clear } kind;
    std::optional<int> painted;
    milliseconds at{0};
};

Step paint(std::optional<int> painted, int atMs) {
    return Step{Step::Kind::paint, painted, milliseconds(atMs)};
}

Step clear() {
    return Step{Step::Kind::clear, std::nullopt, milliseconds(0)};
}

struct ReadingRow {
    const char* name;
    std::vector<Step> steps;
    int askedAtMs;
    std::optional<int> shown;
    bool read;
    friend void PrintTo(const ReadingRow& row, std::ostream* os) { *os << row.name; }
};

class ReadingTimeTest : public testing::TestWithParam<ReadingRow> {};

TEST_P(ReadingTimeTest, ReadOnlyOnceTheThingShownHasBeenOnScreenLongEnough) {
    const ReadingRow& row = GetParam();
    ReadingTime<int> reading;
    for (const Step& step : row.steps) {
        if (step.kind == Step::Kind::paint) {
            reading.painted(step.painted, step.at);
        } else {
            reading.clear();
        }
    }
    EXPECT_EQ(reading.shown(), row.shown);
    EXPECT_EQ(reading.read(milliseconds(row.askedAtMs)), row.read);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadingTimeTest,
    testing::Values(
        ReadingRow{"NothingPainted", {}, 5000, std::nullopt, false},
        ReadingRow{"JustBeforeTheReadingTime", {paint(1, 1000)}, 1149, 1, false},
        ReadingRow{"AtTheReadingTime", {paint(1, 1000)}, 1150, 1, true},
        ReadingRow{
            "ARepaintOfTheSameKeepsTheStart", {paint(1, 1000), paint(1, 1100)}, 1150, 1, true},
        ReadingRow{"SomethingNewRestarts", {paint(1, 1000), paint(2, 1100)}, 1200, 2, false},
        ReadingRow{"SomethingNewReadInItsTurn", {paint(1, 1000), paint(2, 1100)}, 1250, 2, true},
        ReadingRow{"APaintOfNothingForgets",
                   {paint(1, 1000), paint(std::nullopt, 1100)},
                   5000,
                   std::nullopt,
                   false},
        ReadingRow{"ClearedForgets", {paint(1, 1000), clear()}, 5000, std::nullopt, false},
        ReadingRow{"TheSameAfterAClearStartsAgain",
                   {paint(1, 1000), clear(), paint(1, 2000)},
                   2100,
                   1,
                   false}),
    [](const testing::TestParamInfo<ReadingRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
