// The add-phrase screen's selection panel (copy, move, delete, Back) and the
// bulk-add dialog.

#include "add_phrase_test_world.h"

#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/common/greyed_control.h"
#include "ui/common/phrase_card.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/back_input_filter.h"

#include "../decks_common/move_timing_cases.h"
#include "../support/window_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <string>

namespace mivor::ui::add_phrase_test {
namespace {

using namespace std::chrono_literals;

class AddPhraseBulkTest : public testing::Test, public AddPhraseWorld {
protected:
    AddPhraseBulkTest() { addPhrases(kD1, 4); }

    void selectRows(std::initializer_list<int> rows) {
        for (const int row : rows) {
            screen().selectPhrase(screen().list()->item(row)->phrase());
        }
    }

    QToolButton* panelButton(const QString& name) const {
        BulkActionsPanel* panel = screen().bulkActionsPanel();
        return panel != nullptr ? panel->findChild<QToolButton*>(name) : nullptr;
    }

    QString panelCount() const { return screen().bulkActionsPanel()->findChild<QLabel*>("selectedCount")->text(); }

    AddPhraseBulkDialog* openBulkAdd() {
        screen().openBulkAddDialog();
        test::settle();
        return dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
    }

    // The dialog as the user meets it: shown, active, the keyboard in it.
    AddPhraseBulkDialog* openBulkAddForReal() {
        AddPhraseBulkDialog* bulk = openBulkAdd();
        if (bulk == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bulk, test::kUiWaitMs));
        bulk->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor(
            [bulk] { return QGuiApplication::focusWindow() == bulk->windowHandle(); },
            test::kUiWaitMs));
        test::settle();
        return bulk;
    }

    // A key as the window system delivers it, to the dialog's focus widget.
    static void press(AddPhraseBulkDialog* bulk, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(bulk->windowHandle(), key, modifiers);
        test::settle();
    }

    static std::string lines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "phrase " + std::to_string(i) + "\n\n";
        }
        return text;
    }
};

TEST_F(AddPhraseBulkTest, BulkDeleteAsksWithTheCountAndRemovesTheRows) {
    for (const int n : {1, 3}) {
        SCOPED_TRACE(n);
        AddPhraseScreen& shown = open();
        client.sent.clear();
        selectRows(n == 1 ? std::initializer_list<int>{0} : std::initializer_list<int>{0, 1, 2});
        const std::size_t before = shown.phrases().size();
        QTest::mouseClick(panelButton(QStringLiteral("bulk_delete_button")), Qt::LeftButton);
        test::settle();
        auto* question = dialog(QStringLiteral("confirmDeleteDialog"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("title"))->text().toStdString(),
                  n == 1 ? "Delete 1 phrase?" : "Delete 3 phrases?");
        question->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        test::settle();

        const auto deletes = sent<app::PhraseBulkDeleteRequest>();
        ASSERT_EQ(deletes.size(), 1U);
        EXPECT_EQ(deletes[0].phraseUuids.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(shownInfo(n == 1 ? "1 phrase deleted." : "3 phrases deleted."));
        EXPECT_EQ(shown.phrases().size(), before - static_cast<std::size_t>(n));
        EXPECT_TRUE(shown.selectedUuids().empty());
        EXPECT_EQ(shown.bulkActionsPanel(), nullptr);
    }
}

// A delete of the selection confirmed by key: the bar and its "Delete" go
// with the rows, and the card that takes the first deleted row's place has
// the focus, as after a move; the next Tab goes on from it.
TEST_F(AddPhraseBulkTest, ADeleteByKeyLeavesTheFocusOnTheCardThatTakesTheDeletedRowsPlace) {
    AddPhraseScreen& shown = open();
    window()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    const std::string after = shown.list()->item(3)->phrase().phraseUuid;
    selectRows({1, 2});
    QToolButton* remove = panelButton(QStringLiteral("bulk_delete_button"));
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    test::settle();
    QTest::keyClick(remove, Qt::Key_Space);
    test::settle();
    auto* question = dialog(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*question));
    auto* confirm = question->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    confirm->setFocus(Qt::TabFocusReason);
    test::settle();
    QTest::keyClick(confirm, Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    test::settle();
    ASSERT_EQ(shown.bulkActionsPanel(), nullptr);
    ASSERT_EQ(shown.list()->item(1)->phrase().phraseUuid, after);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, shown.list()->item(1)->card()->tabStop())
        << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

// "Deselect all" pressed by key goes with the bar: the card of the first
// row that was selected has the focus.
TEST_F(AddPhraseBulkTest, DeselectAllByKeyLeavesTheFocusOnTheFirstSelectedCard) {
    AddPhraseScreen& shown = open();
    window()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    selectRows({2, 1});
    QToolButton* deselect = panelButton(QStringLiteral("deselectAll"));
    ASSERT_NE(deselect, nullptr);
    deselect->setFocus(Qt::TabFocusReason);
    test::settle();
    QTest::keyClick(deselect, Qt::Key_Space);
    test::settle();
    ASSERT_EQ(shown.bulkActionsPanel(), nullptr);
    ASSERT_TRUE(shown.selectedUuids().empty());
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, shown.list()->item(1)->card()->tabStop())
        << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

TEST_F(AddPhraseBulkTest, AFailedBulkDeleteSaysSoAndKeepsTheSelection) {
    AddPhraseScreen& shown = open();
    selectRows({0, 1});
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseBulkDeleteRequest>(message)) {
            return "Exception: locked";
        }
        return std::nullopt;
    };
    shown.bulkDelete();
    test::settle();
    dialog(QStringLiteral("confirmDeleteDialog"))->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    test::settle();
    EXPECT_TRUE(shownError("Failed to delete phrases. Please try again."));
    EXPECT_EQ(shown.selectedUuids().size(), 2U);
    EXPECT_EQ(shown.phrases().size(), 4U);
}

