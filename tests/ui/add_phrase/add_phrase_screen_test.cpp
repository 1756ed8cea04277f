// The add-phrase screen's deck choice, filter, paging and route events, and
// how it keeps late answers of earlier loads out of the list.

#include "add_phrase_test_world.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/selectable_text.h"
#include "ui/common/text_measure.h"
#include "ui/decks_common/deck_dropdown.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace mivor::ui::add_phrase_test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh world and can call its members directly (world, client, timers, open,
// sent, release, shownError) because the fixture mixes AddPhraseWorld into the gtest base.
class AddPhraseScreenTest : public testing::Test, public AddPhraseWorld {};

// Collects the page of every PhraseListByDeckRequest in the order sent, repeats included, so a
// test can compare the whole sequence of asks (a retried page shows up twice).
std::vector<std::int64_t> pagesAsked(const AddPhraseWorld& world) {
    std::vector<std::int64_t> pages;
    for (const auto& list : world.sent<app::PhraseListByDeckRequest>()) {
        pages.push_back(list.page);
    }
    return pages;
}

// One paging case: how many phrases the deck holds, and the pages the screen is expected to ask
// for while scrolling to the end.
struct PagingCase {
    int rows;
    std::vector<std::int64_t> pages;
    // Names each instance by its row count in gtest output instead of printing the struct's bytes.
    friend void PrintTo(const PagingCase& row, std::ostream* os) { *os << row.rows << " rows"; }
};

class AddPhrasePagingTest : public testing::TestWithParam<PagingCase>, public AddPhraseWorld {};

// A page holds 50 rows, and the screen stops asking once a page comes back short. With 120 rows it
// asks page 0 (50 rows), page 1 (50) and page 2 (20, short). The fourth scroll then sends nothing.
TEST_P(AddPhrasePagingTest, ScrollingToTheEndAsksForPagesUntilOneIsShort) {
    const PagingCase& given = GetParam();
    addPhrases(kD1, given.rows);
    AddPhraseScreen& shown = open();
    // Four scrolls are more than any case needs, so any extra ask after a short page would show in
    // the recorded pages.
    for (int i = 0; i < 4; ++i) {
        scrollToBottom();
    }

    EXPECT_EQ(pagesAsked(*this), given.pages);
    EXPECT_EQ(shown.phrases().size(), static_cast<std::size_t>(given.rows));
    EXPECT_FALSE(shown.hasMore());
    if (given.rows > 0) {
        // The header counts every loaded row, across all pages.
        EXPECT_EQ(shown.list()->headerLabel()->text().toStdString(), std::to_string(given.rows) + " phrase(s)");
        // Newest first, across the pages.
        EXPECT_EQ(shown.phrases().front().content, "p" + std::to_string(given.rows - 1));
        EXPECT_EQ(shown.phrases().back().content, "p0");
    } else {
        // With no rows the empty label replaces the list, and it must be visible within the list
        // widget itself.
        EXPECT_TRUE(shown.list()->emptyLabel()->isVisibleTo(shown.list()));
        EXPECT_EQ(shown.list()->emptyLabel()->text(), QStringLiteral("No phrases yet — add your first one!"));
    }
    EXPECT_EQ(shown.list()->rowCount(), given.rows);
}

// 49 rows fit a short page 0. With exactly 50 rows, page 0 is full, so page 1 is asked and comes
// back empty.
INSTANTIATE_TEST_SUITE_P(Rows, AddPhrasePagingTest,
                         testing::Values(PagingCase{0, {0}}, PagingCase{49, {0}}, PagingCase{50, {0, 1}},
                                         PagingCase{120, {0, 1, 2}}));

