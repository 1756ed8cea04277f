// The new-phrase form of the add-phrase screen: normalisation and
// validation, drafts across visits, the pending history entry while typing,
// the History buttons, the keys between the fields and the options menus.

#include "add_phrase_test_world.h"

#include "ui/input_history/input_history_item_card.h"
#include "ui/input_history/input_history_popup.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <string>
#include <utility>

namespace mivor::ui::add_phrase_test {
namespace {

using namespace std::chrono_literals;
using Field = AddPhraseForm::Field;

// Fixture for the form tests; open, screen, sent, count, timers, world, window and the other
// helpers it calls unqualified come from AddPhraseWorld.
class AddPhraseFormTest : public testing::Test, public AddPhraseWorld {
protected:
    // Both accessors ask screen() on every call instead of keeping a pointer, so they follow
    // whatever screen() returns at that moment, for instance after reenter() has built a new
    // screen.
    QLineEdit* content() const { return screen().form()->contentField(); }
    QLineEdit* cue() const { return screen().form()->cueField(); }

    // Walks every RecordHistoryItemRequest that sent<> returns and keeps those of the given type,
    // in the same order; with one PENDING_ADDED and then one ADDED sent, asking for ADDED returns
    // only the second.
    std::vector<app::RecordHistoryItemRequest> itemsOfType(input_history::v1::HistoryType type) const {
        std::vector<app::RecordHistoryItemRequest> found;
        for (const auto& item : sent<app::RecordHistoryItemRequest>()) {
            if (item.historyType == type) {
                found.push_back(item);
            }
        }
        return found;
    }