// A selected phrase that the filter no longer loads stays selected and
// counts; copy takes only the loaded ones.
TEST_F(AddPhraseBulkTest, SelectedButNotLoadedCountsInThePanelAndIsNotCopied) {
    world.addedPhrasesOptions = db::AddedPhrasesOptions{false};
    world.phrases[kD1 + "-p3"].lastAnsweredAt = kNow - kHour;
    AddPhraseScreen& shown = open();
    selectRows({0, 1});
    shown.setFilter(true);
    test::settle();
    ASSERT_EQ(shown.phrases().size(), 3U);
    EXPECT_EQ(panelCount(), QStringLiteral("2 selected"));

    QTest::mouseClick(panelButton(QStringLiteral("bulk_copy_button")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("p2\ncue 2"));
    EXPECT_TRUE(shownInfo("1 phrases copied."));
    EXPECT_EQ(shown.selectedUuids().size(), 2U);
}

TEST_F(AddPhraseBulkTest, MoveTellsHowManyMovedBetweenWhichDecks) {
    world.decks = {test::ScreenWorld::makeDeck(kD1, "b"), test::ScreenWorld::makeDeck(kD2, "C")};
    AddPhraseScreen& shown = open();
    selectRows({0, 2});
    QTest::mouseClick(panelButton(QStringLiteral("bulk_move_button")), Qt::LeftButton);
    test::settle();
    auto* move = dialog<MovePhrasesDeckDialog>(QString());
    if (move == nullptr) {
        move = window()->findChild<MovePhrasesDeckDialog*>();
    }
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->titleLabel()->text(), QStringLiteral("Move 2 phrases to another deck"));
    move->selectDeck(kD2);
    move->moveButton()->click();
    test::settle();

    const auto moves = sent<app::PhraseBulkMoveRequest>();
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].targetDeckUuid, kD2);
    for (const auto& item : client.sent) {
        if (item.message.holds<app::PhraseBulkMoveRequest>()) {
            EXPECT_EQ(item.limit, 62s);
        }
    }
    EXPECT_TRUE(shownInfo("Moved 2 phrases from b to C."));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"p2", "p0"}));
    EXPECT_TRUE(shown.selectedUuids().empty());
}

TEST_F(AddPhraseBulkTest, AFailedMoveSaysSoAndKeepsTheSelection) {
    AddPhraseScreen& shown = open();
    selectRows({0});
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseBulkMoveRequest>(message)) {
            return "Exception: boom";
        }
        return std::nullopt;
    };
    shown.bulkMove();
    test::settle();
    auto* move = window()->findChild<MovePhrasesDeckDialog*>();
    ASSERT_NE(move, nullptr);
    move->selectDeck(kD2);
    move->moveButton()->click();
    test::settle();
    EXPECT_TRUE(shownError("Failed to move phrases. Please try again."));
    EXPECT_EQ(shown.selectedUuids().size(), 1U);
    EXPECT_EQ(shown.phrases().size(), 4U);
}

