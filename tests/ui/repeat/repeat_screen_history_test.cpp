// The review screen's operations on its answer-history list, over the
// scripted worker of the screen's fixture: selection, bulk undo and copy,
// the editor flow, "I forgot", undo, correctness and unpostpone.

#include "repeat_screen_fixture.h"

#include "ui/common/bulk_actions_panel.h"
#include "ui/common/drag_select_strip.h"
#include "ui/common/go_up_button.h"
#include "ui/common/history_card_trailing.h"
#include "ui/common/phrase_card.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/navigation/back_input_filter.h"
#include "ui/repeat/repeat_history_list.h"

#include "../support/history_row_paints.h"
#include "../support/window_manager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace mivor::ui::repeat_test {
namespace {

// Uuid given to A3. No phrase is put into the world under it, so A3's row points at a phrase that
// is gone; the dialog test and the bulk undo rely on this.
const std::string kHistoryGone = "0190a000-0000-7000-8000-00000000dead";

// The fixture's decks with P2 "Danke schön"/"Thank you very much" and P4
// ""/"Only a cue"; D1's answers A1 (P3, newest), A2 (P2, wrong), A3 (a
// deleted phrase) and A4 (no phrase uuid).
class RepeatScreenHistoryTest : public RepeatScreenTest {
protected:
    // Builds on the base fixture's world. D1's answer list is replaced in the order given, so rows
    // 0 to 3 of the history list are A1 to A4, newest first. The tests below index rows by that
    // order: row 1 is A2 of P2, row 2 is A3, and row 3 is A4 with no phrase.
    RepeatScreenHistoryTest() {
        m_world.phrases[kP2] = Model::makePhrase(kP2, kD1, "Danke schön", "Thank you very much");
        m_world.phrases[kP4] = Model::makePhrase(kP4, kD1, "", "Only a cue");
        m_world.answers[kD1] = {m_a1, m_a2, m_a3, m_a4};
        // Not kept in a member, so no test touches it again. The Alt+Left key of the Ctrl-click
        // test is pressed with it in place.
        new BackInputFilter(m_navigator, m_navigator);
    }

    // Dereferences the screen's list with no null check, so it may only be called after open() has
    // shown the screen.
    RepeatHistoryList& list() const { return *screen().historyList(); }

    // A plain or Ctrl click on the text of row `index`.
    void clickRow(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // Clicks the card's subtitle text, not the card's middle. A fatal assertion in a void
        // helper returns only from the helper, so a missing card ends this click but lets the test
        // run on and fail at its own checks.
        PhraseCard* card = list().rowCard(index);
        ASSERT_NE(card, nullptr);
        QWidget* target = card->subtitleText();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, modifiers);
        settle();
    }

    // Chooses a row-menu entry by its key through the row's trailing widget, then settles, so the
    // requests it sends are already counted when the caller looks.
    void selectKey(int row, const char* key) const {
        list().rowTrailing(row)->selectKey(QString::fromLatin1(key));
        settle();
    }

    // Gives an empty string when there is no bulk bar, so a check such as "1 selected" fails
    // cleanly instead of dereferencing null once selection mode has ended.
    QString selectedCountText() const {
        BulkActionsPanel* panel = screen().bulkActionsPanel();
        if (panel == nullptr) {
            return {};
        }
        auto* label = panel->findChild<QLabel*>(QStringLiteral("selectedCount"));
        return label == nullptr ? QString() : label->text();
    }

    // Finds the bar's button by object name. The names used are "bulk_cancel_answers_button" and
    // "bulk_copy_button".
    void clickBulk(const char* name) const {
        ASSERT_NE(screen().bulkActionsPanel(), nullptr);
        auto* button = screen().bulkActionsPanel()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Turns a request predicate into the shape of the world's fail hook. Matching requests fail
    // with "Exception: boom" and all others pass. The tests then look for that text after a prefix
    // such as "Failed to undo answers: ".
    static std::function<std::optional<std::string>(const app::ToWorker&)> failing(
        std::function<bool(const app::ToWorker&)> which) {
        return [which](const app::ToWorker& request) -> std::optional<std::string> {
            return which(request) ? std::optional<std::string>("Exception: boom") : std::nullopt;
        };
    }

    // The timestamps are a minute apart, newest first. The +7 on A2 puts its timestamp off the
    // whole-second grid, so the equality checks on A2 inside requests would catch any rounding on
    // the way to the worker.
    core::Answer m_a1{kNow - 60 * kSecond, true, kP3};
    core::Answer m_a2{kNow - 120 * kSecond + 7, false, kP2};
    core::Answer m_a3{kNow - 180 * kSecond, true, kHistoryGone};
    core::Answer m_a4{kNow - 240 * kSecond, true, std::nullopt};
};

// Ctrl-click enters selection mode without opening the phrase, since no PhraseGetByUuid is sent,
// and it takes the keyboard from the answer field. Alt+Left then only leaves selection mode: depth
// stays 1, so the screen is not popped.
TEST_F(RepeatScreenHistoryTest, CtrlClickSelectsWithoutOpeningAndBackDeselects) {
    RepeatScreen& shown = open();
    shown.toggleInput();
    settle();
    ASSERT_TRUE(shown.reviewPanel()->answerField()->hasFocus());

    // Row 1 holds A2.
    clickRow(1, Qt::ControlModifier);
    EXPECT_EQ(selectedCountText(), "1 selected");
    EXPECT_TRUE(shown.dragSelectStrip()->isVisible());
    EXPECT_FALSE(shown.reviewPanel()->answerField()->hasFocus());
    EXPECT_EQ(count<app::PhraseGetByUuidRequest>(), 0U);

    // In selection mode a plain click toggles the row; menus are disabled.
    clickRow(2);
    EXPECT_EQ(selectedCountText(), "2 selected");
    EXPECT_FALSE(list().rowTrailing(0)->optionsButton()->isEnabled());
    // Selection is kept in pick order: A2 first, because it was Ctrl-clicked first, then A3.
    EXPECT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a2, m_a3}));
    EXPECT_EQ(count<app::PhraseGetByUuidRequest>(), 0U);

    ASSERT_NE(shown.bulkActionsPanel(), nullptr);
    EXPECT_TRUE(shown.bulkActionsPanel()->hasHistoryEntry());
    // Sent to the review panel, not the list. The back key still clears the selection first and
    // hides the bar, the strip and the disabled menus with it.
    QTest::keyClick(shown.reviewPanel(), Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_TRUE(shown.selectedAnswers().empty());
    EXPECT_EQ(shown.bulkActionsPanel(), nullptr);
    EXPECT_TRUE(list().rowTrailing(0)->optionsButton()->isEnabled());
    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_FALSE(shown.dragSelectStrip()->isVisible());
}

