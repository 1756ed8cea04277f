/*
 * Tests the dialog that asks which deck to move phrases to: its title and list height rules,
 * picking a row, the locked state while the host's move runs, the limit on how long it waits,
 * cancel and escape, and the list's scrolling and scroll bars. The fixture opens the dialog over a
 * shown window through showMovePhrasesDeckDialog. Its move callback records the target and then
 * waits on m_move until the test completes or fails it. Manual timers give the dialog virtual
 * time, a task probe holds its result, and a log sink shows whether the still-moving note was
 * written.
 */
#include "ui/decks_common/move_phrases_deck_dialog.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/greyed_control.h"
#include "ui/common/one_shot.h"
#include "ui/common/task_probe.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include "core/app_logger.h"
#include "core/errors.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "move_timing_cases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace {

// Decks with uuids u0, u1, … and names "Deck 0", "Deck 1", …, in that order.
std::vector<db::Deck> decks(int count) {
    std::vector<db::Deck> result;
    for (int i = 0; i < count; ++i) {
        db::Deck each;
        each.deckUuid = "u" + std::to_string(i);
        each.name = "Deck " + std::to_string(i);
        result.push_back(each);
    }
    return result;
}

TEST(MovePhrasesDeckDialogTitleTest, SingularOnlyForOne) {
    EXPECT_EQ(MovePhrasesDeckDialog::titleFor(0), "Move 0 phrases to another deck");
    EXPECT_EQ(MovePhrasesDeckDialog::titleFor(1), "Move 1 phrase to another deck");
    EXPECT_EQ(MovePhrasesDeckDialog::titleFor(2), "Move 2 phrases to another deck");
    EXPECT_EQ(MovePhrasesDeckDialog::titleFor(21), "Move 21 phrases to another deck");
}

// Half the window height, clamped: 200 gives 100, raised to 150; 500 gives 250; 1000 gives 500,
// cut to 400.
TEST(MovePhrasesDeckDialogTitleTest, ListHeightIsHalfTheWindowBetween150And400) {
    EXPECT_EQ(MovePhrasesDeckDialog::maxListHeight(200), 150);
    EXPECT_EQ(MovePhrasesDeckDialog::maxListHeight(500), 250);
    EXPECT_EQ(MovePhrasesDeckDialog::maxListHeight(1000), 400);
}

// A window with the dialog shown over it; the host's move waits until the
// test ends it through m_move, and the dialog's wait runs on virtual time.
class MovePhrasesDeckDialogTest : public testing::Test {
protected:
    // Sets up the "main" logger that saidStillMoving reads. The window is shown so the dialog over
    // it can be visible and take focus.
    MovePhrasesDeckDialogTest() {
        core::AppLogger::instance("main");
        m_window.resize(600, 700);
        m_window.show();
    }

    void open(int deckCount = 3) { openWith(decks(deckCount)); }

    // Opens the dialog for 2 phrases, with a move callback that hands each chosen target to
    // hostMove.
    void openWith(std::vector<db::Deck> listed) {
        m_result = std::make_unique<test::TaskProbe<std::optional<bool>>>(showMovePhrasesDeckDialog(
            &m_window, 2, std::move(listed),
            [this](std::string target) { return hostMove(this, std::move(target)); }, &m_timers));
        // An earlier dialog may await its deferred deletion still.
        m_dialog = nullptr;
        // Only the visible dialog counts, since one closed earlier in the same test may still be a
        // child awaiting deletion.
        for (auto* dialog : m_window.findChildren<MovePhrasesDeckDialog*>()) {
            if (dialog->isVisible()) {
                m_dialog = dialog;
            }
        }
        ASSERT_NE(m_dialog, nullptr);
        ASSERT_TRUE(m_dialog->isVisible());
    }

    // The copy of m_move kept in the coroutine frame resolves when the test completes or fails
    // m_move; the tests below rely on that.
    static QCoro::Task<void> hostMove(MovePhrasesDeckDialogTest* test, std::string target) {
        test->m_targets.push_back(target);
        OneShot<bool> done = test->m_move;
        co_await done;
    }