// The rows of the selection moved while the worker may be slow: the user's
// presses, the dialog's wait on virtual time, the worker's answer released
// before or after it.
class AddPhraseMoveTimingTest : public AddPhraseBulkTest, public testing::WithParamInterface<test::MoveTimingCase> {
protected:
    // Selects rows 0 and 2 (p3 and p1) and moves them to Español; the
    // worker holds the move.
    void startMove() {
        world.hold = test::isMove;
        selectRows({0, 2});
        QTest::mouseClick(panelButton(QStringLiteral("bulk_move_button")), Qt::LeftButton);
        test::settle();
        auto* move = window()->findChild<MovePhrasesDeckDialog*>();
        ASSERT_NE(move, nullptr);
        test::clickMoveTo(*move, kD2);
        test::settle();
        ASSERT_EQ(count<app::PhraseBulkMoveRequest>(), 1U);
    }

    bool moveDialogShown() const { return dialog<MovePhrasesDeckDialog>(QString()) != nullptr; }
    void passTheWaitLimit() {
        timers.advance(kMoveWaitLimit);
        test::settle();
    }
    void answerMove(bool succeeds) {
        if (!succeeds) {
            world.fail = test::failMoves;
        }
        release(test::isMove);
    }
};

TEST_P(AddPhraseMoveTimingTest, ALateAnswerIsNoFailureAndTheScreenShowsWhatItSays) {
    const test::MoveTimingCase& row = GetParam();
    AddPhraseScreen& shown = open();
    startMove();
    if (row.late) {
        passTheWaitLimit();
        EXPECT_FALSE(moveDialogShown());
        EXPECT_TRUE(shownInfo(kStillMovingText));
        EXPECT_FALSE(anyError());
        EXPECT_EQ(rowContents(), (std::vector<std::string>{"p3", "p2", "p1", "p0"}));
        EXPECT_EQ(shown.selectedUuids().size(), 2U);
    }
    answerMove(row.succeeds);

    EXPECT_FALSE(moveDialogShown());
    EXPECT_EQ(shownInfo(kStillMovingText), row.late);
    if (row.succeeds) {
        EXPECT_FALSE(anyError());
        EXPECT_TRUE(shownInfo("Moved 2 phrases from Deutsch to Español."));
        EXPECT_EQ(rowContents(), (std::vector<std::string>{"p2", "p0"}));
        EXPECT_TRUE(shown.selectedUuids().empty());
        EXPECT_EQ(shown.bulkActionsPanel(), nullptr);
    } else {
        EXPECT_TRUE(shownError("Failed to move phrases. Please try again."));
        EXPECT_EQ(rowContents(), (std::vector<std::string>{"p3", "p2", "p1", "p0"}));
        EXPECT_EQ(shown.selectedUuids().size(), 2U);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AddPhraseMoveTimingTest, test::moveTimingCases(), test::moveTimingCaseName);

// A late answer after the user left says nothing, on no screen.
TEST_F(AddPhraseMoveTimingTest, ALateAnswerAfterTheUserLeftSaysNothing) {
    const QPointer<AddPhraseScreen> left(&open());
    startMove();
    passTheWaitLimit();
    navigator->pushReplacement(navigator->generateRoute({"/other", {}}));
    navigator->finishTransition();
    test::settle();
    // The event loop deletes the left page; processEvents alone does not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(left.isNull());
    answerMove(true);
    EXPECT_EQ(world.phrases[kD1 + "-p3"].deckUuid, kD2);
    EXPECT_FALSE(shownInfo("Moved 2 phrases from Deutsch to Español."));
    EXPECT_FALSE(anyError());
}

// A late success that finds the target deck shown, loaded after the worker
// moved the phrases, leaves its rows: they are that deck's now.
TEST_F(AddPhraseMoveTimingTest, ALateSuccessLeavesTheRowsOfTheTargetDeckShownMeanwhile) {
    AddPhraseScreen& shown = open();
    startMove();
    passTheWaitLimit();
    for (const std::string& uuid : {kD1 + "-p3", kD1 + "-p1"}) {
        world.phrases[uuid].deckUuid = kD2;
    }
    shown.changeDeck(kD2);
    test::settle();
    ASSERT_EQ(rowContents(), (std::vector<std::string>{"p3", "p1"}));
    answerMove(true);
    EXPECT_TRUE(shownInfo("Moved 2 phrases from Deutsch to Español."));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"p3", "p1"}));
}

