/*
 * Builds one real widget per statistics cell from a StatsCellContent: SelectableText labels
 * stacked in a vertical layout, optionally to the right of a fixed-width leading area that holds a
 * caller's widget. The widget also paints its column's background shade. Font sizes, the 8 px
 * shrink floor, the 4/2 px margins and the 2 px suffix gap are the same numbers layOutStatsCell
 * uses. The texts are set only at construction; paintEvent reads only the column and the palette.
 */
#include "ui/stats/stats_cell_widget.h"

#include "ui/common/selectable_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace mivor::ui {
namespace {

constexpr int kMainPixels = 12;
constexpr int kSmallPixels = 10;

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

constexpr int kMinPixels = 8;

// A line of the cell; its text shrinks to fit `available` px, down to 8 px.
SelectableText* line(const QString& text, int pixels, bool bold, std::optional<QColor> colour,
                     Qt::Alignment alignment, int available) {
    auto* label = new SelectableText(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    const auto widest = [&font](const QString& lines) {
        int result = 0;
        for (const QString& each : lines.split(QLatin1Char('\n'))) {
            result = std::max(result, QFontMetrics(font).horizontalAdvance(each));
        }
        return result;
    };
    while (font.pixelSize() > kMinPixels && widest(text) > available) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    label->setFont(font);
    label->setTextColour(std::move(colour));
    label->setWordWrap(false);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

}  // namespace

bool statsIsDark(const QWidget& widget) {
    // A window colour with lightness below 128 on the 0–255 scale counts as dark.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

StatsCellWidget::StatsCellWidget(StatsColumn column, const StatsCellContent& content, int width, QWidget* leading,
                                 QWidget* parent)
    : QWidget(parent), m_column(column), m_content(content) {
    setFixedWidth(width);
    const Qt::Alignment align = horizontalOf(column);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    const bool lpq = column == StatsColumn::lpq;
    // 8 is the 4 px margin on each side, matching the layouts' contents margins below.
    const int available = width - 8 - content.leadingWidth.value_or(0);

    // Layouts only where a cell needs them: thousands of cells make a table.
    QVBoxLayout* lines = nullptr;
    // A null leading widget still gets its fixed-width area, which then acts as a plain indent.
    // The area's stretch holds the leading widget at the top-left, and the lines take stretch
    // factor 1 for the rest of the row.
    if (content.leadingWidth) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(0);
        auto* area = new QWidget;
        area->setFixedWidth(*content.leadingWidth);
        auto* areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        if (leading != nullptr) {
            areaColumn->addWidget(leading, 0, Qt::AlignLeft | Qt::AlignTop);
        }
        areaColumn->addStretch(1);
        row->addWidget(area);
        lines = new QVBoxLayout;
        row->addLayout(lines, 1);
    } else {
        lines = new QVBoxLayout(this);
        lines->setContentsMargins(4, 2, 4, 2);
    }
    lines->setSpacing(0);

    SelectableText* mainText = line(content.mainText, kMainPixels, content.bold, content.textColor, align, available);
    if (content.suffix && !content.suffix->isEmpty()) {
        auto* mainLine = new QHBoxLayout;
        mainLine->setContentsMargins(0, 0, 0, 0);
        mainLine->setSpacing(2);
        // The stretches place the main text and suffix as one group: both sides when centred, only
        // before when right-aligned, only after when left-aligned.
        if (align != Qt::AlignLeft) {
            mainLine->addStretch(1);
        }
        mainLine->addWidget(mainText);
        mainLine->addWidget(line(*content.suffix, kSmallPixels, false, content.textColor, align, available), 0,
                            Qt::AlignBottom);
        if (align != Qt::AlignRight) {
            mainLine->addStretch(1);
        }
        lines->addLayout(mainLine);
    } else {
        lines->addWidget(mainText);
    }
    if (content.secondLine) {
        // Outside the LPQ column, the second line keeps the main size and boldness but drops the
        // content colour.
        lines->addWidget(lpq ? line(*content.secondLine, kSmallPixels, false, muted, align, available)
                             : line(*content.secondLine, kMainPixels, content.bold, std::nullopt, align, available));
    }
    if (content.thirdLine) {
        lines->addWidget(line(*content.thirdLine, kMainPixels, content.bold, std::nullopt, align, available));
    }
    // The per-day and per-kreps lines share one text: a table of years
    // holds thousands of cells, and each widget counts.
    QStringList figures;
    if (content.perDay) {
        figures << QStringLiteral("Per day:") << *content.perDay;
    }
    if (content.perKreps) {
        figures << QStringLiteral("Per kreps:") << *content.perKreps;
    }
    if (!figures.isEmpty()) {
        lines->addWidget(line(figures.join(QLatin1Char('\n')), kSmallPixels, false, muted, align, available));
    }
    // Keeps the lines at the top when the row is taller than this cell.
    lines->addStretch(1);
}

void StatsCellWidget::paintEvent(QPaintEvent*) {
    // Without a column shade nothing is painted, and the parent's background shows through.
    if (const std::optional<QColor> shade = statsColumnBackgroundColor(m_column, statsIsDark(*this))) {
        QPainter painter(this);
        painter.fillRect(rect(), *shade);
    }
}

}  // namespace mivor::ui
