/*
 * Holds the one sideways offset that all strips share, and turns wheel events into offset deltas.
 * Each strip clamps the shared offset to its own range only when showing it. The stored offset is
 * therefore only kept at 0 or more, and it may exceed a given strip's maximum.
 */
#include "ui/stats/stats_horizontal_scroll.h"

#include "ui/stats/stats_columns.h"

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
    // Changes of 0.001 px or less are dropped without a signal, so writing back an offset that was
    // just shown does not announce it again.
    if (std::abs(offset - m_offset) <= kEpsilon) {
        return;
    }
    m_offset = offset;
    emit offsetChanged(m_offset);
}

double statsStripMaxExtent(int stripWidth) {
    // The strip content is kStatsStripWidth, 746 px. A 600 px strip can move 146 px; a strip 746
    // px or wider gets 0.
    return std::max(0, kStatsStripWidth - stripWidth);
}

double statsStripShownOffset(double offset, int stripWidth) {
    return std::clamp(offset, 0.0, statsStripMaxExtent(stripWidth));
}

std::optional<double> statsStripWheelDelta(const QWheelEvent& event) {
    double delta = 0;
    const bool shifted = event.modifiers().testFlag(Qt::ShiftModifier);
    if (!event.pixelDelta().isNull()) {
        // Pixel deltas take precedence over angle deltas. The horizontal component is used; the
        // vertical one is used only while Shift is held.
        delta = event.pixelDelta().x() != 0 ? event.pixelDelta().x() : (shifted ? event.pixelDelta().y() : 0);
    } else {
        const QPoint angle = event.angleDelta();
        const int notches = angle.x() != 0 ? angle.x() : (shifted ? angle.y() : 0);
        // One notch (120) gives 48 px, and half a notch gives 24 px.
        delta = notches / 120.0 * kPixelsPerNotch;
    }
    if (delta == 0) {
        return std::nullopt;
    }
    return delta;
}

}  // namespace mivor::ui
