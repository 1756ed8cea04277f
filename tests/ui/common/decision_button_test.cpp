#include "ui/common/decision_button.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace mivor::ui {
namespace {

QColor centreRingColour(DecisionButton& button) {
    // The left edge of the ring, half way down.
    const QImage image = button.grab().toImage();
    return image.pixelColor(2, image.height() / 2);
}

TEST(DecisionButtonTest, TapCallsTheHandlerAndKeepsTheFocusElsewhere) {
    int taps = 0;
    DecisionButton button(DecisionButton::Icon::check, Qt::green, [&taps] { ++taps; },
                          QStringLiteral("Correct"));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button.toolTip(), "Correct");
    EXPECT_EQ(button.size(), QSize(82, 82));
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
}

TEST(DecisionButtonTest, WithoutHandlerItIsGreyAndInert) {
    DecisionButton button(DecisionButton::Icon::cross, QColor(Qt::red), {}, QStringLiteral("Wrong"));
    button.show();
    EXPECT_EQ(button.effectiveColour(), QColor(0x9E, 0x9E, 0x9E));
    QTest::mouseClick(&button, Qt::LeftButton);  // nothing to call, nothing happens

    const QColor ring = centreRingColour(button);
    EXPECT_EQ(ring.red(), ring.blue());  // grey, not red

    int taps = 0;
    button.setOnTap([&taps] { ++taps; });
    EXPECT_EQ(button.effectiveColour(), QColor(Qt::red));
    const QColor red = centreRingColour(button);
    EXPECT_GT(red.red(), red.blue() + 100);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(DecisionButtonTest, ScaleSizesTheCircleAndClicksOutsideItMiss) {
    int taps = 0;
    DecisionButton button(DecisionButton::Icon::check, Qt::green, [&taps] { ++taps; }, QString());
    button.setScale(0.7);
    EXPECT_EQ(button.size(), QSize(57, 57));
    EXPECT_TRUE(button.toolTip().isEmpty());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // a corner, off the circle
    EXPECT_EQ(taps, 0);
}

}  // namespace
}  // namespace mivor::ui
