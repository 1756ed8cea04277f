// The add-phrase screen while its deck list has not answered yet (the worker
// busy behind another write): the list spins instead of saying it is empty,
// and a press on "Add" (or Enter in the cue field) made meanwhile is kept
// and adds exactly one phrase once the deck is known.

#include "add_phrase_test_world.h"

#include "ui/common/busy_indicator.h"
#include "ui/decks_common/deck_load_failure_view.h"

#include "../support/timed_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QTest>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace mivor::ui::add_phrase_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEmptyText = "No phrases yet — add your first one!";

bool isDeckList(const app::ToWorker& message) {
    return message.holds<app::DeckGetAllRequest>();
}

class AddPhraseDeckWaitWorld : public AddPhraseWorld {
public:
    // Opens the screen with the deck list held unanswered.
    AddPhraseScreen& openWhileTheDecksLoad() {
        world.hold = isDeckList;
        AddPhraseScreen& shown = open();
        EXPECT_FALSE(shown.decks().has_value());
        return shown;
    }

    // Answers the held deck list from the model as it stands now.
    void answerTheDecks() {
        world.hold = nullptr;
        release(isDeckList);
    }

    bool spinning() const { return visible(screen().list()->spinner()); }
    bool sayingEmpty() const { return visible(screen().list()->emptyLabel()); }
    bool showingWaiting() const { return visible(screen().form()->waitingRow()); }

    bool visible(const QWidget* widget) const { return widget != nullptr && widget->isVisibleTo(window()); }

    void typeAndPressAdd(AddPhraseScreen& shown) {
        QTest::keyClicks(shown.form()->contentField(), QStringLiteral("Haus"));
        QTest::keyClicks(shown.form()->cueField(), QStringLiteral("house"));
        QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
        test::settle();
    }
};

class AddPhraseDeckWaitTest : public testing::Test, public AddPhraseDeckWaitWorld {};

// --- The list while the deck choice runs -----------------------------------------

enum class DeckAnswer { decks, noDecks, fails };

