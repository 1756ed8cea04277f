#include "ui/common/skip_duration_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mivor::ui::skip_duration {
namespace {

// Distances closer than this are a tie: a point on the bisector of two rays
// must give the lower index even though rounding makes one side a hair nearer.
constexpr double kTieTolerance = 1e-9;

double projection(QPointF offset, QPointF direction) {
    return offset.x() * direction.x() + offset.y() * direction.y();
}

double perpendicularDistance(QPointF offset, QPointF direction) {
    return std::fabs(direction.y() * offset.x() - direction.x() * offset.y());
}

}  // namespace

const std::array<ScaleDef, 3>& scales() {
    // 730.485 h is a twelfth of a year of 365.2425 days. The year itself stays
    // below the 8766 h from which durations are written in years, so its label
    // reads "12 mon".
    static const std::array<ScaleDef, 3> table{{
        {0, 24, -35, {0, 1, 6, 12, 18, 24}, {1, 12, 24}},
        {1, 720, 0, {0, 24, 168, 336, 504, 720}, {24, 336, 720}},
        {2, 8765.82, 35, {0, 730.485, 2191.455, 4382.91, 6574.365, 8765.82},
         {730.485, 4382.91, 8765.82}},
    }};
    return table;
}

QPointF scaleDirection(int index, bool upward) {
    const double theta = scales().at(static_cast<std::size_t>(index)).angle * std::numbers::pi / 180;
    return {std::sin(theta), (upward ? -1.0 : 1.0) * std::cos(theta)};
}

Snap snapToScale(QPointF offset, bool upward, std::optional<int> activeScale, bool hasValue,
                 double innerRadius) {
    int nearest = 0;
    double nearestDistance = 0;
    double nearestProjection = 0;
    for (const ScaleDef& scale : scales()) {
        const QPointF direction = scaleDirection(scale.index, upward);
        const double distance = perpendicularDistance(offset, direction);
        if (scale.index == 0 || distance < nearestDistance - kTieTolerance) {
            nearest = scale.index;
            nearestDistance = distance;
            nearestProjection = projection(offset, direction);
        }
    }

    Snap snap{nearest, std::nullopt};
    double along = nearestProjection;
    // Once a value is shown the active ray is sticky near the origin, where
    // the rays are close together and a small wobble would jump between them.
    if (activeScale && *activeScale != nearest && hasValue && nearestProjection <= innerRadius) {
        snap.scale = *activeScale;
        along = projection(offset, scaleDirection(*activeScale, upward));
    }

    const double maxHours = scales().at(static_cast<std::size_t>(snap.scale)).maxHours;
    const double r = std::clamp(along, innerRadius, innerRadius + kScaleLength) - innerRadius;
    if (r > 0) {
        snap.hours = std::clamp(r / kScaleLength * maxHours, 0.0, maxHours);
    }
    return snap;
}

}  // namespace mivor::ui::skip_duration