// "Select" chosen by key from a row's menu leaves the keyboard on that
// row's card, so that Tab goes on through the rows and Space selects the
// next.
TEST_F(RepeatScreenHistoryTest, SelectChosenByKeyFromARowsMenuLeavesTheFocusOnThatRowsCard) {
    // The window must be active for focus checks to mean anything. Under the offscreen platform
    // the test activates it itself and waits.
    RepeatScreen& shown = open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    // Tab focus reason makes the button behave as if reached by keyboard; Space then opens the row
    // menu as the active popup.
    QToolButton* options = list().rowTrailing(1)->optionsButton();
    options->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(options, Qt::Key_Space);
    settle();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // A single Down must land on "select", so this test also pins that entry's place at the top of
    // the menu.
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    ASSERT_EQ(menu->activeAction()->objectName(), QStringLiteral("select"));
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    // A window manager gives the keyboard back to the window a closed menu
    // came from; the offscreen platform leaves it to the test.
    m_window->scope()->activateWindow();
    // Re-activated after the menu closes, because nothing on this platform hands the keyboard back
    // on its own.
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    // Only A2 is selected, and focus sits on row 1's card stop, not on its options button.
    ASSERT_EQ(shown.selectedAnswers(), std::vector<core::Answer>{m_a2});
    ASSERT_EQ(QApplication::focusWidget(), list().rowCard(1)->tabStop()) << name(QApplication::focusWidget());

    // Tab goes on through the row's buttons to the next card.
    for (int tabs = 0; tabs < 4 && QApplication::focusWidget() != list().rowCard(2)->tabStop(); ++tabs) {
        // At most four Tabs are allowed; the bound ends the loop if focus never reaches row 2, and
        // the assertion after the loop reports that. Each stop on the way must be inside row 1's
        // card.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        ASSERT_TRUE(list().rowCard(1)->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == list().rowCard(2)->tabStop())
            << name(QApplication::focusWidget());
    }
    // Focus must reach row 2's card stop.
    ASSERT_EQ(QApplication::focusWidget(), list().rowCard(2)->tabStop()) << name(QApplication::focusWidget());
    // Space on a card stop toggles that row because selection mode is on, appending A3 after A2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a2, m_a3}));
}

// Ctrl-click row 2 (A3), then plain-click row 0 (A1), so the pick order is A3, A1. A drag from row
// 0 to row 1 passes the already selected A1 without adding it twice and appends only A2 at the
// end.
TEST_F(RepeatScreenHistoryTest, ADragOverTheStripAddsRowsAfterTheOnesPickedEarlier) {
    RepeatScreen& shown = open();
    clickRow(2, Qt::ControlModifier);
    clickRow(0);
    ASSERT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a3, m_a1}));

    const QPointF first = list().rowCard(0)->mapToGlobal(QPointF(10, 10));
    const QPointF second = list().rowCard(1)->mapToGlobal(QPointF(10, 10));
    // Calls the screen's drag handlers directly with global points, in the order pointer down,
    // start, update, end. The next test drives the same path through real mouse events.
    shown.onDragPointerDown(first);
    shown.onDragStart(first);
    shown.onDragUpdate(second);
    shown.onDragEnd();
    EXPECT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a3, m_a1, m_a2}));
    EXPECT_EQ(selectedCountText(), "3 selected");
}

