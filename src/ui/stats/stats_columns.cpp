/*
 * Keeps the table's column data in table order and derives each column's shading from its group
 * and the theme. Lookups index the array by the enum's value, so the entries must stay in
 * StatsColumn's declaration order. A static_assert ties kStatsTableTotalWidth to the nine widths
 * plus the filler, so changing a width also means changing that constant.
 */
#include "ui/stats/stats_columns.h"

namespace mivor::ui {

// statsColumnInfo reads this array by the enum's underlying value, and nothing checks an entry's
// column field against its position. Period's 110 must match kStatsPeriodWidth, which the strips
// subtract from the total.
const std::array<StatsColumnInfo, 9> kStatsColumns = {{
    {StatsColumn::period, "Period", "The time period for this row.", 110, StatsColumnGroup::none,
     StatsCellAlignment::start},
    {StatsColumn::time, "Time", "Total session time / duration of the period.", 140, StatsColumnGroup::none,
     StatsCellAlignment::centre},
    {StatsColumn::learnt, "Learnt",
     "Total change in Learned Phrase Quantity (LPQ) during the period. Can be negative if correct answers were "
     "cancelled.",
     70, StatsColumnGroup::learning, StatsCellAlignment::centre},
    {StatsColumn::newPhrases, "New", "Number of new phrases added during the period.", 70,
     StatsColumnGroup::learning, StatsCellAlignment::centre},
    {StatsColumn::balance, "Balance",
     "Learnt \u2212 New. Positive means learning gains outpaced new-phrase intake.", 70,
     StatsColumnGroup::learning, StatsCellAlignment::centre},
    {StatsColumn::lpq, "LPQ",
     "Outgoing LPQ (first line): total Learned Phrase Quantity at the end of the period. Equals incoming LPQ + "
     "Learnt. Incoming LPQ (second line): total LPQ at the start of the period.",
     90, StatsColumnGroup::quantity, StatsCellAlignment::end},
    {StatsColumn::reps, "Reps", "Number of answers (repetitions) given in the period.", 100,
     StatsColumnGroup::effort, StatsCellAlignment::centre},
    {StatsColumn::mistakes, "Mistakes",
     "Number of wrong answers. Parenthesised value is the mistake rate: 100 \u00d7 mistakes / reps.", 100,
     StatsColumnGroup::effort, StatsCellAlignment::centre},
    {StatsColumn::secPerRep, "sec/rep", "Average session duration per repetition in seconds.", 100,
     StatsColumnGroup::effort, StatsCellAlignment::end},
}};

// The column must be one of the enum's nine values. For example, StatsColumn::lpq is the sixth
// enumerator, so it reads index 5, the LPQ entry.
const StatsColumnInfo& statsColumnInfo(StatsColumn column) {
    return kStatsColumns[static_cast<std::size_t>(column)];
}

// Period and Time are in group none and reach nullopt, so they are drawn unshaded. Each other
// group has its own light and dark colour.
std::optional<QColor> statsGroupBackgroundColor(StatsColumnGroup group, bool dark) {
    switch (group) {
        case StatsColumnGroup::learning:
            return QColor::fromRgba(dark ? 0xFF1A2030 : 0xFFE8EDF8);
        case StatsColumnGroup::quantity:
            return QColor::fromRgba(dark ? 0xFF1E1E1E : 0xFFF0F0F0);
        case StatsColumnGroup::effort:
            return QColor::fromRgba(dark ? 0xFF182018 : 0xFFEAF2EA);
        case StatsColumnGroup::none:
            break;
    }
    return std::nullopt;
}

// The colour comes from the column's group, so all columns of one group share a colour in a given
// theme.
std::optional<QColor> statsColumnBackgroundColor(StatsColumn column, bool dark) {
    return statsGroupBackgroundColor(statsColumnInfo(column).group, dark);
}

// Lightness is on QColor's 0–255 scale. A window colour of lightness 127 counts as dark, and one
// of 128 as light.
bool statsIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// This stops the build when a width or the filler changes but the total does not: the nine widths
// give 850, plus the 6 px filler gives 856.
static_assert(kStatsTableTotalWidth == 110 + 140 + 70 + 70 + 70 + 90 + 100 + 100 + 100 + kStatsFillerWidth);

}  // namespace mivor::ui
