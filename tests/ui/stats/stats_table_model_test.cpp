// The statistics table's rows: order, hidden months, totals and the days
// each row's period covers, on 2024-03-15 12:00 in Berlin.

#include "ui/stats/stats_table_model.h"

#include "core/clock.h"

#include "../common/qt_printers.h"
#include "../common/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Only the LPQ fields are set; learnedPhraseQuantity is derived as out minus in, so
// section("202401", 1, 2) has learned 1.
app::StatsMonthSection section(const std::string& month, double lpqIn = 0, double lpqOut = 0) {
    app::StatsMonthSection result;
    result.month = month;
    result.lpqIn = lpqIn;
    result.lpqOut = lpqOut;
    result.learnedPhraseQuantity = lpqOut - lpqIn;
    return result;
}

// Each day row carries two answers; these tests look only at its name, label and period.
app::StatsDayRow dayRow(const std::string& day) {
    app::StatsDayRow row;
    row.day = day;
    row.nAnswers = 2;
    return row;
}

class StatsTableModelTest : public testing::Test {
protected:
    // m_zone is declared before m_input, so Berlin is already the local zone when the body turns
    // 11:00 UTC into local time.
    StatsTableModelTest() {
        // 2024-03-15 12:00 in Berlin (UTC+1).
        m_input.today = core::localCivil(core::fromUtcCivil(core::CivilDateTime{2024, 3, 15, 11, 0, 0, 0}));
        // Four months, November 2023 to February 2024; only February has days, listed the 29th
        // first and then the 1st.
        m_input.sections = {section("202311"), section("202312"), section("202401"), section("202402")};
        m_input.sections[3].dailyRows = std::vector<app::StatsDayRow>{dayRow("20240229"), dayRow("20240201")};
        // With these sections the defaults open both years and February, as the first test's row
        // list shows.
        m_input.expandedMonths = defaultExpandedMonths(m_input.sections);
        m_input.expandedYears = defaultExpandedYears(m_input.sections);
    }

    // Rebuilds the rows from m_input on every call, so a test can edit the input and call again.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const StatsRow& row : buildStatsRows(m_input)) {
            result.push_back(row.objectName().toStdString());
        }
        return result;
    }

    // Finds a row by object name; a miss records a failure but still returns the first row so the
    // test keeps running, which requires rows to be non-empty.
    const StatsRow& row(const std::vector<StatsRow>& rows, const std::string& name) const {
        for (const StatsRow& candidate : rows) {
            if (candidate.objectName().toStdString() == name) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return rows.front();
    }

    // Lives as long as the fixture, so the zone stays set for the whole test.
    test::ScopedTimeZone m_zone{"Europe/Berlin"};
    StatsTableInput m_input;
};

// Years run newest first, months newest first within them, and each open month's days follow it in
// the order given.
TEST_F(StatsTableModelTest, RowsRunFromTheNewestYearWithOpenMonthsAndTheirDays) {
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "stats_aggregate_top_row", "stats_year_row_2024", "stats_month_row_202402",
                           "stats_day_row_20240229", "stats_day_row_20240201", "stats_month_row_202401",
                           "stats_year_row_2023", "stats_month_row_202312", "stats_month_row_202311",
                           "stats_aggregate_bottom_row"}));
    const std::vector<StatsRow> rows = buildStatsRows(m_input);
    // Thin dividers only between neighbours that are not totals.
    std::vector<bool> dividers;
    for (const StatsRow& each : rows) {
        dividers.push_back(each.dividerBefore);
    }
    // Both totals, and the year row right after the top total, get no divider; every other row has
    // one.
    EXPECT_EQ(dividers, (std::vector<bool>{false, false, true, true, true, true, true, true, true, false}));
    EXPECT_EQ(row(rows, "stats_month_row_202402").toggleObjectName(), QStringLiteral("stats_month_toggle_202402"));
    // January has no day list, so its row has no toggle.
    EXPECT_TRUE(row(rows, "stats_month_row_202401").toggleObjectName().isEmpty());
    EXPECT_EQ(row(rows, "stats_year_row_2023").toggleObjectName(), QStringLiteral("stats_year_toggle_2023"));
}

TEST_F(StatsTableModelTest, AClosedYearHidesItsMonthsOnly) {
    // Closing 2023 drops its two month rows but keeps the year row itself.
    m_input.expandedYears.erase("2023");
    EXPECT_EQ(names(), (std::vector<std::string>{"stats_aggregate_top_row", "stats_year_row_2024",
                                                 "stats_month_row_202402", "stats_day_row_20240229",
                                                 "stats_day_row_20240201", "stats_month_row_202401",
                                                 "stats_year_row_2023", "stats_aggregate_bottom_row"}));
    m_input.expandedMonths.clear();
    // Closing the months as well takes away February's two days, so 8 rows become 6.
    EXPECT_EQ(names().size(), 6u);
}