TEST_F(AddPhraseBulkTest, WithOneDeckThereIsNoMoveButton) {
    world.decks = {test::ScreenWorld::makeDeck(kD1, "only")};
    open();
    selectRows({0});
    EXPECT_NE(panelButton(QStringLiteral("bulk_copy_button")), nullptr);
    EXPECT_NE(panelButton(QStringLiteral("bulk_delete_button")), nullptr);
    EXPECT_EQ(panelButton(QStringLiteral("bulk_move_button")), nullptr);
}

TEST_F(AddPhraseBulkTest, BackFirstClearsTheSelectionAndKeepsTheScreen) {
    new BackInputFilter(navigator, navigator);
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse Back" : "Alt+Left");
        navigator->showInitialRoute("/other");
        AddPhraseScreen* shown = nullptr;
        navigator->pushNamed("/add");
        navigator->finishTransition();
        window()->show();
        test::settle();
        shown = &screen();
        selectRows({0, 1});
        test::settle();
        ASSERT_NE(shown->bulkActionsPanel(), nullptr);
        if (mouse) {
            QTest::mouseClick(shown->list(), Qt::BackButton);
        } else {
            QTest::keyClick(shown->list(), Qt::Key_Left, Qt::AltModifier);
        }
        test::settle();
        EXPECT_TRUE(shown->selectedUuids().empty());
        EXPECT_EQ(navigator->depth(), 2U);
        EXPECT_EQ(&screen(), shown);
    }
    QTest::mouseClick(screen().list()->headerLabel(), Qt::LeftButton);
}

TEST_F(AddPhraseBulkTest, MoreThanAThousandPhrasesAreRefusedAndAThousandGoInOneRequest) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAdd();
    ASSERT_NE(bulk, nullptr);
    bulk->textArea()->setPlainText(QString::fromStdString(lines(1001)));
    bulk->submit();
    test::settle();
    EXPECT_TRUE(shownError("Too many phrases (1001). Maximum is 1000."));
    EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), 0U);
    EXPECT_TRUE(bulk->isVisible());

    bulk->textArea()->setPlainText(QString::fromStdString(lines(1000)));
    const std::size_t listsBefore = count<app::PhraseListByDeckRequest>();
    QTest::mouseClick(bulk->addButton(), Qt::LeftButton);
    test::settle();
    const auto creates = sent<app::PhraseBulkCreateRequest>();
    ASSERT_EQ(creates.size(), 1U);
    ASSERT_EQ(creates[0].phrases.size(), 1000U);
    EXPECT_EQ(creates[0].phrases.front().content, "phrase 0");
    EXPECT_EQ(creates[0].phrases.back().content, "phrase 999");
    for (const auto& item : client.sent) {
        if (item.message.holds<app::PhraseBulkCreateRequest>()) {
            EXPECT_EQ(item.limit, 62s);
        }
    }
    // Closed, and the list reloaded once with the first input on top.
    EXPECT_EQ(dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog")), nullptr);
    EXPECT_EQ(count<app::PhraseListByDeckRequest>(), listsBefore + 1);
    EXPECT_EQ(screen().phrases().front().content, "phrase 0");
}

