#include "ui/stats/stats_horizontal_scroll.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

constexpr double kEpsilon = 0.001;
// Pixels per wheel notch (120 eighths of a degree) without pixel deltas.
constexpr double kPixelsPerNotch = 48;

}  // namespace

void StatsHorizontalScroll::setOffset(double offset) {
    offset = std::max(0.0, offset);
    if (std::abs(offset - m_offset) <= kEpsilon) {
        return;
    }
    m_offset = offset;
    emit offsetChanged(m_offset);
}

StatsStrip::StatsStrip(StatsHorizontalScroll& scroll, QWidget* content, int contentWidth, QWidget* parent)
    : QWidget(parent), m_scroll(&scroll), m_content(content), m_contentWidth(contentWidth) {
    m_content->setParent(this);
    connect(m_scroll, &StatsHorizontalScroll::offsetChanged, this, [this] { follow(); });
    follow();
}

double StatsStrip::maxExtent() const {
    return std::max(0, m_contentWidth - width());
}

QSize StatsStrip::sizeHint() const {
    return {m_contentWidth, m_content->sizeHint().height()};
}

QSize StatsStrip::minimumSizeHint() const {
    return {0, m_content->minimumSizeHint().height()};
}

void StatsStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

void StatsStrip::follow() {
    m_shown = std::clamp(m_scroll->offset(), 0.0, maxExtent());
    m_content->setGeometry(-static_cast<int>(std::lround(m_shown)), 0, m_contentWidth, height());
}

void StatsStrip::wheelEvent(QWheelEvent* event) {
    // A horizontal wheel, or Shift with the vertical one, moves every strip;
    // a plain vertical wheel is the page's.
    double delta = 0;
    const bool shifted = event->modifiers().testFlag(Qt::ShiftModifier);
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta().x() != 0 ? event->pixelDelta().x() : (shifted ? event->pixelDelta().y() : 0);
    } else {
        const QPoint angle = event->angleDelta();
        const int notches = angle.x() != 0 ? angle.x() : (shifted ? angle.y() : 0);
        delta = notches / 120.0 * kPixelsPerNotch;
    }
    if (delta == 0) {
        event->ignore();
        return;
    }
    event->accept();
    m_scroll->setOffset(std::clamp(m_shown - delta, 0.0, maxExtent()));
}

}  // namespace mivor::ui