// A key that does not parse as a month still gets a row after the year 2024 row, and it shows
// although 2024 is closed, while January 2024 is hidden.
TEST_F(StatsTableModelTest, AKeyWithoutAYearHasNoYearRowAndAlwaysShows) {
    m_input.sections = {section("abc"), section("202401")};
    m_input.expandedYears.clear();
    EXPECT_EQ(names(), (std::vector<std::string>{"stats_aggregate_top_row", "stats_year_row_2024",
                                                 "stats_month_row_abc", "stats_aggregate_bottom_row"}));
}

TEST_F(StatsTableModelTest, PeriodDaysOfTotalsYearsAndMonths) {
    // Open period from January of the oldest year to today.
    std::vector<StatsRow> rows = buildStatsRows(m_input);
    // 440 days: all of 2023 (365), plus 31 + 29 + 15 up to March 15, 2024.
    EXPECT_EQ(row(rows, "stats_aggregate_top_row").figures.periodDays, 440);
    EXPECT_EQ(row(rows, "stats_year_row_2023").figures.periodDays, 365);
    // 75 = 31 + 29 + 15, the current year cut off at today.
    EXPECT_EQ(row(rows, "stats_year_row_2024").figures.periodDays, 75);
    EXPECT_EQ(row(rows, "stats_month_row_202311").figures.periodDays, 30);
    // Day rows cover no period, so they get 0.
    EXPECT_EQ(row(rows, "stats_day_row_20240229").figures.periodDays, 0);

    m_input.periodFrom = "202401";
    m_input.periodTo = "202402";
    m_input.sections = {section("202401"), section("202402")};
    rows = buildStatsRows(m_input);
    // A closed period of January and February 2024 gives 31 + 29 = 60 days, and the year row is
    // clipped to it.
    EXPECT_EQ(row(rows, "stats_aggregate_bottom_row").figures.periodDays, 60);
    EXPECT_EQ(row(rows, "stats_year_row_2024").figures.periodDays, 60);
    // Month rows are not clipped by the period.
    EXPECT_EQ(row(rows, "stats_month_row_202402").figures.periodDays, 29);
    // With a set end, the top total is labelled with the last month and starts at the first,
    // instead of Today and an ellipsis.
    EXPECT_EQ(row(rows, "stats_aggregate_top_row").label, QStringLiteral("Feb 2024"));
    EXPECT_EQ(row(rows, "stats_aggregate_top_row").startLabel, QStringLiteral("Jan 2024"));

    // The current month counts up to today (15); a past month counts whole (31); the malformed
    // 2024ab still gives 1.
    EXPECT_EQ(statsPeriodDaysForKey("202403", m_input.today), 15);
    EXPECT_EQ(statsPeriodDaysForKey("202312", m_input.today), 31);
    EXPECT_EQ(statsPeriodDaysForKey("2024ab", m_input.today), 1);
    // A range that lies after today is not clamped to zero: it gives -16, while a single past
    // month gives its 31 days.
    EXPECT_EQ(statsPeriodDaysFromMonthRange("202404", "202405", m_input.today), -16);
    EXPECT_EQ(statsPeriodDaysFromMonthRange("202312", "202312", m_input.today), 31);
}

TEST_F(StatsTableModelTest, TotalsChainLpqFromTheOldestToTheNewestMonth) {
    // LPQ runs 1 to 2, 2 to 4 and 4 to 5, so the total runs from 1 at the start to 5 at the end
    // and learns 4.
    m_input.sections = {section("202401", 1, 2), section("202402", 2, 4), section("202403", 4, 5)};
    m_input.sections[0].nAnswers = 10;
    m_input.sections[0].nCorrectAnswers = 7;
    m_input.sections[2].nAnswers = 5;
    m_input.sections[2].nCorrectAnswers = 5;
    const std::vector<StatsRow> rows = buildStatsRows(m_input);
    const StatsRow& total = row(rows, "stats_aggregate_top_row");
    // The period has no set start or end, hence Today and an ellipsis.
    EXPECT_EQ(total.label, QStringLiteral("Today"));
    EXPECT_EQ(total.startLabel, QStringLiteral("\u2026"));
    // Reps add 10 + 0 + 5 = 15; mistakes are answers minus correct answers, 3 + 0 + 0 = 3.
    EXPECT_EQ(total.figures.reps, 15);
    EXPECT_EQ(total.figures.mistakes, 3);
    const auto cells = statsRowCells(total);
    // Column 5 shows 5.00 with 1.00 beneath it, the newest month's out value and the oldest
    // month's in value; column 2 shows the learned 5 − 1 = 4.
    EXPECT_EQ(cells[5].mainText, QStringLiteral("5.00"));
    EXPECT_EQ(cells[5].secondLine, QStringLiteral("1.00"));
    EXPECT_EQ(cells[2].mainText, QStringLiteral("4.00"));
    // The March row of the current month counts 15 days.
    EXPECT_EQ(row(rows, "stats_month_row_202403").figures.periodDays, 15);
}