// A phrase of 100 000 letters in one word, as "Add many..." stores it, is
// listed at what a short one costs: no pass over the list lays it out whole.
TEST_F(AddPhraseScreenTest, AVeryLongPhraseIsListedWithoutLayingItOutWhole) {
    // Cycles a to z with no space, giving one unbreakable word of 100 000 letters.
    std::string word;
    for (int i = 0; i < 100'000; ++i) {
        word.push_back(static_cast<char>('a' + i % 26));
    }
    addPhrases(kD1, 3);
    // createdAt is kNow, so this phrase is expected first in the newest-first list, ahead of the
    // three added just before.
    db::Phrase phrase = test::ScreenWorld::makePhrase(kD1 + "-long", kD1, word, word);
    phrase.createdAt = kNow;
    world.phrases[phrase.phraseUuid] = phrase;
    // The probe is made before open() so that it records every text layout done while the screen
    // opens and paints.
    LayoutLengthProbe probe;
    AddPhraseScreen& shown = open();
    // Forces a paint of the rows, so any full layout of the long text would happen now and be
    // recorded.
    shown.shell()->scrollView()->viewport()->repaint();
    test::settle();
    ASSERT_EQ(rowContents().size(), 4U);
    // Compared with EXPECT_TRUE so that a failure does not print two 100 000-letter strings.
    EXPECT_TRUE(rowContents().front() == word);
    // Something was laid out, but never more than one character past kShownTextLimit.
    EXPECT_GT(probe.longest(), 0);
    EXPECT_LE(probe.longest(), kShownTextLimit + 1);
}

TEST_F(AddPhraseScreenTest, TheFirstLoadUsesTheStoredFilterAndAsksForTheTotal) {
    // The stored filter is "all" (unansweredOnly false). The first list request must carry it, and
    // the "all" button must start checked.
    world.addedPhrasesOptions = db::AddedPhrasesOptions{false};
    addPhrases(kD1, 3);
    AddPhraseScreen& shown = open();

    const auto lists = sent<app::PhraseListByDeckRequest>();
    ASSERT_EQ(lists.size(), 1U);
    EXPECT_EQ(lists[0].deckUuid, kD1);
    EXPECT_FALSE(lists[0].unansweredOnly);
    EXPECT_TRUE(lists[0].includeTotalCount);
    EXPECT_TRUE(shown.filterButton(false)->isChecked());
    EXPECT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Deutsch"));
}

TEST_F(AddPhraseScreenTest, AFailedNextPageShowsItsTextAndTheNextScrollTriesThatPageAgain) {
    addPhrases(kD1, 120);
    AddPhraseScreen& shown = open();
    // Only D1's page 1 fails. Page 0 has already loaded at open.
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (listFor(message, kD1, 1)) {
            return "Exception: boom";
        }
        return std::nullopt;
    };
    scrollToBottom();

    // The shown text is the screen's prefix, then the request's own error.
    EXPECT_TRUE(shownError("Failed to load more phrases: listPhrases failed: Exception: boom"));
    // The 50 rows of page 0 stay, and hasMore stays true with no load in progress. This lets the
    // next scroll retry the same page.
    EXPECT_EQ(shown.phrases().size(), 50U);
    EXPECT_TRUE(shown.hasMore());
    EXPECT_FALSE(shown.isLoadingMore());

    world.fail = nullptr;
    scrollToBottom();
    // Page 1 appears twice: the failed ask and its retry.
    EXPECT_EQ(pagesAsked(*this), (std::vector<std::int64_t>{0, 1, 1}));
    EXPECT_EQ(shown.phrases().size(), 100U);
    EXPECT_EQ(shown.page(), 1);
}

// A full load of D1 overtaken by one of D2 must not land, whether it
// answers or fails.
TEST_F(AddPhraseScreenTest, ALateFirstPageOfTheDeckLeftBehindChangesNothing) {
    // Runs once with the late D1 answer arriving normally and once with it failing. The world's
    // phrases are cleared each round.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "answers");
        world.phrases.clear();
        addPhrases(kD1, 7, "one");
        addPhrases(kD2, 3, "two");
        world.lastUsedDeck = kD1;
        // Holds D1's first page so that the load is still pending when the deck changes.
        world.hold = [](const app::ToWorker& message) { return listFor(message, kD1, 0); };
        AddPhraseScreen& shown = open();
        EXPECT_TRUE(shown.isLoading());

        // The hold is cleared before the change so that D2's load answers at once.
        world.hold = nullptr;
        shown.changeDeck(kD2);
        test::settle();
        EXPECT_EQ(shown.phrases().size(), 3U);

        // In the failing round only, the held D1 page fails with "late" when it is released.
        world.fail = [fails](const app::ToWorker& message) -> std::optional<std::string> {
            if (fails && listFor(message, kD1, 0)) {
                return "late";
            }
            return std::nullopt;
        };
        // Delivering the stale answer or failure must leave D2's rows, total, header and loading
        // flag as they were, and show no error.
        release([](const app::ToWorker& message) { return listFor(message, kD1, 0); });

        EXPECT_EQ(shown.phrases().size(), 3U);
        EXPECT_EQ(shown.phrases().front().deckUuid, kD2);
        EXPECT_EQ(shown.totalCount(), 3);
        EXPECT_FALSE(shown.isLoading());
        EXPECT_EQ(shown.list()->headerLabel()->text(), QStringLiteral("3 phrase(s)"));
        EXPECT_FALSE(anyError());
        world.fail = nullptr;
    }
}

