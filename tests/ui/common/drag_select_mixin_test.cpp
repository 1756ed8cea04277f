/*
 * Drives DragSelectMixin through CardList, a widget that stacks twelve cards and implements the
 * mixin's hooks over a set of card numbers. CardList counts each toggle or whole-selection
 * replacement in rebuilds. The parameterised test presses on the strip at x 20, moves through the
 * window in 10 px steps, releases, and then compares the selection, starting each time with cards
 * 6 and 7 selected. The rows show that the pressed card's state is painted over the range, that
 * cards left behind return to their earlier state, and that a press in a gap does nothing. Further
 * tests cover single taps and the strip's geometry.
 */
#include "ui/common/drag_select_mixin.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The card pitch is 50 px, a 40 px card plus a 10 px gap, so the list is 12 × 50 = 600 px high.
constexpr int kCardHeight = 40;
constexpr int kGap = 10;
constexpr int kCards = 12;

// A list of twelve 40-px cards, 10 px apart, with the strip over their left
// edge. Items are the card numbers.
class CardList : public QWidget, public DragSelectMixin<int> {
public:
    CardList() {
        resize(300, kCards * (kCardHeight + kGap));
        for (int i = 0; i < kCards; ++i) {
            auto* card = new QWidget(this);
            card->setGeometry(0, i * (kCardHeight + kGap), 300, kCardHeight);
            m_cards.emplace_back(card);
        }
        buildDragSelectOverlay(this);
    }

    // Middle of card i; for card 5 that is 5 × 50 + 20 = 270.
    static int cardCentreY(int index) { return index * (kCardHeight + kGap) + kCardHeight / 2; }
    // Middle of the gap below card i; for gap 4 that is 4 × 50 + 40 + 5 = 245, a height on no
    // card.
    static int gapY(int index) { return index * (kCardHeight + kGap) + kCardHeight + kGap / 2; }

    Selection selection;
    int rebuilds = 0;

protected:
    int dragSelectItemCount() const override { return kCards; }
    int dragSelectItemAt(int index) const override { return index; }
    bool dragSelectIsSelected(int index) const override { return selection.contains(index); }
    // erase returns 0 when the card was absent, so one call removes a selected card or else adds
    // it.
    void dragSelectToggleItem(const int& item) override {
        if (!selection.erase(item)) {
            selection.insert(item);
        }
        ++rebuilds;
    }
    std::vector<QPointer<QWidget>> dragSelectCardKeys() const override { return m_cards; }
    Selection dragSelectSelection() const override { return selection; }
    // Replaces the whole selection at once and counts as a rebuild, so the tap test can see when
    // neither hook ran.
    void setDragSelectSelection(Selection next) override {
        selection = std::move(next);
        ++rebuilds;
    }

private:
    std::vector<QPointer<QWidget>> m_cards;
};

struct DragRow {
    const char* name;
    int pressY;
    // Card centres visited in order after the press.
    std::vector<int> path;
    std::set<int> expected;

    friend void PrintTo(const DragRow& row, std::ostream* os) { *os << row.name; }
};

class DragSelectTest : public testing::TestWithParam<DragRow> {
protected:
    void SetUp() override {
        m_list = std::make_unique<CardList>();
        m_list->selection = {6, 7};
        m_list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    }

    QWindow* handle() const { return m_list->windowHandle(); }

    std::unique_ptr<CardList> m_list;
};

// Drags on the strip, through the window as from a real mouse, with moves in
// 10 px steps between the visited heights.
TEST_P(DragSelectTest, PaintsTheAnchorsStateOverTheRange) {
    const DragRow& row = GetParam();
    // Events go to the window handle rather than the widget, so Qt delivers them to the child
    // under the point, which at x 20 is the strip.
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(20, row.pressY));
    int y = row.pressY;
    for (const int target : row.path) {
        // Steps 10 px at a time until within 10 px of the target, then moves exactly onto it; from
        // 270 to 470 the moves are 280, 290, …, 460, then 470.
        const int step = target > y ? 10 : -10;
        while (std::abs(target - y) > 10) {
            y += step;
            QTest::mouseMove(handle(), QPoint(20, y));
        }
        y = target;
        QTest::mouseMove(handle(), QPoint(20, y));
    }
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(20, y));
    EXPECT_EQ(m_list->selection, row.expected);
    EXPECT_FALSE(m_list->isDragSelecting());
}

// In BackBeyondTheAnchor the drag from unselected card 5 first clears 6 and 7. On the way up to
// card 2, cards 6 to 9 are left behind and return to their earlier state. Cards 2 to 4 take the
// anchor's unselected state, which they already had.
INSTANTIATE_TEST_SUITE_P(
    CardsSixAndSevenSelected, DragSelectTest,
    testing::Values(
        DragRow{"FromUnselectedCardDeselects", CardList::cardCentreY(5), {CardList::cardCentreY(9)}, {}},
        DragRow{"FromSelectedCardSelects", CardList::cardCentreY(6), {CardList::cardCentreY(9)},
                {6, 7, 8, 9}},
        DragRow{"CardsLeftOnTheWayBackReturnToTheirState", CardList::cardCentreY(6),
                {CardList::cardCentreY(9), CardList::cardCentreY(7)}, {6, 7}},
        DragRow{"UpwardsFromSelectedCard", CardList::cardCentreY(7), {CardList::cardCentreY(3)},
                {3, 4, 5, 6, 7}},
        DragRow{"PressInAGapIsInert", CardList::gapY(4), {CardList::cardCentreY(9)}, {6, 7}},
        DragRow{"BackBeyondTheAnchor", CardList::cardCentreY(5),
                {CardList::cardCentreY(9), CardList::cardCentreY(2)}, {6, 7}}),
    [](const testing::TestParamInfo<DragRow>& row) { return std::string(row.param.name); });

TEST_F(DragSelectTest, TapBesideACardTogglesItAndBesideAGapDoesNothing) {
    // A tap without moves toggles the card beside it, so 3 is added and then 6 removed.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20, CardList::cardCentreY(3)));
    EXPECT_EQ(m_list->selection, (std::set<int>{3, 6, 7}));
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20, CardList::cardCentreY(6)));
    EXPECT_EQ(m_list->selection, (std::set<int>{3, 7}));
    const int rebuilds = m_list->rebuilds;
    // A tap beside a gap changes no card and calls neither hook, so rebuilds stays the same.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20, CardList::gapY(8)));
    EXPECT_EQ(m_list->selection, (std::set<int>{3, 7}));
    EXPECT_EQ(m_list->rebuilds, rebuilds);
}

TEST_F(DragSelectTest, StripCoversTheLeftEdgeAndTakesThePointer) {
    QWidget* strip = m_list->findChild<QWidget*>(QStringLiteral("drag_select_overlay"));
    ASSERT_NE(strip, nullptr);
    // The strip sits at x 0, spans the list's full height and follows later resizes.
    EXPECT_EQ(strip->geometry(), QRect(0, 0, DragSelectStrip::kWidth, m_list->height()));
    EXPECT_EQ(m_list->childAt(QPoint(20, CardList::cardCentreY(2))), strip);
    m_list->resize(300, 900);
    EXPECT_EQ(strip->height(), 900);
}

}  // namespace
}  // namespace mivor::ui
