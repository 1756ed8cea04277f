/*
 * Pins down the stats computations at fixed instants. They are the session-time increment for an
 * answer given the previous answer's time, the per-period contributions of one phrase's answer
 * history under a day or month key function, and the running learned-phrase-quantity chain over
 * monthly rows. The contribution tests pin the local zone to UTC, so local day keys equal UTC
 * dates.
 */
#include "application/stats/stats_computations.h"

#include "core/period_keys.h"
#include "core/review_scheduling.h"
#include "phrase_stats_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::computeMonthlyLpqChain;
using app::computePhraseContributions;
using app::computeSessionDurationDelta;
using app::ContributionsMap;
using app::LpqChainEntry;
using app::PeriodContribution;
using core::Answer;

// 2025-01-10 10:00:00 UTC.
constexpr core::UtcMicros kJan10 = 1'736'503'200'000'000;

// --- Session-time increment ---------------------------------------------------

struct DeltaCase {
    const char* name;
    core::UtcMicros answeredAt;
    std::optional<core::UtcMicros> previous;
    std::int64_t expected;
    friend void PrintTo(const DeltaCase& row, std::ostream* os) { *os << row.name; }
};

class SessionDurationDeltaTest : public testing::TestWithParam<DeltaCase> {};

TEST_P(SessionDurationDeltaTest, GivesTheCountedGap) {
    const DeltaCase& row = GetParam();
    EXPECT_EQ(computeSessionDurationDelta(row.answeredAt, row.previous), row.expected);
}

// Exactly 10:05:00, so the microsecond offsets in the fraction case are the only sub-second parts.
constexpr core::UtcMicros kMinuteStart = kJan10 + 5 * kMinute;

// Gaps from 0 to 60 s count in full, and longer gaps count 10 s, like a first answer.
// FractionsDroppedFirst takes 11.1 s and 10.9 s down to 11 and 10, giving 1 rather than the true
// 0.2.
INSTANTIATE_TEST_SUITE_P(
    Gaps, SessionDurationDeltaTest,
    testing::Values(DeltaCase{"NoPreviousAnswer", kJan10, std::nullopt, 10},
                    DeltaCase{"ZeroSeconds", kJan10, kJan10, 0},
                    DeltaCase{"ThirtySeconds", kJan10 + 30 * kSecond, kJan10, 30},
                    DeltaCase{"SixtySeconds", kJan10 + 60 * kSecond, kJan10, 60},
                    DeltaCase{"SixtyOneSeconds", kJan10 + 61 * kSecond, kJan10, 10},
                    // Whole seconds are taken of each time before subtracting.
                    DeltaCase{"FractionsDroppedFirst", kMinuteStart + 11'100'000,
                              kMinuteStart + 10'900'000, 1},
                    // Milliseconds round down before the seconds are truncated: -1 µs is
                    // second 0, not -1.
                    DeltaCase{"BeforeEpochTruncatesMilliseconds", 30 * kSecond, -1, 30},
                    // Clocks that disagree: counted like no previous answer.
                    DeltaCase{"NegativeGapCountsAsFirstAnswer", kJan10, kJan10 + 5 * kSecond, 10},
                    DeltaCase{"LongNegativeGap", kJan10, kJan10 + kDay, 10}),
    [](const testing::TestParamInfo<DeltaCase>& row) { return row.param.name; });

// --- Contributions --------------------------------------------------------------

class PhraseContributionsTest : public testing::Test {
protected:
    // POSIX zone text for UTC with no daylight rule. It holds for the fixture's lifetime, so
    // localDayKey does not depend on the machine's zone.
    ScopedTimeZone m_zone{"UTC0"};
};

// Copies the map in its own iteration order, so tests can check the order in which keys were
// inserted.
std::vector<std::pair<std::string, PeriodContribution>> entries(const ContributionsMap& map) {
    return {map.begin(), map.end()};
}

double lpqSum(const ContributionsMap& map) {
    double sum = 0.0;
    for (const auto& [key, contribution] : map) {
        sum += contribution.lpqDelta;
    }
    return sum;
}