TEST_F(AddPhraseScreenTest, ANextPageOvertakenByAReloadIsNotAppended) {
    addPhrases(kD1, 120);
    AddPhraseScreen& shown = open();
    // Holds page 1 so that a next-page load stays in flight while the filter reload starts.
    world.hold = [](const app::ToWorker& message) { return listFor(message, kD1, 1); };
    scrollToBottom();
    EXPECT_TRUE(shown.isLoadingMore());

    world.hold = nullptr;
    // The reload answers at once with page 0 only.
    shown.setFilter(false);
    test::settle();
    ASSERT_EQ(shown.phrases().size(), 50U);

    // The held page 1 now answers. It must not be appended: the row count stays 50, the page stays
    // 0, and no load-more is left pending.
    release([](const app::ToWorker& message) { return listFor(message, kD1, 1); });
    EXPECT_EQ(shown.phrases().size(), 50U);
    EXPECT_EQ(shown.list()->rowCount(), 50);
    EXPECT_EQ(shown.page(), 0);
    EXPECT_FALSE(shown.isLoadingMore());
}

TEST_F(AddPhraseScreenTest, AnAddAnsweredAfterADeckChangeRecordsItsDeckAndReloadsNothing) {
    AddPhraseScreen& shown = open();
    shown.form()->contentField()->setText(QStringLiteral("Haus"));
    // Holds the create so that its answer arrives only after the deck has changed to D2.
    world.hold = [](const app::ToWorker& message) { return is<app::PhraseCreateRequest>(message); };
    shown.addPhrase();
    test::settle();

    world.hold = nullptr;
    shown.changeDeck(kD2);
    test::settle();
    // Counts list requests for D1 so far. The comparison after release shows that the add's answer
    // triggered no reload of the old deck.
    const auto listsOfD1 = [this] {
        std::size_t found = 0;
        for (const auto& list : sent<app::PhraseListByDeckRequest>()) {
            found += list.deckUuid == kD1 ? 1 : 0;
        }
        return found;
    };
    const std::size_t before = listsOfD1();
    release([](const app::ToWorker& message) { return is<app::PhraseCreateRequest>(message); });

    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    // The history entry uses the deck the phrase was added to (D1), not the deck selected when the
    // answer came.
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_ADDED);
    EXPECT_EQ(items[0].content, "Haus");
    EXPECT_EQ(listsOfD1(), before);
    EXPECT_EQ(shown.selectedDeckUuid(), kD2);
}

// A busy worker stores the phrase after the client's usual ten seconds: the
// screen waits for that answer, so no failure invites a second "Add".
TEST_F(AddPhraseScreenTest, AnAddStoredAfterTenSecondsIsListedOnceWithoutAFailure) {
    AddPhraseScreen& shown = open();
    world.hold = [](const app::ToWorker& message) { return is<app::PhraseCreateRequest>(message); };
    QTest::keyClicks(shown.form()->contentField(), QStringLiteral("Haus"));
    QTest::keyClicks(shown.form()->cueField(), QStringLiteral("house"));
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    // Ten seconds pass with the create unanswered. No failure may appear, because the create was
    // sent with a longer limit.
    timers.advance(10s);
    test::settle();

    world.hold = nullptr;
    release([](const app::ToWorker& message) { return is<app::PhraseCreateRequest>(message); });
    test::settle();

    EXPECT_FALSE(anyError());
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    for (const auto& item : client.sent) {
        if (item.message.holds<app::PhraseCreateRequest>()) {
            // Each create request carries a 62-second limit, above the ten seconds just passed.
            EXPECT_EQ(item.limit, 62s);
        }
    }
    // The phrase is listed once, and both fields are cleared only after the answer.
    EXPECT_EQ(rowContents(), std::vector<std::string>{"Haus"});
    EXPECT_TRUE(shown.form()->contentField()->text().isEmpty());
    EXPECT_TRUE(shown.form()->cueField()->text().isEmpty());
}