// Typed text is never lost to one key or a stray click: Escape on each tool
// button (reached with Shift+Tab, as the keyboard reaches them) and a click
// on the window below leave the dialog open with its text and send
// nothing. Return and keypad Enter on a tool button do what Space does:
// "Clear" empties the text, which one undo brings back, "Copy" copies it,
// "Paste" asks before replacing it. Empty, the dialog closes on Escape;
// Cancel always closes it.
TEST_F(AddPhraseBulkTest, HoldingTextNoStrayKeyOrClickClosesItAndEmptyItClosesOnEscape) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAddForReal();
    ASSERT_NE(bulk, nullptr);
    ASSERT_TRUE(bulk->textArea()->hasFocus());
    QTest::keyClicks(bulk->textArea(), QStringLiteral("der Hund"));
    press(bulk, Qt::Key_Return);
    QTest::keyClicks(bulk->textArea(), QStringLiteral("the dog"));
    const QString typed = QStringLiteral("der Hund\nthe dog");
    ASSERT_EQ(bulk->textArea()->toPlainText(), typed);
    const QPointer<AddPhraseBulkDialog> shown(bulk);
    const auto stillOpen = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->textArea()->toPlainText(), typed);
        EXPECT_EQ(dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog")), bulk);
        EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), 0U);
    };

    press(bulk, Qt::Key_Escape);
    stillOpen("Escape in the text");
    for (QToolButton* icon : {bulk->clearButton(), bulk->copyButton(), bulk->pasteButton()}) {
        press(bulk, Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), icon) << icon->objectName().toStdString();
        press(bulk, Qt::Key_Escape);
        stillOpen(qPrintable(icon->objectName() + QStringLiteral(" Escape")));
    }
    // Return and keypad Enter on each icon do what Space and a click do.
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)),
                                         std::pair(Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier))}) {
        const QString keyName = key == Qt::Key_Enter ? QStringLiteral(" keypad Enter") : QStringLiteral(" Return");
        // "Clear" empties the text through its own editing: one undo brings
        // it back.
        bulk->clearButton()->setFocus(Qt::TabFocusReason);
        press(bulk, key, modifiers);
        EXPECT_EQ(bulk->textArea()->toPlainText(), QString()) << "Clear" << keyName.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), bulk->textArea());
        press(bulk, Qt::Key_Z, Qt::ControlModifier);
        stillOpen(qPrintable(QStringLiteral("Clear") + keyName + QStringLiteral(" and Ctrl+Z")));

        QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        bulk->copyButton()->setFocus(Qt::TabFocusReason);
        press(bulk, key, modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == typed; }, test::kUiWaitMs))
            << "Copy" << keyName.toStdString();
        stillOpen(qPrintable(QStringLiteral("Copy") + keyName));

        bulk->pasteButton()->setFocus(Qt::TabFocusReason);
        press(bulk, key, modifiers);
        auto* replace = dialog(QStringLiteral("bulkReplaceQuestion"));
        ASSERT_NE(replace, nullptr) << "Paste" << keyName.toStdString();
        replace->findChild<QPushButton*>(QStringLiteral("questionCancel"))->click();
        test::settle();
        stillOpen(qPrintable(QStringLiteral("Paste") + keyName + QStringLiteral(" and Cancel")));
    }
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    test::settle();
    stillOpen("a click outside");

    // Emptied, the dialog closes on Escape.
    bulk->clearButton()->click();
    test::settle();
    ASSERT_TRUE(bulk->textArea()->toPlainText().isEmpty());
    press(bulk, Qt::Key_Escape);
    EXPECT_EQ(dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog")), nullptr);
    EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), 0U);

    // Cancel closes one that holds text.
    AddPhraseBulkDialog* again = openBulkAddForReal();
    ASSERT_NE(again, nullptr);
    QTest::keyClicks(again->textArea(), QStringLiteral("die Katze"));
    QTest::mouseClick(again->cancelButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog")), nullptr);
    EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), 0U);
}

// Neither answer is a default button, so nothing answers the dialog when
// Return reaches it from a control that does not take Return itself.
TEST_F(AddPhraseBulkTest, NeitherAnswerIsADefaultButton) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAddForReal();
    ASSERT_NE(bulk, nullptr);
    for (const QPushButton* answer : {bulk->cancelButton(), bulk->addButton()}) {
        EXPECT_FALSE(answer->autoDefault()) << answer->objectName().toStdString();
        EXPECT_FALSE(answer->isDefault()) << answer->objectName().toStdString();
    }
}