    // Rows are the labels named moveDeckRow, and tests take the index as the deck's place in the
    // list, so row(1) is u1.
    QWidget* row(int index) const {
        const QList<QLabel*> rows = m_dialog->findChildren<QLabel*>(QStringLiteral("moveDeckRow"));
        return rows.at(index);
    }

    // Up to 20 rounds. Not done also yields nullopt, the same value a cancel gives, so the EXPECT
    // separates the two.
    std::optional<bool> finish() {
        for (int round = 0; round < 20 && !m_result->done(); ++round) {
            test::pumpEvents();
        }
        EXPECT_TRUE(m_result->done());
        return m_result->done() ? m_result->value() : std::nullopt;
    }

    bool saidStillMoving() const { return m_log.contains("main", core::LogLevel::info, kStillMovingText); }

    test::LogSink m_log;
    test::ManualUiTimers m_timers;
    QWidget m_window;
    // Not owned; points at the dialog that openWith found visible.
    MovePhrasesDeckDialog* m_dialog = nullptr;
    OneShot<bool> m_move;
    std::vector<std::string> m_targets;
    std::unique_ptr<test::TaskProbe<std::optional<bool>>> m_result;
};

TEST_F(MovePhrasesDeckDialogTest, MoveIsEnabledOnceADeckIsTapped) {
    open();
    EXPECT_EQ(m_dialog->titleLabel()->text(), "Move 2 phrases to another deck");
    EXPECT_FALSE(m_dialog->moveButton()->isEnabled());
    EXPECT_TRUE(m_dialog->cancelButton()->isEnabled());

    QTest::mouseClick(row(1), Qt::LeftButton);
    EXPECT_EQ(m_dialog->selectedUuid(), "u1");
    EXPECT_EQ(row(1)->backgroundRole(), QPalette::Highlight);
    EXPECT_EQ(row(0)->backgroundRole(), QPalette::Base);
    EXPECT_TRUE(m_dialog->moveButton()->isEnabled());
}

TEST_F(MovePhrasesDeckDialogTest, WhileMovingNothingClosesOrChangesIt) {
    open();
    QTest::mouseClick(row(2), Qt::LeftButton);
    QTest::mouseClick(m_dialog->moveButton(), Qt::LeftButton);
    EXPECT_EQ(m_targets, (std::vector<std::string>{"u2"}));
    ASSERT_TRUE(m_dialog->isMoving());
    EXPECT_TRUE(isGreyed(*m_dialog->cancelButton()));
    EXPECT_TRUE(isGreyed(*m_dialog->moveButton()));
    // While moving, the button's text is cleared and a 16 by 16 progress indicator shows instead.
    EXPECT_TRUE(m_dialog->moveButton()->text().isEmpty());
    EXPECT_TRUE(m_dialog->moveProgress()->isVisible());
    EXPECT_EQ(m_dialog->moveProgress()->size(), QSize(16, 16));

    // Escape, close, reject and a row click are each tried while the move runs; none closes the
    // dialog or changes the pick.
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    m_dialog->close();
    m_dialog->reject();
    QTest::mouseClick(row(0), Qt::LeftButton);
    test::pumpEvents();
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->selectedUuid(), "u2");
    EXPECT_FALSE(m_result->done());

    m_move.complete(true);
    EXPECT_EQ(finish(), true);
}

// "Move" pressed by key keeps the keyboard while the move runs, and a
// second press moves nothing more.
TEST_F(MovePhrasesDeckDialogTest, APressedMoveKeepsTheFocusWhileTheMoveRuns) {
    open();
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog, test::kUiWaitMs));
    m_dialog->selectDeck("u1");
    QPushButton* move = m_dialog->moveButton();
    move->setFocus(Qt::TabFocusReason);
    // Under a window manager the focus may reach the dialog after it is
    // told it is active.
    ASSERT_TRUE(QTest::qWaitFor([move] { return move->hasFocus(); }, test::kUiWaitMs));
    test::pumpEvents();
    QTest::keyClick(move, Qt::Key_Space);
    test::pumpEvents();
    ASSERT_TRUE(m_dialog->isMoving());
    EXPECT_TRUE(move->hasFocus());
    // Both further presses are ignored: m_targets still holds only u1.
    QTest::keyClick(move, Qt::Key_Space);
    QTest::keyClick(move, Qt::Key_Return);
    test::pumpEvents();
    EXPECT_EQ(m_targets, (std::vector<std::string>{"u1"}));
    EXPECT_TRUE(move->hasFocus());
    m_move.complete(true);
    EXPECT_EQ(finish(), true);
}

