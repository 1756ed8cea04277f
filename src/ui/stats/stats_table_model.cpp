/*
 * Turns monthly sections into the table's flat row list. It starts with a top total, then walks
 * the sections from the end of the vector. Each new year gets a year row. When that year is open,
 * its month rows follow, and each open month that has daily rows is followed by its day rows. A
 * bottom total closes the list. Every row carries summed figures and a periodDays divisor, derived
 * from the month keys, the optional period bounds and today. statsRowCells maps a row to its nine
 * cell contents. The file also decides the table's face and which years and months start open.
 */
#include "ui/stats/stats_table_model.h"

#include <algorithm>
#include <cstdio>

// buildStatsRows and its helpers: the total, then per year and per month the
// rows that the opened years and months show, with the day counts that
// divide the per-day figures. Pure functions of their arguments (no clock,
// no locale, no Qt widgets), so the tests can give any "today".

namespace mivor::ui {
namespace {

// Indents passed to periodCellContent: a deeper level in the tree gets a larger value.
constexpr int kYearLeading = 28;
constexpr int kMonthLeading = 42;
constexpr int kDayLeading = 56;

// An empty string does not count as all digits.
bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The year and month of "YYYYMM"; absent when it does not parse or the
// month lies outside 1..12.
std::optional<std::pair<std::int64_t, int>> parseMonthKey(const std::string& key) {
    if (key.size() != 6 || !allDigits(key)) {
        return std::nullopt;
    }
    // All six characters are digits here, so stoi cannot throw. Example: "202413" gives month 13
    // and is rejected.
    const int month = std::stoi(key.substr(4, 2));
    if (month < 1 || month > 12) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::int64_t>(std::stoll(key.substr(0, 4))), month);
}

std::int64_t firstDayAfterMonth(std::int64_t year, int month) {
    // December rolls over to January 1 of the next year. Example: 2024, 12 gives the day number of
    // 2025-01-01.
    return month == 12 ? core::daysFromCivil(year + 1, 1, 1) : core::daysFromCivil(year, month + 1, 1);
}

// The section's year text when its first four characters are a number.
std::optional<std::string> yearOf(const std::string& monthKey) {
    // A key shorter than four characters gets no year. Its month row is then listed without a year
    // row above it.
    if (monthKey.size() < 4) {
        return std::nullopt;
    }
    std::string year = monthKey.substr(0, 4);
    if (!allDigits(year)) {
        return std::nullopt;
    }
    return year;
}

bool hasDailyRows(const app::StatsMonthSection& section) {
    // A present but empty daily list counts as having no days.
    return section.dailyRows && !section.dailyRows->empty();
}

StatsRowFigures figuresOf(const app::StatsMonthSection& section) {
    StatsRowFigures figures;
    figures.durationSeconds = section.sessionDurationSeconds;
    figures.learnt = section.learnedPhraseQuantity;
    figures.newPhrases = section.nNewPhrases;
    figures.reps = section.nAnswers;
    // Mistakes are answers that were not correct.
    figures.mistakes = section.nAnswers - section.nCorrectAnswers;
    figures.lpqIn = section.lpqIn;
    figures.lpqOut = section.lpqOut;
    return figures;
}

StatsRowFigures figuresOf(const app::StatsDayRow& day) {
    StatsRowFigures figures;
    figures.durationSeconds = day.sessionDurationSeconds;
    figures.learnt = day.learnedPhraseQuantity;
    figures.newPhrases = day.nNewPhrases;
    figures.reps = day.nAnswers;
    figures.mistakes = day.nAnswers - day.nCorrectAnswers;
    figures.lpqIn = day.lpqIn;
    figures.lpqOut = day.lpqOut;
    return figures;
}

// Sums of the sections a predicate picks; lpqIn of the oldest, lpqOut of the
// newest (0 when none).
template <typename Pick>
StatsRowFigures sumOf(const std::vector<app::StatsMonthSection>& sections, Pick pick) {
    StatsRowFigures sum;
    // lpqIn comes from the first picked section in vector order. lpqOut is overwritten each time,
    // so it ends on the last picked section.
    bool first = true;
    for (const app::StatsMonthSection& section : sections) {
        if (!pick(section)) {
            continue;
        }
        const StatsRowFigures figures = figuresOf(section);
        sum.durationSeconds += figures.durationSeconds;
        sum.learnt += figures.learnt;
        sum.newPhrases += figures.newPhrases;
        sum.reps += figures.reps;
        sum.mistakes += figures.mistakes;
        if (first) {
            sum.lpqIn = figures.lpqIn;
            first = false;
        }
        sum.lpqOut = figures.lpqOut;
    }
    return sum;
}

std::int64_t effectivePeriodDays(const StatsTableInput& input) {
    if (input.sections.empty()) {
        return 0;
    }
    const std::string& oldest = input.sections.front().month;
    // Without periodFrom, the range starts at January of the first section's year. Example: first
    // month "202305" gives "202301".
    const std::string start = input.periodFrom.value_or(oldest.substr(0, std::min<std::size_t>(4, oldest.size())) + "01");
    // Without periodTo, the range ends at today's month.
    const std::string end = input.periodTo.value_or(statsMonthKeyOf(input.today));
    return statsPeriodDaysFromMonthRange(start, end, input.today);
}

std::int64_t yearRowPeriodDays(const std::string& year, const StatsTableInput& input) {
    std::string start = year + "01";
    std::string end = year + "12";
    // Same-length digit keys compare as strings in date order. Example: year "2024" with
    // periodFrom "202403" starts at "202403".
    if (input.periodFrom && *input.periodFrom > start) {
        start = *input.periodFrom;
    }
    if (input.periodTo && *input.periodTo < end) {
        end = *input.periodTo;
    }
    return statsPeriodDaysFromMonthRange(start, end, input.today);
}

StatsRow aggregateRow(StatsRowKind kind, const StatsTableInput& input) {
    StatsRow row;
    row.kind = kind;
    // Both totals sum every section, whatever the period bounds are.
    row.figures = sumOf(input.sections, [](const app::StatsMonthSection&) { return true; });
    row.figures.periodDays = effectivePeriodDays(input);
    row.showPerDay = true;
    // An ellipsis stands in when there is no start bound, and "Today" when there is no end bound.
    row.startLabel = input.periodFrom ? formatPeriodLabel(QString::fromStdString(*input.periodFrom))
                                      : QStringLiteral("\u2026");
    row.label = input.periodTo ? formatPeriodLabel(QString::fromStdString(*input.periodTo)) : QStringLiteral("Today");
    return row;
}

}  // namespace

