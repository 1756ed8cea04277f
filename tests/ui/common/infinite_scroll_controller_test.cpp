/*
 * Tests InfiniteScrollController on a real QScrollArea. build makes a 300 by 400 view over content
 * of the given height, then attaches a controller whose two callbacks count page requests and
 * scrolls. The tests move the vertical scroll bar and check when the next page is asked for, and
 * that jumps and shrinking content ask for none. They also check that throwing callbacks leave the
 * controller working, and how the go-up opacity and the going-up state follow the offset.
 */
#include "ui/common/infinite_scroll_controller.h"

#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace mivor::ui {
namespace {

// A 400-px view over content of a given height.
class InfiniteScrollControllerTest : public testing::Test {
protected:
    void build(int contentHeight) {
        m_area = std::make_unique<QScrollArea>();
        m_area->resize(300, 400);
        auto* content = new QWidget;
        content->setFixedSize(280, contentHeight);
        m_area->setWidget(content);
        m_area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_area.get()));
        // The first callback counts page requests, and the second counts every scroll the
        // controller reports.
        m_controller = std::make_unique<InfiniteScrollController>([this] { ++m_nearBottom; },
                                                                  [this] { ++m_scrolls; });
        m_controller->attach(m_area.get());
    }

    QScrollBar* bar() const { return m_area->verticalScrollBar(); }

    std::unique_ptr<QScrollArea> m_area;
    std::unique_ptr<InfiniteScrollController> m_controller;
    int m_nearBottom = 0;
    int m_scrolls = 0;
};

TEST_F(InfiniteScrollControllerTest, AsksForTheNextPageAtEveryScrollPastThreeQuarters) {
    build(2000);
    const int maximum = bar()->maximum();
    ASSERT_GT(maximum, 0);
    // Rounds 75 % of the maximum up: a maximum of 1602 gives (4806 + 3) / 4 = 1202, the ceiling of
    // 1201.5.
    const int threshold = (maximum * 3 + 3) / 4;  // the first offset at 75 %
    bar()->setValue(threshold - 1);
    EXPECT_EQ(m_nearBottom, 0);
    bar()->setValue(threshold);
    EXPECT_EQ(m_nearBottom, 1);
    bar()->setValue(threshold + 10);
    bar()->setValue(maximum);
    // Each of the three settings at or past the threshold asked again, not only the first
    // crossing, and all four settings counted as scrolls.
    EXPECT_EQ(m_nearBottom, 3);
    EXPECT_EQ(m_scrolls, 4);
}

TEST_F(InfiniteScrollControllerTest, ContentThatFitsNeverAsks) {
    build(100);
    EXPECT_EQ(bar()->maximum(), 0);
    // With a maximum of 0, neither a jump nor a setValue at the very bottom asks for a page.
    m_controller->jumpToEdge(0);
    bar()->setValue(0);
    EXPECT_EQ(m_nearBottom, 0);
}

TEST_F(InfiniteScrollControllerTest, JumpToTheEndLoadsNoPage) {
    build(2000);
    m_controller->jumpToEdge(bar()->maximum());
    EXPECT_EQ(bar()->value(), bar()->maximum());
    // The jump counts as one scroll but asks for no page, even though it lands at the bottom.
    EXPECT_EQ(m_scrolls, 1);
    EXPECT_EQ(m_nearBottom, 0);
}

// A failed page takes its loading row away: the view, left at the bottom,
// is pulled up to the new end. That is no scroll of the user's and asks for
// no page; the user's next scroll at the bottom does.
TEST_F(InfiniteScrollControllerTest, ContentShrinkingUnderTheBottomAsksNothing) {
    build(2000);
    bar()->setValue(bar()->maximum());
    ASSERT_EQ(m_nearBottom, 1);
    m_area->widget()->setFixedSize(280, 1950);
    // Runs the posted layout events so the bar takes the smaller range and clamps its value to the
    // new maximum before the checks.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(m_nearBottom, 1);
    bar()->setValue(bar()->maximum() - 1);
    EXPECT_EQ(m_nearBottom, 2);
}

// A host whose page loading throws must not break the scroll bar's signal
// nor leave the controller believing a jump is still running.
TEST_F(InfiniteScrollControllerTest, ThrowingHostIsContainedAndAskedAgain) {
    build(2000);
    int attempts = 0;
    // Replacing the controller destroys the one build attached; the new one is attached below with
    // callbacks that always throw.
    m_controller = std::make_unique<InfiniteScrollController>(
        [&attempts] {
            ++attempts;
            throw std::runtime_error("page failed");
        },
        [] { throw std::runtime_error("rebuild failed"); });
    m_controller->attach(m_area.get());
    m_controller->jumpToEdge(bar()->maximum());
    // The jump's throwing rebuild asked for no page, and both user scrolls after it still ask, so
    // the throws left no jump marked as running.
    EXPECT_EQ(attempts, 0);
    bar()->setValue(bar()->maximum() - 1);
    bar()->setValue(bar()->maximum());
    EXPECT_EQ(attempts, 2);
}

TEST_F(InfiniteScrollControllerTest, GoUpButtonFadesInBetween100And120Px) {
    build(2000);
    // Opacity is 0 up to 100 px and rises linearly to 0.85 at 120 px, so 110 px, halfway, gives
    // 0.425.
    const std::pair<int, double> rows[] = {{0, 0}, {99, 0}, {100, 0}, {110, 0.425}, {120, 0.85},
                                           {900, 0.85}};
    for (const auto& [pixels, opacity] : rows) {
        bar()->setValue(pixels);
        EXPECT_DOUBLE_EQ(m_controller->goUpOpacity(), opacity) << pixels << " px";
    }
    // Once detached, the controller reports 0 whatever the offset.
    m_controller->detach();
    EXPECT_EQ(m_controller->goUpOpacity(), 0);
}

TEST_F(InfiniteScrollControllerTest, GoUpHidesTheButtonUntilTheUserScrollsDownPast100Px) {
    build(2000);
    bar()->setValue(800);
    const int scrollsBefore = m_scrolls;
    // runTask drives the goUp coroutine to its end, which scrolls to 0 and reports scrolls on the
    // way.
    test::runTask(m_controller->goUp());
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_GT(m_scrolls, scrollsBefore);
    EXPECT_TRUE(m_controller->isGoingUp());
    EXPECT_EQ(m_controller->goUpOpacity(), 0);

    // 90 px keeps the going-up state and the hidden button; only passing 100 px clears the state,
    // and 150 px then shows full opacity.
    bar()->setValue(90);
    EXPECT_TRUE(m_controller->isGoingUp());
    bar()->setValue(150);
    EXPECT_FALSE(m_controller->isGoingUp());
    EXPECT_DOUBLE_EQ(m_controller->goUpOpacity(), 0.85);
}

}  // namespace
}  // namespace mivor::ui
