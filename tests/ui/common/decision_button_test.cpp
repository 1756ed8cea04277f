#include "ui/common/decision_button.h"
#include "ui/common/focus_mark.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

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

// How a press and its click reach the button.
struct PressRow {
    const char* name;
    // Starts the press; the click follows in `finish`.
    std::function<void(DecisionButton&)> start;
    std::function<void(DecisionButton&)> finish;
    friend void PrintTo(const PressRow& row, std::ostream* os) { *os << row.name; }
};

class DecisionButtonPressTest : public testing::TestWithParam<PressRow> {};

// The handler goes while an answer runs and comes back when it ends: a press
// made in between does nothing, however late its click comes, and the next
// press taps once. The greyed button keeps the focus and draws its ring.
TEST_P(DecisionButtonPressTest, APressMadeWhileGreyedDoesNothingWhenTheHandlerComesBack) {
    const PressRow& row = GetParam();
    int taps = 0;
    const auto tap = [&taps] { ++taps; };
    DecisionButton button(DecisionButton::Icon::check, Qt::green, {}, QStringLiteral("Correct"));
    button.show();
    button.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
    button.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button.hasFocus());
    // As a keyboard user has it: the focus shows after a key.
    QTest::keyClick(&button, Qt::Key_Shift);

    const QImage greyed = button.grab().toImage();
    EXPECT_EQ(greyed.pixelColor(2, greyed.height() / 2), QColor(0x9E, 0x9E, 0x9E));
    // The focus ring, inside the border.
    const QColor window = button.palette().color(QPalette::Window);
    EXPECT_EQ(greyed.pixelColor(7, greyed.height() / 2), focusMarkColour(button.palette(), window, window));

    row.start(button);
    button.setOnTap(tap);
    row.finish(button);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(button.hasFocus());

    row.start(button);
    row.finish(button);
    EXPECT_EQ(taps, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionButtonPressTest,
    testing::Values(
        PressRow{"Mouse", [](DecisionButton& button) { QTest::mousePress(&button, Qt::LeftButton); },
                 [](DecisionButton& button) { QTest::mouseRelease(&button, Qt::LeftButton); }},
        PressRow{"Space", [](DecisionButton& button) { QTest::keyPress(&button, Qt::Key_Space); },
                 [](DecisionButton& button) { QTest::keyRelease(&button, Qt::Key_Space); }},
        // A screen reader's press goes down at once and clicks a moment later.
        PressRow{"AccessiblePress",
                 [](DecisionButton& button) {
                     QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
                     ASSERT_NE(accessible, nullptr);
                     ASSERT_NE(accessible->actionInterface(), nullptr);
                     accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                 },
                 [](DecisionButton& button) {
                     EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isDown(); }, test::kUiWaitMs));
                 }}),
    [](const testing::TestParamInfo<PressRow>& row) { return std::string(row.param.name); });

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
