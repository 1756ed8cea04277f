// The statistics table's cell builders and formats.

#include "ui/stats/stats_cell_content.h"
#include "ui/stats/stats_columns.h"

#include "../common/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace mivor::ui {
namespace {

// Checks the pure builders that turn statistics values into table cells (main text, per-day and
// per-thousand-reps shares, suffix, colour, extra lines), the two-decimal and period-label formats
// they use, and the column table's widths, descriptions and theme shading. Each builder is called
// directly with small numbers, so every expected string can be worked out by hand. A zero count of
// days or reps leaves out the share that would divide by it, and ties in rounding go away from
// zero.
TEST(StatsCellContentTest, TimeShowsThePeriodAndARoundedShareOfADay) {
    // 5400 s is 1.5 h, and 5400 s over 30 days is 180 s a day, shown as "3 min".
    const StatsCellContent month = timeCellContent(30, 5400);
    EXPECT_EQ(month.mainText, QStringLiteral("1.5 h / 30 d"));
    EXPECT_EQ(month.perDay, QStringLiteral("3 min"));

    // With zero days the period part and the per-day share both drop out.
    const StatsCellContent day = timeCellContent(0, 5400);
    EXPECT_EQ(day.mainText, QStringLiteral("1.5 h"));
    EXPECT_FALSE(day.perDay);

    // 100 s over 3 days is 33.33 s a day, shown as whole seconds.
    EXPECT_EQ(timeCellContent(3, 100).perDay, QStringLiteral("33 sec"));
    // 5 s over 2 days is 2.5 s: a tie goes away from zero.
    EXPECT_EQ(timeCellContent(2, 5).perDay, QStringLiteral("3 sec"));
    // A period that begins after today has no " / " part.
    EXPECT_EQ(timeCellContent(-4, 120).mainText, QStringLiteral("2 min"));
}

TEST(StatsCellContentTest, LearntIsColouredBySignWithPerDayAndPerKreps) {
    // Zero reps and zero days give neither share, and a negative value takes the loss colour.
    const StatsCellContent loss = learntCellContent(0, 0, -0.5);
    EXPECT_EQ(loss.mainText, QStringLiteral("-0.50"));
    EXPECT_EQ(loss.textColor, kStatsLossColor);
    EXPECT_FALSE(loss.perDay);
    EXPECT_FALSE(loss.perKreps);
    EXPECT_FALSE(loss.suffix);

    // 1.0 over 10 days is 0.10 a day, and 1.0 over 2000 reps is 0.50 per thousand reps.
    const StatsCellContent gain = learntCellContent(2000, 10, 1.0);
    EXPECT_EQ(gain.mainText, QStringLiteral("1.00"));
    EXPECT_EQ(gain.textColor, kStatsGainColor);
    EXPECT_EQ(gain.perDay, QStringLiteral("0.10"));
    EXPECT_EQ(gain.perKreps, QStringLiteral("0.50"));

    // Neither zero nor NaN takes a colour, so only a value of known sign is coloured.
    EXPECT_FALSE(learntCellContent(5, 1, 0.0).textColor);
    EXPECT_FALSE(learntCellContent(5, 1, std::numeric_limits<double>::quiet_NaN()).textColor);
}

TEST(StatsCellContentTest, CountsWithOneDecimalShares) {
    // 3 phrases over 2 days is 1.5 a day, and with no reps there is no per-thousand share.
    const StatsCellContent added = newPhrasesCellContent(3, 0, 2);
    EXPECT_EQ(added.mainText, QStringLiteral("3"));
    EXPECT_EQ(added.perDay, QStringLiteral("1.5"));
    EXPECT_FALSE(added.perKreps);
    // 3 phrases over 2000 reps is 1.5 per thousand.
    EXPECT_EQ(newPhrasesCellContent(3, 2000, 0).perKreps, QStringLiteral("1.5"));

    // 1 mistake in 8 answers is 12.5%, and zero days gives no per-day share.
    const StatsCellContent mistakes = mistakesCellContent(1, 8, 0);
    EXPECT_EQ(mistakes.mainText, QStringLiteral("1"));
    EXPECT_EQ(mistakes.suffix, QStringLiteral("(12.5%)"));
    EXPECT_FALSE(mistakes.perDay);
    // With no answers there is nothing to take a percentage of, so there is no suffix.
    EXPECT_FALSE(mistakesCellContent(0, 0, 4).suffix);
    // 3 over 4 days is 0.75, which rounds away from zero to 0.8.
    EXPECT_EQ(mistakesCellContent(3, 9, 4).perDay, QStringLiteral("0.8"));

    EXPECT_EQ(repsCellContent(7, 2).perDay, QStringLiteral("3.5"));
    // With zero reps the seconds per rep show a dash, and 10 s over 4 reps is 2.5.
    EXPECT_EQ(secPerRepCellContent(0, 10).mainText, QStringLiteral("\u2014"));
    EXPECT_EQ(secPerRepCellContent(4, 10).mainText, QStringLiteral("2.5"));

    // The second argument becomes the main line and the first becomes the line below it, both at
    // two decimals.
    const StatsCellContent lpq = lpqCellContent(1.0, 5.0);
    EXPECT_EQ(lpq.mainText, QStringLiteral("5.00"));
    EXPECT_EQ(lpq.secondLine, QStringLiteral("1.00"));
}

TEST(StatsCellContentTest, TwoDecimalTiesGoAwayFromZero) {
    // 0.125 is exact in binary, so this is a true tie, and it goes up in size for either sign.
    EXPECT_EQ(formatLpq(0.125), QStringLiteral("0.13"));
    EXPECT_EQ(formatLpq(-0.125), QStringLiteral("-0.13"));
    EXPECT_EQ(formatLpq(1.5), QStringLiteral("1.50"));
}

TEST(StatsCellContentTest, PeriodLabels) {
    const struct {
        const char* key;
        const char* label;
    } cases[] = {{"20240307", "Mar 7"}, {"202403", "Mar 2024"}, {"20241231", "Dec 31"}, {"202413", "202413"},
                 {"2024ab", "2024ab"},  {"202400", "202400"},  {"2024", "2024"},          {"", ""}};
    // Eight-character keys read as a month and day, and six-character keys read as a month and
    // year. A key with a month outside 01 to 12, letters, four characters or nothing at all comes
    // back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(formatPeriodLabel(QString::fromUtf8(c.key)), QString::fromUtf8(c.label)) << c.key;
    }
}