// Through the window as from a real mouse: from the Ctrl-clicked answer
// down the list's left edge selects the rows passed over (a row left
// behind on the way back returns to its state); from an unselected row up
// deselects them. The cards' text is never selected.
TEST_F(RepeatScreenHistoryTest, ADragAlongTheListsEdgeSelectsAndDeselectsRows) {
    // The strip is shown only while something is selected; it is checked hidden before the first
    // Ctrl-click.
    RepeatScreen& shown = open();
    DragSelectStrip* strip = shown.dragSelectStrip();
    EXPECT_FALSE(strip->isVisible());
    clickRow(0, Qt::ControlModifier);
    ASSERT_EQ(selectedCountText(), "1 selected");
    ASSERT_TRUE(strip->isVisible());
    // Scrolls with zero margins so that row 3 lies inside the window; otherwise the mouse moves
    // below would fall outside it.
    shown.shell()->scrollView()->ensureWidgetVisible(list().rowCard(3), 0, 0);
    settle();

    QWidget* top = m_window->scope();
    QWindow* window = top->windowHandle();
    // One x, the middle of the strip's width in top-level coordinates, is used for every press and
    // move.
    const int x = strip->mapTo(top, QPoint(DragSelectStrip::kWidth / 2, 0)).x();
    // Takes the vertical middle of the card in top-level coordinates. It is recomputed at each
    // call, so it follows any scrolling.
    const auto rowY = [&](int index) {
        const PhraseCard* card = list().rowCard(index);
        return card->mapTo(top, QPoint(0, card->height() / 2)).y();
    };
    // Presses on the starting row, walks to each target in steps of at most 10 px, then releases
    // at the last y. For example, from y 100 to 135 the moves land at 110, 120, 130 and 135,
    // because the clamp shortens the last step.
    const auto drag = [&](int from, std::vector<int> through) {
        int y = rowY(from);
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(x, y));
        for (const int row : through) {
            const int end = rowY(row);
            while (y != end) {
                y = y < end ? std::min(end, y + 10) : std::max(end, y - 10);
                QTest::mouseMove(window, QPoint(x, y));
            }
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(x, y));
        settle();
    };

    // Down from A1 to row 3 selects A1 to A4. Coming back to row 2 leaves row 3 behind, so A4
    // returns to unselected, leaving A1, A2, A3.
    drag(0, {3, 2});
    EXPECT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a1, m_a2, m_a3}));
    EXPECT_EQ(selectedCountText(), "3 selected");

    // Starting on row 3, which is unselected, makes the drag deselect. Rows 3 to 1 are cleared,
    // and row 0 is never reached, so A1 stays.
    drag(3, {1});
    EXPECT_EQ(shown.selectedAnswers(), (std::vector<core::Answer>{m_a1}));
    EXPECT_EQ(selectedCountText(), "1 selected");
    EXPECT_TRUE(strip->isVisible());
    // The drag ran along the strip, so no card text was selected and no phrase was opened.
    EXPECT_FALSE(shown.shell()->selectionArea()->selectedContent().has_value());
    EXPECT_EQ(count<app::PhraseGetByUuidRequest>(), 0U);

    // Deselecting the last answer leaves selection mode and hides the strip.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(x, rowY(0)));
    // Settles before checking that the click on row 0's strip deselected A1 and hid the strip.
    settle();
    EXPECT_TRUE(shown.selectedAnswers().empty());
    EXPECT_FALSE(strip->isVisible());
}

// The pick order is A2, A4, A3, A1. A4 has no uuid, so it is left out of the request, which
// carries three items in pick order. History items go only to rows whose phrase the worker holds:
// P2 and P3, but not A3's.
TEST_F(RepeatScreenHistoryTest, BulkUndoSendsTheAnswersWithAUuidInSelectionOrderAndRecordsTheListedOnes) {
    RepeatScreen& shown = open();
    clickRow(1, Qt::ControlModifier);
    for (const int row : {3, 2, 0}) {
        clickRow(row);
    }
    ASSERT_EQ(selectedCountText(), "4 selected");
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    // Cleared so that the order collected below holds only what the bulk undo sent.
    m_client.sent.clear();

    clickBulk("bulk_cancel_answers_button");

    const auto bulk = sent<app::PhraseBulkCancelAnswersRequest>();
    ASSERT_EQ(bulk.size(), 1U);
    ASSERT_EQ(bulk[0].items.size(), 3U);
    EXPECT_EQ(bulk[0].items[0].answer, m_a2);
    EXPECT_EQ(bulk[0].items[0].phraseUuid, kP2);
    EXPECT_EQ(bulk[0].items[1].answer, m_a3);
    EXPECT_EQ(bulk[0].items[2].answer, m_a1);
    EXPECT_EQ(bulk[0].items[2].answer.timestamp, m_a1.timestamp);
    EXPECT_TRUE(shownInfo("3 answers undone."));

    // Two items, then one sync.
    std::vector<std::string> order;
    // Collects cancelled-answer items and syncs in send order. The expected list puts the single
    // sync after both items.
    for (const auto& item : m_client.sent) {
        if (const auto* record = item.message.getIf<app::RecordHistoryItemRequest>()) {
            EXPECT_EQ(record->historyType, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER);
            EXPECT_EQ(record->deckUuid, kD1);
            order.push_back("item " + record->content + " / " + record->cue.value_or(""));
        } else if (item.message.holds<app::SyncInputHistoryRequest>()) {
            order.push_back("sync");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"item Danke schön / Thank you very much",
                                               "item Bis später / See you later", "sync"}));
    EXPECT_GT(count<app::DeckGetPhrasesForReviewRequest>(), 0U);
    EXPECT_GE(count<app::DeckGetPhrasesForReviewRequest>() + dueBefore, dueBefore + 1);
    EXPECT_TRUE(shown.selectedAnswers().empty());
    // Only A4, which was never sent, stays listed, and the selection is emptied.
    EXPECT_EQ(shown.answers(), (std::vector<core::Answer>{m_a4}));
}

