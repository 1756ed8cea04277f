#include "core/review_scheduling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::core {
namespace {

constexpr UtcMicros kNow = 1'746'281'229'123'456;
constexpr std::int64_t kSchedulingHour = 3'600'000'000;
constexpr std::int64_t kMinute = 60'000'000;

// Answers one hour apart, oldest first, the newest at last; "1" is correct.
std::vector<Answer> scheduledHistoryOf(const std::string& signature, UtcMicros last) {
    std::vector<Answer> answers;
    const auto count = static_cast<std::int64_t>(signature.size());
    for (std::int64_t i = 0; i < count; ++i) {
        answers.push_back(
            Answer{last - (count - 1 - i) * kSchedulingHour, signature[static_cast<std::size_t>(i)] == '1'});
    }
    return answers;
}

TEST(SchedulingPowTest, MultipliesForSmallWholeExponents) {
    EXPECT_EQ(schedulingPow(1.06, 3), 1.1910160000000003);
    EXPECT_EQ(schedulingPow(1.06, 2), 1.1236000000000002);
    EXPECT_EQ(schedulingPow(1.06, 1), 1.06);
    EXPECT_EQ(schedulingPow(1.06, 0), 1.0);
    EXPECT_EQ(schedulingPow(2.0, 0.5), std::sqrt(2.0));
    EXPECT_EQ(schedulingPow(2.0, 1.5), std::pow(2.0, 1.5));
}

struct NextRepeatCase {
    friend void PrintTo(const NextRepeatCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::string signature;
    std::int64_t interval;  // after the newest answer
};

class NextRepeatTest : public testing::TestWithParam<NextRepeatCase> {};

TEST_P(NextRepeatTest, AddsTheIntervalOfStreakAndMistakesToTheNewestAnswer) {
    const NextRepeatCase& row = GetParam();
    EXPECT_EQ(computeNextRepeatAt(scheduledHistoryOf(row.signature, kNow), 0), kNow + row.interval);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, NextRepeatTest,
    testing::Values(
        NextRepeatCase{"oneCorrect", "1", 120'000'000},
        NextRepeatCase{"twoCorrect", "11", 240'000'000},
        NextRepeatCase{"wrongThenCorrect", "01", 115'382'996},
        NextRepeatCase{"newestWrongIsDueAtOnce", "1111110", 0},
        NextRepeatCase{"streakOf40IsCapped", std::string(40, '1'), 5'659'545'600'000'000},
        // With glibc's pow(1.06, 3) this would end in ...397.
        NextRepeatCase{"threeMistakesStreakOf26", "000" + std::string(26, '1'),
                       223'700'300'648'396},
        // Dividing minutes by 1440 at once would end in ...862.
        NextRepeatCase{"oneMistakeStreakOf27", "0" + std::string(27, '1'), 2'791'877'913'030'861}),
    [](const testing::TestParamInfo<NextRepeatCase>& row) { return std::string(row.param.name); });

TEST(NextRepeatTest, EmptyHistoryGivesTheFallback) {
    EXPECT_EQ(computeNextRepeatAt({}, kNow - 5), kNow - 5);
}

constexpr UtcMicros kEarliest = std::numeric_limits<UtcMicros>::min();
constexpr UtcMicros kLatest = std::numeric_limits<UtcMicros>::max();

// Instants from the service are not checked: near the int64 limits the sums
// saturate instead of overflowing (UBSan would report it).
TEST(NextRepeatTest, AScheduleBeyondTheMaximumSaturates) {
    EXPECT_EQ(computeNextRepeatAt({Answer{kLatest - kMinute, true}}, 0), kLatest);
    EXPECT_EQ(computeNextRepeatAt(scheduledHistoryOf(std::string(40, '1'), kLatest - 1), 0), kLatest);
    // Within reach of the maximum the interval is added as ever.
    EXPECT_EQ(computeNextRepeatAt({Answer{kLatest - 3 * kMinute, true}}, 0), kLatest - kMinute);
    EXPECT_EQ(computeNextRepeatAt({Answer{kEarliest, true}}, 0), kEarliest + 2 * kMinute);
}

TEST(PredictMinRepsTest, NowAtEitherLimitSaturates) {
    // A new phrase at the maximum: the horizon's end is held there, so only
    // the review at now fits.
    EXPECT_EQ(predictMinReps(kLatest, {}, kLatest, kLatest, 24.0), 1);
    EXPECT_EQ(predictMinReps(kLatest - kSchedulingHour, {}, kLatest, kLatest - kSchedulingHour, 24.0), 1);
    // At the minimum a day ahead is still a day: ten reviews as ever.
    EXPECT_EQ(predictMinReps(kEarliest, {}, kEarliest, kEarliest, 24.0), 10);
    // A horizon beyond the range ends at the maximum: 2^63 - 1 µs hold 37
    // reviews spaced 2, 4, 8, ... minutes.
    EXPECT_EQ(predictMinReps(kEarliest, {}, kEarliest, kEarliest, 1e300), 37);
    EXPECT_EQ(predictMinReps(kEarliest, {}, kEarliest, kEarliest,
                             std::numeric_limits<double>::infinity()),
              37);
    // A horizon far into the past ends at the minimum, before the schedule.
    EXPECT_EQ(predictMinReps(kNow, scheduledHistoryOf("1", kNow), kNow, kNow, -1e300), 0);
    // A phrase due at the maximum is beyond any horizon from the minimum.
    EXPECT_EQ(predictMinReps(kEarliest, scheduledHistoryOf("1", kLatest), kEarliest, kEarliest, 24.0), 0);
}

TEST(PhraseLpqTest, ScoresTheIntervalAgainstSaturation) {
    EXPECT_EQ(computePhraseLpq(0, 0), 0.0);
    EXPECT_EQ(computePhraseLpq(0, 7), 0.0);
    EXPECT_EQ(computePhraseLpq(1, 0), 2.2815891724904228e-05);
    EXPECT_NEAR(computePhraseLpq(16, 0), 0.7476, 1e-4);
    EXPECT_EQ(computePhraseLpq(17, 0), 1.0);
    EXPECT_LT(computePhraseLpq(17, 1), 1.0);  // threshold 17.4048
    EXPECT_NEAR(computePhraseLpq(17, 1), 0.7674, 1e-4);
    EXPECT_EQ(computePhraseLpq(18, 1), 1.0);
}

struct MinRepsCase {
    friend void PrintTo(const MinRepsCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::string signature;            // answers, the newest at newestAnswer
    std::int64_t newestAnswer;        // relative to now
    std::int64_t createdAt;           // relative to now
    std::int64_t postponeRepeatTill;  // relative to now
    double horizonHours;
    std::int64_t expected;
};

class PredictMinRepsTest : public testing::TestWithParam<MinRepsCase> {};

TEST_P(PredictMinRepsTest, CountsReviewsWithinTheHorizon) {
    const MinRepsCase& row = GetParam();
    EXPECT_EQ(
        predictMinReps(kNow + row.createdAt, scheduledHistoryOf(row.signature, kNow + row.newestAnswer),
                       kNow, kNow + row.postponeRepeatTill, row.horizonHours),
        row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, PredictMinRepsTest,
    testing::Values(
        // Reviews after 0, 2, 6, 14, 30, 62, 126, 254, 510 and 1022 minutes.
        MinRepsCase{"newPhraseOneDay", "", 0, 0, 0, 24.0, 10},
        MinRepsCase{"newPhraseTenthReviewAtTheEnd", "", 0, 0, 0, 1022.0 / 60, 10},
        MinRepsCase{"newPhraseTenthReviewJustAfter", "", 0, 0, 0, 1021.0 / 60, 9},
        MinRepsCase{"postponedBeyondTheHorizon", "1", -kSchedulingHour, -2 * kSchedulingHour, 25 * kSchedulingHour, 24.0, 0},
        MinRepsCase{"horizonZeroAlreadyDue", "10", -kSchedulingHour, -3 * kSchedulingHour, -3 * kSchedulingHour, 0.0, 1},
        MinRepsCase{"firstDueAtTheEnd", "1", 0, -kSchedulingHour, -kSchedulingHour, 2.0 / 60, 1},
        MinRepsCase{"firstDueJustAfterTheEnd", "1", 1, -kSchedulingHour, -kSchedulingHour, 2.0 / 60, 0},
        MinRepsCase{"postponedIntoTheHorizon", "", 0, 0, 10 * kMinute, 24.0, 10}),
    [](const testing::TestParamInfo<MinRepsCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
