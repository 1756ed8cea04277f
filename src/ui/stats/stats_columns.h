#pragma once

// The nine columns of the statistics table: header text, description (the
// header's tooltip and a line of the screen's help), width, shading group
// and cell alignment, in table order. Pure; any thread.

#include <QColor>
#include <QPalette>

#include <array>
#include <optional>
#include <string_view>

namespace mivor::ui {

enum class StatsColumn { period, time, learnt, newPhrases, balance, lpq, reps, mistakes, secPerRep };

// Columns of one group are shaded alike so that they read as a block.
enum class StatsColumnGroup { none, learning, quantity, effort };

enum class StatsCellAlignment { start, centre, end };

struct StatsColumnInfo {
    StatsColumn column;
    std::string_view label;
    std::string_view description;
    int width;
    StatsColumnGroup group;
    StatsCellAlignment alignment;
};

// Every column in table order.
extern const std::array<StatsColumnInfo, 9> kStatsColumns;

const StatsColumnInfo& statsColumnInfo(StatsColumn column);

// The filler that ends every row, shaded like the effort group.
inline constexpr int kStatsFillerWidth = 6;
// The nine widths (850) and the filler.
inline constexpr int kStatsTableTotalWidth = 856;
// The Period column stays in place; the others scroll sideways.
inline constexpr int kStatsPeriodWidth = 110;
inline constexpr int kStatsStripWidth = kStatsTableTotalWidth - kStatsPeriodWidth;
// The table (header and rows) starts this far from the screen's left edge.
inline constexpr int kStatsTableLeftMargin = 16;

// The column's shading in the light or dark theme; absent for Period and
// Time, which are not shaded.
std::optional<QColor> statsColumnBackgroundColor(StatsColumn column, bool dark);
std::optional<QColor> statsGroupBackgroundColor(StatsColumnGroup group, bool dark);

// Whether a palette is a dark theme's (its window colour is dark): the
// shading follows it.
bool statsIsDark(const QPalette& palette);

}  // namespace mivor::ui