// An undo of the selected answers by key: the bar and its undo go with the
// rows, and the card that takes the first undone row's place has the
// focus; the next Tab goes on from it.
TEST_F(RepeatScreenHistoryTest, ABulkUndoByKeyLeavesTheFocusOnTheCardThatTakesTheUndoneRowsPlace) {
    // Keyboard-only bulk undo. The window is activated first so that the final focus check is
    // meaningful.
    RepeatScreen& shown = open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    ASSERT_EQ(shown.answers().size(), 4U);
    // A4 sits at row 3 now. Once A2 and A3 are removed, the list becomes A1, A4, so A4 takes row
    // 1, which is where focus must land.
    const core::Answer after = shown.answers()[3];
    clickRow(1, Qt::ControlModifier);
    clickRow(2);
    ASSERT_EQ(selectedCountText(), "2 selected");
    auto* undo = shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_cancel_answers_button"));
    ASSERT_NE(undo, nullptr);
    undo->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(undo, Qt::Key_Space);
    settle();
    ASSERT_EQ(shown.bulkActionsPanel(), nullptr);
    ASSERT_EQ(shown.answers().size(), 2U);
    ASSERT_EQ(shown.answers()[1], after);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, list().rowCard(1)->tabStop())
        << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

// "Deselect all" pressed by key goes with the bar: the card of the first
// row that was selected has the focus.
TEST_F(RepeatScreenHistoryTest, DeselectAllByKeyLeavesTheFocusOnTheFirstSelectedCard) {
    // Row 2 is picked before row 1, yet focus ends on row 1. "First selected" therefore means the
    // topmost selected row in the list, not the earliest pick.
    RepeatScreen& shown = open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    clickRow(2, Qt::ControlModifier);
    clickRow(1);
    ASSERT_EQ(selectedCountText(), "2 selected");
    auto* deselect = shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("deselectAll"));
    ASSERT_NE(deselect, nullptr);
    deselect->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(deselect, Qt::Key_Space);
    settle();
    ASSERT_EQ(shown.bulkActionsPanel(), nullptr);
    ASSERT_TRUE(shown.selectedAnswers().empty());
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, list().rowCard(1)->tabStop())
        << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

// A failed undo keeps all four picks, records no history item and frees the screen; the error bar
// carries the worker's text after the prefix.
TEST_F(RepeatScreenHistoryTest, AFailedBulkUndoKeepsTheSelection) {
    RepeatScreen& shown = open();
    clickRow(1, Qt::ControlModifier);
    for (const int row : {3, 2, 0}) {
        clickRow(row);
    }
    m_world.fail = failing(is<app::PhraseBulkCancelAnswersRequest>);

    clickBulk("bulk_cancel_answers_button");

    EXPECT_TRUE(shownError("Failed to undo answers: Exception: boom"));
    EXPECT_EQ(selectedCountText(), "4 selected");
    EXPECT_EQ(shown.selectedAnswers().size(), 4U);
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
    EXPECT_FALSE(shown.busy());
}

// The undo is held while the deck changes to D2. When released, its two items are still filed
// under D1, and D1's answers are not reloaded because D2 is now shown.
TEST_F(RepeatScreenHistoryTest, ABulkUndoHeldAcrossADeckChangeFilesItsItemsUnderTheFirstDeck) {
    RepeatScreen& shown = open();
    clickRow(1, Qt::ControlModifier);
    clickRow(0);
    m_hold = is<app::PhraseBulkCancelAnswersRequest>;
    clickBulk("bulk_cancel_answers_button");
    shown.changeDeck(kD2);
    settle();
    // Taken after the deck change, so loads caused by the change itself are not counted against
    // the release.
    const std::size_t d1LoadsBefore = count<app::DeckGetLatestAnswersRequest>();

    release(is<app::PhraseBulkCancelAnswersRequest>);

    ASSERT_EQ(m_world.historyItems.size(), 2U);
    for (const auto& item : m_world.historyItems) {
        EXPECT_EQ(item.deckUuid, kD1);
    }
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), d1LoadsBefore);
    EXPECT_EQ(shown.selectedDeckUuid(), kD2);
    EXPECT_FALSE(shown.busy());
}

// Two answers of P1 plus A2 give three rows. The copy takes each phrase once, in pick order,
// writing content and cue on separate lines with a blank line between phrases.
TEST_F(RepeatScreenHistoryTest, BulkCopyTakesEachPhraseOnceInSelectionOrder) {
    const core::Answer p1Later(kNow - 10 * kSecond, true, kP1);
    const core::Answer p1Earlier(kNow - 20 * kSecond, false, kP1);
    m_world.answers[kD1] = {p1Later, p1Earlier, m_a2};
    RepeatScreen& shown = open();
    clickRow(0, Qt::ControlModifier);
    clickRow(1);
    clickRow(2);

    clickBulk("bulk_copy_button");

    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Guten Morgen\nGood morning\n\nDanke schön\nThank you very much");
    EXPECT_TRUE(shownInfo("2 phrases copied."));
    // Copying leaves the selection as it was.
    EXPECT_EQ(shown.selectedAnswers().size(), 3U);
}

