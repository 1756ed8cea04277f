#pragma once

// The rows of the statistics table, built from the loaded month sections,
// the opened years and months, the chosen period and today's local date:
// which rows exist and in what order, the numbers each hands to its cells,
// and how many days each row's period covers (the divisor of the per-day
// figures). Pure; any thread.
//
// Month keys "YYYYMM" are ordered and compared as text. Dates are calendar
// dates taken without any time-zone shift.

#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/utc_time.h"
#include "database/rows/deck.h"
#include "ui/stats/stats_cell_content.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {

// The days from the 1st of `startMonth` to the last day of `endMonth`, both
// "YYYYMM", stopped at `today`, counting both ends; 0 or below when the
// range begins after today, 0 when a key does not parse.
std::int64_t statsPeriodDaysFromMonthRange(const std::string& startMonth, const std::string& endMonth,
                                           const core::CivilDateTime& today);

// The days of a month row: today's day of the month for the current local
// month, the month's length for any other, 1 when the key does not parse.
// The chosen period does not clip month rows.
std::int64_t statsPeriodDaysForKey(const std::string& monthKey, const core::CivilDateTime& today);

// "YYYYMM" of a local date, the year padded to four digits.
std::string statsMonthKeyOf(const core::CivilDateTime& date);

enum class StatsRowKind { aggregateTop, year, month, day, aggregateBottom };

// The two aggregate rows that frame the table (top and bottom totals).
bool isTotalRow(StatsRowKind kind);

// The numbers of one row.
struct StatsRowFigures {
    std::int64_t durationSeconds = 0;
    std::int64_t periodDays = 0;
    double learnt = 0;
    std::int64_t newPhrases = 0;
    std::int64_t reps = 0;
    std::int64_t mistakes = 0;
    double lpqIn = 0;
    double lpqOut = 0;

    friend bool operator==(const StatsRowFigures&, const StatsRowFigures&) = default;
};

struct StatsRow {
    StatsRowKind kind = StatsRowKind::day;
    // The year text ("2024"), month key or day key; empty for the totals.
    std::string periodKey;
    // The Period cell's text; the end label for the totals.
    QString label;
    // The totals' start label.
    QString startLabel;
    StatsRowFigures figures;
    bool showPerDay = false;
    // A year, or a month with day rows: a tap toggles it.
    bool toggleable = false;
    bool expanded = false;
    // A thin divider above the row (neighbours that are not totals).
    bool dividerBefore = false;

    // The row's objectName: "stats_aggregate_top_row",
    // "stats_aggregate_bottom_row", "stats_year_row_<year>",
    // "stats_month_row_<key>", "stats_day_row_<key>".
    QString objectName() const;
    // The toggle's objectName ("stats_year_toggle_<year>",
    // "stats_month_toggle_<key>"); empty when the row has none.
    QString toggleObjectName() const;

    friend bool operator==(const StatsRow&, const StatsRow&) = default;
};

struct StatsTableInput {
    std::vector<app::StatsMonthSection> sections;  // ascending by month key
    std::set<std::string> expandedMonths;
    std::set<std::string> expandedYears;
    std::optional<std::string> periodFrom;
    std::optional<std::string> periodTo;
    // The local date of the build's one reading of the clock.
    core::CivilDateTime today;
};

// The rows top to bottom: the top total, then from the newest section to
// the oldest a year row at each new parsable year (its months only while
// the year is open; a key without a parsable year gets no year row and is
// always shown), each month followed, while open and when it has day rows,
// by its days newest first, then the bottom total. Empty without sections.
std::vector<StatsRow> buildStatsRows(const StatsTableInput& input);

// The nine cells of a row in column order.
std::array<StatsCellContent, 9> statsRowCells(const StatsRow& row);

// What the table's body shows in place of rows, or the rows.
enum class StatsTableFace { spinner, noStats, rows };

// Whether the screen still waits for its first deck list: no deck choice
// has ended with a list (`decks` absent) and none failed. The decks may well
// hold statistics then.
bool statsDecksPending(const std::optional<std::vector<db::Deck>>& decks, bool failed);

// What the screen's state lets the table claim.
struct StatsTableStanding {
    bool decksPending = true;
    // A statistics load runs.
    bool loading = false;
    // The sections of the newest load that answered; empty before any
    // answer and after a failed one.
    bool hasSections = false;
};

// The spinner while a load runs and while the decks are still being
// chosen: until then "nothing to show" would be a guess. Otherwise the
// rows, or "No stats available." without sections: no deck to choose, a
// deck list or a load that failed (their red bars say why), or a period
// without statistics.
StatsTableFace statsTableFace(const StatsTableStanding& standing);

// The month keys whose day list is present and not empty: the months a load
// opens.
std::set<std::string> defaultExpandedMonths(const std::vector<app::StatsMonthSection>& sections);
// The first four characters of every section's key, leaving out keys shorter
// than four: the years a load opens.
std::set<std::string> defaultExpandedYears(const std::vector<app::StatsMonthSection>& sections);

}  // namespace mivor::ui
