// The scroll watch on a real scroll area: which ends of a scroll are the
// user's, and which moves of the page end none.

#include "ui/search/page_scroll_watch.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/virtual_row_list.h"

#include "../common/manual_ui_timers.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Each test gets a 180 by 3000 page in a 200 by 400 area. The area is shown and settled before the
// controller attaches and the watch starts, so the vertical bar already has its full range when
// watching begins.
class PageScrollWatchTest : public testing::Test {
protected:
    PageScrollWatchTest() {
        m_content = new QWidget;
        m_content->setFixedSize(180, 3000);
        m_area.setWidget(m_content);
        m_area.resize(200, 400);
        m_area.show();
        test::settle();
        m_scroll.attach(&m_area);
        m_watch.watch();
    }

    // The vertical bar is the only scroll bar the tests drive or read.
    QScrollBar* bar() const { return m_area.verticalScrollBar(); }
    // The user moves the page by the wheel or the keys: no bar is held.
    void userScrollTo(int offset) {
        // The slider is never set down here, so the move counts as a wheel or key scroll rather
        // than a drag. Settling delivers the value change to the watch.
        bar()->setValue(offset);
        test::settle();
    }
    // Time passes only through the manual timers, never on the wall clock. Settling after each
    // step delivers any end the timers produce before the test checks m_ends.
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        test::settle();
    }

    // The watch's quiet interval runs on this manual clock.
    test::ManualUiTimers m_timers;
    QObject m_context;
    QScrollArea m_area;
    // The area owns this widget once setWidget runs. The pointer is kept so a test can shrink the
    // page under the current offset.
    QWidget* m_content = nullptr;
    // Both callbacks do nothing; no test here checks loading.
    InfiniteScrollController m_scroll{[] {}, [] {}};
    // Counts the watch's end callbacks, both the user's ends and the ones the watch refuses.
    int m_ends = 0;
    // Members are built in declaration order, so this member is declared after the controller,
    // timers, context and counter it uses.
    PageScrollWatch m_watch{m_scroll, m_timers, m_context, [this] { ++m_ends; }};
};

TEST_F(PageScrollWatchTest, AWheelScrollEndsAfterAQuietIntervalAndIsTheUsers) {
    // The page must be tall enough that offsets of 300 and 600 are real moves.
    ASSERT_GT(bar()->maximum(), 1000);
    userScrollTo(300);
    userScrollTo(600);
    // One millisecond short of the 150 ms quiet interval, counted from the last move. The two
    // moves make a single end, not two.
    advance(149ms);
    EXPECT_EQ(m_ends, 0);
    advance(1ms);
    EXPECT_EQ(m_ends, 1);
    EXPECT_TRUE(m_watch.acceptScrollEnd());
}

TEST_F(PageScrollWatchTest, AJumpThatMovedThePageEndsNoUserScrollOnce) {
    // jump reports true because the page moved, from 0 to 800.
    EXPECT_TRUE(m_watch.jump(800));
    EXPECT_EQ(bar()->value(), 800);
    // The jump's own move still ends after the quiet interval, and the callback runs.
    // acceptScrollEnd then refuses that one end.
    advance(150ms);
    ASSERT_EQ(m_ends, 1);
    EXPECT_FALSE(m_watch.acceptScrollEnd());
    // The next scroll is the user's again.
    userScrollTo(900);
    advance(150ms);
    ASSERT_EQ(m_ends, 2);
    EXPECT_TRUE(m_watch.acceptScrollEnd());
}

TEST_F(PageScrollWatchTest, AJumpToWhereThePageIsLeavesTheNextEndToTheUser) {
    userScrollTo(500);
    advance(150ms);
    ASSERT_TRUE(m_watch.acceptScrollEnd());
    // The page already stands at 500, so nothing moves and jump returns false. If it still marked
    // an end, the user's later end at 100 would be refused.
    EXPECT_FALSE(m_watch.jump(500));
    // Clamped to the end: the same offset as already shown.
    userScrollTo(bar()->maximum());
    advance(150ms);
    ASSERT_TRUE(m_watch.acceptScrollEnd());
    // An offset past the maximum clamps to the maximum, which is already shown, so this jump is no
    // move either.
    EXPECT_FALSE(m_watch.jump(bar()->maximum() + 500));
    userScrollTo(100);
    advance(150ms);
    EXPECT_TRUE(m_watch.acceptScrollEnd());
}