// P2's cue is changed in the world after the list was drawn. The editor receiving "Thanks a lot"
// shows that the tap fetched P2 afresh instead of using the listed copy; the answers then reload
// once, and the prefetched next phrase is dropped.
TEST_F(RepeatScreenHistoryTest, ARowTapOpensTheFreshPhraseThenReloadsAndVoidsThePrefetch) {
    RepeatScreen& shown = open();
    ASSERT_NE(shown.phraseCache().peek(), nullptr);
    m_world.phrases[kP2].cue = "Thanks a lot";
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();

    clickRow(1);

    const auto fetches = sent<app::PhraseGetByUuidRequest>();
    ASSERT_EQ(fetches.size(), 1U);
    EXPECT_EQ(fetches[0].phraseUuid, kP2);
    ASSERT_EQ(m_edited.size(), 1U);
    EXPECT_EQ(m_edited[0].cue, "Thanks a lot");
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore + 1);
    EXPECT_EQ(shown.phraseCache().peek(), nullptr);

    // The slot is empty: the next grade takes the full load.
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    // With the prefetch gone, the grade must ask the worker for the due list.
    clickCorrect();
    settle();
    EXPECT_GT(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
}

// The editor hook moves P1 to D2 and removes it from D1's due list. Back on the screen, D1 is
// still the selected deck, its due list is read once more, and the next due phrase, P2, is shown.
TEST_F(RepeatScreenHistoryTest, TheCurrentPhraseMovedToAnotherDeckInTheEditorDrawsTheSelectedDeckAnew) {
    open();
    m_onEdit = [this](const db::Phrase& phrase) {
        m_world.phrases[phrase.phraseUuid].deckUuid = kD2;
        std::erase(m_world.due[kD1], phrase.phraseUuid);
    };
    ASSERT_TRUE(panel().onEditCurrentPhrase);
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    panel().onEditCurrentPhrase();
    settle();

    ASSERT_EQ(m_edited.size(), 1U);
    EXPECT_EQ(m_edited[0].phraseUuid, kP1);
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    const auto due = sent<app::DeckGetPhrasesForReviewRequest>();
    EXPECT_EQ(due.back().deckUuid, kD1);
    EXPECT_EQ(cue(), "Thank you very much");
}

// Row 2 is A3, whose phrase is gone, so a dialog says so and no editor opens. Back closes the
// dialog and leaves only the screen.
TEST_F(RepeatScreenHistoryTest, ARowOfADeletedPhraseSaysSoInADialogAndOneWithoutUuidInABar) {
    RepeatScreen& shown = open();

    clickRow(2);
    auto* dialog = shown.findChild<QDialog*>(QStringLiteral("phraseNotFoundDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Phrase not found");
    auto* back = dialog->findChild<QPushButton*>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "Back");
    EXPECT_TRUE(m_edited.empty());
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    EXPECT_EQ(m_navigator->depth(), 1U);

    // Cleared so that the check below proves row 3 (A4, no uuid) sends nothing at all and only
    // shows an info bar.
    m_client.sent.clear();
    clickRow(3);
    EXPECT_TRUE(shownInfo("No phrase associated with this answer."));
    EXPECT_TRUE(m_client.sent.empty());
}

TEST_F(RepeatScreenHistoryTest, IForgotRecordsAWrongAnswerAndRefreshesTheListedPhraseOnly) {
    open();
    m_client.sent.clear();

    selectKey(1, "i_forgot");

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].phraseUuid, kP2);
    EXPECT_FALSE(records[0].correct);
    EXPECT_EQ(records[0].answeredAt, kNow);
    EXPECT_TRUE(shownInfo("Submitted a wrong answer: Danke schön"));
    const auto fetches = sent<app::PhraseGetByUuidRequest>();
    ASSERT_EQ(fetches.size(), 1U);
    EXPECT_EQ(fetches[0].phraseUuid, kP2);
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(screen().answers().front(), core::Answer(kNow, false, kP2));
}

// A success whose reads wait behind the worker's other work: once it is
// said, the screen is free (a grade, a flip, "I forgot" may come), what the
// reads would take away is gone already, and a failure of the reads says
// that they failed.
enum class FreedBy { rowIForgot, panelUndo, bulkUndo };