    // Emitting aboutToShow first gives whatever is connected to it the chance to rebuild the
    // entries from the fields' current text, as a real opening would; the menu's actions are then
    // read back as their objectNames, in menu order, which the tests compare as keys.
    QStringList menuKeys(Field field) const {
        QMenu* menu = screen().form()->menu(field);
        emit menu->aboutToShow();
        QStringList keys;
        for (const QAction* action : menu->actions()) {
            keys.push_back(action->objectName());
        }
        return keys;
    }
};

// One table row: the two texts typed into the fields and the content and cue the single create
// request must carry for them.
struct NormaliseCase {
    std::string content;
    std::string cue;
    std::string storedContent;
    std::string storedCue;
    // gtest uses PrintTo to name a failing row, so the typed texts appear in the message instead
    // of a byte dump of the struct.
    friend void PrintTo(const NormaliseCase& row, std::ostream* os) {
        *os << '"' << row.content << "\" / \"" << row.cue << '"';
    }
};

class AddPhraseNormaliseTest : public testing::TestWithParam<NormaliseCase>, public AddPhraseWorld {};

TEST_P(AddPhraseNormaliseTest, AddSendsBothFieldsTrimmedWithInnerRunsMadeOneSpace) {
    const NormaliseCase& given = GetParam();
    AddPhraseScreen& shown = open();
    shown.form()->contentField()->setText(QString::fromStdString(given.content));
    shown.form()->cueField()->setText(QString::fromStdString(given.cue));
    // A real click on the Add button, not addPhrase(), so the button's wiring is covered as well.
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    // Lets the queued worker replies arrive before anything is checked.
    test::settle();

    // Exactly one create goes out, for the deck kD1 the world opens on, and after it the fields
    // are empty and the reloaded list shows the stored content first.
    const auto creates = sent<app::PhraseCreateRequest>();
    ASSERT_EQ(creates.size(), 1U);
    EXPECT_EQ(creates[0].deckUuid, kD1);
    EXPECT_EQ(creates[0].content, given.storedContent);
    EXPECT_EQ(creates[0].cue, given.storedCue);
    // Emptied, the new phrase on top of the reloaded list.
    EXPECT_TRUE(shown.form()->contentField()->text().isEmpty());
    EXPECT_TRUE(shown.form()->cueField()->text().isEmpty());
    ASSERT_FALSE(shown.phrases().empty());
    EXPECT_EQ(shown.phrases().front().content, given.storedContent);
}

// Traced: "  a   b  " loses both ends and its three inner spaces become one, giving "a b"; an
// empty content with a cue is still sent, and the tab inside the cue becomes one space. In the
// third row the escaped sequences at each end of the content are dropped, and in the fourth the
// one inside becomes a single space, so they count as whitespace too.
INSTANTIATE_TEST_SUITE_P(Fields, AddPhraseNormaliseTest,
                         testing::Values(NormaliseCase{"  a   b  ", "", "a b", ""},
                                         NormaliseCase{"", "x\ty", "", "x y"},
                                         NormaliseCase{"\xC2\xA0" "a\xEF\xBB\xBF", "b", "a", "b"},
                                         NormaliseCase{"a\xC2\x85" "b", "c", "a b", "c"}));

TEST_F(AddPhraseFormTest, TwoBlankFieldsSendNothingAndShowTheMessageUnderBoth) {
    AddPhraseScreen& shown = open();
    // "   " and "\t" are both empty once trimmed, so this is the two-blank case: no create goes
    // out and both labels show the shared message.
    content()->setText(QStringLiteral("   "));
    cue()->setText(QStringLiteral("\t"));
    shown.addPhrase();
    test::settle();

    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
    for (const Field field : {Field::content, Field::cue}) {
        const FieldErrorLabel* label = shown.form()->errorLabel(field);
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text(), QStringLiteral("Enter a phrase in the target language and/or its translation"));
    }
    // Either text is enough; the messages go with the next add.
    cue()->setText(QStringLiteral("only a cue"));
    shown.addPhrase();
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_TRUE(shown.form()->errorLabel(Field::content)->isHidden());
}

// Add pressed again on the emptied fields while the first add is on its
// way shows the message; the add's success empties the fields and takes the
// message with it.
TEST_F(AddPhraseFormTest, ASuccessfulAddClearsTheMessageUnderTheFields) {
    AddPhraseScreen& shown = open();
    // Holding the create keeps it from the worker, so the first add is still unanswered when the
    // second one runs.
    world.hold = is<app::PhraseCreateRequest>;
    content()->setText(QStringLiteral("das Haus"));
    shown.addPhrase();
    test::settle();
    // Emptied by hand, so the second add finds both fields blank and raises the message while the
    // first add waits.
    content()->clear();
    shown.addPhrase();
    test::settle();
    ASSERT_FALSE(shown.form()->errorLabel(Field::content)->isHidden());

    // Holding is switched off before the held create is released, so its reply reaches the screen;
    // the count stays at one because the second add never sent a create.
    world.hold = {};
    release(is<app::PhraseCreateRequest>);

    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    ASSERT_FALSE(shown.phrases().empty());
    EXPECT_EQ(shown.phrases().front().content, "das Haus");
    for (const Field field : {Field::content, Field::cue}) {
        EXPECT_TRUE(shown.form()->errorLabel(field)->isHidden());
    }
}

TEST_F(AddPhraseFormTest, ADraftComesBackInANewScreenWithoutRecordingAnything) {
    open();
    content()->setText(QStringLiteral("abc"));
    cue()->setText(QStringLiteral("def"));
    // The typed entry is recorded once, by the screen typed in.
    timers.advance(6s);
    test::settle();
    ASSERT_EQ(count<app::RecordHistoryItemRequest>(), 1U);
    // The new screen gets 10s, well past the quiet period; a count of zero afterwards shows the
    // restored draft is not taken as new typing.
    reenter();
    timers.advance(10s);
    test::settle();

    EXPECT_EQ(content()->text(), QStringLiteral("abc"));
    EXPECT_EQ(cue()->text(), QStringLiteral("def"));
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

TEST_F(AddPhraseFormTest, TypingRecordsOnePendingEntryAfterTheQuietPeriodAndAddRecordsAtOnce) {
    AddPhraseScreen& shown = open();
    // keyClicks types key by key, as a user would; the stored pending text is normalised to "der
    // Hund".
    QTest::keyClicks(content(), QStringLiteral("  der   Hund "));
    timers.advance(4s);
    test::settle();
    // Four seconds after the last key is still inside the quiet period, so no pending entry is
    // recorded yet.
    EXPECT_TRUE(itemsOfType(input_history::v1::HISTORY_TYPE_PENDING_ADDED).empty());
    timers.advance(2s);
    test::settle();

    auto pending = itemsOfType(input_history::v1::HISTORY_TYPE_PENDING_ADDED);
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(pending[0].deckUuid, kD1);
    EXPECT_EQ(pending[0].content, "der Hund");
    EXPECT_EQ(pending[0].cue, "");

    QTest::keyClicks(cue(), QStringLiteral("the dog"));
    // Return in the cue adds the phrase, and the ADDED entry is recorded without any timer
    // advance.
    QTest::keyClick(cue(), Qt::Key_Return);
    test::settle();
    const auto added = itemsOfType(input_history::v1::HISTORY_TYPE_ADDED);
    ASSERT_EQ(added.size(), 1U);
    EXPECT_EQ(added[0].content, "der Hund");
    EXPECT_EQ(added[0].cue, "the dog");
    // Another 10s brings no second pending entry, although the cue was typed into after the first
    // one was recorded.
    timers.advance(10s);
    test::settle();
    EXPECT_EQ(itemsOfType(input_history::v1::HISTORY_TYPE_PENDING_ADDED).size(), 1U);
    // hasFocus can only be true in the active window, so an inactive window is accepted in place
    // of the focus check.
    EXPECT_TRUE(content()->hasFocus() || !shown.isActiveWindow());
}

TEST_F(AddPhraseFormTest, HistorySendsThePendingEntryBeforeItFetchesAndFillsTheChosenText) {
    AddPhraseScreen& shown = open();
    QTest::keyClicks(content(), QStringLiteral("Katze"));
    // Clearing the log after typing leaves only what the History click sends.
    client.sent.clear();
    QTest::mouseClick(shown.form()->historyButton(Field::cue), Qt::LeftButton);
    test::settle();

    // The records and fetches are listed in send order, with everything else left out.
    std::vector<std::string> order;
    for (const auto& item : client.sent) {
        if (const auto* record = item.message.getIf<app::RecordHistoryItemRequest>()) {
            order.push_back("record " + record->content);
        } else if (const auto* fetch = item.message.getIf<app::FetchLocalHistoryItemsRequest>()) {
            order.push_back("fetch " + fetch->deckUuid);
        }
    }
    // The pending "Katze" entry is recorded before the history fetch for kD1 goes out.
    EXPECT_EQ(order, (std::vector<std::string>{"record Katze", "fetch " + kD1}));

    auto* popup = dialog<InputHistoryDialog>(QStringLiteral("inputHistoryDialog"));
    ASSERT_NE(popup, nullptr);
    popup->choose(QStringLiteral("the cat"));
    test::settle();
    EXPECT_EQ(cue()->text(), QStringLiteral("the cat"));
    // The cursor stands at 7, the length of "the cat", that is at the end of the chosen text.
    EXPECT_EQ(cue()->cursorPosition(), 7);
}

// Return and keypad Enter on an entry's swap or split button flip it, as
// Space does: the entry is not chosen, the pop-up stays open and the text
// the user typed stays in the field.
TEST_F(AddPhraseFormTest, ReturnOnAHistoryEntrysSwapOrSplitFlipsItAndKeepsTheTypedText) {
    // Four rounds: swap and split, each with Return and with keypad Enter; keypad Enter carries
    // KeypadModifier, as it does when it comes from the keypad.
    for (const bool swap : {true, false}) {
        for (const auto& [key, modifiers] : {std::pair(Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)),
                                             std::pair(Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier))}) {
            SCOPED_TRACE(std::string(swap ? "swap" : "split") + (key == Qt::Key_Enter ? " keypad Enter" : " Return"));
            // Each round opens afresh, and the content is cleared before it is typed, so the text
            // under test is exactly "die Katze".
            AddPhraseScreen& shown = open();
            content()->clear();
            QTest::keyClicks(content(), QStringLiteral("die Katze"));
            cue()->setText(QStringLiteral("the cat"));
            // The history comes from the test, not the worker.
            world.hold = [](const app::ToWorker& message) { return is<app::FetchLocalHistoryItemsRequest>(message); };
            QTest::mouseClick(shown.form()->historyButton(Field::content), Qt::LeftButton);
            test::settle();
            // Watched: an entry chosen closes the pop-up, which goes.
            const QPointer<InputHistoryDialog> popup =
                dialog<InputHistoryDialog>(QStringLiteral("inputHistoryDialog"));
            ASSERT_NE(popup, nullptr);
            app::DisplayHistoryItem dog;
            dog.content = "der Hund";
            dog.cue = "the dog";
            popup->setItems({dog});
            test::settle();
            // The key is sent only once the pop-up's window is active, so it goes to the pop-up.
            ASSERT_TRUE(QTest::qWaitForWindowActive(popup, test::kUiWaitMs));
            // The index of "der Hund" is searched for instead of being taken as 0.
            int index = -1;
            for (std::size_t i = 0; i < popup->entries().size(); ++i) {
                if (popup->entries()[i].item.content == "der Hund") {
                    index = static_cast<int>(i);
                }
            }
            ASSERT_GE(index, 0);
            // The entry's showCue before the key, to compare with afterwards for swap.
            const bool showedCue = popup->entries().at(static_cast<std::size_t>(index)).showCue;
            InputHistoryItemCard* card = popup->card(index);
            ASSERT_NE(card, nullptr);
            QToolButton* button = swap ? card->swapButton() : card->splitButton();
            button->setFocus(Qt::TabFocusReason);
            test::settle();
            ASSERT_TRUE(button->hasFocus());

            // Sent to the window handle, the key is delivered to the pop-up's focus widget, the
            // focused swap or split button.
            QTest::keyClick(popup->windowHandle(), key, modifiers);
            test::settle();

            EXPECT_EQ(content()->text(), QStringLiteral("die Katze"));
            EXPECT_EQ(cue()->text(), QStringLiteral("the cat"));
            EXPECT_TRUE(popup != nullptr && popup->isVisible()) << "the entry was chosen";
            if (popup != nullptr) {
                EXPECT_EQ(popup->chosenText(), std::nullopt);
                if (swap) {
                    EXPECT_NE(popup->entries().at(static_cast<std::size_t>(index)).showCue,
                              showedCue);
                } else {
                    EXPECT_TRUE(popup->isSplit(index));
                }
                // reject closes the pop-up without choosing; the field texts are checked again
                // once it is gone.
                popup->reject();
                test::settle();
            }
            world.hold = nullptr;
            EXPECT_EQ(content()->text(), QStringLiteral("die Katze"));
            EXPECT_EQ(cue()->text(), QStringLiteral("the cat"));
        }
    }
}