TEST_F(StatsTableModelTest, AMonthWithAnEmptyDayListHasNoToggle) {
    m_input.sections = {section("202403")};
    m_input.sections[0].dailyRows = std::vector<app::StatsDayRow>{};
    m_input.expandedMonths = {"202403"};
    const std::vector<StatsRow> rows = buildStatsRows(m_input);
    // An empty day list makes the month not toggleable, and although the month is listed in
    // expandedMonths it adds no day rows: top total, year, month and bottom total make 4; the
    // defaults do not open it either.
    EXPECT_FALSE(row(rows, "stats_month_row_202403").toggleable);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_TRUE(defaultExpandedMonths(m_input.sections).empty());
}

TEST_F(StatsTableModelTest, DayRowsShowNoPerDayFigures) {
    const std::vector<StatsRow> rows = buildStatsRows(m_input);
    const auto cells = statsRowCells(row(rows, "stats_day_row_20240229"));
    // Day labels read like Feb 29 in plain type, with a leading width of 56 against a month's 42.
    EXPECT_EQ(cells[0].mainText, QStringLiteral("Feb 29"));
    EXPECT_FALSE(cells[0].bold);
    EXPECT_EQ(cells[0].leadingWidth, 56);
    for (const StatsCellContent& cell : cells) {
        // No cell of a day row is marked per-day.
        EXPECT_FALSE(cell.perDay);
    }
    const auto month = statsRowCells(row(rows, "stats_month_row_202402"));
    EXPECT_EQ(month[0].mainText, QStringLiteral("Feb 2024"));
    EXPECT_EQ(month[0].leadingWidth, 42);
}

// What the table shows for each standing of the screen, from its raw state:
// the deck list (absent: not loaded yet), whether the last deck choice
// failed, whether a load runs, and the sections of the newest answer.
struct FaceCase {
    const char* name;
    // Number of decks in the list, or nullopt while the list has not loaded yet.
    std::optional<std::size_t> decks;
    bool deckListFailed;
    bool loading;
    bool hasSections;
    StatsTableFace face;
    // Names the case in googletest output.
    friend void PrintTo(const FaceCase& row, std::ostream* os) { *os << row.name; }
};

class StatsTableFaceTest : public testing::TestWithParam<FaceCase> {};

TEST_P(StatsTableFaceTest, FollowsTheDecksAndTheLoads) {
    const FaceCase& c = GetParam();
    std::optional<std::vector<db::Deck>> decks;
    if (c.decks) {
        // Fills the list with that many default-constructed decks; only the count matters here.
        decks.emplace(*c.decks);
    }
    // The decks reach the face only through statsDecksPending, which folds the list and the
    // failure into one value.
    const StatsTableStanding standing{statsDecksPending(decks, c.deckListFailed), c.loading, c.hasSections};
    EXPECT_EQ(statsTableFace(standing), c.face);
}

// Spinner while the first deck list is awaited or a load runs; noStats for a failed first list, no
// decks or no sections; rows whenever sections are held, even after a later deck choice fails.
INSTANTIATE_TEST_SUITE_P(
    Standings, StatsTableFaceTest,
    testing::Values(
        // The first deck choice still runs: no claim yet, even after a
        // refresh or a period change that found no deck to load.
        FaceCase{"DecksLoading", std::nullopt, false, false, false, StatsTableFace::spinner},
        FaceCase{"DeckListFailed", std::nullopt, true, false, false, StatsTableFace::noStats},
        FaceCase{"NoDecks", 0, false, false, false, StatsTableFace::noStats},
        // A later choice that fails keeps the list the screen holds.
        FaceCase{"DeckListFailedAgainWithAListHeld", 2, true, false, true, StatsTableFace::rows},
        FaceCase{"Loading", 2, false, true, false, StatsTableFace::spinner},
        // A failed load and an answer without sections leave no sections.
        FaceCase{"FailedLoadOrEmptySections", 2, false, false, false, StatsTableFace::noStats},
        FaceCase{"Rows", 2, false, false, true, StatsTableFace::rows}),
    [](const testing::TestParamInfo<FaceCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
