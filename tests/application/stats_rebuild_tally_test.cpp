#include "application/stats/stats_rebuild_tally.h"

#include "core/utc_time.h"
#include "phrase_stats_fixture.h"
#include "stats_rebuild_reference.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::StatsRebuildTally;

// A row as text, the quantity in hexadecimal so that equal text is equal bits.
std::vector<std::string> lines(const std::vector<StatsRebuildTally::Row>& rows) {
    std::vector<std::string> text;
    for (const StatsRebuildTally::Row& row : rows) {
        text.push_back(fmt::format("{} new={} answers={} correct={} lpq={:a}", row.key,
                                   row.counts.nNewPhrases, row.counts.nAnswers,
                                   row.counts.nCorrectAnswers, row.counts.learnedPhraseQuantity));
    }
    return text;
}

struct TallyCase {
    const char* name;
    const char* zone;
    core::CivilDateTime now;  // UTC
    int phrases;
    std::uint64_t seed;
    friend void PrintTo(const TallyCase& row, std::ostream* os) { *os << row.name; }
};

class StatsRebuildTallyTest : public testing::TestWithParam<TallyCase> {};

// The fast count gives the keyed count's rows, in its order, with the same
// bits, over generated decks around the days and months where the keys are
// easy to get wrong.
TEST_P(StatsRebuildTallyTest, GivesTheRowsOfTheKeyedCount) {
    const TallyCase& row = GetParam();
    const ScopedTimeZone zone(row.zone);
    const core::UtcMicros now = core::fromUtcCivil(row.now);
    const RebuildWindow window = rebuildWindow(now);
    const std::vector<RebuildPhrase> phrases = generateRebuildPhrases(row.seed, row.phrases, now);

    StatsRebuildTally tally(window.firstDay, window.today);
    tally.followZoneChanges(now);
    for (const RebuildPhrase& phrase : phrases) {
        tally.addPhrase(phrase.history, phrase.createdAt);
    }
    const ReferenceRebuild expected = referenceRebuild(phrases, window.firstDay, window.today);

    EXPECT_EQ(lines(tally.dayRows()), lines(expected.days));
    EXPECT_EQ(lines(tally.monthRows()), lines(expected.months));
    if (row.phrases > 0) {
        EXPECT_GT(expected.days.size(), 10u) << "the deck misses the window";
    } else {
        EXPECT_TRUE(expected.months.empty());
    }
}

// Clocks go forward at 02:00 on the second Sunday of March and back on the
// first Sunday of November; in the second zone forward at midnight on the
// first Sunday of November (that day has no midnight) and back at midnight on
// the third Sunday of February; New Zealand's local day runs up to 13 hours
// ahead of UTC, so its days and the UTC months part at every month start.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kMidnightChanges = "<-03>3<-02>,M11.1.0/0,M2.3.0/0";
constexpr const char* kNewZealand = "NZST-12NZDT,M9.5.0,M4.1.0/3";

INSTANTIATE_TEST_SUITE_P(
    Decks, StatsRebuildTallyTest,
    testing::Values(
        TallyCase{"NewYorkJustAfterSpringForward", kNewYork, {2025, 3, 10, 10, 0, 0, 0}, 400, 1},
        TallyCase{"NewYorkFallBackInTheWindow", kNewYork, {2025, 11, 20, 3, 30, 0, 0}, 400, 2},
        TallyCase{"NewYorkWindowAcrossTheNewYear", kNewYork, {2026, 1, 1, 4, 59, 59, 0}, 400, 3},
        TallyCase{
            "MidnightForwardInTheWindow", kMidnightChanges, {2025, 11, 4, 2, 0, 0, 0}, 400, 4},
        TallyCase{"MidnightBackInTheWindow", kMidnightChanges, {2026, 3, 1, 2, 30, 0, 0}, 400, 5},
        TallyCase{"NewZealandNewYearsDay", kNewZealand, {2025, 12, 31, 12, 0, 0, 0}, 400, 6},
        TallyCase{"NewZealandAutumnChange", kNewZealand, {2025, 4, 8, 0, 0, 0, 0}, 400, 7},
        TallyCase{"EmptyDeck", kNewYork, {2025, 3, 10, 10, 0, 0, 0}, 0, 8}),
    [](const testing::TestParamInfo<TallyCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::test
