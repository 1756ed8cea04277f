#pragma once

// Draws the skip-duration dial: three rays with ticks and labels, the chevron
// at the chosen value on the active ray and the value plaque (twice, so one
// copy stays visible beside a finger). Interface thread.

#include <QColor>
#include <QPointF>

#include <optional>

class QPainter;
class QSizeF;

namespace mivor::ui {

struct SkipDurationScaleStyle {
    QColor tickColour;
    QColor labelBackground;

    friend bool operator==(const SkipDurationScaleStyle&, const SkipDurationScaleStyle&) = default;
};

class SkipDurationScalePainter {
public:
    // origin in the coordinates of the canvas painted on.
    SkipDurationScalePainter(QPointF origin, bool upward, std::optional<int> activeScale,
                             std::optional<double> value, SkipDurationScaleStyle style,
                             double innerRadius = 48, double scaleLength = 192);

    // Draws onto a canvas of the given size; the painter's state is restored.
    void paint(QPainter& painter, const QSizeF& size) const;

    // Whether a canvas showing previous must be redrawn to show this one.
    bool shouldRepaint(const SkipDurationScalePainter& previous) const;

    // The point at hours along ray index.
    QPointF pointAt(int index, double hours) const;

    // The highlight of the active ray, its labels, chevron and plaque.
    static QColor activeColour();

private:
    void paintRays(QPainter& painter) const;
    void paintTickLabels(QPainter& painter) const;
    void paintChevron(QPainter& painter, QPointF marker) const;
    void paintValuePlaque(QPainter& painter, QPointF marker) const;

    QPointF m_origin;
    bool m_upward;
    std::optional<int> m_activeScale;
    std::optional<double> m_value;
    SkipDurationScaleStyle m_style;
    double m_innerRadius;
    double m_scaleLength;
};

}  // namespace mivor::ui
