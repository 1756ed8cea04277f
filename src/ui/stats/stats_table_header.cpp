/*
 * Paints the header row and handles its input. The Period cell is drawn at a fixed place. The
 * other columns are drawn in a clipped strip, shifted left by the shared StatsHorizontalScroll
 * offset. Each offsetChanged signal triggers a repaint, so the header follows scrolling started
 * anywhere. columnAt maps a point back through the same geometry and rounding, which keeps
 * tooltips matched to the painted cells. Sideways wheel input over the strip writes the clamped
 * new offset back to the shared scroll.
 */
#include "ui/stats/stats_table_header.h"

#include "ui/stats/stats_cell_layout.h"
#include "ui/stats/stats_horizontal_scroll.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

constexpr int kPeriodInset = 32;
// Pixel size of the label font, independent of the widget's font size.
constexpr int kHeaderPixels = 12;

// The explicit length is used because a string_view need not end in a null character.
QString headerString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StatsTableHeader::StatsTableHeader(StatsHorizontalScroll& scroll, QWidget* parent)
    : QWidget(parent), m_scroll(&scroll) {
    setObjectName(QStringLiteral("stats_table_header"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFixedHeight(kHeight);
    connect(m_scroll, &StatsHorizontalScroll::offsetChanged, this, [this] { update(); });
}

int StatsTableHeader::stripWidth() const {
    // The width is what remains after the left margin and the fixed Period column. It is clamped
    // to 0 when the widget is narrower than both.
    return std::max(0, width() - kStatsTableLeftMargin - kStatsPeriodWidth);
}

double StatsTableHeader::shownOffset() const {
    // Paint, hit-testing and the wheel handler all read this value, so they agree on where the
    // strip sits.
    return statsStripShownOffset(m_scroll->offset(), stripWidth());
}

double StatsTableHeader::maxExtent() const {
    return statsStripMaxExtent(stripWidth());
}

std::optional<StatsColumn> StatsTableHeader::columnAt(QPoint point) const {
    // x is measured from the table's left edge, past the margin.
    const int x = point.x() - kStatsTableLeftMargin;
    if (x < 0 || point.y() < 0 || point.y() >= height()) {
        return std::nullopt;
    }
    if (x < kStatsPeriodWidth) {
        return StatsColumn::period;
    }
    // This is the position in strip content coordinates, with the offset rounded exactly as
    // paintEvent rounds it. Example: a point 10 px into the strip with offset 40.4 maps to content
    // x 50.
    const double inStrip = x - kStatsPeriodWidth + std::lround(shownOffset());
    // Index 0 is Period and is handled above. A content x that falls in the filler or past the
    // last column matches nothing.
    for (std::size_t i = 1; i < kStatsColumns.size(); ++i) {
        const int left = statsStripColumnLeft(i);
        if (inStrip >= left && inStrip < left + kStatsColumns[i].width) {
            return kStatsColumns[i].column;
        }
    }
    return std::nullopt;
}

QString StatsTableHeader::toolTipAt(QPoint point) const {
    const std::optional<StatsColumn> column = columnAt(point);
    return column ? headerString(statsColumnInfo(*column).description) : QString();
}

bool StatsTableHeader::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        // Where there is no column, any visible tip is hidden and the event is ignored. Returning
        // true in both branches keeps QWidget's default tooltip handling out.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void StatsTableHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = statsIsDark(palette());
    QFont font = this->font();
    font.setPixelSize(kHeaderPixels);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QColor text = palette().color(QPalette::WindowText);

    const auto paintCell = [&](const StatsColumnInfo& info, const QRect& cell) {
        if (const std::optional<QColor> shade = statsColumnBackgroundColor(info.column, dark)) {
            painter.fillRect(cell, *shade);
        }
        painter.setPen(text);
        if (info.column == StatsColumn::period) {
            // Period's label is left-aligned after the inset. The other labels are centred in
            // their cells.
            painter.drawText(cell.adjusted(kPeriodInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             headerString(info.label));
        } else {
            painter.drawText(cell, Qt::AlignCenter, headerString(info.label));
        }
    };

    paintCell(kStatsColumns[0], QRect(kStatsTableLeftMargin, 0, kStatsPeriodWidth, height()));
    const int stripLeft = kStatsTableLeftMargin + kStatsPeriodWidth;
    // Clipping keeps cells scrolled to the left from painting over the fixed Period cell.
    painter.setClipRect(QRect(stripLeft, 0, stripWidth(), height()));
    // origin is the widget x of strip content position 0. It moves left as the offset grows.
    const int origin = stripLeft - static_cast<int>(std::lround(shownOffset()));
    for (std::size_t i = 1; i < kStatsColumns.size(); ++i) {
        paintCell(kStatsColumns[i],
                  QRect(origin + statsStripColumnLeft(i), 0, kStatsColumns[i].width, height()));
    }
    // The filler is painted last, at its fixed content position, with the effort group's colour.
    painter.fillRect(QRect(origin + kStatsFillerLeft, 0, kStatsFillerWidth, height()),
                     *statsGroupBackgroundColor(StatsColumnGroup::effort, dark));
}

void StatsTableHeader::wheelEvent(QWheelEvent* event) {
    const std::optional<double> delta = statsStripWheelDelta(*event);
    // Vertical-only wheel input, or input over the margin or the Period column, is ignored so it
    // passes to the parent.
    if (!delta || event->position().x() < kStatsTableLeftMargin + kStatsPeriodWidth) {
        event->ignore();
        return;
    }
    event->accept();
    // Example: offset 100 with delta 30 gives 70, while delta 150 is clamped to 0.
    m_scroll->setOffset(std::clamp(shownOffset() - *delta, 0.0, maxExtent()));
}

}  // namespace mivor::ui
