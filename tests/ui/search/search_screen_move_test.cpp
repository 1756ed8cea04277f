// The search screen's move of its selection while the worker may be slow:
// the user's presses, the move dialog's wait on virtual time, the worker's
// answer released before or after it; and the move as a user makes it, with
// the keyboard in a moved row.

#include "ui/common/bulk_actions_panel.h"
#include "ui/common/phrase_card.h"
#include "ui/common/virtual_row_list.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"

#include "../decks_common/move_timing_cases.h"
#include "search_screen_fixture.h"
#include "../support/window_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <ostream>

namespace mivor::ui::search_test {
namespace {

class SearchMoveTimingTest : public SearchScreenTest, public testing::WithParamInterface<test::MoveTimingCase> {
protected:
    // Searches "cat", selects rows 2 and 5 and moves them to Español; the
    // worker holds the move.
    void startMove() {
        m_hold = test::isMove;
        SearchScreen& shown = screen();
        type("cat");
        ASSERT_EQ(shown.resultRows().size(), 10U);
        m_moved = {shown.resultRows()[2].phraseUuid, shown.resultRows()[5].phraseUuid};
        shown.onSelectPhrase(shown.resultRows()[2]);
        shown.onTogglePhraseSelection(shown.resultRows()[5]);
        settle();
        ASSERT_NE(shown.bulkActionsPanel(), nullptr);
        QTest::mouseClick(shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button")),
                          Qt::LeftButton);
        settle();
        MovePhrasesDeckDialog* move = moveDialog();
        ASSERT_NE(move, nullptr);
        test::clickMoveTo(*move, kD2);
        settle();
        ASSERT_EQ(count<app::PhraseBulkMoveRequest>(), 1U);
    }

