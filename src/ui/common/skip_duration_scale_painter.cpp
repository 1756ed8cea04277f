/*
 * Draws the skip-duration dial from state fixed at construction. Rays with their ticks come first,
 * then boxed labels, and then, only when a ray is active, a chevron at the value and two value
 * plaques. Every position comes from pointAt, which maps hours on a ray to canvas coordinates
 * using the origin, the ray direction, the inner radius and the scale length.
 */
#include "ui/common/skip_duration_scale_painter.h"

#include "core/format_duration.h"
#include "ui/common/skip_duration_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QPen>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {
namespace {

constexpr double kActiveStroke = 2.5;
constexpr double kInactiveStroke = 2;
constexpr double kLabelledTickHalf = 4;
constexpr double kTickHalf = 2.5;
constexpr double kChevronSize = 8;
constexpr double kPlaqueOffset = 100;

// A quarter turn of the direction. For a unit direction this is the unit perpendicular along which
// ticks and chevron arms are drawn across the ray.
QPointF normalOf(QPointF direction) {
    return {-direction.y(), direction.x()};
}

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Labels and plaques both use core::formatDuration, so the widths measured for the boxes match the
// text that is drawn.
QString durationText(double hours) {
    return QString::fromStdString(core::formatDuration(hours));
}

}  // namespace

SkipDurationScalePainter::SkipDurationScalePainter(QPointF origin, bool upward,
                                                   std::optional<int> activeScale,
                                                   std::optional<double> value,
                                                   SkipDurationScaleStyle style,
                                                   double innerRadius, double scaleLength)
    : m_origin(origin),
      m_upward(upward),
      m_activeScale(activeScale),
      m_value(value),
      m_style(std::move(style)),
      m_innerRadius(innerRadius),
      m_scaleLength(scaleLength) {}

QColor SkipDurationScalePainter::activeColour() {
    return QColor(0x21, 0x96, 0xF3);  // the standard palette's blue
}

// Style equality uses the defaulted operator==, comparing both colours.
bool SkipDurationScalePainter::shouldRepaint(const SkipDurationScalePainter& previous) const {
    return m_activeScale != previous.m_activeScale || m_value != previous.m_value ||
           m_upward != previous.m_upward || !(m_style == previous.m_style);
}

QPointF SkipDurationScalePainter::pointAt(int index, double hours) const {
    const double maxHours = skip_duration::scales().at(static_cast<std::size_t>(index)).maxHours;
    const QPointF direction = skip_duration::scaleDirection(index, m_upward);
    // Hours 0 lands at the inner radius and maxHours at inner radius plus scale length. Example
    // with the defaults: pointAt(1, 336) gives 336 / 720 × 192 = 89.6, plus 48, so 137.6 px from
    // the origin along ray 1.
    return m_origin + direction * (hours / maxHours * m_scaleLength + m_innerRadius);
}

void SkipDurationScalePainter::paint(QPainter& painter, const QSizeF& /*size*/) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintRays(painter);
    paintTickLabels(painter);
    // With no active ray, nothing marks a value; with an active ray but no value, the chevron sits
    // at hours 0, the inner end.
    if (m_activeScale) {
        const QPointF marker = pointAt(*m_activeScale, m_value.value_or(0));
        paintChevron(painter, marker);
        // A zero value still shows the chevron, but no plaque.
        if (m_value && *m_value > 0) {
            paintValuePlaque(painter, marker);
        }
    }
    painter.restore();
}

void SkipDurationScalePainter::paintRays(QPainter& painter) const {
    for (const skip_duration::ScaleDef& scale : skip_duration::scales()) {
        const bool active = m_activeScale == scale.index;
        QPen pen(active ? activeColour() : m_style.tickColour, active ? kActiveStroke : kInactiveStroke);
        painter.setPen(pen);
        const QPointF direction = skip_duration::scaleDirection(scale.index, m_upward);
        painter.drawLine(m_origin + direction * m_innerRadius,
                         m_origin + direction * (m_innerRadius + m_scaleLength));

        const QPointF normal = normalOf(direction);
        for (const double tick : scale.ticks) {
            // A zero tick falls on the ray's inner end, where the line already starts, so it gets
            // no mark.
            if (tick == 0) {
                continue;
            }
            // The table writes each labelled value with the same literal as in ticks, so the exact
            // double comparison finds it.
            const bool labelled = std::find(scale.labelledTicks.begin(), scale.labelledTicks.end(),
                                            tick) != scale.labelledTicks.end();
            // The middle ray's labels sit on the ray itself and hide their ticks.
            if (labelled && scale.index == 1) {
                continue;
            }
            // Labelled ticks reach 4 px to each side of the ray (8 px across), the others 2.5 px.
            const double half = labelled ? kLabelledTickHalf : kTickHalf;
            const QPointF point = pointAt(scale.index, tick);
            painter.drawLine(point + normal * half, point - normal * half);
        }
    }
}