TEST_F(PageScrollWatchTest, APageShrinkingUnderItsOffsetEndsNoScroll) {
    userScrollTo(2000);
    advance(150ms);
    ASSERT_EQ(m_ends, 1);
    // The page shrinks from 3000 to 600 px, so the bar's range falls below 2000 and Qt pulls the
    // value down. That value change must not count as a scroll.
    m_content->setFixedSize(180, 600);
    test::settle();
    ASSERT_LT(bar()->value(), 2000);
    advance(150ms);
    EXPECT_EQ(m_ends, 1);
}

TEST_F(PageScrollWatchTest, GoingUpLastsUntilTheUserScrollsAndEndsNoScrollMeanwhile) {
    userScrollTo(1000);
    advance(150ms);
    m_watch.setGoingUp();
    // Going up alone makes the watch refuse, before any new end has come.
    EXPECT_FALSE(m_watch.acceptScrollEnd());
    EXPECT_TRUE(m_watch.isGoingUp());
    userScrollTo(1200);
    // The user's move clears going up at once, with no timer advanced.
    EXPECT_FALSE(m_watch.isGoingUp());
    advance(150ms);
    EXPECT_TRUE(m_watch.acceptScrollEnd());
}

TEST_F(PageScrollWatchTest, ASkippedFlushIsTakenOnceOrForgottenAtTheUsersScrollEnd) {
    m_watch.skipNextFlush(true);
    // A skipped flush is handed out once, then it is gone.
    EXPECT_TRUE(m_watch.takeSkippedFlush());
    EXPECT_FALSE(m_watch.takeSkippedFlush());

    m_watch.skipNextFlush(true);
    userScrollTo(700);
    advance(150ms);
    ASSERT_TRUE(m_watch.acceptScrollEnd());
    // Once the user's scroll end is accepted, the pending skip is forgotten as well.
    EXPECT_FALSE(m_watch.takeSkippedFlush());
}

TEST_F(PageScrollWatchTest, TheBarsReleaseEndsTheScrollAtOnce) {
    // With the slider held, the bar is being dragged.
    bar()->setSliderDown(true);
    bar()->setValue(900);
    // 500 ms is well past the 150 ms interval, yet a held bar never ends by the timer.
    advance(500ms);
    EXPECT_EQ(m_ends, 0);
    // Letting go of the bar announces its release.
    bar()->setSliderDown(false);
    // No time is advanced: the release alone ends the scroll.
    EXPECT_EQ(m_ends, 1);
    EXPECT_TRUE(m_watch.acceptScrollEnd());
}

// --- The first visible card ------------------------------------------------------------

struct CardRow {
    // The name is both the test's suffix and what a failure prints.
    const char* name;
    int offset;
    std::size_t index;
    double fraction;

    // Lets gtest print the row's name on failure instead of its raw bytes.
    friend void PrintTo(const CardRow& row, std::ostream* os) { *os << row.name; }
};

class FirstVisibleCardTest : public testing::TestWithParam<CardRow> {};

// Four cards of 100 px; the third is not on the page (a card left behind by
// a rebuild) and is passed over.
TEST_P(FirstVisibleCardTest, FindsTheCardAtTheOffset) {
    const CardRow& row = GetParam();
    QWidget page;
    QWidget elsewhere;
    std::vector<QWidget*> cards;
    for (int i = 0; i < 4; ++i) {
        // Card 2 is parented to another widget, though its geometry still says 200 to 300.
        auto* card = new QWidget(i == 2 ? &elsewhere : &page);
        card->setGeometry(0, i * 100, 100, 100);
        cards.push_back(card);
    }
    // Returns the index of the first card on the page that reaches the offset, and how far into
    // that card the offset lies, as a fraction of the card's height.
    const auto [index, fraction] = PageScrollWatch::findFirstVisibleCard(cards, &page, row.offset);
    EXPECT_EQ(index, row.index);
    EXPECT_DOUBLE_EQ(fraction, row.fraction);
}

