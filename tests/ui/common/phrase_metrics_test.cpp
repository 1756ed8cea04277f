/*
 * Tests phraseMetricRows, which turns a phrase, its answer history and a time into ordered metric
 * rows with typed values. The rows are LPQ with two decimals, the interval formula, rep counts,
 * best intervals, a signature, and timestamps, along with which rows appear for phrases without
 * answers or with a postponement. The helpers build histories of wrong answers followed by correct
 * ones, an hour apart and ending an hour before a fixed now, and a phrase whose last answer and
 * next repeat match that history.
 */
#include "ui/common/phrase_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// A fixed instant in microseconds, so that every test computes against the same now.
constexpr core::UtcMicros kMetricsNow = 1'700'000'000'000'000;
constexpr core::UtcMicros kHour = core::kMicrosPerHour;

// mistakes wrong answers, then streak correct ones, an hour apart, the last
// one an hour before now.
std::vector<core::Answer> history(int mistakes, int streak) {
    // With 1 mistake and a streak of 2 there are three answers: now-3h wrong, then now-2h and
    // now-1h correct.
    std::vector<core::Answer> answers;
    const int total = mistakes + streak;
    for (int i = 0; i < total; ++i) {
        answers.emplace_back(kMetricsNow - (total - i) * kHour, i >= mistakes);
    }
    return answers;
}

db::Phrase phraseFor(const std::vector<core::Answer>& answers) {
    db::Phrase phrase;
    // The phrase is created 1000 hours before now, before any history built here. The next repeat
    // is five hours after the last answer, which the dt formula shows as " = 5 h". Without answers
    // the phrase is due at creation.
    phrase.createdAt = kMetricsNow - 1000 * kHour;
    if (!answers.empty()) {
        phrase.lastAnsweredAt = answers.back().timestamp;
        phrase.nextRepeatAt = answers.back().timestamp + 5 * kHour;
    } else {
        phrase.nextRepeatAt = phrase.createdAt;
    }
    return phrase;
}

std::vector<PhraseMetric> metricsOf(const std::vector<PhraseMetricRow>& rows) {
    std::vector<PhraseMetric> metrics;
    for (const PhraseMetricRow& row : rows) {
        metrics.push_back(row.metric);
    }
    return metrics;
}

const MetricValue& valueOf(const std::vector<PhraseMetricRow>& rows, PhraseMetric metric) {
    // Finds the row for a metric and returns its value.
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [metric](const PhraseMetricRow& row) { return row.metric == metric; });
    EXPECT_NE(found, rows.end());
    return found->value;
}

struct LpqRow {
    const char* name;
    int mistakes;
    int streak;
    const char* expected;

    friend void PrintTo(const LpqRow& row, std::ostream* os) { *os << row.name; }
};

class LpqTest : public testing::TestWithParam<LpqRow> {};

TEST_P(LpqTest, IsWrittenWithTwoDecimals) {
    // The expected strings come from the rows below, and the value is read as a QString.
    const std::vector<core::Answer> answers = history(GetParam().mistakes, GetParam().streak);
    const auto rows = phraseMetricRows(phraseFor(answers), answers, kMetricsNow);
    EXPECT_EQ(std::get<QString>(valueOf(rows, PhraseMetric::lpq)).toStdString(), GetParam().expected);
}

// With no mistakes, 0 or 5 correct give 0.00, 16 give 0.75, and both 17 and 5000 give 1.00; one
// mistake before 17 correct gives 0.77.
INSTANTIATE_TEST_SUITE_P(Streaks, LpqTest,
                         testing::Values(LpqRow{"NoStreak", 0, 0, "0.00"},
                                         LpqRow{"FiveCorrect", 0, 5, "0.00"},
                                         LpqRow{"SixteenCorrect", 0, 16, "0.75"},
                                         LpqRow{"SeventeenCorrectIsLearned", 0, 17, "1.00"},
                                         LpqRow{"SeventeenAfterOneMistake", 1, 17, "0.77"},
                                         LpqRow{"LongStreakCapped", 0, 5000, "1.00"}),
                         [](const testing::TestParamInfo<LpqRow>& row) {
                             return std::string(row.param.name);
                         });