TEST_F(AddPhraseScreenTest, ChoosingAllSavesTheFilterAndReloadsTheFirstPage) {
    addPhrases(kD1, 3);
    AddPhraseScreen& shown = open();
    // Clears the requests from opening, so only those caused by the click are counted.
    client.sent.clear();

    QTest::mouseClick(shown.filterButton(false), Qt::LeftButton);
    test::settle();

    const auto saves = sent<app::AddedPhrasesOptionsSaveRequest>();
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].options.unansweredOnly);
    const auto lists = sent<app::PhraseListByDeckRequest>();
    ASSERT_EQ(lists.size(), 1U);
    EXPECT_EQ(lists[0].page, 0);
    EXPECT_FALSE(lists[0].unansweredOnly);
    EXPECT_FALSE(shown.options().unansweredOnly);
}

// "all" chosen before the stored filter has answered: the late answer (the
// filter as stored before the choice) does not switch the toggle back, and
// the first load uses the choice.
TEST_F(AddPhraseScreenTest, AFilterChosenWhileTheStoredOneLoadsStays) {
    addPhrases(kD1, 3);
    // Holds both the options load and any options save, so the click happens before the stored
    // filter arrives.
    const auto optionRequests = [](const app::ToWorker& message) {
        return is<app::AddedPhrasesOptionsLoadRequest>(message) || is<app::AddedPhrasesOptionsSaveRequest>(message);
    };
    world.hold = optionRequests;
    AddPhraseScreen& shown = open();
    QTest::mouseClick(shown.filterButton(false), Qt::LeftButton);
    test::settle();

    world.hold = nullptr;
    // Only the load is released. Its stored value must not undo the user's "all" choice, and no
    // list request may have used "unanswered".
    release([](const app::ToWorker& message) { return is<app::AddedPhrasesOptionsLoadRequest>(message); });
    EXPECT_FALSE(shown.options().unansweredOnly);
    EXPECT_TRUE(shown.filterButton(false)->isChecked());
    for (const auto& list : sent<app::PhraseListByDeckRequest>()) {
        EXPECT_FALSE(list.unansweredOnly);
    }
    // The held save is then delivered and stores "all" in the world.
    release(optionRequests);
    EXPECT_FALSE(world.addedPhrasesOptions->unansweredOnly);
    EXPECT_EQ(shown.list()->rowCount(), 3);
}

TEST_F(AddPhraseScreenTest, AFailedFilterSaveSaysSoAndTheFilterStillApplies) {
    AddPhraseScreen& shown = open();
    // Fails every options save with a fixed text, to check the message and that the chosen filter
    // still applies.
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::AddedPhrasesOptionsSaveRequest>(message)) {
            return "Exception: disk full";
        }
        return std::nullopt;
    };
    shown.setFilter(false);
    test::settle();
    // The shown text is the screen's prefix, then the request's own error.
    EXPECT_TRUE(shownError("Failed to save filter: saveOptions failed: Exception: disk full"));
    EXPECT_FALSE(shown.options().unansweredOnly);
}