// Both refusals show on the dialog's own strip, along its bottom edge below
// its actions, where nothing covers them (the window's strip lies under the
// dialog); they are logged as every error is, and the dialog keeps its text.
TEST_F(AddPhraseBulkTest, RefusalsShowOnTheDialogsOwnStripInSight) {
    struct Refusal {
        const char* name;
        std::string text;
        std::string shown;
        bool storingFails;
    };
    const Refusal refusals[] = {
        {"too many", lines(1001), "Too many phrases (1001). Maximum is 1000.", false},
        {"failed creation", "x\n\ny", "Exception: boom", true},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        open();
        world.fail = [&refusal](const app::ToWorker& message) -> std::optional<std::string> {
            if (refusal.storingFails && is<app::PhraseBulkCreateRequest>(message)) {
                return "Exception: boom";
            }
            return std::nullopt;
        };
        AddPhraseBulkDialog* bulk = openBulkAddForReal();
        ASSERT_NE(bulk, nullptr);
        const QString text = QString::fromStdString(refusal.text);
        bulk->textArea()->setPlainText(text);
        test::settle();
        QTest::mouseClick(bulk->addButton(), Qt::LeftButton);
        test::settle();

        EXPECT_TRUE(shownError(refusal.shown));
        SnackBarHost* bar = bulk->errorBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->currentKind(), SnackBarKind::error);
        const auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::fromStdString(refusal.shown));
        // On the dialog itself, inside it, clear of the body and the
        // actions.
        EXPECT_EQ(bar->window(), bulk);
        const QRect strip(bar->mapTo(bulk, QPoint(0, 0)), bar->size());
        EXPECT_TRUE(bulk->rect().contains(strip));
        EXPECT_GT(strip.height(), 0);
        for (const QWidget* other : {static_cast<const QWidget*>(bulk->body()),
                                     static_cast<const QWidget*>(bulk->cancelButton()),
                                     static_cast<const QWidget*>(bulk->addButton())}) {
            EXPECT_GE(strip.top(), other->mapTo(bulk, QPoint(0, other->height())).y())
                << other->objectName().toStdString();
        }
        EXPECT_LE(bulk->frameGeometry().height(), window()->frameGeometry().height());
        EXPECT_TRUE(bulk->isVisible());
        EXPECT_EQ(bulk->textArea()->toPlainText(), text);

        // It goes after the usual display time.
        timers.advance(kSnackBarDisplayTime);
        test::settle();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(bulk->isVisible());
        world.fail = nullptr;
        bulk->cancelButton()->click();
        test::settle();
    }
}

TEST_F(AddPhraseBulkTest, OverlongBlocksOpenTheirDialogAndSendNothing) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAdd();
    bulk->textArea()->setPlainText(QStringLiteral("a\nb\nc\n\nd"));
    bulk->submit();
    test::settle();
    auto* overlong = dialog<BulkAddOverlongDialog>(QStringLiteral("bulkAddOverlongDialog"));
    ASSERT_NE(overlong, nullptr);
    EXPECT_EQ(overlong->windowTitle(), QStringLiteral("Too many lines"));
    EXPECT_EQ(overlong->groupsView()->toPlainText(), QStringLiteral("a\nb\nc"));
    overlong->accept();
    test::settle();
    EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), 0U);
    EXPECT_EQ(bulk->textArea()->toPlainText(), QStringLiteral("a\nb\nc\n\nd"));
    EXPECT_TRUE(bulk->isVisible());
}

// The text area has no upper limit: it is as tall as its text, and the
// dialog, no taller than the window, scrolls its body to the caret.
TEST_F(AddPhraseBulkTest, TheTextAreaGrowsWithItsTextAndTheBodyScrolls) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAdd();
    ASSERT_NE(bulk, nullptr);
    const int empty = bulk->textArea()->height();
    const int lineHeight = QFontMetrics(bulk->textArea()->font()).lineSpacing();
    EXPECT_GE(empty, 6 * lineHeight);

    bulk->textArea()->setPlainText(QString::fromStdString(lines(60)));
    bulk->textArea()->moveCursor(QTextCursor::End);
    test::settle();
    // As shown once a window manager (if any) has answered its growth.
    ASSERT_TRUE(test::waitUntilSettled(*bulk));
    EXPECT_GE(bulk->textArea()->height(), 120 * lineHeight);
    EXPECT_EQ(bulk->textArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(bulk->frameGeometry().height(), window()->frameGeometry().height());
    EXPECT_GT(bulk->body()->verticalScrollBar()->maximum(), 0);
    // The caret at the end shows in the body.
    const QRect caret = bulk->textArea()->cursorRect();
    const QPoint shown = bulk->textArea()->viewport()->mapTo(bulk->body()->viewport(), caret.center());
    EXPECT_TRUE(bulk->body()->viewport()->rect().contains(shown))
        << "caret at y " << shown.y() << " in a view " << bulk->body()->viewport()->height() << " px tall; dialog "
        << bulk->height() << " px tall, at most " << bulk->maximumHeight();
}

