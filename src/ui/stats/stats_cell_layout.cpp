#include "ui/stats/stats_cell_layout.h"

#include "ui/common/text_measure.h"
#include "ui/stats/stats_table_model.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

constexpr int kMainPixels = 12;
constexpr int kSmallPixels = 10;
constexpr int kMinPixels = 8;
constexpr int kSuffixGap = 2;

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

int widestLine(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    if (!text.contains(QLatin1Char('\n'))) {
        return metrics.horizontalAdvance(text);
    }
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The font of a text: `pixels` high, one pixel smaller at a time while the
// text is wider than `available`, down to 8 px.
QFont fittedFont(const QString& text, const QFont& base, int pixels, bool bold, int available) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    while (font.pixelSize() > kMinPixels && widestLine(text, font) > available) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

// A text's height as a text widget takes it: its lines stacked, at least one.
int textHeight(const QString& text, const QFont& font) {
    const auto lines = static_cast<qreal>(text.count(QLatin1Char('\n')) + 1);
    return static_cast<int>(std::ceil(lines * fontLineHeight(font)));
}

// Stacks the texts of a cell from its top.
class CellBuilder {
public:
    CellBuilder(const QFont& base, Qt::Alignment alignment, int left, int available)
        : m_base(base), m_alignment(alignment), m_left(left), m_available(available) {}

    void line(const QString& text, int pixels, bool bold, StatsTextTone tone, std::optional<QColor> colour) {
        StatsCellText piece = make(text, pixels, bold, tone, std::move(colour));
        const int height = textHeight(text, piece.font);
        piece.box = QRectF(m_left, m_y, m_available, height);
        m_y += height;
        m_texts.push_back(std::move(piece));
    }

    // The main text and its small suffix side by side, aligned as one group;
    // the suffix sits on the main text's bottom.
    void mainWithSuffix(const StatsCellContent& content) {
        StatsCellText main = make(content.mainText, kMainPixels, content.bold, StatsTextTone::content,
                                  content.textColor);
        StatsCellText suffix = make(*content.suffix, kSmallPixels, false, StatsTextTone::content, content.textColor);
        const qreal mainWidth = std::ceil(QFontMetricsF(main.font).horizontalAdvance(content.mainText));
        const qreal suffixWidth = std::ceil(QFontMetricsF(suffix.font).horizontalAdvance(*content.suffix));
        const int mainHeight = textHeight(content.mainText, main.font);
        const int suffixHeight = textHeight(*content.suffix, suffix.font);
        const int lineHeight = std::max(mainHeight, suffixHeight);
        const qreal group = mainWidth + kSuffixGap + suffixWidth;
        const qreal spare = std::max<qreal>(0, m_available - group);
        qreal x = m_left;
        if (m_alignment & Qt::AlignHCenter) {
            x += std::floor(spare / 2);
        } else if (m_alignment & Qt::AlignRight) {
            x += spare;
        }
        main.box = QRectF(x, m_y, mainWidth, mainHeight);
        suffix.box = QRectF(x + mainWidth + kSuffixGap, m_y + lineHeight - suffixHeight, suffixWidth, suffixHeight);
        m_y += lineHeight;
        m_texts.push_back(std::move(main));
        m_texts.push_back(std::move(suffix));
    }

    int bottom() const { return m_y; }
    std::vector<StatsCellText> take() { return std::move(m_texts); }

private:
    StatsCellText make(const QString& text, int pixels, bool bold, StatsTextTone tone,
                       std::optional<QColor> colour) const {
        StatsCellText piece;
        piece.text = text;
        piece.font = fittedFont(text, m_base, pixels, bold, m_available);
        piece.tone = tone;
        piece.colour = std::move(colour);
        piece.alignment = m_alignment;
        return piece;
    }

    const QFont& m_base;
    Qt::Alignment m_alignment;
    int m_left;
    int m_available;
    int m_y = kStatsCellPaddingY;
    std::vector<StatsCellText> m_texts;
};

}  // namespace

int statsStripColumnLeft(std::size_t column) {
    int left = 0;
    for (std::size_t i = 1; i < column && i < kStatsColumns.size(); ++i) {
        left += kStatsColumns[i].width;
    }
    return left;
}

StatsCellLayout layOutStatsCell(StatsColumn column, const StatsCellContent& content, int width, const QFont& base,
                                bool withToggle) {
    const int leading = content.leadingWidth.value_or(0);
    CellBuilder cell(base, horizontalOf(column), kStatsCellPaddingX + leading, width - 2 * kStatsCellPaddingX - leading);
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
    layout.height = std::max(cell.bottom(), toggleBottom) + kStatsCellPaddingY;
    layout.texts = cell.take();
    return layout;
}

StatsRowLayout layOutStatsRow(const StatsRow& row, const std::array<StatsCellContent, 9>& cells, const QFont& base) {
    StatsRowLayout layout;
    const bool total = row.kind == StatsRowKind::aggregateTop || row.kind == StatsRowKind::aggregateBottom;
    layout.marginTop = total || row.dividerBefore ? 1 : 0;
    layout.marginBottom = total ? 1 : 0;
    for (std::size_t i = 0; i < kStatsColumns.size(); ++i) {
        layout.cells[i] = layOutStatsCell(kStatsColumns[i].column, cells[i], kStatsColumns[i].width, base,
                                          i == 0 && row.toggleable);
        layout.lineHeight = std::max(layout.lineHeight, layout.cells[i].height);
    }
    return layout;
}

}  // namespace mivor::ui
