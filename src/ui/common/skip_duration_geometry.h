#pragma once

// The geometry of the skip-duration dial: three rays fanning out from an
// origin, each standing for a range of hours, and how a pointer position is
// turned into a ray and a number of hours. Pure functions, any thread.

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace mivor::ui::skip_duration {

// Length of every ray beyond the inner radius, px.
inline constexpr double kScaleLength = 192;
// Where the rays begin at every use, px.
inline constexpr double kDefaultInnerRadius = 48;

struct ScaleDef {
    int index = 0;
    // The hours at the outer end of the ray.
    double maxHours = 0;
    // Degrees from the vertical; negative leans left.
    double angle = 0;
    std::vector<double> ticks;
    // A subset of ticks that carry a label.
    std::vector<double> labelledTicks;
};

// The three rays, left to right: up to a day, a month and a year.
const std::array<ScaleDef, 3>& scales();

// Unit vector along ray index; y grows downwards, so upward rays have y < 0.
QPointF scaleDirection(int index, bool upward);

struct Snap {
    int scale = 0;
    // Absent within innerRadius of the origin along the chosen ray.
    std::optional<double> hours;
};

// The ray and hours for a pointer at offset from the origin. The nearest ray
// by perpendicular distance wins (ties to the lower index), except that while
// activeScale holds a value it is kept unless the nearest ray's projection
// exceeds innerRadius. Hours = (clamp(p, inner, inner + 192) - inner) / 192 ×
// maxHours for projection p on the chosen ray, continuous, absent when 0.
Snap snapToScale(QPointF offset, bool upward, std::optional<int> activeScale, bool hasValue,
                 double innerRadius = kDefaultInnerRadius);

}  // namespace mivor::ui::skip_duration