bool isTotalRow(StatsRowKind kind) {
    return kind == StatsRowKind::aggregateTop || kind == StatsRowKind::aggregateBottom;
}

std::string statsMonthKeyOf(const core::CivilDateTime& date) {
    char text[32];
    // Year is padded to four digits and month to two. Example: 2024 and 3 give "202403".
    std::snprintf(text, sizeof text, "%04lld%02d", static_cast<long long>(date.year), date.month);
    return text;
}

std::int64_t statsPeriodDaysFromMonthRange(const std::string& startMonth, const std::string& endMonth,
                                           const core::CivilDateTime& today) {
    const auto start = parseMonthKey(startMonth);
    const auto end = parseMonthKey(endMonth);
    if (!start || !end) {
        return 0;
    }
    const std::int64_t first = core::daysFromCivil(start->first, start->second, 1);
    const std::int64_t last = firstDayAfterMonth(end->first, end->second) - 1;
    const std::int64_t todayDays = core::daysFromCivil(today.year, today.month, today.day);
    // The end is clipped to today. Example: "202401" to "202412" with today 2024-03-15 gives 31 +
    // 29 + 15 = 75 days.
    return std::min(todayDays, last) - first + 1;
}

std::int64_t statsPeriodDaysForKey(const std::string& monthKey, const core::CivilDateTime& today) {
    // The current month counts only the days so far: 2024-03-15 gives 15.
    if (monthKey == statsMonthKeyOf(today)) {
        return today.day;
    }
    const auto month = parseMonthKey(monthKey);
    if (!month) {
        // An unparsable key gives 1, a divisor that leaves figures unchanged.
        return 1;
    }
    // The result is the length of the month. Example: "202402" gives 29.
    return firstDayAfterMonth(month->first, month->second) - core::daysFromCivil(month->first, month->second, 1);
}