    // The move dialog while it is shown, else null.
    MovePhrasesDeckDialog* moveDialog() const {
        for (auto* dialog : m_window->scope()->findChildren<MovePhrasesDeckDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    void passTheWaitLimit() {
        m_timers.advance(kMoveWaitLimit);
        settle();
    }

    void answerMove(bool succeeds) {
        if (!succeeds) {
            m_world.fail = test::failMoves;
        }
        release(test::isMove);
    }

    bool shown(const std::string& uuid) const {
        for (const db::Phrase& row : screen().resultRows()) {
            if (row.phraseUuid == uuid) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> m_moved;
};

TEST_P(SearchMoveTimingTest, ALateAnswerIsNoFailureAndTheScreenShowsWhatItSays) {
    const test::MoveTimingCase& row = GetParam();
    SearchScreen& screenShown = open();
    startMove();
    if (row.late) {
        passTheWaitLimit();
        EXPECT_EQ(moveDialog(), nullptr);
        EXPECT_TRUE(shownInfo(kStillMovingText));
        EXPECT_EQ(errorCount(), 0U);
        EXPECT_EQ(screenShown.resultRows().size(), 10U);
        EXPECT_EQ(screenShown.selectedUuids().size(), 2U);
    }
    answerMove(row.succeeds);

    EXPECT_EQ(moveDialog(), nullptr);
    EXPECT_EQ(shownInfo(kStillMovingText), row.late);
    if (row.succeeds) {
        EXPECT_EQ(errorCount(), 0U);
        EXPECT_TRUE(shownInfo("Moved 2 phrases from Deutsch to Español."));
        EXPECT_EQ(screenShown.resultRows().size(), 8U);
        EXPECT_FALSE(shown(m_moved[0]));
        EXPECT_FALSE(shown(m_moved[1]));
        EXPECT_EQ(screenShown.totalCount(), 10);
        EXPECT_TRUE(screenShown.selectedUuids().empty());
        EXPECT_EQ(screenShown.bulkActionsPanel(), nullptr);
    } else {
        EXPECT_TRUE(shownError("Failed to move phrases. Please try again."));
        EXPECT_EQ(screenShown.resultRows().size(), 10U);
        EXPECT_EQ(screenShown.selectedUuids().size(), 2U);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchMoveTimingTest, test::moveTimingCases(), test::moveTimingCaseName);

// A late success takes the moved rows out of the results and the selection
// shown then, and leaves a row selected since.
TEST_F(SearchMoveTimingTest, ALateSuccessKeepsWhatWasSelectedSince) {
    SearchScreen& screenShown = open();
    startMove();
    passTheWaitLimit();
    const std::string since = screenShown.resultRows()[7].phraseUuid;
    screenShown.onTogglePhraseSelection(screenShown.resultRows()[7]);
    settle();
    answerMove(true);
    EXPECT_EQ(screenShown.selectedUuids(), std::set<std::string>{since});
    EXPECT_TRUE(shown(since));
    EXPECT_FALSE(shown(m_moved[0]));
    ASSERT_NE(screenShown.bulkActionsPanel(), nullptr);
}

// The move as a user makes it: two rows selected with Ctrl+click, "Move"
// opened and cancelled with Return on Cancel, opened again and the move made,
// while the keyboard is in the second row and the row after it stands across
// the view's bottom edge. Hiding the focused row's card hands the focus on
// and scrolls the page, in the middle of the rows' removal. That happens
// only while the window has the keyboard: the worker's answer comes after
// the window manager gave it back once the dialog closed (at once on a slow
// machine, or after the dialog stopped waiting).
struct MoveAsItHappenedCase {
    const char* name;
    // Tab from the card's text to its eye button before "Move".
    bool focusOnTheEye;
    // The worker answers once the dialog has stopped waiting and the window
    // is active again.
    bool answerOnceActiveAgain;
};

void PrintTo(const MoveAsItHappenedCase& row, std::ostream* os) {
    *os << row.name;
}

class SearchMoveDialogTest : public SearchScreenTest, public testing::WithParamInterface<MoveAsItHappenedCase> {
protected:
    MovePhrasesDeckDialog* moveDialog() const {
        for (auto* dialog : m_window->scope()->findChildren<MovePhrasesDeckDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    QToolButton* panelMove() const {
        BulkActionsPanel* panel = screen().bulkActionsPanel();
        return panel != nullptr ? panel->findChild<QToolButton*>(QStringLiteral("bulk_move_button")) : nullptr;
    }

    QString panelCount() const {
        BulkActionsPanel* panel = screen().bulkActionsPanel();
        auto* label = panel != nullptr ? panel->findChild<QLabel*>(QStringLiteral("selectedCount")) : nullptr;
        return label != nullptr ? label->text() : QString();
    }

    void ctrlClick(const std::string& uuid) {
        auto* card = qobject_cast<PhraseCard*>(screen().results()->row(uuid));
        ASSERT_NE(card, nullptr) << uuid;
        QTest::mouseClick(card->contentText(), Qt::LeftButton, Qt::ControlModifier);
        settle();
    }
};

TEST_P(SearchMoveDialogTest, TheMovedRowsLeaveAndTheSelectionAndPanelFollow) {
    addCats(40);
    SearchScreen& shown = open();
    type("cat");
    ASSERT_EQ(shown.resultRows().size(), 40U);
    const std::vector<db::Phrase> rows = shown.resultRows();
    const std::string first = rows[8].phraseUuid;
    const std::string second = rows[10].phraseUuid;
    QScrollArea* view = shown.shell()->scrollView();
    const std::optional<QRect> after = shown.results()->rowBox(rows[11].phraseUuid, view->widget());
    ASSERT_TRUE(after.has_value());
    view->verticalScrollBar()->setValue(after->top() + 8 - view->viewport()->height());
    settle();

    // The keyboard goes where the clicks put it only in an active window
    // (on X the window manager, or nothing, activates it late).
    m_window->scope()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window->scope(), test::kUiWaitMs));
    ctrlClick(first);
    ctrlClick(second);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    if (GetParam().focusOnTheEye) {
        // From the clicked text, Tab goes on through the row's stops to its eye.
        QWidget* eye = shown.results()->row(second)->findChild<QToolButton*>(QStringLiteral("quick_view_button"));
        for (int tab = 0; tab < 4 && QApplication::focusWidget() != eye; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        ASSERT_EQ(QApplication::focusWidget(), eye);
    }
    ASSERT_EQ(shown.selectedUuids(), (std::set<std::string>{first, second}));
    ASSERT_EQ(panelCount(), QStringLiteral("2 selected"));

    // Opened, and cancelled with Return on Cancel.
    ASSERT_NE(panelMove(), nullptr);
    QTest::mouseClick(panelMove(), Qt::LeftButton);
    settle();
    MovePhrasesDeckDialog* move = moveDialog();
    ASSERT_NE(move, nullptr);
    // Under a window manager the dialog has the keyboard a moment later.
    ASSERT_TRUE(test::waitUntilActive(*move));
    for (int tab = 0; tab < 6 && !move->cancelButton()->hasFocus(); ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(move->cancelButton()->hasFocus());
    QTest::keyClick(move->cancelButton(), Qt::Key_Return);
    settle();
    ASSERT_EQ(moveDialog(), nullptr);
    ASSERT_EQ(shown.selectedUuids().size(), 2U);

    // Opened again, and the move made.
    ASSERT_NE(panelMove(), nullptr);
    QTest::mouseClick(panelMove(), Qt::LeftButton);
    settle();
    move = moveDialog();
    ASSERT_NE(move, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*move));
    EXPECT_EQ(move->titleLabel()->text(), QStringLiteral("Move 2 phrases to another deck"));
    if (GetParam().answerOnceActiveAgain) {
        m_hold = test::isMove;
    }
    test::clickMoveTo(*move, kD2);
    settle();
    if (GetParam().answerOnceActiveAgain) {
        m_timers.advance(kMoveWaitLimit);
        settle();
        ASSERT_EQ(moveDialog(), nullptr);
        ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
        settle();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        ASSERT_TRUE(shown.results()->row(second)->isAncestorOf(QApplication::focusWidget()))
            << "the keyboard should be back in the second row";
        m_hold = nullptr;
        release(test::isMove);
        settle();
    }

    EXPECT_EQ(errorCount(), 0U);
    EXPECT_TRUE(shownInfo("Moved 2 phrases from Deutsch to Español."));
    EXPECT_EQ(shown.resultRows().size(), 38U);
    EXPECT_TRUE(shown.selectedUuids().empty());
    EXPECT_EQ(shown.bulkActionsPanel(), nullptr);
    EXPECT_EQ(shown.results()->row(first), nullptr);
    EXPECT_EQ(shown.results()->row(second), nullptr);
    // Every card shown stands at its row, shows it and has no box to tick.
    const VirtualRowList* list = shown.results()->rowList();
    ASSERT_NE(list, nullptr);
    std::size_t bound = 0;
    for (std::size_t i = 0; i < list->rowCount(); ++i) {
        if (QWidget* card = list->widgetFor(i)) {
            ++bound;
            EXPECT_TRUE(card->isVisible()) << "row " << i;
            EXPECT_EQ(card->geometry(), list->rowRect(i)) << "row " << i;
            EXPECT_EQ(card->objectName().toStdString(), "result_item_" + list->rowAt(i).key);
            EXPECT_EQ(card->findChild<QCheckBox*>(), nullptr) << "row " << i;
        }
    }
    std::size_t visible = 0;
    for (QWidget* card : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        visible += card->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visible, bound);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SearchMoveDialogTest,
    testing::Values(MoveAsItHappenedCase{"KeyboardInTheCardsText", false, false},
                    MoveAsItHappenedCase{"KeyboardOnTheCardsEye", true, false},
                    MoveAsItHappenedCase{"AnswerWithTheKeyboardBackInTheCardsText", false, true},
                    MoveAsItHappenedCase{"AnswerWithTheKeyboardBackOnTheCardsEye", true, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::search_test