TEST_F(MovePhrasesDeckDialogTest, FailedMoveClosesWithFalse) {
    open();
    m_dialog->selectDeck("u0");
    QTest::mouseClick(m_dialog->moveButton(), Qt::LeftButton);
    // A failed move, here a timeout, ends the dialog with false and does not make the probe fail.
    m_move.fail(std::make_exception_ptr(core::TimeoutException(5000000, "Request r timed out after 5s")));
    EXPECT_EQ(finish(), false);
}

// The dialog waits its limit for the move, and no longer: a move still
// running then is left to go on, the information bar says so, and what the
// move comes to is still its result.
class MovePhrasesDeckDialogTimingTest : public MovePhrasesDeckDialogTest,
                                        public testing::WithParamInterface<test::MoveTimingCase> {};

TEST_P(MovePhrasesDeckDialogTimingTest, AMoveStillRunningAtTheLimitIsLeftToEnd) {
    using namespace std::chrono_literals;
    const test::MoveTimingCase& row = GetParam();
    open();
    m_dialog->selectDeck("u1");
    QTest::mouseClick(m_dialog->moveButton(), Qt::LeftButton);
    // Held as a QPointer because a late case may delete the dialog, which nulls the pointer.
    const QPointer<MovePhrasesDeckDialog> dialog(m_dialog);

    // One millisecond short of the limit the dialog is still open and moving.
    m_timers.advance(kMoveWaitLimit - 1ms);
    test::pumpEvents();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isMoving());
    if (row.late) {
        // Reaching the limit exactly closes the dialog and writes the note, but the result still
        // waits for the move.
        m_timers.advance(1ms);
        test::pumpEvents();
        ASSERT_FALSE(dialog && dialog->isVisible());
        EXPECT_TRUE(saidStillMoving());
        EXPECT_FALSE(m_result->done());
    }
    if (row.succeeds) {
        m_move.complete(true);
    } else {
        m_move.fail(std::make_exception_ptr(core::PlainException("database is locked")));
    }
    // The result is the move's own outcome, whether or not the dialog closed first.
    EXPECT_EQ(finish(), row.succeeds);
    EXPECT_EQ(saidStillMoving(), row.late);
    EXPECT_EQ(m_targets, (std::vector<std::string>{"u1"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, MovePhrasesDeckDialogTimingTest, test::moveTimingCases(), test::moveTimingCaseName);

TEST_F(MovePhrasesDeckDialogTest, CancelAndEscapeCloseWithoutAValue) {
    open();
    m_dialog->selectDeck("u0");
    QTest::mouseClick(m_dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(finish(), std::nullopt);
    EXPECT_TRUE(m_targets.empty());

    // Reopened after the first closed; openWith picks the new visible dialog.
    open();
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    EXPECT_EQ(finish(), std::nullopt);
}

TEST_F(MovePhrasesDeckDialogTest, DeckListScrollsByKeys) {
    open(60);
    QScrollArea* list = m_dialog->deckList();
    EXPECT_LE(list->height(), MovePhrasesDeckDialog::maxListHeight(m_window.height()));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    QTest::keyClick(m_dialog, Qt::Key_PageDown);
    // PageDown scrolls by nine tenths of the viewport height, rounded.
    EXPECT_EQ(bar->value(), qRound(0.9 * list->viewport()->height()));
    QTest::keyClick(m_dialog, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(m_dialog, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(m_dialog->selectedUuid().has_value());  // keys scroll, never select
}

struct DeckListBarsRow {
    const char* name;
    int decks;
    bool longName;
    // Whether the vertical bar has anything to scroll.
    bool vertical;
    // Whether the horizontal bar has anything to scroll.
    bool sideways;
    friend void PrintTo(const DeckListBarsRow& row, std::ostream* os) { *os << row.name; }
};

class MovePhrasesDeckDialogBars : public MovePhrasesDeckDialogTest,
                                  public testing::WithParamInterface<DeckListBarsRow> {};

// Both of the list's scroll bars always show, and each has something to
// scroll only while the list overflows that way; a list that does not
// scroll up and down is exactly as tall as its rows, bars aside.
TEST_P(MovePhrasesDeckDialogBars, BothBarsShowAndScrollOnlyWhereTheListOverflows) {
    const DeckListBarsRow& expected = GetParam();
    std::vector<db::Deck> listed = decks(expected.decks);
    if (expected.longName) {
        // 300 characters is wide enough to overflow the list sideways.
        listed.front().name = std::string(300, 'x');
    }
    openWith(std::move(listed));
    test::pumpEvents();
    const QScrollArea* list = m_dialog->deckList();
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, expected.vertical);
    EXPECT_EQ(list->horizontalScrollBar()->maximum() > 0, expected.sideways);
    EXPECT_LE(list->height(), MovePhrasesDeckDialog::maxListHeight(m_window.height()));
    if (!expected.vertical) {
        const QWidget* last = row(expected.decks - 1);
        const QWidget* view = list->viewport();
        // As tall as the rows: the last one neither cut nor over a blank.
        EXPECT_EQ(last->mapTo(view, QPoint(0, last->height())).y(), view->height());
    }
    m_dialog->reject();
    EXPECT_EQ(finish(), std::nullopt);
}

// Sixty decks overflow the list's maximum height, while one or three fit; a long name alone adds
// only sideways scrolling.
INSTANTIATE_TEST_SUITE_P(Rows, MovePhrasesDeckDialogBars,
                         testing::Values(DeckListBarsRow{"OneDeck", 1, false, false, false},
                                         DeckListBarsRow{"ThreeDecks", 3, false, false, false},
                                         DeckListBarsRow{"SixtyDecks", 60, false, true, false},
                                         DeckListBarsRow{"OneLongName", 1, true, false, true},
                                         DeckListBarsRow{"SixtyDecksOneLongName", 60, true, true, true}),
                         [](const testing::TestParamInfo<DeckListBarsRow>& row) {
                             return std::string(row.param.name);
                         });

// For looking at by eye: one deck, sixty, and one long name, in both
// themes; both scroll bars under and beside the rows.
TEST_F(MovePhrasesDeckDialogTest, ListScreenshotsInBothThemes) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        // Without a screenshot folder there is nowhere to save, so the test is skipped.
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    // Puts the theme back when the test ends, since the loop changes it for the whole application.
    const test::ThemeRestorer restorer;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        // The palette is set alongside the theme mode so the grab shows that theme's colours.
        QApplication::setPalette(appPalette(mode));
        for (const auto& [count, longName, picture] :
             {std::tuple{1, false, "one_deck"}, std::tuple{60, false, "sixty_decks"}, std::tuple{1, true, "long_name"}}) {
            std::vector<db::Deck> listed = decks(count);
            if (longName) {
                // 120 characters, long enough to make the list scroll sideways in the picture.
                listed.front().name = std::string(120, 'x');
            }
            openWith(std::move(listed));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog, test::kUiWaitMs));
            test::pumpEvents();
            const QString theme = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
            EXPECT_TRUE(m_dialog->grab().save(
                QStringLiteral("%1/move_dialog_%2_%3.png").arg(*folder, theme, QString::fromUtf8(picture))));
            m_dialog->reject();
            EXPECT_EQ(finish(), std::nullopt);
        }
    }
}

TEST_F(MovePhrasesDeckDialogTest, LongNamesScrollSideways) {
    db::Deck longName;
    longName.deckUuid = "long";
    longName.name = std::string(300, 'x');
    // Built directly with an empty move callback and no timers; nothing is moved, and only the
    // layout is checked.
    MovePhrasesDeckDialog dialog(1, {longName}, {}, &m_window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GT(dialog.deckList()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(dialog.titleLabel()->text(), "Move 1 phrase to another deck");
}

}  // namespace
}  // namespace mivor::ui