QString StatsRow::objectName() const {
    const QString key = QString::fromStdString(periodKey);
    switch (kind) {
        case StatsRowKind::aggregateTop:
            return QStringLiteral("stats_aggregate_top_row");
        case StatsRowKind::aggregateBottom:
            return QStringLiteral("stats_aggregate_bottom_row");
        case StatsRowKind::year:
            return QStringLiteral("stats_year_row_") + key;
        case StatsRowKind::month:
            return QStringLiteral("stats_month_row_") + key;
        case StatsRowKind::day:
            return QStringLiteral("stats_day_row_") + key;
    }
    return {};
}

QString StatsRow::toggleObjectName() const {
    if (!toggleable) {
        return {};
    }
    const QString key = QString::fromStdString(periodKey);
    // buildStatsRows marks only year and month rows as toggleable, so every row that is not a year
    // takes the month name.
    return kind == StatsRowKind::year ? QStringLiteral("stats_year_toggle_") + key
                                      : QStringLiteral("stats_month_toggle_") + key;
}

std::vector<StatsRow> buildStatsRows(const StatsTableInput& input) {
    std::vector<StatsRow> rows;
    if (input.sections.empty()) {
        return rows;
    }
    rows.push_back(aggregateRow(StatsRowKind::aggregateTop, input));
    std::optional<std::string> previousYear;
    // Walks from the back of the vector, so the last section is listed first.
    for (auto section = input.sections.rbegin(); section != input.sections.rend(); ++section) {
        const std::optional<std::string> year = yearOf(section->month);
        // A year row appears only when the year differs from the previous section's. Sections of
        // one year must be adjacent, or that year gets a second row.
        if (year && year != previousYear) {
            StatsRow yearRow;
            yearRow.kind = StatsRowKind::year;
            yearRow.periodKey = *year;
            // Going through a number drops leading zeros, so "0999" is labelled 999.
            yearRow.label = QString::number(std::stoll(*year));
            yearRow.figures = sumOf(input.sections, [&year](const app::StatsMonthSection& candidate) {
                // rfind at position 0 is a prefix test. The year sums every section starting with
                // that year, wherever it lies in the vector.
                return candidate.month.rfind(*year, 0) == 0;
            });
            yearRow.figures.periodDays = yearRowPeriodDays(*year, input);
            yearRow.showPerDay = true;
            yearRow.toggleable = true;
            yearRow.expanded = input.expandedYears.contains(*year);
            rows.push_back(std::move(yearRow));
        }
        // This is updated even when year is absent, so a year after a yearless section starts a
        // new year row.
        previousYear = year;
        // A closed year hides its months. Sections without a year are always listed.
        if (year && !input.expandedYears.contains(*year)) {
            continue;
        }
        StatsRow monthRow;
        monthRow.kind = StatsRowKind::month;
        monthRow.periodKey = section->month;
        monthRow.label = formatPeriodLabel(QString::fromStdString(section->month));
        monthRow.figures = figuresOf(*section);
        monthRow.figures.periodDays = statsPeriodDaysForKey(section->month, input.today);
        monthRow.showPerDay = true;
        // expanded is recorded even without daily rows, but days are shown only when the row is
        // both toggleable and expanded.
        monthRow.toggleable = hasDailyRows(*section);
        monthRow.expanded = input.expandedMonths.contains(section->month);
        const bool showDays = monthRow.toggleable && monthRow.expanded;
        rows.push_back(std::move(monthRow));
        if (!showDays) {
            continue;
        }
        for (const app::StatsDayRow& day : *section->dailyRows) {
            StatsRow dayRow;
            dayRow.kind = StatsRowKind::day;
            dayRow.periodKey = day.day;
            dayRow.label = formatPeriodLabel(QString::fromStdString(day.day));
            dayRow.figures = figuresOf(day);
            // Day rows keep showPerDay false, so statsRowCells divides their figures by no period.
            rows.push_back(std::move(dayRow));
        }
    }
    rows.push_back(aggregateRow(StatsRowKind::aggregateBottom, input));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Example: [Top, Y2024, M202412, Bottom] gives Y2024 no divider, M202412 a divider and
        // Bottom none. A row next to a total never gets one.
        rows[i].dividerBefore = !isTotalRow(rows[i - 1].kind) && !isTotalRow(rows[i].kind);
    }
    return rows;
}