// One row per action that reports success before its follow-up reads have answered.
struct FreedRow {
    const char* name;
    FreedBy action;
    // The reads that follow the success; held until the test looks.
    std::function<bool(const app::ToWorker&)> reads;
    // The info text that marks the success.
    const char* said;
    // A failure of the reads, and what it says then.
    const char* readFailure;
    friend void PrintTo(const FreedRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenFreedTest : public RepeatScreenHistoryTest, public testing::WithParamInterface<FreedRow> {};

// The reads are held from the start, so the success and the freed screen are checked while they
// still wait. Answers the action removed must already be gone from the list and from the panel's
// last answer.
TEST_P(RepeatScreenFreedTest, TheScreenIsFreeOnceTheSuccessIsSaid) {
    const FreedRow& row = GetParam();
    RepeatScreen& shown = open();
    m_hold = row.reads;
    std::vector<core::Answer> gone;
    switch (row.action) {
        case FreedBy::rowIForgot:
            selectKey(1, "i_forgot");
            break;
        case FreedBy::panelUndo:
            // The panel's undo takes back the newest answer, A1.
            click(control<QAbstractButton>(QStringLiteral("Undo previous answer")));
            settle();
            gone = {m_a1};
            break;
        case FreedBy::bulkUndo:
            clickRow(0, Qt::ControlModifier);
            clickRow(1);
            clickBulk("bulk_cancel_answers_button");
            gone = {m_a1, m_a2};
            break;
    }
    ASSERT_TRUE(shownInfo(row.said));
    EXPECT_FALSE(shown.busy());
    EXPECT_FALSE(panel().answering);
    for (const core::Answer& undone : gone) {
        EXPECT_EQ(std::find(shown.answers().begin(), shown.answers().end(), undone), shown.answers().end());
        EXPECT_NE(panel().lastAnswer, std::optional<core::Answer>(undone));
    }

    // The hold is cleared before the release, so that the released reads are not caught again. The
    // fail hook is then set only while they run, and reset so that later requests succeed.
    m_hold = nullptr;
    m_world.fail = failing(row.reads);
    release(row.reads);
    settle();
    m_world.fail = nullptr;
    // The bar names the read that failed, not the action that already succeeded.
    EXPECT_TRUE(shownError(std::string(row.readFailure) + "Exception: boom"));
    EXPECT_FALSE(m_log.containsStartingWith("main", core::LogLevel::severe, "Error recording answer"));
    EXPECT_FALSE(shown.busy());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, RepeatScreenFreedTest,
    testing::Values(FreedRow{"RowIForgot", FreedBy::rowIForgot,
                             [](const app::ToWorker& r) { return r.holds<app::PhraseGetByUuidRequest>(); },
                             "Submitted a wrong answer: Danke schön", "Failed to refresh phrase: "},
                    FreedRow{"PanelUndo", FreedBy::panelUndo,
                             [](const app::ToWorker& r) { return r.holds<app::DeckGetLatestAnswersRequest>(); },
                             "Undone: Bis später", "Failed to load answers: "},
                    FreedRow{"BulkUndo", FreedBy::bulkUndo,
                             [](const app::ToWorker& r) {
                                 // A bulk undo reloads both the answers and the due list, so both
                                 // are held and both are failed.
                                 return r.holds<app::DeckGetLatestAnswersRequest>() ||
                                        r.holds<app::DeckGetPhrasesForReviewRequest>();
                             },
                             "2 answers undone.", "Failed to load deck data: "}),
    [](const testing::TestParamInfo<FreedRow>& row) { return std::string(row.param.name); });

// The thumbs show the new correctness at once; once the worker confirms it
// the grading buttons are back, while the reload of the answers, which only
// shows again what is stored, still waits behind the worker's queue.
TEST_F(RepeatScreenHistoryTest, AConfirmedThumbFreesTheScreenWhileTheAnswersReloadWaits) {
    // The previous answer starts out correct. Only the answers reload is held, so the correctness
    // request itself is answered at once.
    RepeatScreen& shown = open();
    ASSERT_TRUE(panel().lastAnswer);
    ASSERT_TRUE(panel().lastAnswer->correct);
    m_hold = is<app::DeckGetLatestAnswersRequest>;
    click(control<QAbstractButton>(QStringLiteral("Previous wrong")));
    settle();
    EXPECT_EQ(count<app::PhraseSetAnswerCorrectnessRequest>(), 1U);
    EXPECT_FALSE(shown.busy());
    EXPECT_FALSE(panel().answering);
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_FALSE(panel().lastAnswer->correct);

    m_hold = nullptr;
    // After the reload the answer stays wrong, since the reload only shows what was stored.
    release(is<app::DeckGetLatestAnswersRequest>);
    settle();
    EXPECT_FALSE(shown.busy());
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_FALSE(panel().lastAnswer->correct);
}

TEST_F(RepeatScreenHistoryTest, IForgotDuringAHeldGradeDoesNothing) {
    open();
    m_hold = is<app::PhraseRecordAnswerRequest>;
    clickCorrect();
    selectKey(2, "i_forgot");
    selectKey(1, "toggle_correct");
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    EXPECT_EQ(count<app::PhraseSetAnswerCorrectnessRequest>(), 0U);
}

// While the flip is held, the button still shows A2's stored state, "Wrong". It changes to
// "Correct" only after the worker answers.
TEST_F(RepeatScreenHistoryTest, FlippingCorrectnessShowsNothingBeforeTheWorkerAnswers) {
    RepeatScreen& shown = open();
    m_hold = is<app::PhraseSetAnswerCorrectnessRequest>;
    QTest::mouseClick(list().rowTrailing(1)->correctnessButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown.busy());
    EXPECT_EQ(list().rowTrailing(1)->correctnessButton()->toolTip(), "Wrong");

    release(is<app::PhraseSetAnswerCorrectnessRequest>);
    EXPECT_FALSE(shown.busy());
    EXPECT_EQ(list().rowTrailing(1)->correctnessButton()->toolTip(), "Correct");
}

// The panel's last answer is emptied as soon as the undo of row 0 (A1) is sent. After release, an
// undone card appears, one cancelled-answer item is recorded, and A2 tops the list.
TEST_F(RepeatScreenHistoryTest, ARowUndoEmptiesTheLastAnswerFirstAndSetsTheUndoneCard) {
    RepeatScreen& shown = open();
    m_hold = is<app::PhraseCancelAnswerRequest>;
    selectKey(0, "cancel");
    EXPECT_FALSE(panel().lastAnswer);

    release(is<app::PhraseCancelAnswerRequest>);
    EXPECT_TRUE(shownInfo("Undone: Bis später"));
    ASSERT_TRUE(shown.actionCard());
    EXPECT_TRUE(std::holds_alternative<UndoneCard>(*shown.actionCard()));
    ASSERT_EQ(m_world.historyItems.size(), 1U);
    EXPECT_EQ(m_world.historyItems[0].historyType, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER);
    EXPECT_EQ(shown.answers().front(), m_a2);
}

// The undo of row 1 is held across a change to D2. Its item is filed under D1 with A2's phrase,
// nothing reloads, and no undone card is set for the new deck.
TEST_F(RepeatScreenHistoryTest, ARowUndoHeldAcrossADeckChangeFilesItsItemUnderTheFirstDeckAndStops) {
    RepeatScreen& shown = open();
    m_hold = is<app::PhraseCancelAnswerRequest>;
    selectKey(1, "cancel");
    shown.changeDeck(kD2);
    settle();
    const std::size_t loadsBefore = count<app::DeckGetLatestAnswersRequest>();

    release(is<app::PhraseCancelAnswerRequest>);

    ASSERT_EQ(m_world.historyItems.size(), 1U);
    EXPECT_EQ(m_world.historyItems[0].deckUuid, kD1);
    EXPECT_EQ(m_world.historyItems[0].content, "Danke schön");
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), loadsBefore);
    EXPECT_FALSE(shown.actionCard());
    EXPECT_EQ(shown.selectedDeckUuid(), kD2);
}