TEST(PhraseMetricRowsTest, FormulaShowsYWithTwoDecimalsAndTheStoredInterval) {
    // The base drops from 2.00 to 1.92 to 1.85 as the mistakes before the three correct answers go
    // from 0 to 2.
    const char* const expectedY[] = {"60 sec × 2.00", "60 sec × 1.92", "60 sec × 1.85"};
    for (int mistakes = 0; mistakes < 3; ++mistakes) {
        const std::vector<core::Answer> answers = history(mistakes, 3);
        const auto rows = phraseMetricRows(phraseFor(answers), answers, kMetricsNow);
        const auto& formula = std::get<MetricFormula>(valueOf(rows, PhraseMetric::dt));
        EXPECT_EQ(formula.base.toStdString(), expectedY[mistakes]);
        // The exponent follows the streak of three correct answers, and the result shows the
        // stored five-hour interval set by phraseFor.
        EXPECT_EQ(formula.exponent, "3");
        EXPECT_EQ(formula.result, " = 5 h");
        // Reps read as correct, wrong and total: three correct, mistakes wrong, and mistakes+3 in
        // all.
        EXPECT_EQ(std::get<MetricReps>(valueOf(rows, PhraseMetric::reps)),
                  (MetricReps{3, mistakes, mistakes + 3}));
    }
}

TEST(PhraseMetricRowsTest, WrongLastAnswerEndsInZeroInterval) {
    std::vector<core::Answer> answers = history(0, 3);
    // A wrong answer half an hour before now, after three correct ones, ends the streak.
    answers.emplace_back(kMetricsNow - kHour / 2, false);
    db::Phrase phrase = phraseFor(answers);
    // The next repeat is set to the last answer itself, so the stored interval is zero.
    phrase.nextRepeatAt = *phrase.lastAnsweredAt;
    const auto rows = phraseMetricRows(phrase, answers, kMetricsNow);
    const auto& formula = std::get<MetricFormula>(valueOf(rows, PhraseMetric::dt));
    EXPECT_EQ(formula.exponent, "0");
    EXPECT_EQ(formula.result, " = 0 sec");
    // The signature writes 1 for each correct answer and 0 for a wrong one, oldest first.
    EXPECT_EQ(std::get<QString>(valueOf(rows, PhraseMetric::signature)), "1110");
}

TEST(PhraseMetricRowsTest, PhraseWithoutAnswersHasNoSignatureLastReviewOrInterval) {
    // With no answers there are no signature, last review or dt rows, and no postpone row either.
    const auto rows = phraseMetricRows(phraseFor({}), {}, kMetricsNow);
    EXPECT_EQ(metricsOf(rows), (std::vector<PhraseMetric>{PhraseMetric::added, PhraseMetric::nextReview,
                                                          PhraseMetric::lpq, PhraseMetric::reps,
                                                          PhraseMetric::bestDt}));
    EXPECT_EQ(std::get<QString>(valueOf(rows, PhraseMetric::lpq)), "0.00");
    EXPECT_EQ(std::get<MetricReps>(valueOf(rows, PhraseMetric::reps)), (MetricReps{0, 0, 0}));
    EXPECT_EQ(std::get<MetricTimestamp>(valueOf(rows, PhraseMetric::added)),
              (MetricTimestamp{kMetricsNow - 1000 * kHour, true}));
}

TEST(PhraseMetricRowsTest, PostponeRowOnlyWhileThePostponementLiesAhead) {
    const std::vector<core::Answer> answers = history(0, 2);
    db::Phrase phrase = phraseFor(answers);
    // A postponement at exactly now does not lie ahead, so the eight rows keep their order without
    // a postpone row.
    phrase.postponeRepeatTill = kMetricsNow;
    EXPECT_EQ(metricsOf(phraseMetricRows(phrase, answers, kMetricsNow)),
              (std::vector<PhraseMetric>{PhraseMetric::added, PhraseMetric::nextReview,
                                         PhraseMetric::lpq, PhraseMetric::reps, PhraseMetric::bestDt,
                                         PhraseMetric::signature, PhraseMetric::lastReview,
                                         PhraseMetric::dt}));
    // One microsecond later the postponement lies ahead, and its row comes third.
    phrase.postponeRepeatTill = kMetricsNow + 1;
    const auto rows = phraseMetricRows(phrase, answers, kMetricsNow);
    EXPECT_EQ(rows.at(2).metric, PhraseMetric::postpone);
    EXPECT_EQ(std::get<MetricTimestamp>(rows.at(2).value), (MetricTimestamp{kMetricsNow + 1, false}));
}

TEST(PhraseMetricRowsTest, BestIntervalsSinceLastMistakeThenOverall) {
    // correct, 10 h, correct, 1 h, wrong, 2 h, correct
    const std::vector<core::Answer> answers{{kMetricsNow - 13 * kHour, true},
                                            {kMetricsNow - 3 * kHour, true},
                                            {kMetricsNow - 2 * kHour, false},
                                            {kMetricsNow, true}};
    const auto rows = phraseMetricRows(phraseFor(answers), answers, kMetricsNow);
    // The result reads "since last mistake / overall": only the 2 h gap follows the wrong answer,
    // while 10 h is the longest gap of all.
    EXPECT_EQ(std::get<QString>(valueOf(rows, PhraseMetric::bestDt)), "2 h / 10 h");
}

}  // namespace
}  // namespace mivor::ui
