// The search screen's move of its selection while the worker may be slow:
// the user's presses, the move dialog's wait on virtual time, the worker's
// answer released before or after it.

#include "ui/common/bulk_actions_panel.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"

#include "../decks_common/move_timing_cases.h"
#include "search_screen_fixture.h"

#include <QToolButton>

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

}  // namespace
}  // namespace mivor::ui::search_test