struct ListWaitCase {
    const char* name;
    int phrases;
    DeckAnswer answer;
    // After the answer: rows, the empty text, or neither (the failure says it).
    bool rows;
    bool emptyText;
    friend void PrintTo(const ListWaitCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseListWaitTest : public testing::TestWithParam<ListWaitCase>, public AddPhraseDeckWaitWorld {};

TEST_P(AddPhraseListWaitTest, TheListSpinsUntilTheDeckIsKnownAndLoadedThenShowsWhatItHolds) {
    const ListWaitCase& given = GetParam();
    addPhrases(kD1, given.phrases);
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(sayingEmpty());

    if (given.answer == DeckAnswer::noDecks) {
        world.decks.clear();
        world.lastUsedDeck.reset();
    }
    if (given.answer == DeckAnswer::fails) {
        world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
            if (isDeckList(message)) {
                return "Exception: database is locked";
            }
            return std::nullopt;
        };
    }
    answerTheDecks();

    EXPECT_FALSE(spinning());
    EXPECT_EQ(sayingEmpty(), given.emptyText);
    EXPECT_EQ(shown.list()->rowCount(), given.rows ? std::min(given.phrases, 50) : 0);
    if (given.emptyText) {
        EXPECT_EQ(shown.list()->emptyLabel()->text(), QString::fromUtf8(kEmptyText));
    }
    if (given.rows) {
        EXPECT_EQ(shown.list()->headerLabel()->text(), QStringLiteral("%1 phrase(s)").arg(given.phrases));
    }
    const bool failed = given.answer == DeckAnswer::fails;
    EXPECT_EQ(visible(shown.deckLoadFailureView()), failed);
    if (failed) {
        EXPECT_TRUE(shownError("Failed to load decks: Exception: database is locked"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, AddPhraseListWaitTest,
    testing::Values(ListWaitCase{"DeckOf300", 300, DeckAnswer::decks, true, false},
                    ListWaitCase{"DeckWithoutPhrases", 0, DeckAnswer::decks, false, true},
                    ListWaitCase{"NoDecksAtAll", 0, DeckAnswer::noDecks, false, true},
                    ListWaitCase{"DeckListFails", 300, DeckAnswer::fails, false, false}),
    [](const testing::TestParamInfo<ListWaitCase>& row) { return std::string(row.param.name); });

// The deck is known but the filter, which the first load uses, has not
// answered: the list still waits for its first load.
TEST_F(AddPhraseDeckWaitTest, TheListSpinsWhileTheFirstLoadWaitsForTheFilter) {
    addPhrases(kD1, 3);
    world.hold = [](const app::ToWorker& message) { return is<app::AddedPhrasesOptionsLoadRequest>(message); };
    AddPhraseScreen& shown = open();
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(sayingEmpty());

    world.hold = nullptr;
    release([](const app::ToWorker& message) { return is<app::AddedPhrasesOptionsLoadRequest>(message); });
    EXPECT_FALSE(spinning());
    EXPECT_EQ(shown.list()->rowCount(), 3);
}

// A first load that fails (a time-out behind a long write, say) does not
// claim the deck is empty: the list says the failure instead.
TEST_F(AddPhraseDeckWaitTest, AFailedFirstLoadSaysSoInTheListInsteadOfTheEmptyText) {
    addPhrases(kD1, 300);
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseListByDeckRequest>(message)) {
            return "timeout: the request took longer than 10 s";
        }
        return std::nullopt;
    };
    AddPhraseScreen& shown = open();
    const QString failure =
        QStringLiteral("Error loading phrases: listPhrases failed: timeout: the request took longer than 10 s");
    EXPECT_TRUE(shownError(failure.toStdString()));
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(sayingEmpty());
    ASSERT_TRUE(visible(shown.list()->failureLabel()));
    EXPECT_EQ(shown.list()->failureLabel()->text(), failure);

    // The next load that answers shows the rows, and the failure goes.
    world.fail = nullptr;
    shown.setFilter(false);
    test::settle();
    EXPECT_FALSE(visible(shown.list()->failureLabel()));
    EXPECT_EQ(shown.list()->rowCount(), 50);
}

// --- A press on "Add" while the decks load ----------------------------------------

struct KeptPressCase {
    const char* name;
    // The press(es) made with "Haus" / "house" typed, focus in the cue field.
    std::function<void(AddPhraseScreen&)> press;
    friend void PrintTo(const KeptPressCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseKeptPressTest : public testing::TestWithParam<KeptPressCase>, public AddPhraseDeckWaitWorld {};

TEST_P(AddPhraseKeptPressTest, APressWhileTheDecksLoadAddsExactlyOnePhraseWithTheFieldsAsTheyAreThen) {
    const test::ScopedHeldControlKeys heldKeys;
    addPhrases(kD1, 5);
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    QTest::keyClicks(shown.form()->contentField(), QStringLiteral("Haus"));
    QTest::keyClicks(shown.form()->cueField(), QStringLiteral("house"));
    shown.form()->cueField()->setFocus(Qt::OtherFocusReason);
    GetParam().press(shown);
    test::settle();

    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
    EXPECT_TRUE(showingWaiting());
    EXPECT_EQ(shown.form()->waitingText()->text(),
              QStringLiteral("Waiting for the decks to load; the phrase will be added then."));
    EXPECT_FALSE(shownError("Please select a deck first."));
    // The fields stay editable: what is typed meanwhile is what is added.
    EXPECT_TRUE(shown.form()->cueField()->isEnabled());
    EXPECT_FALSE(shown.form()->cueField()->isReadOnly());
    QTest::keyClicks(shown.form()->cueField(), QStringLiteral(" (the)"));

    answerTheDecks();

    const auto creates = sent<app::PhraseCreateRequest>();
    ASSERT_EQ(creates.size(), 1U);
    EXPECT_EQ(creates[0].deckUuid, kD1);
    EXPECT_EQ(creates[0].content, "Haus");
    EXPECT_EQ(creates[0].cue, "house (the)");
    EXPECT_FALSE(showingWaiting());
    EXPECT_TRUE(shown.form()->contentField()->text().isEmpty());
    EXPECT_TRUE(shown.form()->cueField()->text().isEmpty());
    ASSERT_EQ(shown.phrases().size(), 6U);
    EXPECT_EQ(shown.phrases().front().content, "Haus");
    EXPECT_FALSE(spinning());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, AddPhraseKeptPressTest,
    testing::Values(
        KeptPressCase{"AddClicked",
                      [](AddPhraseScreen& shown) { QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton); }},
        KeptPressCase{"AddClickedTwice",
                      [](AddPhraseScreen& shown) {
                          QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
                          test::settle();
                          QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
                      }},
        KeptPressCase{"EnterInTheCue",
                      [](AddPhraseScreen& shown) { QTest::keyClick(shown.form()->cueField(), Qt::Key_Return); }},
        KeptPressCase{"EnterHeldInTheCue",
                      [](AddPhraseScreen&) {
                          test::holdKeyAt(Qt::Key_Return, 5'000, 1500ms, [](ulong) { test::settle(); });
                      }},
        KeptPressCase{"EnterThenAdd",
                      [](AddPhraseScreen& shown) {
                          QTest::keyClick(shown.form()->cueField(), Qt::Key_Return);
                          QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
                      }}),
    [](const testing::TestParamInfo<KeptPressCase>& row) { return std::string(row.param.name); });

TEST_F(AddPhraseDeckWaitTest, LeavingWhileAPressIsKeptAddsNothingAndTheDraftsKeepTheText) {
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    typeAndPressAdd(shown);
    ASSERT_TRUE(showingWaiting());

    navigator->pushReplacement(navigator->generateRoute({"/other", {}}));
    navigator->finishTransition();
    test::settle();
    answerTheDecks();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);

    AddPhraseScreen& again = reenter();
    EXPECT_EQ(again.form()->contentField()->text(), QStringLiteral("Haus"));
    EXPECT_EQ(again.form()->cueField()->text(), QStringLiteral("house"));
    EXPECT_FALSE(showingWaiting());
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
}

// A press kept while the decks load ends with the deck choice: without
// decks (nothing to add to) or with a failed deck list, nothing is added,
// the waiting goes and the typed text stays.
TEST_F(AddPhraseDeckWaitTest, AKeptPressAddsNothingWhenTheChoiceEndsWithoutADeck) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the deck list fails" : "no decks");
        AddPhraseDrafts::reset();
        world.decks = {test::ScreenWorld::makeDeck(kD1, "Deutsch")};
        world.lastUsedDeck = kD1;
        AddPhraseScreen& shown = openWhileTheDecksLoad();
        typeAndPressAdd(shown);
        ASSERT_TRUE(showingWaiting());

        if (fails) {
            world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                return isDeckList(message) ? std::optional<std::string>("Exception: boom") : std::nullopt;
            };
        } else {
            world.decks.clear();
            world.lastUsedDeck.reset();
        }
        answerTheDecks();

        EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
        EXPECT_FALSE(showingWaiting());
        EXPECT_FALSE(spinning());
        EXPECT_EQ(shown.form()->contentField()->text(), QStringLiteral("Haus"));
        EXPECT_EQ(visible(shown.deckLoadFailureView()), fails);
        world.fail = nullptr;
    }
}

