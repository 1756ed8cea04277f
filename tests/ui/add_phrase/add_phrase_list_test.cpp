// The added-phrases list: the item menu, details, the editor's return, and
// the item actions "I forgot", skip, unskip and delete.

#include "add_phrase_test_world.h"

#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/common/selectable_text.h"

#include "../support/window_manager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace mivor::ui::add_phrase_test {
namespace {

// The UUID is built from the deck's, which gives a key for world.phrases different from the
// others.
const std::string kHello = kD1 + "-hello";

class AddPhraseListTest : public testing::Test, public AddPhraseWorld {
protected:
    // Besides the two phrases from addPhrases, hello is created at kNow; the expected order hello,
    // p1, p0 in the tests below puts it on top.
    AddPhraseListTest() {
        addPhrases(kD1, 2);
        db::Phrase hello = test::ScreenWorld::makePhrase(kHello, kD1, "hello", "hallo");
        hello.createdAt = kNow;
        world.phrases[kHello] = hello;
    }

    AddPhraseItem* row(int index) const { return screen().list()->item(index); }

    // fillMenu runs before the keys are read, so they reflect the phrase's current state, as after
    // an unskip.
    QStringList menuKeys(AddPhraseItem* item) const {
        item->fillMenu();
        QStringList keys;
        for (const QAction* action : item->menu()->actions()) {
            keys.push_back(action->objectName());
        }
        return keys;
    }
};

struct MenuCase {
    const char* name;
    std::string content;
    std::string cue;
    bool skipped;
    QStringList keys;
    friend void PrintTo(const MenuCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseMenuTest : public testing::TestWithParam<MenuCase>, public AddPhraseWorld {};

TEST_P(AddPhraseMenuTest, TheItemMenuOffersWhatThePhraseAllows) {
    const MenuCase& given = GetParam();
    db::Phrase phrase = test::ScreenWorld::makePhrase("only", kD1, given.content, given.cue);
    // A postponeRepeatTill an hour ahead of kNow counts as skipped; an hour before it does not.
    phrase.postponeRepeatTill = given.skipped ? kNow + kHour : kNow - kHour;
    world.phrases["only"] = phrase;
    AddPhraseScreen& shown = open();
    AddPhraseItem* item = shown.list()->item(0);
    ASSERT_NE(item, nullptr);
    item->fillMenu();
    QStringList keys;
    for (const QAction* action : item->menu()->actions()) {
        keys.push_back(action->objectName());
    }
    EXPECT_EQ(keys, given.keys);
}

// Traced: skipped swaps skip for unskip; a cue of one space is blank and drops copy_cue and
// search_cue; an empty content drops copy_content and search_content. select, delete, skip or
// unskip, and i_forgot come first in every row. The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Phrases, AddPhraseMenuTest,
    testing::Values(
        MenuCase{"Both", "Haus", "house", false,
                 {"select", "delete", "skip", "i_forgot", "copy_content", "copy_cue", "search_content", "search_cue"}},
        MenuCase{"Skipped", "Haus", "house", true,
                 {"select", "delete", "unskip", "i_forgot", "copy_content", "copy_cue", "search_content",
                  "search_cue"}},
        MenuCase{"BlankCue", "Haus", " ", false, {"select", "delete", "skip", "i_forgot", "copy_content",
                                                  "search_content"}},
        MenuCase{"OnlyACue", "", "house", false, {"select", "delete", "skip", "i_forgot", "copy_cue", "search_cue"}}),
    [](const testing::TestParamInfo<MenuCase>& row) { return std::string(row.param.name); });

TEST_F(AddPhraseListTest, TheOptionsButtonOpensTheMenuAsARoute) {
    open();
    // The options button opens the menu as a navigator route: depth goes from 1 to 2 while it
    // shows and back to 1 once it is hidden; the 8 actions are the full list of the "Both" row.
    QTest::mouseClick(row(0)->optionsButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(row(0)->menu()->isVisible());
    EXPECT_EQ(navigator->depth(), 2U);
    EXPECT_EQ(row(0)->menu()->actions().size(), 8);
    row(0)->menu()->hide();
    test::settle();
    EXPECT_EQ(navigator->depth(), 1U);
}

TEST_F(AddPhraseListTest, ALongContentIsCutInTheMenuAndSearchGetsItAsStored) {
    // The content keeps its spaces: the label shows its first ten characters, the leading space
    // included, and then an ellipsis, which is why "Copy" is followed by two spaces; the search
    // gets the untrimmed text as stored.
    world.phrases[kHello].content = " Donaudampfschiff ";
    open();
    AddPhraseItem* item = row(0);
    item->fillMenu();
    QStringList labels;
    for (const QAction* action : item->menu()->actions()) {
        labels.push_back(action->text());
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Copy  Donaudamp…")));
    item->runMenuEntry(QStringLiteral("search_content"));
    test::settle();
    EXPECT_EQ(searches, (std::vector<std::string>{" Donaudampfschiff "}));
}

TEST_F(AddPhraseListTest, InSelectionModeTheMenuIsDisabledAndTheDetailsStillOpen) {
    AddPhraseScreen& shown = open();
    // "select" starts selection mode with row 1 as the only selected phrase.
    row(1)->runMenuEntry(QStringLiteral("select"));
    ASSERT_EQ(shown.selectedUuids().size(), 1U);
    // Every row loses its menu and shows its check box, but only row 1 is ticked.
    for (int i = 0; i < shown.list()->rowCount(); ++i) {
        EXPECT_FALSE(row(i)->optionsButton()->isEnabled());
        EXPECT_TRUE(row(i)->checkBox()->isVisibleTo(row(i)));
    }
    EXPECT_TRUE(row(1)->checkBox()->isChecked());
    EXPECT_FALSE(row(0)->checkBox()->isChecked());

    // The details button still works in selection mode: the quick view opens with the metrics
    // section, and the tooltip turns to hiding.
    QTest::mouseClick(row(0)->detailsButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(shown.quickViewUuids().contains(kHello));
    EXPECT_NE(row(0)->card()->findChild<PhraseMetricsSection*>(), nullptr);
    EXPECT_EQ(row(0)->detailsButton()->toolTip(), QStringLiteral("Hide phrase details"));

    // A tap on a card toggles it; the last one off ends selection mode.
    shown.tapPhrase(row(0)->phrase());
    EXPECT_EQ(shown.selectedUuids().size(), 2U);
    shown.tapPhrase(row(0)->phrase());
    shown.tapPhrase(row(1)->phrase());
    EXPECT_TRUE(shown.selectedUuids().empty());
    EXPECT_TRUE(row(0)->optionsButton()->isEnabled());
    EXPECT_EQ(shown.bulkActionsPanel(), nullptr);
}

// The eye whose press makes its card anew, details open or closed, has
// the focus again in the new card.
TEST_F(AddPhraseListTest, TheEyeKeepsTheFocusAsItsCardIsMadeAnew) {
    AddPhraseScreen& shown = open();
    window()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    row(1)->detailsButton()->setFocus(Qt::TabFocusReason);
    test::settle();
    // Space opens the details and Return closes them again. row(1) is asked anew after each key
    // because the card is rebuilt, and the focus must be on the new card's details button.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        test::settle();
        EXPECT_EQ(QApplication::focusWidget(), row(1)->detailsButton()) << key << ": " << name(QApplication::focusWidget());
    }
    // Both keys toggled, so the quick view is closed again.
    EXPECT_TRUE(shown.quickViewUuids().empty());
}

// "Select" chosen by key from a card's menu leaves the keyboard on that
// card, so that Tab goes on through the rows and Space selects the next.
TEST_F(AddPhraseListTest, SelectChosenByKeyFromACardsMenuLeavesTheFocusOnThatCard) {
    AddPhraseScreen& shown = open();
    window()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    row(1)->optionsButton()->setFocus(Qt::TabFocusReason);
    test::settle();
    // Space on the focused options button opens the menu; Down makes its first entry, select,
    // active, and Return chooses it.
    QTest::keyClick(row(1)->optionsButton(), Qt::Key_Space);
    test::settle();
    QMenu* menu = row(1)->menu();
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    ASSERT_EQ(menu->activeAction()->objectName(), QStringLiteral("select"));
    QTest::keyClick(menu, Qt::Key_Return);
    test::settle();
    // A window manager gives the keyboard back to the window a closed menu
    // came from; the offscreen platform leaves it to the test.
    window()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window()));
    test::settle();
    ASSERT_EQ(shown.selectedUuids(), std::set<std::string>{row(1)->phrase().phraseUuid});
    // The focus is on row 1's card tab stop, not on the closed menu.
    ASSERT_EQ(QApplication::focusWidget(), row(1)->card()->tabStop()) << name(QApplication::focusWidget());

    // Tab goes from the card to its details button and then on to row 2's card, where Space in
    // selection mode adds row 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), row(1)->detailsButton()) << name(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), row(2)->card()->tabStop()) << name(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    test::settle();
    EXPECT_EQ(shown.selectedUuids(),
              (std::set<std::string>{row(1)->phrase().phraseUuid, row(2)->phrase().phraseUuid}));
}

TEST_F(AddPhraseListTest, AControlClickSelectsInsteadOfOpeningTheEditor) {
    AddPhraseScreen& shown = open();
    int opened = 0;
    editorAction = [&opened](const db::Phrase&) { ++opened; };
    // Control is held on the content text: the phrase is selected and editorAction is not called,
    // so opened stays 0.
    QTest::mouseClick(row(0)->card()->contentText(), Qt::LeftButton, Qt::ControlModifier);
    test::settle();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(shown.selectedUuids().contains(kHello));
    // The application remembers the last input's modifiers: leave none.
    QTest::mouseClick(shown.list()->headerLabel(), Qt::LeftButton);
}

// What the editor did decides the row: gone or moved away leaves, edited is
// replaced in place, a failed read says so and keeps it.
TEST_F(AddPhraseListTest, TheEditorsReturnRemovesReplacesOrKeepsTheRow) {
    // Each case changes the world while the editor is open, may make the row's read fail, and
    // gives the row contents expected afterwards.
    struct Case {
        const char* name;
        std::function<void(test::ScreenWorld&)> edit;
        std::optional<std::string> failure;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"gone", [](test::ScreenWorld& model) { model.phrases.erase(kHello); }, std::nullopt, {"p1", "p0"}},
        {"moved", [](test::ScreenWorld& model) { model.phrases[kHello].deckUuid = kD2; }, std::nullopt,
         {"p1", "p0"}},
        {"edited", [](test::ScreenWorld& model) { model.phrases[kHello].content = "hello!"; }, std::nullopt,
         {"hello!", "p1", "p0"}},
        {"failed", [](test::ScreenWorld&) {}, "Exception: x", {"hello", "p1", "p0"}},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        // hello is put back for every case, because the earlier cases erase it, move it or change
        // it.
        world.phrases[kHello] = test::ScreenWorld::makePhrase(kHello, kD1, "hello", "hallo");
        world.phrases[kHello].createdAt = kNow;
        AddPhraseScreen& shown = open();
        QWidget* firstCard = row(0);
        // Runs when the tap opens the editor; it changes the world and makes the row's read after
        // the editor's return fail with the case's failure, or not at all when that is nullopt.
        editorAction = [this, &given](const db::Phrase&) {
            given.edit(world);
            world.fail = [&given](const app::ToWorker& message) -> std::optional<std::string> {
                if (is<app::PhraseGetByUuidRequest>(message)) {
                    return given.failure;
                }
                return std::nullopt;
            };
        };
        shown.tapPhrase(row(0)->phrase());
        test::settle();
        // Failures are switched off again, so the next case's open is served normally.
        world.fail = nullptr;

        EXPECT_EQ(rowContents(), given.rows);
        EXPECT_EQ(shown.list()->rowCount(), static_cast<int>(given.rows.size()));
        if (given.failure) {
            EXPECT_TRUE(shownError("Failed to refresh phrase: Exception: x"));
        }
        if (std::string(given.name) == "edited") {
            // The same card shows the fresh phrase.
            EXPECT_EQ(row(0), firstCard);
            EXPECT_EQ(row(0)->card()->contentText()->text(), QStringLiteral("hello!"));
        }
        // The header stays at 3 even where only two rows are left.
        EXPECT_EQ(shown.list()->headerLabel()->text(), QStringLiteral("3 phrase(s)"));
    }
}

TEST_F(AddPhraseListTest, TwoQuickIForgotRecordOneWrongAnswerAndItsHistoryItem) {
    AddPhraseScreen& shown = open();
    world.hold = [](const app::ToWorker& message) { return is<app::PhraseRecordAnswerRequest>(message); };
    row(0)->runMenuEntry(QStringLiteral("i_forgot"));
    row(0)->runMenuEntry(QStringLiteral("i_forgot"));
    test::settle();
    world.hold = nullptr;
    release([](const app::ToWorker& message) { return is<app::PhraseRecordAnswerRequest>(message); });

    // One wrong answer at kNow, one ANSWER history entry for hello, a sync for kD1 that is neither
    // immediate nor only-if-pending, the info message, and one read of the phrase.
    const auto answers = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].phraseUuid, kHello);
    EXPECT_EQ(answers[0].answeredAt, kNow);
    EXPECT_FALSE(answers[0].correct);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_ANSWER);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].content, "hello");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().deckUuid, kD1);
    EXPECT_FALSE(syncs.back().immediate);
    EXPECT_FALSE(syncs.back().onlyIfPending);
    EXPECT_TRUE(shownInfo("Submitted a wrong answer: hello"));
    EXPECT_EQ(count<app::PhraseGetByUuidRequest>(), 1U);

    // Free again once done.
    row(0)->runMenuEntry(QStringLiteral("i_forgot"));
    test::settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
    // Casting shown to void silences the warning for a variable that is otherwise unused.
    static_cast<void>(shown);
}