// Entering and leaving selection mode first ensures that the details buttons act normally
// afterwards. Row 2's phrase is not listed, so it is refused; row 1 expands A2 only.
TEST_F(RepeatScreenHistoryTest, DetailsOfAnAnswerWhosePhraseIsNotListedAreRefused) {
    RepeatScreen& shown = open();
    selectKey(0, "select");
    shown.clearSelection();
    QTest::mouseClick(list().rowTrailing(2)->detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(shownError("Phrase not found."));
    QTest::mouseClick(list().rowTrailing(1)->detailsButton(), Qt::LeftButton);
    EXPECT_EQ(shown.expandedAnswers(), (AnswerSet{m_a2}));
}

struct UnpostponeCase {
    const char* name;
    bool failing;
    friend void PrintTo(const UnpostponeCase& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenUnpostponeTest : public RepeatScreenHistoryTest,
                                   public testing::WithParamInterface<UnpostponeCase> {};

// skip(24) puts up the action card. Whether the unpostpone succeeds or fails, the card and its
// widget go, the answers reload once, and the card does not return on re-entry.
TEST_P(RepeatScreenUnpostponeTest, TheSkippedCardGoesForGoodAndTheAnswersReload) {
    RepeatScreen& shown = open();
    shown.skip(24);
    settle();
    ASSERT_TRUE(shown.actionCard());
    if (GetParam().failing) {
        m_world.fail = failing(is<app::PhraseUnpostponeRequest>);
    }
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();

    list().selectActionCardKey(QStringLiteral("unpostpone"));
    settle();

    const auto requests = sent<app::PhraseUnpostponeRequest>();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].phraseUuid, kP1);
    EXPECT_EQ(shownError("Failed to unpostpone: Exception: boom"), GetParam().failing);
    EXPECT_FALSE(shown.actionCard());
    EXPECT_EQ(list().actionCardWidget(), nullptr);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore + 1);

    EXPECT_FALSE(reenter().actionCard());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RepeatScreenUnpostponeTest,
                         testing::Values(UnpostponeCase{"Done", false}, UnpostponeCase{"Failed", true}),
                         [](const testing::TestParamInfo<UnpostponeCase>& row) { return std::string(row.param.name); });