// Offset 25 is 25 px into the first 100 px card, giving 0.25. Offset 150 is 50 px past the second
// card's top at 100, giving 0.5. Offset 250 falls in card 2's box, but card 2 is off the page, so
// card 3 at 300 is taken with fraction 0, since the offset is above its top.
INSTANTIATE_TEST_SUITE_P(Cards, FirstVisibleCardTest,
                         testing::Values(CardRow{"top", 0, 0, 0.0}, CardRow{"intoFirst", 25, 0, 0.25},
                                         CardRow{"intoSecond", 150, 1, 0.5},
                                         CardRow{"unplacedPassedOver", 250, 3, 0.0}),
                         [](const testing::TestParamInfo<CardRow>& row) { return row.param.name; });

TEST(FirstVisibleCard, NoCardsGiveTheFirstAtItsTop) {
    QWidget page;
    // With no cards, the result is the first card at its top whatever the offset.
    const auto [index, fraction] = PageScrollWatch::findFirstVisibleCard({}, &page, 40);
    EXPECT_EQ(index, 0U);
    EXPECT_DOUBLE_EQ(fraction, 0.0);
}

// Rows of 20 to 139 px, as cards of one to several lines.
class MixedRows final : public VirtualRowList::Delegate {
public:
    // Heights run from 20 to 139 px. For example, row 0 is 20, row 1 is 73, row 2 is 126 and row 3
    // is 20 + 159 % 120 = 59. The width is ignored.
    int measureRow(std::size_t index, int /*width*/) override { return 20 + static_cast<int>((index * 53) % 120); }
    QWidget* makeRowWidget() override { return new QLabel; }
    // Binding sets nothing, so the widgets differ only in where they stand.
    void bindRowWidget(QWidget& /*widget*/, std::size_t /*index*/) override {}
};

// The capture bisects over the rows' measured boxes, most of which have no
// widget; the anchor it gives brings the page back to the same offset, and
// the anchored row's widget stands where its box says.
TEST(FirstVisibleRowTest, OverMixedHeightsItMatchesAScanAndItsAnchorComesBackExactly) {
    MixedRows rows;
    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget;
    header->setFixedHeight(90);
    column->addWidget(header);
    auto* list = new VirtualRowList(rows);
    list->setSpacing(4);
    column->addWidget(list);
    area.setWidgetResizable(true);
    area.setWidget(page);
    area.resize(300, 500);
    std::vector<VirtualRowList::Row> keys;
    for (int i = 0; i < 600; ++i) {
        keys.push_back({std::to_string(i), 1});
    }
    list->setRows(keys);
    area.show();
    test::settle();
    // The list sits below the header; the row rects are in list coordinates, so this shift puts
    // them into page coordinates.
    const int listTop = list->mapTo(page, QPoint()).y();
    // Since the page is the area's widget, boxes are in page coordinates, the same ones the scroll
    // offset uses. The box never returns nullopt here.
    const auto box = [&](std::size_t i) -> std::optional<std::pair<int, int>> {
        const QRect rect = list->rowRect(i);
        return std::make_pair(rect.top() + listTop, rect.height());
    };
    QScrollBar* bar = area.verticalScrollBar();
    // Stepping by 997 samples offsets inside rows, in the 4 px gaps between rows, and in the
    // header at offset 0.
    for (int offset = 0; offset < bar->maximum(); offset += 997) {
        std::size_t linear = 0;
        for (std::size_t i = 0; i < list->rowCount(); ++i) {
            // The reference is the first row whose bottom lies below the offset, so an offset in
            // the header or in a gap picks the next row.
            if (offset < box(i)->first + box(i)->second) {
                linear = i;
                break;
            }
        }
        const auto [index, fraction] = PageScrollWatch::findFirstVisibleRow(list->rowCount(), box, offset);
        EXPECT_EQ(index, linear) << offset;
        const auto [top, height] = *box(index);
        // An offset above the row's top, in the header or a gap, anchors at that top. Otherwise
        // the fraction times the height is truncated to an int, hence the 1 px tolerance.
        const int anchored = offset < top ? top : top + static_cast<int>(fraction * height);
        if (offset >= top) {
            EXPECT_NEAR(anchored, offset, 1) << offset;
        }
        // No settle follows: by the time setValue returns, the list must have made the anchored
        // row's widget and placed it on its measured box.
        bar->setValue(anchored);
        QWidget* widget = list->widgetFor(index);
        ASSERT_NE(widget, nullptr) << offset;
        EXPECT_EQ(widget->mapTo(page, QPoint()).y(), top) << offset;
    }
}

}  // namespace
}  // namespace mivor::ui