// Shown for the first time, the dialog holds in sight its title, its help,
// the paste, copy and clear buttons, the six empty lines of the text area
// and its actions. A long text makes it as tall as it may be (the window,
// or the screen when that is lower), and then its body scrolls.
TEST_F(AddPhraseBulkTest, OnFirstShowEverythingIsInSightAndALongTextMakesItAsTallAsItMayBe) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAdd();
    ASSERT_NE(bulk, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bulk, test::kUiWaitMs));
    test::settle();
    const QWidget* viewport = bulk->body()->viewport();
    const auto inSight = [viewport](const QWidget* widget) {
        return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    };
    for (const char* name : {"bulkTitle", "bulkInstruction", "bulkPaste", "bulkCopy", "bulkClear", "bulkText"}) {
        const auto* widget = bulk->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(inSight(widget)) << name;
    }
    EXPECT_GE(bulk->textArea()->height(), 6 * QFontMetrics(bulk->textArea()->font()).lineSpacing());
    EXPECT_EQ(bulk->body()->verticalScrollBar()->maximum(), 0);
    for (const QPushButton* action : {bulk->cancelButton(), bulk->addButton()}) {
        EXPECT_TRUE(bulk->rect().contains(QRect(action->mapTo(bulk, QPoint(0, 0)), action->size())));
    }

    bulk->textArea()->setPlainText(QString::fromStdString(lines(400)));
    // Grown once a window manager (if any) has answered the resize.
    EXPECT_TRUE(test::waitForShownGeometry(
        *bulk, [bulk](const test::ShownGeometry& shown) { return shown.client.height() == bulk->maximumHeight(); },
        "a client area as tall as the dialog may be"));
    EXPECT_EQ(bulk->height(), bulk->maximumHeight());
    EXPECT_LE(bulk->frameGeometry().height(), window()->frameGeometry().height());
    EXPECT_GT(bulk->body()->verticalScrollBar()->maximum(), 0);
}

TEST_F(AddPhraseBulkTest, AFailedBulkAddShowsItsTextAndKeepsTheDialogOpen) {
    open();
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseBulkCreateRequest>(message)) {
            return "Exception: boom";
        }
        return std::nullopt;
    };
    AddPhraseBulkDialog* bulk = openBulkAdd();
    bulk->textArea()->setPlainText(QStringLiteral("x\n\ny"));
    bulk->submit();
    test::settle();
    EXPECT_TRUE(shownError("Exception: boom"));
    EXPECT_TRUE(bulk->isVisible());
    EXPECT_TRUE(bulk->addButton()->isEnabled());
    EXPECT_EQ(bulk->textArea()->toPlainText(), QStringLiteral("x\n\ny"));
}

// "Add" pressed by key keeps the keyboard while the add runs: it is greyed,
// not disabled, a second press sends nothing, and Tab passes the greyed
// buttons by; once the add failed it is pressable again, focus unmoved.
TEST_F(AddPhraseBulkTest, APressedAddKeepsTheFocusWhileTheAddRuns) {
    open();
    world.hold = [](const app::ToWorker& message) { return is<app::PhraseBulkCreateRequest>(message); };
    // Shown for real and holding the keyboard: under a window manager the
    // dialog may be told it is active before the focus reaches it.
    AddPhraseBulkDialog* bulk = openBulkAddForReal();
    ASSERT_NE(bulk, nullptr);
    bulk->textArea()->setPlainText(QStringLiteral("x\n\ny"));
    QPushButton* add = bulk->addButton();
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([add] { return add->hasFocus(); }, test::kUiWaitMs));
    test::settle();
    const std::size_t createsBefore = count<app::PhraseBulkCreateRequest>();
    QTest::keyClick(add, Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(bulk->isSubmitting());
    EXPECT_TRUE(isGreyed(*add));
    EXPECT_TRUE(add->hasFocus());
    QTest::keyClick(add, Qt::Key_Space);
    QTest::keyClick(add, Qt::Key_Return);
    test::settle();
    EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), createsBefore + 1);
    QTest::keyClick(add, Qt::Key_Tab);
    test::settle();
    EXPECT_NE(QApplication::focusWidget(), add);
    EXPECT_NE(QApplication::focusWidget(), bulk->findChild<QPushButton*>(QStringLiteral("bulkCancel")));
    add->setFocus(Qt::TabFocusReason);

    timers.advance(62s);
    test::settle();
    EXPECT_FALSE(bulk->isSubmitting());
    EXPECT_TRUE(bulk->isVisible());
    EXPECT_FALSE(isGreyed(*add));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(add->hasFocus());
}