// The row's read after "I forgot" waits behind the worker's other work: the
// answer is said, and a second "I forgot" chosen then is recorded too. A
// failure of that read says the refresh failed, not the answer.
struct ForgotReadRow {
    const char* name;
    std::optional<std::string> readFails;
    friend void PrintTo(const ForgotReadRow& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseForgotReadTest : public testing::TestWithParam<ForgotReadRow>, public AddPhraseWorld {};

TEST_P(AddPhraseForgotReadTest, ASecondIForgotAfterTheFirstWasSaidIsRecordedWhileTheReadWaits) {
    const ForgotReadRow& given = GetParam();
    db::Phrase hello = test::ScreenWorld::makePhrase(kHello, kD1, "hello", "hallo");
    hello.createdAt = kNow;
    world.phrases[kHello] = hello;
    AddPhraseScreen& shown = open();
    const auto isRead = [](const app::ToWorker& message) { return is<app::PhraseGetByUuidRequest>(message); };
    // Here the read is held, not the answer, so the first answer is done and reported while its
    // read waits.
    world.hold = isRead;
    AddPhraseItem* item = shown.list()->item(0);
    ASSERT_NE(item, nullptr);
    item->runMenuEntry(QStringLiteral("i_forgot"));
    test::settle();
    ASSERT_TRUE(shownInfo("Submitted a wrong answer: hello"));
    item->runMenuEntry(QStringLiteral("i_forgot"));
    test::settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
    EXPECT_EQ(world.answers[kD1].size(), 2U);

    world.hold = nullptr;
    // For the "Failed" row the released read now fails with the row's text.
    if (given.readFails) {
        world.fail = [isRead, text = *given.readFails](const app::ToWorker& message) -> std::optional<std::string> {
            return isRead(message) ? std::optional<std::string>(text) : std::nullopt;
        };
    }
    release(isRead);
    test::settle();
    // A severe log line about the refresh appears only when the read failed, no line about
    // recording the answer appears in either row, and an error is shown only on failure.
    EXPECT_EQ(log.containsStartingWith("main", core::LogLevel::severe, "Failed to refresh phrase: "),
              given.readFails.has_value());
    EXPECT_FALSE(log.containsStartingWith("main", core::LogLevel::severe, "Error recording answer"));
    EXPECT_EQ(anyError(), given.readFails.has_value());
}

INSTANTIATE_TEST_SUITE_P(Reads, AddPhraseForgotReadTest,
                         testing::Values(ForgotReadRow{"Answered", std::nullopt},
                                         ForgotReadRow{"Failed", std::string("database is locked")}),
                         [](const testing::TestParamInfo<ForgotReadRow>& row) { return std::string(row.param.name); });

// "skip_2" is labelled "1 week" and postpones by 168 hours, 7 × 24; an EDITED entry is recorded
// and the row is read once to refresh it.
TEST_F(AddPhraseListTest, SkipForAWeekPostponesByHoursAndRecordsAnEdit) {
    open();
    row(0)->runMenuEntry(QStringLiteral("skip"));
    test::settle();
    auto* skipDialog = dialog(QStringLiteral("skipDialog"));
    ASSERT_NE(skipDialog, nullptr);
    auto* week = skipDialog->findChild<QPushButton*>(QStringLiteral("skip_2"));
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->text(), QStringLiteral("1 week"));
    week->click();
    test::settle();

    const auto postpones = sent<app::PhrasePostponeRequest>();
    ASSERT_EQ(postpones.size(), 1U);
    EXPECT_EQ(postpones[0].phraseUuid, kHello);
    EXPECT_DOUBLE_EQ(postpones[0].hours, 168.0);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_EDITED);
    EXPECT_EQ(count<app::PhraseGetByUuidRequest>(), 1U);
}