// Day 20250110 gets answers at 10:00:00 and 10:00:30: 2 answers, 1 correct, and a duration of 10
// for the first plus the 30 s gap. Its lpq changes cancel to 0. The third answer comes 23 h later,
// so it counts 10 s.
TEST_F(PhraseContributionsTest, WorkedExampleCreditsEachDay) {
    const std::vector<Answer> answers = {
        Answer(kJan10, true), Answer(kJan10 + 30 * kSecond, false),
        Answer(kJan10 + 23 * kHour, true),  // 2025-01-11 09:00
    };
    const ContributionsMap days = computePhraseContributions(answers, &core::localDayKey);
    ASSERT_EQ(days.size(), 2U);
    const auto list = entries(days);
    EXPECT_EQ(list[0].first, "20250110");
    EXPECT_EQ(list[0].second, (PeriodContribution{2, 1, 0.0, 40}));
    EXPECT_EQ(list[1].first, "20250111");
    EXPECT_EQ(list[1].second.nAnswers, 1);
    EXPECT_EQ(list[1].second.nCorrectAnswers, 1);
    EXPECT_EQ(list[1].second.durationSeconds, 10);
    EXPECT_NEAR(list[1].second.lpqDelta, std::pow(2.0, 1 / 1.06) * 1.1407945862452114e-05, 1e-18);
    EXPECT_NEAR(list[1].second.lpqDelta, 2.19380e-05, 1e-9);

    // One UTC month holds all three answers, so its duration is 10 + 30 + 10 = 50 seconds.
    const ContributionsMap months = computePhraseContributions(answers, &core::utcMonthKey);
    ASSERT_EQ(months.size(), 1U);
    EXPECT_EQ(months.get("202501").nAnswers, 3);
    EXPECT_EQ(months.get("202501").durationSeconds, 50);
}

TEST_F(PhraseContributionsTest, OneCorrectAnswer) {
    const ContributionsMap days =
        computePhraseContributions({Answer(kJan10, true)}, &core::localDayKey);
    EXPECT_EQ(entries(days),
              (std::vector<std::pair<std::string, PeriodContribution>>{
                  {"20250110", PeriodContribution{1, 1, 2.281589172490423e-05, 10}}}));
}

TEST_F(PhraseContributionsTest, EmptyHistoryHasNoPeriods) {
    EXPECT_TRUE(computePhraseContributions({}, &core::localDayKey).empty());
}

// Each correct day adds quantity and the final wrong answer takes it all back, so the daily deltas
// still sum to zero.
TEST_F(PhraseContributionsTest, HistoryEndingWrongAddsUpToZero) {
    const std::vector<Answer> answers = {Answer(kJan10, true), Answer(kJan10 + kDay, true),
                                         Answer(kJan10 + 2 * kDay, true),
                                         Answer(kJan10 + 3 * kDay, false)};
    const ContributionsMap days = computePhraseContributions(answers, &core::localDayKey);
    EXPECT_EQ(days.size(), 4U);
    EXPECT_GT(days.get("20250111").lpqDelta, 0.0);
    EXPECT_NEAR(lpqSum(days), 0.0, 1e-18);
}

TEST_F(PhraseContributionsTest, KeysKeepFirstInsertionOrderWhenTimeGoesBack) {
    // Answers pulled from another device may be out of order: the earlier
    // day comes second in the map and the later day gets the later run too.
    const std::vector<Answer> answers = {Answer(kJan10 + kDay, true), Answer(kJan10, true),
                                         Answer(kJan10 + kDay + kMinute, true)};
    const ContributionsMap days = computePhraseContributions(answers, &core::localDayKey);
    const auto list = entries(days);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].first, "20250111");
    EXPECT_EQ(list[1].first, "20250110");
    EXPECT_EQ(list[0].second.nAnswers, 2);
    // The step back (negative gap) is credited like a first answer, 10 s.
    EXPECT_EQ(list[1].second.durationSeconds, 10);
    // However the answers are ordered, the deltas still add up to computePhraseLpq(3, 0).
    EXPECT_NEAR(lpqSum(days), core::computePhraseLpq(3, 0), 1e-18);
}

// --- Learned-phrase-quantity chain ----------------------------------------------

TEST(MonthlyLpqChainTest, RunsOverTheRowsInTheGivenOrder) {
    // Each entry holds the running total before and after its month: 0 + 0.5 = 0.5, then 0.5 -
    // 0.25 = 0.25.
    const std::vector<db::EphemeralMonthlyStat> rows = {
        {kDeckA, "202501", 0, 0, 0, 0.5},
        {kDeckA, "202502", 0, 0, 0, -0.25},
    };
    const auto chain = computeMonthlyLpqChain(rows);
    ASSERT_EQ(chain.size(), 2U);
    EXPECT_EQ(chain.at("202501"), (LpqChainEntry{0.0, 0.5}));
    EXPECT_EQ(chain.at("202502"), (LpqChainEntry{0.5, 0.25}));
}

TEST(MonthlyLpqChainTest, MonthGivenTwiceKeepsItsLastPair) {
    const std::vector<db::EphemeralMonthlyStat> rows = {
        {kDeckA, "202501", 0, 0, 0, 0.5},
        {kDeckA, "202501", 0, 0, 0, 0.25},
    };
    // The second 202501 row continues from the first row's 0.5 to 0.75 and replaces its entry. No
    // rows give an empty chain.
    EXPECT_EQ(computeMonthlyLpqChain(rows).at("202501"), (LpqChainEntry{0.5, 0.75}));
    EXPECT_TRUE(computeMonthlyLpqChain({}).empty());
}

}  // namespace
}  // namespace mivor::test
