/*
 * Checks snapToScale, which turns a pointer offset from the dial's origin into a chosen ray
 * (scale) and an optional number of hours. The rows give the mapping. Up to 48 px along a ray
 * gives no value. The next 192 px map linearly onto the ray's range (24, 720 or 8765.82 hours),
 * and anything further out stays at the top of that range. The later tests cover ties between rays
 * and keeping the active ray while a value is shown.
 */
#include "ui/common/skip_duration_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui::skip_duration {
namespace {

struct RayRow {
    const char* name;
    int scale;
    double distance;
    std::optional<double> hours;

    friend void PrintTo(const RayRow& row, std::ostream* os) { *os << row.name; }
};

class SnapAlongRayTest : public testing::TestWithParam<RayRow> {};

// Each row is checked both with the dial opening up and opening down, so both orientations must
// map distance to hours the same way.
TEST_P(SnapAlongRayTest, ConvertsDistanceAlongTheRayToHours) {
    const RayRow& row = GetParam();
    for (const bool upward : {true, false}) {
        const QPointF offset = scaleDirection(row.scale, upward) * row.distance;
        // No previous ray and no value shown, so only the nearest ray decides.
        const Snap snap = snapToScale(offset, upward, std::nullopt, false);
        EXPECT_EQ(snap.scale, row.scale) << "upward " << upward;
        ASSERT_EQ(snap.hours.has_value(), row.hours.has_value()) << "upward " << upward;
        if (row.hours) {
            EXPECT_NEAR(*snap.hours, *row.hours, 1e-9) << "upward " << upward;
        }
    }
}

// Worked row: DayHalfway puts 144 px along ray 0, and (144 − 48) / 192 = 0.5, which gives 12 of 24
// hours; 300 px lies past 48 + 192 = 240, so it stays at the full 24.
INSTANTIATE_TEST_SUITE_P(
    EachRay, SnapAlongRayTest,
    testing::Values(RayRow{"DayInside", 0, 40, std::nullopt},
                    RayRow{"DayAtInnerRadius", 0, 48, std::nullopt},
                    RayRow{"DayHalfway", 0, 144, 12},
                    RayRow{"DayBeyondEnd", 0, 300, 24},
                    RayRow{"MonthInside", 1, 40, std::nullopt},
                    RayRow{"MonthAtInnerRadius", 1, 48, std::nullopt},
                    RayRow{"MonthHalfway", 1, 144, 360},
                    RayRow{"MonthBeyondEnd", 1, 300, 720},
                    RayRow{"YearInside", 2, 40, std::nullopt},
                    RayRow{"YearAtInnerRadius", 2, 48, std::nullopt},
                    RayRow{"YearHalfway", 2, 144, 4382.91},
                    RayRow{"YearBeyondEnd", 2, 300, 8765.82}),
    [](const testing::TestParamInfo<RayRow>& row) { return std::string(row.param.name); });

TEST(SnapToScaleTest, ValuesVaryContinuouslyBetweenTicks) {
    // One pixel past the inner radius on ray 1 gives (49 − 48) / 192 × 720 = 3.75 hours, with no
    // rounding to a tick.
    const Snap snap = snapToScale(scaleDirection(1, true) * 49, true, std::nullopt, false);
    ASSERT_TRUE(snap.hours);
    EXPECT_NEAR(*snap.hours, 720.0 / 192, 1e-9);
}

// A point on the bisector of two rays is equally near both, and the lower index must win in either
// orientation.
TEST(SnapToScaleTest, TieBetweenTwoRaysGoesToTheLowerIndex) {
    const QPointF bisector = (scaleDirection(0, true) + scaleDirection(1, true)) * 100;
    EXPECT_EQ(snapToScale(bisector, true, std::nullopt, false).scale, 0);
    const QPointF rightBisector = (scaleDirection(1, false) + scaleDirection(2, false)) * 100;
    EXPECT_EQ(snapToScale(rightBisector, false, std::nullopt, false).scale, 1);
    // Level with the origin the outer rays are equally near, nearer than ray 1.
    EXPECT_EQ(snapToScale(QPointF(100, 0), true, std::nullopt, false).scale, 0);
}

// With ray 0 active and a value shown, a point inside the inner radius of ray 1 keeps ray 0;
// measured along ray 0 it is also too close, so no value comes out.
TEST(SnapToScaleTest, KeepsTheActiveRayNearTheOriginWhileAValueIsShown) {
    // On ray 1 but only 40 px out: ray 0 stays, measured along ray 0.
    const QPointF nearOrigin = scaleDirection(1, true) * 40;
    const Snap kept = snapToScale(nearOrigin, true, 0, true);
    EXPECT_EQ(kept.scale, 0);
    EXPECT_FALSE(kept.hours);

    // The next move, with no value left, takes the nearest ray again.
    const Snap released = snapToScale(nearOrigin, true, kept.scale, kept.hours.has_value());
    EXPECT_EQ(released.scale, 1);
}

TEST(SnapToScaleTest, SwitchesAtOnceWhenTheNearestRayReachesBeyondTheInnerRadius) {
    // At 100 px along ray 1 the point is past the inner radius, so it switches at once and reads
    // (100 − 48) / 192 × 720 = 195 hours.
    const Snap snap = snapToScale(scaleDirection(1, true) * 100, true, 0, true);
    EXPECT_EQ(snap.scale, 1);
    ASSERT_TRUE(snap.hours);
    EXPECT_NEAR(*snap.hours, (100.0 - 48) / 192 * 720, 1e-9);
}

}  // namespace
}  // namespace mivor::ui::skip_duration