// Returning from a route above (a page or a dialog) chooses the deck again:
// another last used deck switches the list, the same one keeps it.
TEST_F(AddPhraseScreenTest, ReturningFromARouteAboveReloadsOnlyWhenTheLastUsedDeckChanged) {
    // A third deck, Français, gives the last used deck somewhere to change to. The loops cover
    // page and dialog routes, each with the deck changed and unchanged.
    world.decks.push_back(test::ScreenWorld::makeDeck(kD3, "Français"));
    addPhrases(kD1, 2);
    addPhrases(kD3, 4);
    for (const bool dialog : {false, true}) {
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(std::string(dialog ? "dialog" : "page") + (changed ? ", changed" : ", unchanged"));
            world.lastUsedDeck = kD1;
            AddPhraseScreen& shown = open();
            ASSERT_EQ(shown.selectedDeckUuid(), kD1);
            // Clears opening's requests, so only what the return sends is counted.
            client.sent.clear();

            if (changed) {
                world.lastUsedDeck = kD3;
            }
            if (dialog) {
                // The dialog is a child of the screen. The value from showDialog is kept in
                // `showing` until the end of the iteration.
                auto* above = new QDialog(&shown);
                auto showing = navigator->showDialog(above);
                test::settle();
                above->reject();
                above->deleteLater();
            } else {
                // Each push and pop is followed by finishTransition so that the route change
                // completes before settling.
                navigator->pushNamed("/other");
                navigator->finishTransition();
                test::settle();
                navigator->pop();
                navigator->finishTransition();
            }
            test::settle();

            const auto lists = sent<app::PhraseListByDeckRequest>();
            // A changed last used deck gives one page-0 list of D3 (four rows). An unchanged one
            // sends no list and keeps D1's two rows.
            if (changed) {
                EXPECT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Français"));
                ASSERT_EQ(lists.size(), 1U);
                EXPECT_EQ(lists[0].deckUuid, kD3);
                EXPECT_EQ(lists[0].page, 0);
                EXPECT_EQ(shown.phrases().size(), 4U);
            } else {
                EXPECT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Deutsch"));
                EXPECT_TRUE(lists.empty());
                EXPECT_EQ(shown.phrases().size(), 2U);
            }
        }
    }
}

// A user without a last used deck gets the first deck by name, saved as the
// last used one; a busy worker holds that save, and the screen goes on
// without it: the deck and its rows show, and "Add" adds to it.
TEST_F(AddPhraseScreenTest, TheFirstDeckShowsWithItsRowsWhileItsSaveAsLastUsedWaits) {
    // With no last used deck, the screen saves the deck it picked (D1 here). The hold keeps that
    // save unanswered.
    const auto isSave = [](const app::ToWorker& message) {
        return is<app::SettingsSaveLastUsedDeckUuidRequest>(message);
    };
    world.lastUsedDeck.reset();
    addPhrases(kD1, 3);
    world.hold = isSave;
    AddPhraseScreen& shown = open();

    ASSERT_EQ(count<app::SettingsSaveLastUsedDeckUuidRequest>(), 1U);
    EXPECT_EQ(sent<app::SettingsSaveLastUsedDeckUuidRequest>()[0].deckUuid, kD1);
    EXPECT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Deutsch"));
    // The list's spinner is hidden and the rows show even though the save is still pending.
    EXPECT_FALSE(shown.list()->spinner()->isVisibleTo(window()));
    EXPECT_EQ(shown.phrases().size(), 3U);
    QTest::keyClicks(shown.form()->contentField(), QStringLiteral("Haus"));
    // Return in the cue field adds the phrase, sent to the picked deck.
    QTest::keyClick(shown.form()->cueField(), Qt::Key_Return);
    test::settle();
    ASSERT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_EQ(sent<app::PhraseCreateRequest>()[0].deckUuid, kD1);

    world.hold = nullptr;
    release(isSave);
    // Once released, the save stores D1 without error, and the added phrase has joined the list as
    // a fourth row.
    EXPECT_EQ(world.lastUsedDeck, kD1);
    EXPECT_FALSE(anyError());
    EXPECT_EQ(shown.phrases().size(), 4U);
}

TEST_F(AddPhraseScreenTest, AFailedFullLoadSaysSoAndLeavesTheListEmpty) {
    addPhrases(kD1, 3);
    // Every list request fails, so the full load at open cannot succeed.
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (is<app::PhraseListByDeckRequest>(message)) {
            return "Exception: db locked";
        }
        return std::nullopt;
    };
    AddPhraseScreen& shown = open();
    // The shown text is the load-error prefix, then the request's own error. The loading flag
    // clears and no rows are kept.
    EXPECT_TRUE(shownError("Error loading phrases: listPhrases failed: Exception: db locked"));
    EXPECT_FALSE(shown.isLoading());
    EXPECT_TRUE(shown.phrases().empty());
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