// After a time-out the phrases may be stored: the list reloads, and sending
// the same phrases again asks first; an edited text goes at once. The
// client's own wait and the worker's budget count alike.
TEST_F(AddPhraseBulkTest, ATimedOutBulkAddReloadsAndAsksBeforeSendingTheSamePhrasesAgain) {
    for (const bool workerBudget : {false, true}) {
        SCOPED_TRACE(workerBudget ? "worker budget" : "client wait");
        open();
        if (workerBudget) {
            world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                if (is<app::PhraseBulkCreateRequest>(message)) {
                    return "timeout: Request r1 timed out after 60000ms";
                }
                return std::nullopt;
            };
        } else {
            world.hold = [](const app::ToWorker& message) { return is<app::PhraseBulkCreateRequest>(message); };
        }
        AddPhraseBulkDialog* bulk = openBulkAdd();
        ASSERT_NE(bulk, nullptr);
        bulk->textArea()->setPlainText(QStringLiteral("x\n\ny"));
        const std::size_t listsBefore = count<app::PhraseListByDeckRequest>();
        const std::size_t createsBefore = count<app::PhraseBulkCreateRequest>();
        bulk->submit();
        test::settle();
        if (!workerBudget) {
            EXPECT_TRUE(bulk->isSubmitting());
            EXPECT_TRUE(isGreyed(*bulk->addButton()));
            bulk->reject();
            EXPECT_TRUE(bulk->isVisible());
            timers.advance(62s);
            test::settle();
            bool timeoutShown = false;
            for (const auto& record : log.records()) {
                timeoutShown = timeoutShown || (record.level == core::LogLevel::severe &&
                                                record.message.starts_with("TimeoutException after 0:01:02.000000"));
            }
            EXPECT_TRUE(timeoutShown);
        } else {
            EXPECT_TRUE(shownError("timeout: Request r1 timed out after 60000ms"));
        }
        EXPECT_FALSE(bulk->isSubmitting());
        EXPECT_TRUE(bulk->isVisible());
        EXPECT_EQ(count<app::PhraseListByDeckRequest>(), listsBefore + 1);

        world.hold = nullptr;
        world.fail = nullptr;
        bulk->submit();
        test::settle();
        auto* question = dialog(QStringLiteral("bulkRetryQuestion"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("title"))->text(),
                  QStringLiteral("Add these phrases again?"));
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("message"))->text(),
                  QStringLiteral("The last attempt timed out, so these phrases may already be in the deck."));
        question->findChild<QPushButton*>(QStringLiteral("questionCancel"))->click();
        test::settle();
        EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), createsBefore + 1);

        bulk->textArea()->setPlainText(QStringLiteral("x\n\ny\n\nz"));
        bulk->submit();
        test::settle();
        EXPECT_EQ(dialog(QStringLiteral("bulkRetryQuestion")), nullptr);
        EXPECT_EQ(count<app::PhraseBulkCreateRequest>(), createsBefore + 2);
        EXPECT_EQ(dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog")), nullptr);
    }
}

TEST_F(AddPhraseBulkTest, BulkAddWithoutADeckAsksForOne) {
    world.decks.clear();
    world.lastUsedDeck.reset();
    open();
    EXPECT_EQ(openBulkAdd(), nullptr);
    EXPECT_TRUE(shownError("Please select a deck first."));
}

TEST_F(AddPhraseBulkTest, PasteAsksBeforeReplacingText) {
    open();
    AddPhraseBulkDialog* bulk = openBulkAdd();
    QGuiApplication::clipboard()->setText(QStringLiteral("from clipboard"));
    bulk->paste();
    test::settle();
    EXPECT_EQ(bulk->textArea()->toPlainText(), QStringLiteral("from clipboard"));
    EXPECT_TRUE(bulk->addButton()->isEnabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    bulk->paste();
    test::settle();
    auto* question = dialog(QStringLiteral("bulkReplaceQuestion"));
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(QStringLiteral("questionCancel"))->click();
    test::settle();
    EXPECT_EQ(bulk->textArea()->toPlainText(), QStringLiteral("from clipboard"));

    bulk->clear();
    EXPECT_FALSE(bulk->addButton()->isEnabled());
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
