// The pinch-zoom arithmetic alone: scale from the fingers' distance, the
// snap back, panning within the content's edges, and which pointer does
// what.

#include "ui/foundation/pinch_zoom_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The clamp bounds checked below come from this viewport: at scale 2, x ranges over [-400, 0] and
// y over [-300, 0].
constexpr double kWidth = 400;
constexpr double kHeight = 300;

PinchZoomModel viewport() {
    PinchZoomModel model;
    model.setViewport(QSizeF(kWidth, kHeight));
    return model;
}

// Two fingers 100 px apart around (200, 150), moved to `spread` px apart
// around the same midpoint.
PinchZoomModel pinched(double spread, bool lift = true) {
    // The fingers start 100 px apart, so the scale equals the new spread divided by 100, then
    // clamped. With lift false both pointers stay down and pinching() remains true.
    PinchZoomModel model = viewport();
    model.press(1, {150, 150});
    model.press(2, {250, 150});
    model.move(1, {200 - spread / 2, 150});
    model.move(2, {200 + spread / 2, 150});
    if (lift) {
        model.release(1);
        model.release(2);
    }
    return model;
}

TEST(PinchZoomModelTest, TheFingersDistanceSetsTheScaleWithinOneToThree) {
    struct Case {
        const char* name;
        double spread;
        double scale;
    };
    // 200 gives 2 and 150 gives 1.5; 400 would give 4 but is capped at 3, and 50 would give 0.5
    // but is held at 1.
    for (const Case& row : {Case{"twice the distance", 200, 2.0}, Case{"four times", 400, 3.0},
                            Case{"narrowing", 50, 1.0}, Case{"a little", 150, 1.5}}) {
        SCOPED_TRACE(row.name);
        const PinchZoomModel model = pinched(row.spread, false);
        EXPECT_DOUBLE_EQ(model.scale(), row.scale);
        EXPECT_TRUE(model.pinching());
    }
}

TEST(PinchZoomModelTest, APinchReleasedAtOnePointZeroOneFiveSnapsBack) {
    // A spread of 101.5 gives 1.015, and releasing there returns the scale to 1 and the offset to
    // zero. A spread of 103 gives 1.03, which stays.
    PinchZoomModel model = pinched(101.5);
    EXPECT_DOUBLE_EQ(model.scale(), 1.0);
    EXPECT_EQ(model.offset(), QPointF(0, 0));
    EXPECT_FALSE(model.pinching());

    PinchZoomModel kept = pinched(103);
    EXPECT_DOUBLE_EQ(kept.scale(), 1.03);
}

// The spread doubles from 100 to 200, so the scale becomes 2. The content point under the start
// midpoint (150, 100) must then lie under the new midpoint (180, 120), to within 1e-9.
TEST(PinchZoomModelTest, TheContentPointUnderTheStartMidpointStaysUnderTheNewOne) {
    PinchZoomModel model = viewport();
    model.press(1, {100, 100});
    model.press(2, {200, 100});
    const QPointF startFocal(150, 100);
    const QPointF contentBefore = model.toContent(startFocal);
    // Spread to 200 px around a midpoint that moved to (180, 120).
    model.move(1, {80, 120});
    model.move(2, {280, 120});
    EXPECT_DOUBLE_EQ(model.scale(), 2.0);
    const QPointF contentAfter = model.toContent({180, 120});
    EXPECT_NEAR(contentAfter.x(), contentBefore.x(), 1e-9);
    EXPECT_NEAR(contentAfter.y(), contentBefore.y(), 1e-9);
}