TEST_F(AddPhraseListTest, UnskipMakesTheRowOfferSkipAgain) {
    // Postponed until an hour after kNow, so the menu offers unskip.
    world.phrases[kHello].postponeRepeatTill = kNow + kHour;
    open();
    EXPECT_TRUE(menuKeys(row(0)).contains(QStringLiteral("unskip")));
    row(0)->runMenuEntry(QStringLiteral("unskip"));
    test::settle();
    EXPECT_EQ(count<app::PhraseUnpostponeRequest>(), 1U);
    // After the single unpostpone the rebuilt menu offers skip again, and the change is recorded
    // as EDITED.
    EXPECT_TRUE(menuKeys(row(0)).contains(QStringLiteral("skip")));
    EXPECT_EQ(sent<app::RecordHistoryItemRequest>().at(0).historyType, input_history::v1::HISTORY_TYPE_EDITED);
}

TEST_F(AddPhraseListTest, DeleteAsksNamingTheContentAndTheTotalStays) {
    AddPhraseScreen& shown = open();
    row(0)->runMenuEntry(QStringLiteral("delete"));
    test::settle();
    auto* question = dialog(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(question, nullptr);
    // The question names the content in quotes.
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("message"))->text(),
              QStringLiteral("\"hello\" will be permanently deleted."));
    question->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    test::settle();

    const auto deletes = sent<app::PhraseDeleteRequest>();
    ASSERT_EQ(deletes.size(), 1U);
    EXPECT_EQ(deletes[0].phraseUuid, kHello);
    // hello's row leaves the list, but the header total stays at 3.
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"p1", "p0"}));
    EXPECT_EQ(shown.list()->headerLabel()->text(), QStringLiteral("3 phrase(s)"));
    EXPECT_EQ(sent<app::RecordHistoryItemRequest>().at(0).historyType, input_history::v1::HISTORY_TYPE_EDITED);
}

TEST_F(AddPhraseListTest, AnUnreadableHistoryShowsAGreyLineInPlaceOfTheDetails) {
    // A three-byte answers blob has odd length, which the message below says the reader rejects;
    // it is shown in the card's grey line instead of the details.
    world.phrases[kHello].answers = db::Bytes{0x01, 0x02, 0x03};
    world.phrases[kHello].lastAnsweredAt = kNow - kHour;
    world.addedPhrasesOptions = db::AddedPhrasesOptions{false};
    AddPhraseScreen& shown = open();
    // Opens the details, where the history would be shown.
    shown.toggleQuickView(row(0)->phrase());
    auto* line = row(0)->findChild<QLabel*>(QStringLiteral("unreadable_answer_history"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Answer history could not be read: Invalid argument(s) (blob): Answer "
                                           "history blob must have even length"));
    // The card stays usable.
    row(0)->runMenuEntry(QStringLiteral("i_forgot"));
    test::settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