TEST(StatsCellContentTest, AggregatePeriodCellHasThreeBoldLines) {
    // The first argument is the top line, a fixed up arrow is the middle line and the second
    // argument is the bottom line. The cell is bold and has a leading width of 28.
    const StatsCellContent cell = aggregatePeriodCellContent(QStringLiteral("Today"), QStringLiteral("\u2026"));
    EXPECT_EQ(cell.mainText, QStringLiteral("Today"));
    EXPECT_EQ(cell.secondLine, QStringLiteral("\u2191"));
    EXPECT_EQ(cell.thirdLine, QStringLiteral("\u2026"));
    EXPECT_TRUE(cell.bold);
    EXPECT_EQ(cell.leadingWidth, 28);
}

TEST(StatsColumnsTest, WidthsAddUpAndGroupsShadeByTheme) {
    // The column widths plus the filler must equal the table's total width, so a changed width has
    // to be balanced elsewhere.
    const int sum = std::accumulate(kStatsColumns.begin(), kStatsColumns.end(), 0,
                                    [](int total, const StatsColumnInfo& info) { return total + info.width; });
    EXPECT_EQ(sum + kStatsFillerWidth, kStatsTableTotalWidth);
    EXPECT_EQ(statsColumnInfo(StatsColumn::balance).description,
              "Learnt \u2212 New. Positive means learning gains outpaced new-phrase intake.");
    // The boolean picks the theme. The period and time columns stay unshaded, and the grouped
    // columns get a fixed ARGB shade per theme.
    EXPECT_FALSE(statsColumnBackgroundColor(StatsColumn::period, false));
    EXPECT_FALSE(statsColumnBackgroundColor(StatsColumn::time, true));
    EXPECT_EQ(statsColumnBackgroundColor(StatsColumn::balance, false), QColor::fromRgba(0xFFE8EDF8));
    EXPECT_EQ(statsColumnBackgroundColor(StatsColumn::lpq, true), QColor::fromRgba(0xFF1E1E1E));
    EXPECT_EQ(statsColumnBackgroundColor(StatsColumn::secPerRep, true), QColor::fromRgba(0xFF182018));
}

}  // namespace
}  // namespace mivor::ui