TEST(PinchZoomModelTest, OnePointerPansOnlyWhenZoomedAndNeverPastTheEdges) {
    // At scale 1 a single pointer cannot pan: move returns false and the offset stays at zero.
    PinchZoomModel flat = viewport();
    flat.press(1, {100, 100});
    EXPECT_FALSE(flat.move(1, {150, 150}));
    EXPECT_EQ(flat.offset(), QPointF(0, 0));

    PinchZoomModel model = pinched(200);
    ASSERT_DOUBLE_EQ(model.scale(), 2.0);
    const QPointF start = model.offset();
    model.press(-1, {100, 100});
    // At scale 2, moving the pointer by (-10, -5) shifts the offset by exactly that amount, and
    // move reports the change.
    EXPECT_TRUE(model.move(-1, {90, 95}));
    EXPECT_EQ(model.offset(), start + QPointF(-10, -5));
    // Far beyond every edge: clamped to [w(1 - s), 0] x [h(1 - s), 0].
    model.move(-1, {5000, 5000});
    EXPECT_EQ(model.offset(), QPointF(0, 0));
    model.move(-1, {-5000, -5000});
    EXPECT_EQ(model.offset(), QPointF(kWidth * (1 - 2), kHeight * (1 - 2)));
    // Releasing the panning pointer clears its anchor.
    model.release(-1);
    EXPECT_FALSE(model.panAnchor());
}

TEST(PinchZoomModelTest, AThirdPointerIsOnlyRecorded) {
    // The third pointer is stored, but moving it changes neither the scale nor a pan, and move
    // returns false.
    PinchZoomModel model = pinched(200, false);
    const double scale = model.scale();
    model.press(3, {10, 10});
    EXPECT_EQ(model.pointers().size(), 3U);
    EXPECT_FALSE(model.move(3, {60, 60}));
    EXPECT_DOUBLE_EQ(model.scale(), scale);
    EXPECT_FALSE(model.panAnchor());
}

TEST(PinchZoomModelTest, LiftingOneFingerOfAPinchPansFromTheOther) {
    // The spread goes from 100 to 150 px, giving scale 1.5. Lifting finger 1 ends the pinch, and
    // finger 2's last position (325, 150) becomes the pan anchor. Its next move of (-10, -10) is
    // applied through clampOffset at 1.5.
    PinchZoomModel model = viewport();
    model.press(1, {150, 150});
    model.press(2, {250, 150});
    model.move(1, {175, 150});
    model.move(2, {325, 150});
    ASSERT_DOUBLE_EQ(model.scale(), 1.5);
    model.release(1);
    EXPECT_FALSE(model.pinching());
    ASSERT_TRUE(model.panAnchor());
    EXPECT_EQ(*model.panAnchor(), QPointF(325, 150));
    const QPointF before = model.offset();
    EXPECT_TRUE(model.move(2, {315, 140}));
    EXPECT_EQ(model.offset(), model.clampOffset(before + QPointF(-10, -10), 1.5));
}

TEST(PinchZoomModelTest, ACancelledPinchClearsTheAnchor) {
    // Unlike a release, cancelling one finger leaves no pan anchor. The other pointer stays
    // recorded, and the scale stays at 3 with no snap back.
    PinchZoomModel model = pinched(300, false);
    model.cancel(1);
    EXPECT_FALSE(model.pinching());
    EXPECT_FALSE(model.panAnchor());
    EXPECT_EQ(model.pointers().size(), 1U);
    EXPECT_DOUBLE_EQ(model.scale(), 3.0);
}

TEST(PinchZoomModelTest, AMoveOfAnUnknownPointerIsIgnoredAndResetOnlyActsWhenZoomed) {
    // An unknown pointer id is neither added nor acted on. reset returns true only when there was
    // a zoom to undo; it then restores scale 1 and offset zero.
    PinchZoomModel model = viewport();
    EXPECT_FALSE(model.move(7, {1, 1}));
    EXPECT_TRUE(model.pointers().empty());
    EXPECT_FALSE(model.reset());
    PinchZoomModel zoomed = pinched(200);
    EXPECT_TRUE(zoomed.reset());
    EXPECT_DOUBLE_EQ(zoomed.scale(), 1.0);
    EXPECT_EQ(zoomed.offset(), QPointF(0, 0));
}

TEST(PinchZoomModelTest, TwoFingersOnOneSpotScaleNothing) {
    // The fingers start at zero distance, so spreading them leaves the scale at 1 and move returns
    // false.
    PinchZoomModel model = viewport();
    model.press(1, {100, 100});
    model.press(2, {100, 100});
    EXPECT_FALSE(model.move(2, {200, 100}));
    EXPECT_DOUBLE_EQ(model.scale(), 1.0);
}

}  // namespace
}  // namespace mivor::ui