std::array<StatsCellContent, 9> statsRowCells(const StatsRow& row) {
    const StatsRowFigures& f = row.figures;
    // p is 0 for rows without per-day figures, such as day rows.
    const std::int64_t p = row.showPerDay ? f.periodDays : 0;
    StatsCellContent period;
    switch (row.kind) {
        case StatsRowKind::aggregateTop:
        case StatsRowKind::aggregateBottom:
            period = aggregatePeriodCellContent(row.label, row.startLabel);
            break;
        case StatsRowKind::year:
            period = periodCellContent(true, row.label, kYearLeading);
            break;
        case StatsRowKind::month:
            period = periodCellContent(true, row.label, kMonthLeading);
            break;
        case StatsRowKind::day:
            period = periodCellContent(false, row.label, kDayLeading);
            break;
    }
    // Cells are in column order. The fifth cell is learnt minus new phrases, computed as a double.
    return {period,
            timeCellContent(p, f.durationSeconds),
            learntCellContent(f.reps, p, f.learnt),
            newPhrasesCellContent(f.newPhrases, f.reps, p),
            learntCellContent(f.reps, p, f.learnt - static_cast<double>(f.newPhrases)),
            lpqCellContent(f.lpqIn, f.lpqOut),
            repsCellContent(f.reps, p),
            mistakesCellContent(f.mistakes, f.reps, p),
            secPerRepCellContent(f.reps, f.durationSeconds)};
}

bool statsDecksPending(const std::optional<std::vector<db::Deck>>& decks, bool failed) {
    // A failed deck load ends the pending state even though no decks arrived.
    return !decks && !failed;
}

StatsTableFace statsTableFace(const StatsTableStanding& standing) {
    // Loading takes precedence over having sections.
    if (standing.loading || standing.decksPending) {
        return StatsTableFace::spinner;
    }
    return standing.hasSections ? StatsTableFace::rows : StatsTableFace::noStats;
}

std::set<std::string> defaultExpandedMonths(const std::vector<app::StatsMonthSection>& sections) {
    std::set<std::string> months;
    for (const app::StatsMonthSection& section : sections) {
        // By default, every month that has daily rows starts open.
        if (hasDailyRows(section)) {
            months.insert(section.month);
        }
    }
    return months;
}

std::set<std::string> defaultExpandedYears(const std::vector<app::StatsMonthSection>& sections) {
    std::set<std::string> years;
    for (const app::StatsMonthSection& section : sections) {
        // By default, every year with a four-character prefix starts open. The prefix is taken
        // even when it is not digits.
        if (section.month.size() >= 4) {
            years.insert(section.month.substr(0, 4));
        }
    }
    return years;
}

}  // namespace mivor::ui