// Opening a row menu pushes a popup route; hiding the menu pops it. The pop chooses the deck
// again, so one deck list is requested after the clear.
TEST_F(RepeatScreenHistoryTest, ARowMenuIsARouteWhoseClosingChoosesTheDeckAgain) {
    HistoryCardTrailing* trailing = open().historyList()->rowTrailing(0);
    m_client.sent.clear();
    QTest::mouseClick(trailing->optionsButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(m_navigator->depth(), 2U);
    EXPECT_EQ(m_navigator->currentRoute()->kind(), RouteKind::popup);

    trailing->menu()->hide();
    settle();
    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
}

// Returning to the screen (a row menu closed, the editor closed) shows again
// only the rows that changed; a row shown anew makes its menu's entries anew.
class RepeatScreenReturnTest : public RepeatScreenHistoryTest {
protected:
    using Entries = std::vector<std::vector<QPointer<QAction>>>;

    // The entries each row's menu would open with now.
    Entries menuEntries() const {
        // QPointer is used so that a deleted action's pointer turns null. A rebuilt menu therefore
        // compares unequal even if a new action reuses the freed address.
        Entries rows;
        for (int i = 0; i < list().rowCount(); ++i) {
            std::vector<QPointer<QAction>> entries;
            for (QAction* action : list().rowTrailing(i)->menu()->actions()) {
                entries.emplace_back(action);
            }
            rows.push_back(std::move(entries));
        }
        return rows;
    }

    // Opens the first row's menu (a route over the screen) and closes it.
    void openAndCloseARowMenu() {
        // Asserts the depth on the way in and out, so a menu that failed to open or close stops
        // the caller.
        HistoryCardTrailing* trailing = list().rowTrailing(0);
        QTest::mouseClick(trailing->optionsButton(), Qt::LeftButton);
        settle();
        ASSERT_EQ(m_navigator->depth(), 2U);
        trailing->menu()->hide();
        settle();
        ASSERT_EQ(m_navigator->depth(), 1U);
    }

    std::string subtitle(int row) const { return list().rowCard(row)->subtitleText()->text().toStdString(); }
};

// Row widgets and menu entries are compared by identity, so any rebuild of a row would fail the
// checks, even though the deck was chosen again.
TEST_F(RepeatScreenReturnTest, AReturnWithNothingChangedLeavesEveryRowAsItWas) {
    open();
    const auto rows = list().rowWidgets();
    const Entries entries = menuEntries();
    const std::size_t deckListsBefore = count<app::DeckGetAllRequest>();

    openAndCloseARowMenu();

    // The return chose the deck again and found nothing to change.
    EXPECT_EQ(count<app::DeckGetAllRequest>(), deckListsBefore + 1);
    EXPECT_TRUE(list().rowWidgets() == rows);
    EXPECT_TRUE(menuEntries() == entries);
    EXPECT_EQ(subtitle(0), "2024-05-31 (today) 16:07");
}

// Advancing the clock by 86 400 s makes each row's day label read "yesterday" on return. The rows
// themselves are otherwise unchanged, and row 1 still shows the time a minute earlier.
TEST_F(RepeatScreenReturnTest, AReturnOnTheNextDayShowsEachRowsDayAnew) {
    open();
    ASSERT_EQ(subtitle(0), "2024-05-31 (today) 16:07");

    m_clock.advance(86'400 * kSecond);
    openAndCloseARowMenu();

    EXPECT_EQ(subtitle(0), "2024-05-31 (yesterday) 16:07");
    EXPECT_EQ(subtitle(1), "2024-05-31 (yesterday) 16:06");
}

// Only row 1 shows the edited phrase. Its menu entries are made anew, while every other row keeps
// the same action objects.
TEST_F(RepeatScreenReturnTest, AfterTheEditorOnlyTheRowOfTheEditedPhraseIsShownAnew) {
    open();
    const Entries entries = menuEntries();
    m_onEdit = [this](const db::Phrase& phrase) { m_world.phrases[phrase.phraseUuid].content = "Vielen Dank"; };

    clickRow(1);

    ASSERT_EQ(m_edited.size(), 1U);
    EXPECT_EQ(list().rowCard(1)->contentText()->text().toStdString(), "Vielen Dank");
    const Entries after = menuEntries();
    ASSERT_EQ(after.size(), entries.size());
    for (std::size_t row = 0; row < after.size(); ++row) {
        EXPECT_EQ(after[row] == entries[row], row != 1) << "row " << row;
    }
}

// A grade moves every answer one row down, and the listed phrases are by
// turns a short one and one whose texts wrap onto several lines, so every
// row takes another height in place: at every paint after the grade each
// row is as high as its layout asks and its texts are whole.
TEST_F(RepeatScreenHistoryTest, AGradeShiftsEveryRowAndEachIsPaintedWhole) {
    // Thirty answers alternate short and wrapping phrases, with uuids ending c100 to c129 and
    // timestamps two to thirty-one minutes back. A grade adds one row on top, so the former row 0,
    // "Ja", moves to row 1.
    std::vector<core::Answer> answers;
    for (int i = 0; i < 30; ++i) {
        const std::string uuid = "0190a000-0000-7000-8000-00000000c" + std::to_string(100 + i);
        m_world.phrases[uuid] =
            i % 2 == 0 ? Model::makePhrase(uuid, kD1, "Ja", "Yes")
                       : Model::makePhrase(uuid, kD1,
                                           "Wenn es morgen früh nicht regnet, gehen wir gemeinsam über den Markt",
                                           "If it does not rain tomorrow morning, we will walk across the market");
        answers.emplace_back(kNow - (i + 2) * 60 * kSecond, true, uuid);
    }
    m_world.answers[kD1] = answers;
    open();
    ASSERT_EQ(list().rowCount(), 30);

    // Created before the grade, so it sees the paints that follow it; any row painted at a wrong
    // height or with clipped text shows up in faults().
    const test::HistoryRowPaints paints;
    clickCorrect();
    settle();

    ASSERT_EQ(list().rowCount(), 31);
    EXPECT_EQ(list().rowCard(1)->contentText()->text(), QStringLiteral("Ja"));
    EXPECT_GT(paints.paints(), 0);
    EXPECT_EQ(paints.faults(), std::vector<std::string>{});
}

// Forty extra answers make the list scroll well past 200. The button is hidden at the top, shown
// at 200 with opacity 0.85, and hidden again at 50.
TEST_F(RepeatScreenHistoryTest, TheGoUpButtonFollowsTheScrollPosition) {
    for (int i = 0; i < 40; ++i) {
        m_world.answers[kD1].push_back(core::Answer(kNow - (300 + i) * kSecond, true, kP1));
    }
    RepeatScreen& shown = open();
    ASSERT_NE(shown.goUpButton(), nullptr);
    EXPECT_TRUE(shown.goUpButton()->isHidden());

    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    settle();
    EXPECT_FALSE(shown.goUpButton()->isHidden());
    EXPECT_DOUBLE_EQ(shown.goUpButton()->opacity(), 0.85);
    bar->setValue(50);
    settle();
    EXPECT_TRUE(shown.goUpButton()->isHidden());
}

}  // namespace
}  // namespace mivor::ui::repeat_test