TEST_F(AddPhraseFormTest, AFailedAddSaysSoAndKeepsTheText) {
    AddPhraseScreen& shown = open();
    // From here the worker answers each create with this error text; every other request is served
    // normally.
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseCreateRequest>(message)) {
            return "Exception: db locked";
        }
        return std::nullopt;
    };
    content()->setText(QStringLiteral("Haus"));
    shown.addPhrase();
    test::settle();

    // The message is the prefix plus the worker's text; the typed text stays in the field and in
    // the drafts singleton, and no history entry is recorded for the failed add.
    EXPECT_TRUE(shownError("Error adding phrase: Exception: db locked"));
    EXPECT_EQ(content()->text(), QStringLiteral("Haus"));
    EXPECT_EQ(AddPhraseDrafts::instance().content, QStringLiteral("Haus"));
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

TEST_F(AddPhraseFormTest, TabAndShiftTabJumpStraightBetweenTheFieldsAndEnterMovesOn) {
    open();
    window()->activateWindow();
    content()->setFocus();
    // Tab in the content field goes straight to the cue field.
    QTest::keyClick(content(), Qt::Key_Tab);
    EXPECT_TRUE(cue()->hasFocus());
    // Shift+Tab reaches the field as Key_Backtab.
    QTest::keyClick(cue(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(content()->hasFocus());
    // Return in the content field moves on to the cue field; the tests do not see it add anything
    // here.
    QTest::keyClick(content(), Qt::Key_Return);
    EXPECT_TRUE(cue()->hasFocus());
}

TEST_F(AddPhraseFormTest, TheMenusOfferCopyAndSearchOnlyForTextAndTheirClearKeepsTheFocus) {
    AddPhraseScreen& shown = open();
    // A cue of two spaces is blank, so its menu has no copy or search entry.
    cue()->setText(QStringLiteral("  "));
    EXPECT_EQ(menuKeys(Field::cue), (QStringList{"decapitalise", "swap", "clear"}));
    content()->setText(QStringLiteral("Der Hund"));
    EXPECT_EQ(menuKeys(Field::content), (QStringList{"copy", "search_content", "decapitalise", "swap", "clear"}));
    // The copy entry's label carries the field's text.
    EXPECT_EQ(screen().form()->menu(Field::content)->actions().at(0)->text(), QStringLiteral("Copy Der Hund"));

    shown.form()->runMenuEntry(Field::content, QStringLiteral("search_content"));
    test::settle();
    EXPECT_EQ(searches, (std::vector<std::string>{"Der Hund"}));

    // decapitalise lowers only the first letter: "Der Hund" becomes "der Hund".
    shown.form()->runMenuEntry(Field::content, QStringLiteral("decapitalise"));
    EXPECT_EQ(content()->text(), QStringLiteral("der Hund"));
    // swap exchanges the two texts exactly; the cue's two spaces move into the content untrimmed.
    shown.form()->runMenuEntry(Field::content, QStringLiteral("swap"));
    EXPECT_EQ(content()->text(), QStringLiteral("  "));
    EXPECT_EQ(cue()->text(), QStringLiteral("der Hund"));

    window()->activateWindow();
    content()->setFocus();
    // The menu's Clear empties the cue but leaves the focus on the content field.
    shown.form()->runMenuEntry(Field::cue, QStringLiteral("clear"));
    EXPECT_TRUE(cue()->text().isEmpty());
    EXPECT_TRUE(content()->hasFocus());
    // The field's own Clear button takes the focus.
    QAction* clear = shown.form()->clearAction(Field::content);
    EXPECT_TRUE(clear->isVisible());
    clear->trigger();
    EXPECT_TRUE(content()->text().isEmpty());
    EXPECT_TRUE(content()->hasFocus());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(AddPhraseFormTest, WithoutDecksHistoryIsDisabledAndAddSendsNothing) {
    // No decks and no last-used deck.
    world.decks.clear();
    world.lastUsedDeck.reset();
    AddPhraseScreen& shown = open();
    EXPECT_FALSE(shown.form()->historyButton(Field::content)->isEnabled());
    EXPECT_FALSE(shown.form()->historyButton(Field::cue)->isEnabled());
    content()->setText(QStringLiteral("Haus"));
    shown.addPhrase();
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
    // Add sends nothing, and the list shows its empty label.
    EXPECT_TRUE(shown.list()->emptyLabel()->isVisibleTo(shown.list()));
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