// Step 1 runs when the kept press runs: fields emptied meanwhile show the
// message and add nothing.
TEST_F(AddPhraseDeckWaitTest, AKeptPressOnFieldsEmptiedMeanwhileShowsTheMessageAndAddsNothing) {
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    typeAndPressAdd(shown);
    shown.form()->contentField()->clear();
    shown.form()->cueField()->clear();
    answerTheDecks();

    EXPECT_EQ(count<app::PhraseCreateRequest>(), 0U);
    EXPECT_EQ(shown.form()->errorLabel(AddPhraseForm::Field::content)->text(),
              QStringLiteral("Enter a phrase in the target language and/or its translation"));
    EXPECT_FALSE(showingWaiting());
}

// "Add many..." with no deck to add to: while the decks load it says so;
// without any deck it asks for one, as before.
TEST_F(AddPhraseDeckWaitTest, AddManyWhileTheDecksLoadSaysTheyAreStillLoading) {
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    QTest::mouseClick(shown.form()->addManyButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(shownInfo("The decks are still loading. Please try again in a moment."));
    EXPECT_FALSE(shownError("Please select a deck first."));
    EXPECT_EQ(dialog(QStringLiteral("addPhraseBulkDialog")), nullptr);

    world.decks.clear();
    world.lastUsedDeck.reset();
    answerTheDecks();
    QTest::mouseClick(shown.form()->addManyButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(shownError("Please select a deck first."));
}


// The deck row keeps the dropdown's room while the decks load, so the
// fields do not move under a click aimed at them when the decks arrive.
TEST_F(AddPhraseDeckWaitTest, TheFieldsStayInPlaceWhenTheDeckRowArrives) {
    AddPhraseScreen& shown = openWhileTheDecksLoad();
    QLineEdit* content = shown.form()->contentField();
    const QRect loading(content->mapTo(&shown, QPoint(0, 0)), content->size());

    answerTheDecks();
    ASSERT_TRUE(shown.decks().has_value());
    EXPECT_EQ(QRect(content->mapTo(&shown, QPoint(0, 0)), content->size()), loading);
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
