#pragma once

// Where the texts of one statistics row go, without any widget: each cell is
// a box of its column's width with 4 px inner space left and right and 2 px
// above and below, its lines stacked from the top and aligned by the
// column (the main text with its suffix 2 px after it, the second and third
// lines, then "Per day:" and "Per kreps:" with their values as one muted
// text); a Period cell puts its leading area (the expand toggle or an
// indent) before its lines. A text too wide for its box shrinks by whole
// pixels down to 8 px. The row is as high as its tallest cell, plus the
// 1 px lines a total or a divider takes. Interface thread only (fonts).

#include "ui/stats/stats_cell_content.h"
#include "ui/stats/stats_columns.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRectF>
#include <QString>

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace mivor::ui {

struct StatsRow;

// How a text is coloured.
enum class StatsTextTone {
    // The content's colour when it has one, else the theme's text colour.
    content,
    // The theme's text colour.
    plain,
    // The theme's muted (placeholder) colour.
    muted,
};

// One selectable text of a cell: its content (line feeds break lines), its
// font and tone, and its box in the cell's coordinates, inside which its
// lines are aligned by `alignment`.
struct StatsCellText {
    QString text;
    QFont font;
    StatsTextTone tone = StatsTextTone::plain;
    std::optional<QColor> colour;
    Qt::Alignment alignment = Qt::AlignLeft;
    QRectF box;
};

struct StatsCellLayout {
    // In reading order within the cell.
    std::vector<StatsCellText> texts;
    // The cell's own height: its texts (or the toggle) and the 2 px above
    // and below.
    int height = 0;
};

// Measures texts in the fonts of the cells (`base`'s family at a pixel
// size, bold or not), keeping each font's metrics: a table has a handful of
// fonts and thousands of texts.
class StatsTextMetrics {
public:
    explicit StatsTextMetrics(QFont base);

    const QFont& font(int pixels, bool bold);
    // The widest of the text's lines (line feeds break lines), in whole px.
    int widestLine(const QString& text, int pixels, bool bold);
    // The text's width on one line.
    qreal advance(const QString& text, int pixels, bool bold);
    // The height of the text's lines stacked as a text layout stacks them,
    // rounded up to whole px.
    int height(const QString& text, int pixels, bool bold);

private:
    struct Font {
        int pixels;
        bool bold;
        QFont font;
        QFontMetrics metrics;
        QFontMetricsF metricsF;
        qreal lineHeight;
    };

    Font& at(int pixels, bool bold);

    QFont m_base;
    // A deque: what font() hands out stays where it is.
    std::deque<Font> m_fonts;
};

// The expand toggle's side and its place in a Period cell.
inline constexpr int kStatsToggleSize = 18;
inline constexpr int kStatsCellPaddingX = 4;
inline constexpr int kStatsCellPaddingY = 2;

// Lays out one cell `width` px wide; `withToggle` keeps room for the toggle
// in the leading area.
StatsCellLayout layOutStatsCell(StatsColumn column, const StatsCellContent& content, int width,
                                StatsTextMetrics& metrics, bool withToggle);

struct StatsRowLayout {
    // Period first, then the eight columns of the strip.
    std::array<StatsCellLayout, 9> cells;
    // 1 px above a total or a row with a divider, 1 px below a total.
    int marginTop = 0;
    int marginBottom = 0;
    // The cells' shared height (the tallest cell's).
    int lineHeight = 0;

    int height() const { return marginTop + lineHeight + marginBottom; }
};

StatsRowLayout layOutStatsRow(const StatsRow& row, const std::array<StatsCellContent, 9>& cells,
                              StatsTextMetrics& metrics);

// The left edge of each column in the strip (time at 0), and the filler's.
int statsStripColumnLeft(std::size_t column);
inline constexpr int kStatsFillerLeft = kStatsStripWidth - kStatsFillerWidth;

}  // namespace mivor::ui