void SkipDurationScalePainter::paintTickLabels(QPainter& painter) const {
    const QFont font = pixelFont(11);
    const QFontMetricsF metrics(font);
    // One box size for every label, from the widest text.
    double widest = 0;
    std::optional<double> textHeight;
    for (const skip_duration::ScaleDef& scale : skip_duration::scales()) {
        for (const double tick : scale.labelledTicks) {
            widest = std::max(widest, metrics.horizontalAdvance(durationText(tick)));
            if (!textHeight) {
                textHeight = metrics.height();
            }
        }
    }
    // The box is the widest label plus 10 px by the font height plus 4 px; the 2 px top inset used
    // below centres the text vertically.
    const QSizeF box(widest + 10, textHeight.value_or(metrics.height()) + 4);

    painter.setFont(font);
    for (const skip_duration::ScaleDef& scale : skip_duration::scales()) {
        const bool active = m_activeScale == scale.index;
        const QPointF direction = skip_duration::scaleDirection(scale.index, m_upward);
        // The gap grows as the ray gets more vertical: 4·|dy| + 6, which is 10 px on a vertical
        // ray and about 9.3 px for a ray at 35°, where |dy| = cos 35° ≈ 0.82.
        const double gap = 4 * std::fabs(direction.y()) + 6;
        for (const double tick : scale.labelledTicks) {
            const QPointF anchor = pointAt(scale.index, tick);
            double left = anchor.x() - box.width() / 2;
            // The left ray's labels go left of the tick, the right ray's go to the right, and the
            // middle ray's are centred on the ray, which is why its labelled ticks are skipped.
            if (scale.index == 0) {
                left = anchor.x() - gap - box.width();
            } else if (scale.index == 2) {
                left = anchor.x() + gap;
            }
            const QRectF rect(QPointF(left, anchor.y() - box.height() / 2), box);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.labelBackground);
            painter.drawRoundedRect(rect, 3, 3);

            const QString text = durationText(tick);
            painter.setPen(active ? activeColour() : m_style.tickColour);
            // Each text is centred horizontally in the shared box by its own advance.
            const double textLeft = rect.left() + (rect.width() - metrics.horizontalAdvance(text)) / 2;
            painter.drawText(QPointF(textLeft, rect.top() + 2 + metrics.ascent()), text);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void SkipDurationScalePainter::paintChevron(QPainter& painter, QPointF marker) const {
    const QPointF direction = skip_duration::scaleDirection(*m_activeScale, m_upward);
    const QPointF normal = normalOf(direction);
    QPen pen(activeColour(), kActiveStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Both arms start 8 px back along the ray and 8 px to either side, and meet at the marker, so
    // the chevron points outward along the ray.
    const QPointF back = marker - direction * kChevronSize;
    painter.drawLine(back + normal * kChevronSize, marker);
    painter.drawLine(back - normal * kChevronSize, marker);
}

void SkipDurationScalePainter::paintValuePlaque(QPainter& painter, QPointF marker) const {
    const QFont font = pixelFont(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString text = durationText(*m_value);
    // The text is padded 6 px on each side and 4 px top and bottom, matching the offsets used when
    // it is drawn.
    const QSizeF box(metrics.horizontalAdvance(text) + 12, metrics.height() + 8);

    const QPointF direction = skip_duration::scaleDirection(*m_activeScale, m_upward);
    const double gap = 4 * std::fabs(direction.y()) + 6;
    // Towards the inside of the fan, so the plaque does not cover other rays.
    double left = marker.x() - box.width() / 2;
    // This mirrors the label placement: ray 0's plaque goes right of the marker, ray 2's left, and
    // ray 1's is centred.
    if (*m_activeScale == 0) {
        left = marker.x() + gap;
    } else if (*m_activeScale == 2) {
        left = marker.x() - gap - box.width();
    }

    // The ray's vertical extent from inner end to outer end, whichever way the dial opens.
    const double innerY = pointAt(*m_activeScale, 0).y();
    const double outerY =
        pointAt(*m_activeScale, skip_duration::scales().at(static_cast<std::size_t>(*m_activeScale)).maxHours).y();
    const double lowest = std::min(innerY, outerY);
    const double highest = std::max(innerY, outerY);

    painter.setFont(font);
    // One copy is placed 100 px above the marker and one 100 px below, each clamped into the ray's
    // vertical span, so a copy sits at the ray's end when the marker is near it.
    for (const double centreY : {marker.y() - kPlaqueOffset, marker.y() + kPlaqueOffset}) {
        const double y = std::clamp(centreY, lowest, highest);
        const QRectF rect(QPointF(left, y - box.height() / 2), box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(activeColour());
        painter.drawRoundedRect(rect, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(rect.left() + 6, rect.top() + 4 + metrics.ascent()), text);
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace mivor::ui
