/*
 * Computes where each text of a statistics row sits, without creating widgets. StatsTextMetrics
 * caches a QFont, its integer and real metrics, and its stacked line height for each pixel-size
 * and bold pair. CellBuilder uses that cache to shrink each text to its cell's room and to stack
 * it below the previous one, starting at the top padding. layOutStatsCell feeds a content's main
 * text (with its suffix), second and third lines and the per-day/per-kreps block through a builder
 * and takes the builder's bottom plus padding as the height. layOutStatsRow does this for every
 * column of kStatsColumns and keeps the tallest cell.
 */
#include "ui/stats/stats_cell_layout.h"

#include "ui/common/text_measure.h"
#include "ui/stats/stats_table_model.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {
namespace {

constexpr int kMainPixels = 12;
constexpr int kSmallPixels = 10;
constexpr int kMinPixels = 8;
constexpr int kSuffixGap = 2;

// The final return is reached only for a value outside the enum's three cases.
Qt::Alignment horizontalOf(StatsColumn column) {
    switch (statsColumnInfo(column).alignment) {
        case StatsCellAlignment::start:
            return Qt::AlignLeft;
        case StatsCellAlignment::centre:
            return Qt::AlignHCenter;
        case StatsCellAlignment::end:
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// Stacks the texts of a cell from its top.
class CellBuilder {
public:
    // left already includes the padding and the leading area, and available is what remains of the
    // width; every text's box and every shrink test use these two values.
    CellBuilder(StatsTextMetrics& metrics, Qt::Alignment alignment, int left, int available)
        : m_metrics(metrics), m_alignment(alignment), m_left(left), m_available(available) {}

    // The box spans the full available width, and aligning the text inside it is left to whoever
    // draws the StatsCellText. m_y moves down by the text's stacked height.
    void line(const QString& text, int pixels, bool bold, StatsTextTone tone, std::optional<QColor> colour) {
        StatsCellText piece = make(text, pixels, bold, tone, std::move(colour));
        const int height = heightOf(piece);
        piece.box = QRectF(m_left, m_y, m_available, height);
        m_y += height;
        m_texts.push_back(std::move(piece));
    }

    // The main text and its small suffix side by side, aligned as one group;
    // the suffix sits on the main text's bottom.
    void mainWithSuffix(const StatsCellContent& content) {
        StatsCellText main = make(content.mainText, kMainPixels, content.bold, StatsTextTone::content,
                                  content.textColor);
        // Dereferences the suffix unchecked: the caller calls this only when the suffix is present
        // and non-empty. Main text and suffix shrink separately, each against the full available
        // width.
        StatsCellText suffix = make(*content.suffix, kSmallPixels, false, StatsTextTone::content, content.textColor);
        const qreal mainWidth = std::ceil(m_metrics.advance(main.text, main.font.pixelSize(), main.font.bold()));
        const qreal suffixWidth =
            std::ceil(m_metrics.advance(suffix.text, suffix.font.pixelSize(), suffix.font.bold()));
        const int mainHeight = heightOf(main);
        const int suffixHeight = heightOf(suffix);
        const int lineHeight = std::max(mainHeight, suffixHeight);
        const qreal group = mainWidth + kSuffixGap + suffixWidth;
        // With available 80, main 30, gap 2 and suffix 20, the group is 52 and the spare is 28:
        // centred, x = left + 14; right-aligned, x = left + 28. A spare of 27 gives ceil(13.5) =
        // 14 before the group. The clamp makes an over-wide group start at the left edge.
        const qreal spare = std::max<qreal>(0, m_available - group);
        qreal x = m_left;
        if (m_alignment & Qt::AlignHCenter) {
            // A box layout gives an odd spare pixel to the space before.
            x += std::ceil(spare / 2);
        } else if (m_alignment & Qt::AlignRight) {
            x += spare;
        }
        main.box = QRectF(x, m_y, mainWidth, mainHeight);
        // Offsetting by lineHeight − suffixHeight puts the suffix's bottom level with the main
        // text's bottom.
        suffix.box = QRectF(x + mainWidth + kSuffixGap, m_y + lineHeight - suffixHeight, suffixWidth, suffixHeight);
        m_y += lineHeight;
        m_texts.push_back(std::move(main));
        m_texts.push_back(std::move(suffix));
    }

    // Below the last text, not yet including the bottom padding.
    int bottom() const { return m_y; }
    std::vector<StatsCellText> take() { return std::move(m_texts); }

private:
    // A text `pixels` high, one pixel smaller at a time while it is wider
    // than the cell's room, down to 8 px.
    StatsCellText make(const QString& text, int pixels, bool bold, StatsTextTone tone,
                       std::optional<QColor> colour) const {
        // The size test comes first, so a text still too wide at 8 px stays at 8 px and overflows
        // its box. For example, a 12 px text 60 px wide in 50 px of room drops a pixel at a time
        // until it fits.
        while (pixels > kMinPixels && m_metrics.widestLine(text, pixels, bold) > m_available) {
            --pixels;
        }
        StatsCellText piece;
        piece.text = text;
        piece.font = m_metrics.font(pixels, bold);
        piece.tone = tone;
        piece.colour = std::move(colour);
        piece.alignment = m_alignment;
        return piece;
    }

    // Measures at the piece's own font size, which make may have shrunk.
    int heightOf(const StatsCellText& piece) const {
        return m_metrics.height(piece.text, piece.font.pixelSize(), piece.font.bold());
    }

    StatsTextMetrics& m_metrics;
    Qt::Alignment m_alignment;
    int m_left;
    int m_available;
    int m_y = kStatsCellPaddingY;
    std::vector<StatsCellText> m_texts;
};

}  // namespace

StatsTextMetrics::StatsTextMetrics(QFont base) : m_base(std::move(base)) {}

// A linear search is enough for the few fonts a table uses. A miss appends to the deque, which
// keeps references returned by earlier calls valid.
StatsTextMetrics::Font& StatsTextMetrics::at(int pixels, bool bold) {
    for (Font& known : m_fonts) {
        if (known.pixels == pixels && known.bold == bold) {
            return known;
        }
    }
    QFont font = m_base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    // A text layout stacks its lines at the height it gives one line, which
    // may round up what the metrics say.
    const auto layout = layOutText(QStringLiteral("0"), font, 1e6, false, Qt::AlignLeft);
    const qreal lineHeight = std::max(layout->lineAt(0).height(), fontLineHeight(font));
    m_fonts.push_back(Font{pixels, bold, font, QFontMetrics(font), QFontMetricsF(font), lineHeight});
    return m_fonts.back();
}

const QFont& StatsTextMetrics::font(int pixels, bool bold) {
    return at(pixels, bold).font;
}

int StatsTextMetrics::widestLine(const QString& text, int pixels, bool bold) {
    const QFontMetrics& metrics = at(pixels, bold).metrics;
    // A text without a line feed skips the split.
    if (!text.contains(QLatin1Char('\n'))) {
        return metrics.horizontalAdvance(text);
    }
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// A fractional width; mainWithSuffix rounds it up to whole pixels.
qreal StatsTextMetrics::advance(const QString& text, int pixels, bool bold) {
    return at(pixels, bold).metricsF.horizontalAdvance(text);
}

int StatsTextMetrics::height(const QString& text, int pixels, bool bold) {
    const auto lines = static_cast<qreal>(text.count(QLatin1Char('\n')) + 1);
    // Rounds after multiplying, not per line: two lines of 12.4 px give 24.8, then 25.
    return static_cast<int>(std::ceil(lines * at(pixels, bold).lineHeight));
}

// Sums the widths of entries 1 up to column − 1 and skips entry 0 (Period), so both column 1
// (time) and column 0 start at 0. Column 3 starts at width[1] + width[2]. Indices past the list's
// end stop the sum at its last entry.
int statsStripColumnLeft(std::size_t column) {
    int left = 0;
    for (std::size_t i = 1; i < column && i < kStatsColumns.size(); ++i) {
        left += kStatsColumns[i].width;
    }
    return left;
}

StatsCellLayout layOutStatsCell(StatsColumn column, const StatsCellContent& content, int width,
                                StatsTextMetrics& metrics, bool withToggle) {
    const int leading = content.leadingWidth.value_or(0);
    CellBuilder cell(metrics, horizontalOf(column), kStatsCellPaddingX + leading, width - 2 * kStatsCellPaddingX - leading);
    // An empty suffix is treated like an absent one, so the main text then takes a plain line.
    if (content.suffix && !content.suffix->isEmpty()) {
        cell.mainWithSuffix(content);
    } else {
        cell.line(content.mainText, kMainPixels, content.bold, StatsTextTone::content, content.textColor);
    }
    if (content.secondLine) {
        if (column == StatsColumn::lpq) {
            cell.line(*content.secondLine, kSmallPixels, false, StatsTextTone::muted, std::nullopt);
        } else {
            cell.line(*content.secondLine, kMainPixels, content.bold, StatsTextTone::plain, std::nullopt);
        }
    }
    if (content.thirdLine) {
        cell.line(*content.thirdLine, kMainPixels, content.bold, StatsTextTone::plain, std::nullopt);
    }
    QStringList figures;
    if (content.perDay) {
        // Labels and values alternate on their own lines, giving one four-line muted text such as
        // "Per day:\n1.5\nPer kreps:\n12.0".
        figures << QStringLiteral("Per day:") << *content.perDay;
    }
    if (content.perKreps) {
        figures << QStringLiteral("Per kreps:") << *content.perKreps;
    }
    if (!figures.isEmpty()) {
        cell.line(figures.join(QLatin1Char('\n')), kSmallPixels, false, StatsTextTone::muted, std::nullopt);
    }
    StatsCellLayout layout;
    const int toggleBottom = withToggle ? kStatsCellPaddingY + kStatsToggleSize : 0;
    // The toggle reaches 2 + 18 = 20 px. With it, a single 15 px line (bottom 2 + 15 = 17) still
    // gives a height of max(17, 20) + 2 = 22.
    layout.height = std::max(cell.bottom(), toggleBottom) + kStatsCellPaddingY;
    layout.texts = cell.take();
    return layout;
}

StatsRowLayout layOutStatsRow(const StatsRow& row, const std::array<StatsCellContent, 9>& cells,
                              StatsTextMetrics& metrics) {
    StatsRowLayout layout;
    // Both aggregate kinds count as totals; any other kind gets a top margin only from
    // dividerBefore, and never a bottom margin.
    const bool total = row.kind == StatsRowKind::aggregateTop || row.kind == StatsRowKind::aggregateBottom;
    layout.marginTop = total || row.dividerBefore ? 1 : 0;
    layout.marginBottom = total ? 1 : 0;
    for (std::size_t i = 0; i < kStatsColumns.size(); ++i) {
        // Only the first cell (Period) of a toggleable row keeps room for the toggle.
        layout.cells[i] = layOutStatsCell(kStatsColumns[i].column, cells[i], kStatsColumns[i].width, metrics,
                                          i == 0 && row.toggleable);
        layout.lineHeight = std::max(layout.lineHeight, layout.cells[i].height);
    }
    return layout;
}

}  // namespace mivor::ui
