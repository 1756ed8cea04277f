// The floating go-up button: its opacity curve, hiding at zero, the click.

#include "ui/common/go_up_button.h"

#include <gtest/gtest.h>

#include <QTest>

namespace mivor::ui {
namespace {

// Checks the go-up button's opacity against the scroll offset: zero up to 100, a straight ramp to
// 0.85 at 120, then held there. It also checks that a click runs the given action and that opacity
// zero hides the button.
TEST(GoUpButtonTest, OpacityFollowsTheOffset) {
    struct Row {
        double offset;
        double opacity;
    };
    // 110 is halfway up the ramp, so 0.85 / 2 = 0.425; a negative offset stays at zero.
    for (const Row row : {Row{0, 0}, Row{99.9, 0}, Row{100, 0}, Row{110, 0.425}, Row{120, 0.85}, Row{5000, 0.85},
                          Row{-40, 0}}) {
        EXPECT_NEAR(GoUpButton::opacityForOffset(row.offset), row.opacity, 1e-9) << row.offset;
    }
}

TEST(GoUpButtonTest, ClickRunsTheActionAndZeroHidesIt) {
    QWidget host;
    int pressed = 0;
    auto* button = new GoUpButton([&] { ++pressed; }, &host);
    host.show();
    EXPECT_EQ(button->objectName(), "go_up_button");
    EXPECT_EQ(button->toolTip(), "Scroll back to top");
    // The button starts hidden even though its host is shown, until an opacity above zero is set.
    EXPECT_FALSE(button->isVisible());

    button->setOpacity(0.5);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);

    button->setOpacity(0);
    EXPECT_FALSE(button->isVisible());
}

}  // namespace
}  // namespace mivor::ui
