/*
 * Tests the search screen against a scripted worker: how the query field is prefilled, debounced
 * and superseded searches, paging, bulk actions, the dictionary order and options dialog,
 * dictionary lookup and grep views, history recording, scroll recovery and exit. Each test opens
 * or pushes a screen through the fixture, lets queued events run with settle(), and then reads
 * either the requests the fake client recorded (count, sent, limits) or the model state kept in
 * m_world. Setting m_hold keeps matching requests unanswered until release or m_client.release
 * lets them through, so a test can order replies against user input. Setting m_world.fail turns
 * chosen requests into failures, and advance and m_timers.advance move time by hand, so the
 * debounce, record and spinner delays are checked to the millisecond.
 */
#include "ui/search/search_screen.h"

#include "support/fake_clock.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/guarded_start.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/selectable_text.h"
#include "ui/common/text_measure.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/exit_handlers.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/back_input_filter.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/lookup_article_view.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"
#include "../support/changing_requests.h"
#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"
#include "search_screen_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

// --- Start ------------------------------------------------------------------------

// A match of 100 000 letters in one word costs the results what a short
// one does: no pass over them lays it out whole.
TEST_F(SearchScreenTest, AVeryLongMatchIsShownWithoutLayingItOutWhole) {
    // The word is "cat" followed by 100 000 letters that cycle through 'a'..'z' (i % 26), so it
    // still matches the query "cat" and reaches 100 003 letters.
    std::string word = "cat";
    for (int i = 0; i < 100'000; ++i) {
        word.push_back(static_cast<char>('a' + i % 26));
    }
    // Three short cats and phrase 9 in D1, built from the long word, share the result list, so the
    // long row is laid out among ordinary ones.
    addCats(3);
    addPhrase(9, kD1, word, word);
    // The probe exists before the screen is pushed and repainted, so every layout pass the results
    // make while it lives is measured.
    LayoutLengthProbe probe;
    SearchScreen& shown = push("cat");
    shown.repaint();
    settle();
    // The long phrase must be among the rows and must have a card, or the length bound below would
    // hold trivially.
    ASSERT_TRUE(std::any_of(shown.resultRows().begin(), shown.resultRows().end(),
                            [&](const db::Phrase& row) { return row.content == word; }));
    ASSERT_NE(shown.results()->row(phraseUuid(9)), nullptr);
    // A zero would mean nothing was measured. The upper bound, the shown-text limit plus one, is
    // far below the word's 100 003 letters, so no pass laid the word out whole.
    EXPECT_GT(probe.longest(), 0);
    EXPECT_LE(probe.longest(), kShownTextLimit + 1);
}

// A pushed screen with an initial query sends exactly one first page, page 0, asking for the total
// count and using the default options, without waiting for a prefill.
TEST_F(SearchScreenTest, InitialQuerySubmitsAndSearchesWithoutTheHistory) {
    SearchScreen& shown = push("cat 1");
    const auto searches = sent<app::SearchPhrasesRequest>();
    ASSERT_EQ(searches.size(), 1U);
    EXPECT_EQ(searches[0].query, "cat 1");
    EXPECT_EQ(searches[0].page, 0);
    EXPECT_TRUE(searches[0].includeTotalCount);
    EXPECT_EQ(searches[0].options, defaultSearchOptions());
    // The total comes from the page-0 answer, which was asked with includeTotalCount.
    EXPECT_EQ(shown.totalCount(), 1);
    // Only the top-level screen below looked into the history.
    EXPECT_EQ(count<app::SearchHistoryLookupLatestRequest>(), 1U);
    // The initial query is written to the input history as a search-query entry, just as a typed
    // and submitted query would be.
    ASSERT_EQ(m_world.historyItems.size(), 1U);
    EXPECT_EQ(m_world.historyItems[0].content, "cat 1");
    EXPECT_EQ(m_world.historyItems[0].historyType, input_history::v1::HISTORY_TYPE_SEARCH_QUERY);
}

// The history lookup always reports "dog" as found, so the deck's latest query must never be
// asked, and "dog" both fills the field and is searched.
TEST_F(SearchScreenTest, WithoutAQueryTheLatestEntryElseTheLatestQueryIsShown) {
    // Every request is first answered by the model. Only a latest-history answer is then
    // rewritten, so decks, options and searches behave as usual.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        auto response = m_world.respond(request);
        if (auto* latest = response.getIf<app::SearchHistoryLookupLatestResponse>()) {
            latest->found = true;
            latest->query = "dog";
            latest->sourceStableId = "deck";
            latest->resultSignature = "{}";
        }
        return ScriptedBackendClient::Outcome(response);
    });
    SearchScreen& first = open();
    EXPECT_EQ(first.form()->field()->text(), QStringLiteral("dog"));
    EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
    EXPECT_EQ(count<app::GetLatestSearchQueryRequest>(), 0U);
}

// With no history entry, the deck's latest query is read. Its content is empty, so its cue "cat 3"
// fills the field. It is searched at once, because no debounce is running afterwards.
TEST_F(SearchScreenTest, WithoutAHistoryEntryTheLatestQueryContentElseCue) {
    m_world.latestSearchQuery[kD1] = {"", "cat 3"};
    SearchScreen& shown = open();
    EXPECT_EQ(shown.form()->field()->text(), QStringLiteral("cat 3"));
    EXPECT_EQ(shownContents(), std::vector<std::string>{"cat 3"});
    EXPECT_FALSE(shown.form()->isDebouncing());
}

// A slow worker answers the prefill after the user typed: neither the
// history's latest entry nor the deck's latest query replaces the text.
class SearchPrefillTest : public SearchScreenTest, public testing::WithParamInterface<bool> {
protected:
    // D1's latest query is "cat 3", so a prefill that wrongly won would show it instead of what
    // the user typed.
    SearchPrefillTest() {
        m_world.latestSearchQuery[kD1] = {"cat 3", ""};
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            // Both prefill sources get no outcome here, so they stay pending until answerPrefill
            // releases them after the typing.
            if (request.holds<app::SearchHistoryLookupLatestRequest>() ||
                request.holds<app::GetLatestSearchQueryRequest>()) {
                return std::nullopt;  // answered by the test, late
            }
            return ScriptedBackendClient::Outcome(m_world.respond(request));
        });
    }
    // Answers the held prefill requests; the latest entry is "dog" when the
    // history has one.
    void answerPrefill() {
        // The loop walks a copy, because each release can make the screen send more requests and
        // so grow m_client.sent while it is being walked.
        const auto sent = m_client.sent;
        for (const auto& item : sent) {
            // Each recorded request gets a model answer. Only history lookups and latest-query
            // requests are released, because every other request was already answered when it was
            // sent.
            app::FromWorker response = m_world.respond(item.message);
            if (auto* latest = response.getIf<app::SearchHistoryLookupLatestResponse>()) {
                // With the parameter true, the history claims "dog" as its latest entry. With
                // false, the model's answer stands, which has no entry, so the screen goes on to
                // the deck's latest query.
                if (GetParam()) {
                    latest->found = true;
                    latest->query = "dog";
                    latest->sourceStableId = "deck";
                    latest->resultSignature = "{}";
                }
            } else if (!item.message.holds<app::GetLatestSearchQueryRequest>()) {
                continue;
            }
            // A settle after each release makes the screen handle one answer before the next
            // arrives.
            m_client.release(item.requestId, ScriptedBackendClient::Outcome(response));
            settle();
        }
    }
};

TEST_P(SearchPrefillTest, ALateAnswerLeavesWhatTheUserTypedAlone) {
    SearchScreen& shown = open();
    // Without a history entry, the latest-query request goes out only after the lookup answers.
    // That request has to be pending before the user types, or the late answer it tests could not
    // happen.
    if (!GetParam()) {
        answerPrefill();  // no history entry: the latest query is asked next
        ASSERT_EQ(count<app::GetLatestSearchQueryRequest>(), 1U);
    }
    // "cat" is typed while the prefill answers are still held, so both prefill sources answer only
    // after the user acted.
    type(QStringLiteral("cat"));
    answerPrefill();
    EXPECT_EQ(shown.form()->field()->text(), QStringLiteral("cat"));
    // Ten rows is what "cat" gives with the fixture's cats, which tells these rows apart from a
    // single "dog" or "cat 3" row.
    EXPECT_EQ(shownContents().size(), 10U);  // the cats, not "dog" nor "cat 3"
}

INSTANTIATE_TEST_SUITE_P(Prefill, SearchPrefillTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) {
                             return row.param ? std::string("LatestHistoryEntry") : std::string("LatestQuery");
                         });

// --- Queries ----------------------------------------------------------------------

TEST_F(SearchScreenTest, WhiteSpaceOnlyChangesDoNotSearchAgain) {
    // One search for "cat" is the baseline that the edits below must not add to.
    open();
    type("cat");
    ASSERT_EQ(count<app::SearchPhrasesRequest>(), 1U);
    // " cat  " trims to the same query, so the debounce finds nothing new to send.
    retype(" cat  ");
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 1U);
    // The field is cleared, and then a full second passes, longer than the debounce. An empty
    // query sends no search either.
    screen().form()->field()->clear();
    m_timers.advance(1s);
    settle();
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 1U);
    EXPECT_EQ(screen().resultRows().size(), 10U);  // clearing keeps the rows
}

TEST_F(SearchScreenTest, InvalidRegexDrawsRedAndSendsNothing) {
    // The saved options put the screen in regex mode from the start, so "(" is checked as a
    // pattern as soon as it is typed.
    m_world.searchOptions = defaultSearchOptions().copyWith({.mode = db::SearchMode::regex});
    SearchScreen& shown = open();
    type("(");
    EXPECT_TRUE(shown.isRegexInvalid());
    EXPECT_TRUE(shown.form()->isQueryInvalid());
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 0U);
    // The invalid pattern still counts as the last searched query even though no request went out,
    // so typing it again is not taken for a new query.
    EXPECT_EQ(shown.lastSearchedQuery(), std::string("("));
    // type appends, so the field now reads "(a)", which is a valid pattern and clears the invalid
    // state.
    type("a)");
    EXPECT_FALSE(shown.isRegexInvalid());
}

TEST_F(SearchScreenTest, FiftyRowsPageAtThreeQuartersOnceAndRetryAfterAFailure) {
    // 120 cats give pages of 50, 50 and 20. After page 0, hasMore is true and the total reads 120.
    addCats(120);
    SearchScreen& shown = open();
    type("cat");
    ASSERT_EQ(shown.resultRows().size(), 50U);
    EXPECT_TRUE(shown.hasMore());
    EXPECT_EQ(shown.totalCount(), 120);

    // Only page 1 fails, so the first page stays as loaded and only the next page's load can fail.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        const auto* search = request.getIf<app::SearchPhrasesRequest>();
        if (search != nullptr && search->page == 1) {
            return std::string("Exception: disk busy");
        }
        return std::nullopt;
    };
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Just past three quarters of the scroll range asks for the next page. For example, with a
    // maximum of 4000, the value 3001 triggers it.
    bar->setValue(bar->maximum() * 3 / 4 + 1);
    settle();
    // The message wraps the worker's text in the request's name and the action's own prefix.
    EXPECT_TRUE(shownError("Failed to load more results: searchPhrases failed: Exception: disk busy"));
    // After a failure the loading state ends, so a later scroll can ask for the page again.
    EXPECT_FALSE(shown.isLoadingMore());
    EXPECT_EQ(shown.resultRows().size(), 50U);

    // With the failure gone, scrolling to the end retries page 1.
    m_world.fail = {};
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(shown.resultRows().size(), 100U);
    // The 100 distinct uuids, card keys and index entries show that the failed attempt left no
    // rows, cards or index entries behind to double up with the retry.
    std::set<std::string> unique;
    for (const auto& phrase : shown.resultRows()) {
        unique.insert(phrase.phraseUuid);
    }
    EXPECT_EQ(unique.size(), 100U);
    EXPECT_EQ(shown.resultCardKeyCount(), 100U);
    EXPECT_EQ(shown.stableIdToIndex().size(), 100U);
}

TEST_F(SearchScreenTest, RefreshWithoutDictionariesRefreshesThemAndSearchesAgain) {
    SearchScreen& shown = open();
    type("cat");
    // The refreshed dictionary list has one dictionary, where before it had none, so the screen's
    // list visibly changes.
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    startGuarded(shown.refresh(), "test", "refresh");
    settle();
    ASSERT_EQ(count<app::RefreshAndGetDictionariesRequest>(), 1U);
    // The refresh request carries a 70-second limit, longer than an ordinary request.
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::RefreshAndGetDictionariesRequest>()) {
            EXPECT_EQ(item.limit, 70s);
        }
    }
    EXPECT_EQ(shown.dictionaries().size(), 1U);
    // The refresh also repeats the current search from page 0, which is the second search of this
    // test.
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 2U);
    EXPECT_EQ(sent<app::SearchPhrasesRequest>().back().page, 0);
}

// Whether the dropdown shows that the deck list failed to load.
bool showsDeckListFailure(const DeckDropdown& dropdown) {
    // Every label is scanned for the fixed failure text, and only a visible one counts, so a label
    // that is hidden is not taken for the failure.
    for (const QLabel* label : dropdown.findChildren<QLabel*>()) {
        if (label->text() == DeckDropdown::loadFailedText() && label->isVisible()) {
            return true;
        }
    }
    return false;
}

TEST_F(SearchScreenTest, AFailedDeckListShowsUntilARefreshChoosesTheDeckWithItsDictionaries) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    // Only the deck list fails, so the options, dictionaries and history still load.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::DeckGetAllRequest>()) {
            return std::string("disk I/O error");
        }
        return std::nullopt;
    };
    SearchScreen& shown = open();
    DeckDropdown& dropdown = *shown.deckDropdown();
    // The failure is shown both as an error message and inside the dropdown. No deck gets chosen,
    // so the deck's dictionary order is never read and no dictionaries are offered.
    EXPECT_TRUE(shownError("Failed to load decks: disk I/O error"));
    EXPECT_TRUE(showsDeckListFailure(dropdown));
    EXPECT_EQ(shown.selectedDeckUuid(), std::nullopt);
    EXPECT_TRUE(shown.dictionaries().empty());

    // While the refresh asks again the dropdown shows it loading, not the
    // old failure.
    m_world.fail = nullptr;
    // The refresh's deck-list request is held so that the dropdown's state between the ask and the
    // answer can be read.
    m_hold = is<app::DeckGetAllRequest>;
    startGuarded(shown.refresh(), "test", "refresh");
    settle();
    EXPECT_FALSE(showsDeckListFailure(dropdown));
    EXPECT_TRUE(dropdown.findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());

    m_hold = nullptr;
    release(is<app::DeckGetAllRequest>);
    // Once the held list arrives, the first deck, D1, is chosen from the two decks, and the
    // dropdown shows its name.
    EXPECT_EQ(shown.selectedDeckUuid(), kD1);
    ASSERT_TRUE(dropdown.decks().has_value());
    EXPECT_EQ(dropdown.decks()->size(), 2U);
    EXPECT_EQ(dropdown.faceText(), QStringLiteral("Deutsch"));
    EXPECT_FALSE(showsDeckListFailure(dropdown));
    // The chosen deck's languages reached the dictionary order.
    EXPECT_EQ(shown.dictionaries().size(), 1U);
}

TEST_F(SearchScreenTest, TheDeckMenuStaysOpenWhileTheScreenRedraws) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    // The dictionary order is held, so the screen first opens without dictionaries. Releasing the
    // order later makes it rebuild with them while the menu is open.
    m_hold = is<app::GetDictionaryOrderRequest>;
    SearchScreen& shown = open();
    ASSERT_TRUE(shown.dictionaries().empty());
    DeckDropdown& dropdown = *shown.deckDropdown();
    // toggleMenu opens the deck menu here. The second call, after the checks, closes it again.
    dropdown.toggleMenu();
    ASSERT_TRUE(dropdown.isMenuOpen());

    // The dictionary order answers: the screen redraws with its dictionary.
    m_hold = nullptr;
    release(is<app::GetDictionaryOrderRequest>);
    EXPECT_EQ(shown.dictionaries().size(), 1U);
    EXPECT_TRUE(dropdown.isMenuOpen());
    dropdown.toggleMenu();
}

TEST_F(SearchScreenTest, ChoosingSearchAgainEmptiesFieldAndRowsKeepsDeckAndOptions) {
    // The saved options search the content field only. Search-again must keep this non-default
    // choice.
    m_world.searchOptions = defaultSearchOptions().copyWith({.field = db::SearchField::content});
    SearchScreen& shown = open();
    type("cat");
    // One selected row shows that search-again also clears the selection.
    shown.onSelectPhrase(shown.resultRows()[0]);
    // Activating the screen again counts as choosing search-again. It empties the query, rows,
    // total and selection, but keeps the deck and the options, and puts the keyboard in the field.
    startGuarded(shown.handleSearchScreenActivated(), "test", "activate");
    settle();
    EXPECT_TRUE(shown.form()->field()->text().isEmpty());
    EXPECT_TRUE(shown.resultRows().empty());
    EXPECT_FALSE(shown.totalCount().has_value());
    EXPECT_TRUE(shown.selectedUuids().empty());
    EXPECT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.options().field, db::SearchField::content);
    EXPECT_TRUE(shown.form()->field()->hasFocus());
}

TEST_F(SearchScreenTest, BackOnAPushedScreenDeselectsFirstThenPops) {
    // A pushed screen, unlike the top-level one, can be popped by Back.
    SearchScreen& pushed = push("cat");
    pushed.onSelectPhrase(pushed.resultRows()[0]);
    settle();
    // The bulk panel shows only while something is selected, which proves the selection took hold.
    ASSERT_NE(pushed.bulkActionsPanel(), nullptr);
    // The first Alt+Left only clears the selection, and the same screen stays on top.
    QTest::keyClick(m_navigator, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(&screen(), &pushed);
    EXPECT_TRUE(pushed.selectedUuids().empty());
    // The second Alt+Left pops the screen. finishTransition ends the page animation so that the
    // screen below is current.
    QTest::keyClick(m_navigator, Qt::Key_Left, Qt::AltModifier);
    m_navigator->finishTransition();
    settle();
    EXPECT_NE(&screen(), &pushed);
}

// --- Late answers ----------------------------------------------------------------------

TEST_F(SearchScreenTest, LateRowsOrFailureOfAnOlderSearchChangeNothing) {
    // One round lets the older "cat" answer with rows, and the other makes it fail. In both rounds
    // the older answer must leave the screen as "dog" left it.
    for (const bool failA : {false, true}) {
        SCOPED_TRACE(failA ? "A fails" : "A answers");
        // Each round starts with an empty record of sent requests, so only this round's searches
        // are found and released.
        m_client.sent.clear();
        m_world.fail = [failA](const app::ToWorker& request) -> std::optional<std::string> {
            const auto* search = request.getIf<app::SearchPhrasesRequest>();
            if (failA && search != nullptr && search->query == "cat") {
                return std::string("late");
            }
            return std::nullopt;
        };
        // Every search is held, so both "cat" and "dog" are pending at once.
        m_hold = [](const app::ToWorker& request) { return request.holds<app::SearchPhrasesRequest>(); };
        if (!failA) {
            // Only the first round opens a screen. The second round keeps using it.
            open();
        }
        retype("cat");
        retype("dog");
        // The newer "dog" is answered first, and the older "cat" afterwards.
        releaseSearch("dog");
        ASSERT_EQ(shownContents(), std::vector<std::string>{"dog"});
        const std::size_t errors = errorCount();
        releaseSearch("cat");
        EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
        // A late failure of a superseded search adds no error message.
        EXPECT_EQ(errorCount(), errors);
        // The hold and the failure are reset for the next round.
        m_hold = {};
        m_world.fail = {};
    }
}

TEST_F(SearchScreenTest, AnOlderAnswerWhileTheNewerRunsRestoresTheRowsBefore) {
    // Every search except "dog" is held, so "dog" shows its rows at once and the queries after it
    // stay pending.
    m_hold = [](const app::ToWorker& request) {
        const auto* search = request.getIf<app::SearchPhrasesRequest>();
        return search != nullptr && search->query != "dog";
    };
    SearchScreen& shown = open();
    type("dog");
    ASSERT_EQ(shownContents(), std::vector<std::string>{"dog"});
    type(" ca");  // "dog ca": held
    retype("cat 1");  // held too
    releaseSearch("dog ca");  // superseded: the rows before it come back
    EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
    // Once the older answer is dropped, the screen no longer shows a search running.
    EXPECT_FALSE(shown.isSearching());
    releaseSearch("cat 1");
    EXPECT_EQ(shownContents(), std::vector<std::string>{"cat 1"});
}

TEST_F(SearchScreenTest, AnOlderPageAnswerDoesNotRepeatTheNewerPage) {
    // 120 cats let "cat", and later "at", have more than one page.
    addCats(120);
    SearchScreen& shown = open();
    type("cat");
    // Only page-1 requests are held, while page 0 of any query is answered at once.
    m_hold = [](const app::ToWorker& request) {
        const auto* search = request.getIf<app::SearchPhrasesRequest>();
        return search != nullptr && search->page == 1;
    };
    // "cat" page 1 goes out and stays pending.
    shown.maybeLoadNextPage();
    settle();
    // "at" replaces the query. Its page 0 arrives with 50 rows and more to come.
    retype("at");
    ASSERT_TRUE(shown.hasMore());
    // "at" page 1 goes out and is held as well, so two page-1 requests of different queries are
    // pending.
    shown.maybeLoadNextPage();
    settle();
    // The stale "cat" page 1 arrives. It must not end the newer query's loading, or the next call
    // would send "at" page 1 a second time.
    releaseSearch("cat", 1);
    EXPECT_TRUE(shown.isLoadingMore());
    shown.maybeLoadNextPage();
    settle();
    const auto pages = sent<app::SearchPhrasesRequest>();
    std::size_t newerPageOnes = 0;
    for (const auto& page : pages) {
        newerPageOnes += page.query == "at" && page.page == 1 ? 1 : 0;
    }
    // Only one "at" page-1 request was sent, even though maybeLoadNextPage was called twice.
    EXPECT_EQ(newerPageOnes, 1U);
    releaseSearch("at", 1);
    EXPECT_FALSE(shown.isLoadingMore());
    // The newer page lands after the first page of "at": 50 plus 50 rows.
    EXPECT_EQ(shown.resultRows().size(), 100U);
}

TEST_F(SearchScreenTest, DeckChangeWithAnEmptyQueryDropsTheRowsAndSelection) {
    SearchScreen& shown = open();
    type("cat");
    // One row is selected and another has its quick view open, so the test shows that the deck
    // change drops both.
    shown.onSelectPhrase(shown.resultRows()[0]);
    shown.onQuickViewToggle(shown.resultRows()[1]);
    // The field is emptied before the deck changes, so the new deck has no query to search.
    shown.form()->field()->clear();
    shown.changeDeck(kD2);
    settle();
    EXPECT_TRUE(shown.resultRows().empty());
    EXPECT_FALSE(shown.totalCount().has_value());
    EXPECT_TRUE(shown.selectedUuids().empty());
    EXPECT_TRUE(shown.quickViewUuids().empty());
    // The chosen deck is saved as the last used deck.
    EXPECT_EQ(m_world.lastUsedDeck, kD2);
}

TEST_F(SearchScreenTest, UnreadableHistoryInQuickViewShowsTheLineAndWarns) {
    db::Phrase& odd = m_world.phrases.at(phraseUuid(0));
    // The stored answers are replaced with bytes the screen cannot read, and an answer time is set
    // on the phrase.
    odd.answers = db::Bytes{1, 2, 3};
    odd.lastAnsweredAt = kNow;
    SearchScreen& shown = open();
    type("cat 0");
    // Opening the quick view reads the answer history, and that read is where the unreadable bytes
    // surface.
    shown.onQuickViewToggle(shown.resultRows()[0]);
    settle();
    QWidget* row = shown.results()->row(phraseUuid(0));
    ASSERT_NE(row, nullptr);
    auto* line = row->findChild<QLabel*>(QStringLiteral("unreadable_answer_history"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Answer history could not be read: ")));
    // The warning must come from the "main" logger, at warning level, and must name the phrase's
    // uuid.
    bool warned = false;
    for (const auto& record : m_log.records()) {
        warned |= record.loggerName == "main" && record.level == core::LogLevel::warning &&
                  record.message.find(phraseUuid(0)) != std::string::npos;
    }
    EXPECT_TRUE(warned);
}

// --- Row and bulk actions -------------------------------------------------------------

TEST_F(SearchScreenTest, EditorMovingThePhraseAwayRemovesItsRow) {
    SearchScreen& shown = open();
    type("cat");
    ASSERT_EQ(shown.totalCount(), 10);
    // Phrase 1's card is kept, to show below that the other cards are reused and not rebuilt.
    QWidget* kept = shown.results()->row(phraseUuid(1));
    // The model moves phrase 0 to D2 before the tap. The screen reloads it after the editor, finds
    // it in another deck, and drops its row.
    m_world.phrases.at(phraseUuid(0)).deckUuid = kD2;
    shown.onItemTap(shown.resultRows()[0]);
    settle();
    // m_opened records the phrase that the tap opened in the editor.
    EXPECT_EQ(m_opened, std::vector<std::string>{phraseUuid(0)});
    // The total drops from 10 to 9 along with the row.
    EXPECT_EQ(shown.totalCount(), 9);
    EXPECT_EQ(shown.resultRows().size(), 9U);
    EXPECT_EQ(shown.results()->row(phraseUuid(0)), nullptr);
    EXPECT_EQ(shown.results()->row(phraseUuid(1)), kept);  // the other rows stay as they were
}

TEST_F(SearchScreenTest, IForgotTwiceRecordsOneAnswer) {
    SearchScreen& shown = open();
    type("cat 1");
    // The answer request is held, so the second press comes while the first is still pending.
    m_hold = [](const app::ToWorker& request) { return request.holds<app::PhraseRecordAnswerRequest>(); };
    shown.onIForgot(shown.resultRows()[0]);
    shown.onIForgot(shown.resultRows()[0]);
    settle();
    m_hold = {};
    release(is<app::PhraseRecordAnswerRequest>);
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    // The answer is recorded at the fixture's current time and as not correct.
    EXPECT_EQ(sent<app::PhraseRecordAnswerRequest>()[0].answeredAt, kNow);
    EXPECT_FALSE(sent<app::PhraseRecordAnswerRequest>()[0].correct);
    EXPECT_TRUE(shownInfo("Submitted a wrong answer: cat 1"));
    // The answer is also written to the input history as an answer entry carrying the phrase's
    // text.
    bool answerItem = false;
    for (const auto& item : m_world.historyItems) {
        answerItem |= item.historyType == input_history::v1::HISTORY_TYPE_ANSWER && item.content == "cat 1";
    }
    EXPECT_TRUE(answerItem);
}

// A heavy user's list: a row's selection is its data, so a row selected far
// above stays selected while it has no card, and the copy keeps the rows'
// order.
TEST_F(SearchScreenTest, ASelectionAcrossAFarScrollHoldsBothRowsAndCopiesThemInOrder) {
    // 4001 cats fill 81 pages of 50, so the list is far longer than the cards the screen keeps
    // alive.
    addCats(4001);
    SearchScreen& shown = open();
    type("cat");
    // The loop loads page after page until every row is in memory.
    while (shown.resultRows().size() < 4001U && shown.hasMore()) {
        shown.maybeLoadNextPage();
        settle();
    }
    ASSERT_EQ(shown.resultRows().size(), 4001U);
    QWidget* page = shown.shell()->scrollView()->widget();
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    // To select a row, the view is scrolled until the row's box is at its top, so that a card
    // exists for it. Then its text is Ctrl-clicked, which selects without opening.
    const auto ctrlClick = [&](std::size_t index) {
        const std::string& uuid = shown.resultRows()[index].phraseUuid;
        bar->setValue(shown.results()->rowBox(uuid, page).value().top());
        auto* card = qobject_cast<PhraseCard*>(shown.results()->row(uuid));
        ASSERT_NE(card, nullptr) << "row " << index;
        QTest::mouseClick(card->contentText(), Qt::LeftButton, Qt::ControlModifier);
        settle();
    };
    ctrlClick(3);
    ctrlClick(4000);
    const std::string& third = shown.resultRows()[3].phraseUuid;
    const std::string& last = shown.resultRows()[4000].phraseUuid;
    EXPECT_EQ(shown.selectedUuids(), (std::set<std::string>{third, last}));
    // Fewer than 100 widgets stand for 4001 rows. Row 3, scrolled far above, has no card, yet its
    // selection stays in the row's data.
    EXPECT_EQ(shown.results()->row(third), nullptr);  // far above: no card
    EXPECT_LT(shown.results()->rowList()->widgetCount(), 100U);
    EXPECT_TRUE(m_opened.empty());

    // Scrolling back builds a new card for row 3, and its checkbox reads the kept selection.
    bar->setValue(shown.results()->rowBox(third, page).value().top());
    auto* card = qobject_cast<PhraseCard*>(shown.results()->row(third));
    ASSERT_NE(card, nullptr);
    auto* box = card->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());

    // The copy follows the list's order, row 3 then row 4000, whatever order the clicks came in.
    shown.bulkCopyPhrases();
    settle();
    EXPECT_TRUE(shownInfo("2 phrases copied."));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              formatPhrasesForClipboard({shown.resultRows()[3], shown.resultRows()[4000]}));
}

TEST_F(SearchScreenTest, CopyAndMoveOfTheSelection) {
    SearchScreen& shown = open();
    type("cat");
    // Selecting the third row is enough for the bulk panel to show, with its move button.
    shown.onSelectPhrase(shown.resultRows()[2]);
    settle();
    ASSERT_NE(shown.bulkActionsPanel(), nullptr);
    ASSERT_NE(shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button")), nullptr);
    shown.bulkCopyPhrases();
    settle();
    EXPECT_TRUE(shownInfo("1 phrases copied."));

    shown.bulkMovePhrases();
    settle();
    // The move dialog is looked up as a child of the window's scope.
    auto* dialog = m_window->scope()->findChild<MovePhrasesDeckDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->selectDeck(kD2);
    dialog->moveButton()->click();
    settle();
    EXPECT_TRUE(shownInfo("Moved 1 phrase from Deutsch to Español."));
    // The moved row leaves the list, and the selection is cleared. The total still reads 10.
    EXPECT_EQ(shown.resultRows().size(), 9U);
    EXPECT_EQ(shown.totalCount(), 10);
    EXPECT_TRUE(shown.selectedUuids().empty());
}

TEST_F(SearchScreenTest, OneDeckOffersNoMove) {
    // With only D1 there is no deck to move to, so the bulk panel offers no move button.
    m_world.decks = {Model::makeDeck(kD1, "Deutsch")};
    SearchScreen& shown = open();
    type("cat");
    shown.onSelectPhrase(shown.resultRows()[0]);
    settle();
    ASSERT_NE(shown.bulkActionsPanel(), nullptr);
    EXPECT_EQ(shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button")), nullptr);
}

// --- Dictionary order and the options dialog --------------------------------------------

TEST_F(SearchScreenTest, OverlappingOrderReloadsApplyOnlyTheLatest) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha"), Model::makeDictionary("B", "Beta")};
    SearchScreen& shown = open();
    ASSERT_EQ(shown.dictionaries().size(), 2U);
    // Order requests are held, so the two reloads below are both pending at once.
    m_hold = [](const app::ToWorker& request) { return request.holds<app::GetDictionaryOrderRequest>(); };
    m_world.dictionaryOrders[kD1] = {"B"};
    // Changing to the current deck still reloads its dictionary order.
    shown.changeDeck(kD1);  // first reload: order [B]
    settle();
    m_world.dictionaryOrders[kD1] = {"A"};
    shown.changeDeck(kD1);  // second reload
    settle();
    // Answer the second first, then the first (which reads the model as now,
    // so make it differ).
    std::vector<std::string> ids;
    // The ids of the held order requests are collected in the order they were sent, so the last
    // one belongs to the newer reload.
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::GetDictionaryOrderRequest>()) {
            ids.push_back(item.requestId);
        }
    }
    ASSERT_GE(ids.size(), 2U);
    // Each answer is built as a success for its own request, with the order given, and is released
    // by id.
    auto answerOrder = [&](const std::string& id, std::vector<std::string> order) {
        for (const auto& item : m_client.sent) {
            if (item.requestId == id) {
                auto response = ScriptedBackendClient::successFor(item.message);
                response.get<app::GetDictionaryOrderResponse>().order = std::move(order);
                m_client.release(id, ScriptedBackendClient::Outcome(response));
            }
        }
        settle();
    };
    answerOrder(ids[ids.size() - 1], {"A"});
    // The older reload answers last with "B" first. It must be ignored, so "A" stays first.
    answerOrder(ids[ids.size() - 2], {"B"});
    ASSERT_EQ(shown.dictionaries().size(), 2U);
    EXPECT_EQ(shown.dictionaries()[0].dictionary_uuid(), "A");
}

TEST_F(SearchScreenTest, AFailedListReadKeepsTheOfferedDictionaries) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha"), Model::makeDictionary("B", "Beta")};
    SearchScreen& shown = open();
    ASSERT_EQ(shown.dictionaries().size(), 2U);
    // Only reading the cached dictionaries fails. The deck change's reload of the list then keeps
    // the two dictionaries already offered.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::GetCachedDictionariesRequest>()) {
            return std::string("cache gone");
        }
        return std::nullopt;
    };
    shown.changeDeck(kD1);
    settle();
    EXPECT_EQ(shown.dictionaries().size(), 2U);
}

TEST_F(SearchScreenTest, ClosingTheDialogUnchangedSavesAndSearchesNothing) {
    // After "cat" has been searched once, any search the dialog caused would raise the count above
    // one.
    SearchScreen& shown = open();
    type("cat");
    shown.openSearchOptionsDialog();
    settle();
    ASSERT_NE(shown.optionsDialog(), nullptr);
    shown.optionsDialog()->closeButton()->click();
    settle();
    EXPECT_EQ(count<app::SearchOptionsSaveRequest>(), 0U);
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 1U);

    shown.openSearchOptionsDialog();
    settle();
    // The sort direction changes in the screen's options at once, but nothing is saved while the
    // dialog is open.
    shown.optionsDialog()->segment(QStringLiteral("direction_asc"))->click();
    settle();
    EXPECT_EQ(shown.options().sortDirection, db::SearchSortDirection::asc);
    EXPECT_EQ(count<app::SearchOptionsSaveRequest>(), 0U);
    shown.optionsDialog()->closeButton()->click();
    settle();
    // Closing with a change saves once, and searches again with the new direction.
    EXPECT_EQ(count<app::SearchOptionsSaveRequest>(), 1U);
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), 2U);
    EXPECT_EQ(sent<app::SearchPhrasesRequest>().back().options.sortDirection, db::SearchSortDirection::asc);
}

TEST_F(SearchScreenTest, RegexModeInTheDialogDrawsTheBorderAtOnce) {
    SearchScreen& shown = open();
    // In the default mode "(" is plain text, so it is not invalid.
    type("(");
    EXPECT_FALSE(shown.form()->isQueryInvalid());
    shown.openSearchOptionsDialog();
    settle();
    // Choosing regex in the dialog marks "(" invalid at once, before the dialog is closed.
    shown.optionsDialog()->segment(QStringLiteral("mode_regex"))->click();
    EXPECT_TRUE(shown.form()->isQueryInvalid());
    shown.optionsDialog()->closeButton()->click();
    settle();
}

// Where the keyboard is in the dialog before the page keys are pressed: as the dialog opened, on a
// mode segment, or on Close.
enum class DialogFocus { asOpened, segment, closeButton };

struct DialogKeysRow {
    const char* name;
    DialogFocus focus;

    friend void PrintTo(const DialogKeysRow& row, std::ostream* os) { *os << row.name; }
};

// A deck offering 80 dictionaries: the options dialog's body is more than
// three times as tall as the dialog, which takes the window's height.
class SearchOptionsKeysTest : public SearchScreenTest, public testing::WithParamInterface<DialogKeysRow> {
protected:
    SearchOptionsKeysTest() {
        // 80 dictionaries make the dialog's dictionary list, and so its body, much taller than the
        // window.
        for (int i = 0; i < 80; ++i) {
            m_world.dictionaries.push_back(
                Model::makeDictionary("dict-" + std::to_string(i), "Dictionary " + std::to_string(i)));
        }
    }

    // Pressed as the window system delivers it, a page animation run to
    // its end.
    void press(SearchOptionsDialog* dialog, Qt::Key key) {
        // The key goes to the dialog's window handle, so it is delivered through the window's
        // focus as a real press would be.
        QTest::keyClick(dialog->windowHandle(), key);
        // When the key started a page animation, jumping it to its end makes the scroll value
        // final before it is read.
        if (auto* keys = dialog->findChild<NavigateOnKeys*>(); keys != nullptr && keys->pageAnimation() != nullptr) {
            keys->pageAnimation()->setCurrentTime(keys->pageAnimation()->duration());
        }
        settle();
    }
};

// Page Up and Page Down scroll the options by 0.9 of the view, Home and End
// jump to its ends, wherever the focus is in the dialog.
TEST_P(SearchOptionsKeysTest, ThePageKeysScrollTheOptionsAndHomeEndJump) {
    SearchScreen& shown = open();
    shown.openSearchOptionsDialog();
    settle();
    SearchOptionsDialog* dialog = shown.optionsDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog must be exposed and active, or the keys would not reach its focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    settle();
    if (GetParam().focus == DialogFocus::segment) {
        dialog->segment(QStringLiteral("mode_regex"))->setFocus(Qt::TabFocusReason);
    } else if (GetParam().focus == DialogFocus::closeButton) {
        dialog->closeButton()->setFocus(Qt::TabFocusReason);
    }
    settle();
    auto* body = dialog->findChild<QScrollArea*>();
    ASSERT_NE(body, nullptr);
    QScrollBar* bar = body->verticalScrollBar();
    // One page is 0.9 of the viewport's height, rounded. For example, a 500-pixel viewport gives
    // 450.
    const int page = qRound(0.9 * body->viewport()->height());
    // A range over two pages keeps two Page Downs from being clamped at the end.
    ASSERT_GT(bar->maximum(), 2 * page);

    press(dialog, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), page);
    press(dialog, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 2 * page);
    press(dialog, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), page);
    press(dialog, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    press(dialog, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    // Keys scroll and choose nothing.
    EXPECT_EQ(dialog->options(), shown.options());
    EXPECT_EQ(shown.options(), defaultSearchOptions());
    dialog->closeButton()->click();
    settle();
}

INSTANTIATE_TEST_SUITE_P(SearchOptions, SearchOptionsKeysTest,
                         testing::Values(DialogKeysRow{"AsOpened", DialogFocus::asOpened},
                                         DialogKeysRow{"FromASegment", DialogFocus::segment},
                                         DialogKeysRow{"FromClose", DialogFocus::closeButton}),
                         [](const testing::TestParamInfo<DialogKeysRow>& row) { return std::string(row.param.name); });

TEST_F(SearchScreenTest, DraggingSavesTheShownOrderBeforeTheHiddenOnesAndAFailureReverts) {
    // Three dictionaries are offered, and the saved order also names "X", which is not offered.
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha"), Model::makeDictionary("B", "Beta"),
                            Model::makeDictionary("C", "Gamma")};
    m_world.dictionaryOrders[kD1] = {"X"};
    SearchScreen& shown = open();
    shown.openSearchOptionsDialog();
    settle();
    SearchOptionsDialog* dialog = shown.optionsDialog();
    ASSERT_NE(dialog, nullptr);
    // Row 0 ("A") is moved to position 3, so the shown list reads B, C, A.
    ASSERT_TRUE(dialog->dictionaryList()->model()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    settle();
    ASSERT_EQ(count<app::SaveDictionaryOrderRequest>(), 1U);
    // The saved order puts the shown dictionaries first and the hidden "X" last: B, C, A, X.
    EXPECT_EQ(sent<app::SaveDictionaryOrderRequest>()[0].order, (std::vector<std::string>{"B", "C", "A", "X"}));
    EXPECT_EQ(shown.dictionaries()[2].dictionary_uuid(), "A");

    // The next save fails.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::SaveDictionaryOrderRequest>()) {
            return std::string("Exception: x");
        }
        return std::nullopt;
    };
    // The same move would give C, A, B, but the failed save reverts both the dialog and the screen
    // to B, C, A.
    ASSERT_TRUE(dialog->dictionaryList()->model()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    settle();
    EXPECT_TRUE(shownError("Failed to save dictionary order: saveDictionaryOrder failed: Exception: x"));
    ASSERT_EQ(dialog->dictionaries().size(), 3U);
    EXPECT_EQ(dialog->dictionaries()[0].dictionary_uuid(), "B");
    EXPECT_EQ(shown.dictionaries()[0].dictionary_uuid(), "B");
    dialog->closeButton()->click();
    settle();
}

}  // namespace
}  // namespace mivor::ui::search_test

// --- Lookup and grep ----------------------------------------------------------------------

namespace mivor::ui::search_test {
namespace {

TEST_F(SearchDictTest, LookupSendsTheWholeQueryAndAnEmptyFieldNothing) {
    // With the field empty, choosing the dictionary sends no lookup and shows no article.
    SearchScreen& shown = open();
    shown.onLookupSourceSelected(kDictionary);
    settle();
    EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
    EXPECT_FALSE(shown.lookupView()->isVisible());
    type(QStringLiteral("run"));
    shown.onLookupSourceSelected(kDictionary);
    settle();
    const auto lookups = sent<app::DictLookupRequest>();
    ASSERT_EQ(lookups.size(), 1U);
    // The whole query goes out as one lookup, not split into words, with a 70-second limit.
    EXPECT_EQ(lookups[0].content, "run");
    EXPECT_FALSE(lookups[0].splitIntoWords);
    EXPECT_EQ(limits<app::DictLookupRequest>(), std::vector<std::chrono::milliseconds>{70s});
    ASSERT_TRUE(shown.lookupArticle().has_value());
    EXPECT_EQ(shown.lookupArticle()->title(), "run");
    EXPECT_TRUE(shown.lookupView()->isVisible());
    EXPECT_FALSE(shown.results()->isVisible());
    // The debounced submit of a new query leaves lookup mode for the deck.
    retype(QStringLiteral("cat"));
    EXPECT_FALSE(shown.lookupDictionaryUuid().has_value());
    EXPECT_TRUE(shown.results()->isVisible());
}

// "Retry" under a failed lookup pressed by key goes with the failure; the
// keyboard goes to the dictionary's lookup button, not to nothing.
TEST_F(SearchDictTest, RetryByKeyAfterAFailedLookupLeavesTheFocusOnTheLookupButton) {
    SearchScreen& shown = open();
    // The window is made active, so the focus checked below is real keyboard focus.
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    type(QStringLiteral("run"));
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::DictLookupRequest>()) {
            return std::string("Exception: x");
        }
        return std::nullopt;
    };
    shown.onLookupSourceSelected(kDictionary);
    settle();
    auto* retry = shown.lookupView()->findChild<QPushButton*>(QStringLiteral("lookupRetryButton"));
    ASSERT_NE(retry, nullptr);
    // The Retry button gets focus as if by Tab, so the Space key below presses it from the
    // keyboard.
    retry->setFocus(Qt::TabFocusReason);
    settle();
    // The failure is cleared first, so the retry succeeds and replaces the failure view with the
    // article.
    m_world.fail = nullptr;
    QTest::keyClick(retry, Qt::Key_Space);
    settle();
    ASSERT_TRUE(shown.lookupArticle().has_value());
    ASSERT_NE(shown.sourceSlider()->lookupButton(kDictionary), nullptr);
    const QWidget* focused = QApplication::focusWidget();
    // On a mismatch, the message names the focused widget, or "nothing".
    EXPECT_EQ(focused, shown.sourceSlider()->lookupButton(kDictionary))
        << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

TEST_F(SearchDictTest, GrepOpenArticleAndBackRestoresTheGrepView) {
    SearchScreen& shown = push("run");
    // Grep of "run" goes to the dictionary, with a 70-second limit. Its summary counts matched
    // lines, unique lines and articles.
    shown.onGrepSourceSelected(kDictionary);
    settle();
    const auto greps = sent<app::DictGrepRequest>();
    ASSERT_EQ(greps.size(), 1U);
    EXPECT_EQ(greps[0].grepQuery, "run");
    EXPECT_EQ(limits<app::DictGrepRequest>(), std::vector<std::chrono::milliseconds>{70s});
    ASSERT_NE(shown.grepHeader(), nullptr);
    EXPECT_EQ(shown.grepHeader()->summary()->text(), QStringLiteral("3 matched lines (2 unique) found in 2 articles"));
    // The grouping is set to by article. The back path below must bring this choice back.
    shown.setGrepGrouping(GrepGrouping::byArticle);
    settle();
    ASSERT_NE(shown.grepCards(), nullptr);
    ASSERT_EQ(shown.grepCards()->cards().size(), 2U);
    // The second line of article X.
    shown.grepCards()->activate(0, QStringLiteral("l1"));
    settle();
    // The opened article's title "X" replaces the query, and the screen switches to lookup in the
    // same dictionary.
    EXPECT_EQ(fieldText(), QStringLiteral("X"));
    EXPECT_EQ(shown.lookupDictionaryUuid(), kDictionary);
    EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
    EXPECT_TRUE(shown.backToGrepButton()->isVisible());
    // The first of the floating buttons, at the left end of their row.
    EXPECT_EQ(shown.backToGrepButton()->x(), 0);
    const auto byUuid = sent<app::DictLookupByUuidRequest>();
    ASSERT_EQ(byUuid.size(), 1U);
    // The article is fetched by uuid from that dictionary, with a 40-second limit.
    EXPECT_EQ(byUuid[0].articleUuid, "art-x");
    EXPECT_EQ(byUuid[0].dictionaryUuid, kDictionary);
    EXPECT_EQ(limits<app::DictLookupByUuidRequest>(), std::vector<std::chrono::milliseconds>{40s});
    ASSERT_TRUE(shown.lookupArticle().has_value());
    ASSERT_NE(shown.lookupView()->renderer(), nullptr);
    // The renderer is told which line the grep matched.
    EXPECT_EQ(shown.lookupView()->renderer()->values().targetLineText, QStringLiteral("to run"));

    // Back restores the grep view instead of leaving, then leaves.
    QTest::keyClick(m_navigator, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(&screen(), &shown);
    EXPECT_EQ(fieldText(), QStringLiteral("run"));
    // The saved grep view is used up, and no grep is sent again.
    EXPECT_EQ(shown.grepDictionaryUuid(), kDictionary);
    EXPECT_EQ(shown.grepGrouping(), GrepGrouping::byArticle);
    EXPECT_FALSE(shown.hasSavedGrepView());
    EXPECT_FALSE(shown.backToGrepButton()->isVisible());
    EXPECT_EQ(count<app::DictGrepRequest>(), 1U);
    // With no grep view left to restore, the second Back pops the screen.
    QTest::keyClick(m_navigator, Qt::Key_Left, Qt::AltModifier);
    m_navigator->finishTransition();
    settle();
    EXPECT_NE(&screen(), &shown);
}

// "Back to grep results" pressed by key goes with the article it led back
// from: the keyboard goes to the grep view that replaces it, on its
// grouping switch's current choice, so the next Tab goes on from there.
struct BackToGrepKeyRow {
    const char* name;
    Qt::Key key;
    GrepGrouping grouping;
    // The object name of the grep header button that must have the focus.
    const char* focused;
    // The link of the first card that opens an article.
    const char* link;
    friend void PrintTo(const BackToGrepKeyRow& row, std::ostream* os) { *os << row.name; }
};

// The grep tests' fixture, run once for each row of the table below.
class SearchBackToGrepKeyTest : public SearchDictTest, public testing::WithParamInterface<BackToGrepKeyRow> {};

TEST_P(SearchBackToGrepKeyTest, TheFocusGoesToTheGrepViewsSwitch) {
    const BackToGrepKeyRow& row = GetParam();
    SearchScreen& shown = push("run");
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    shown.onGrepSourceSelected(kDictionary);
    settle();
    shown.setGrepGrouping(row.grouping);
    settle();
    ASSERT_NE(shown.grepCards(), nullptr);
    // The link opens an article from the first card.
    shown.grepCards()->activate(0, QString::fromLatin1(row.link));
    settle();
    QToolButton* back = shown.backToGrepButton();
    ASSERT_TRUE(back->isVisible());
    // The back button is given focus as if by Tab, so the key press below counts as a keyboard
    // press.
    back->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(back, row.key);
    settle();
    ASSERT_EQ(shown.grepDictionaryUuid(), kDictionary);
    ASSERT_FALSE(back->isVisible());
    ASSERT_NE(shown.grepHeader(), nullptr);
    // The expected widget is the header's grouping button that matches the row's grouping.
    QWidget* expected = shown.grepHeader()->findChild<QPushButton*>(QString::fromLatin1(row.focused));
    ASSERT_NE(expected, nullptr);
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    EXPECT_EQ(QApplication::focusWidget(), expected) << name(QApplication::focusWidget());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchBackToGrepKeyTest,
    testing::Values(BackToGrepKeyRow{"ByMatchBySpace", Qt::Key_Space, GrepGrouping::byMatch, "grep_by_match", "a0"},
                    BackToGrepKeyRow{"ByArticleBySpace", Qt::Key_Space, GrepGrouping::byArticle, "grep_by_article",
                                     "l0"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchDictTest, TheSameDictionarysGrepButtonShowsTheHeldAnswerAgain) {
    SearchScreen& shown = push("run");
    shown.onGrepSourceSelected(kDictionary);
    settle();
    // An article is opened from the second card's first match, so the field shows its title.
    shown.grepCards()->activate(1, QStringLiteral("a0"));
    settle();
    EXPECT_EQ(fieldText(), QStringLiteral("X"));
    // Choosing the same dictionary's grep again shows the answer already held. No grep is sent,
    // and the saved view is gone.
    shown.onGrepSourceSelected(kDictionary);
    settle();
    EXPECT_EQ(count<app::DictGrepRequest>(), 1U);
    EXPECT_EQ(shown.grepDictionaryUuid(), kDictionary);
    EXPECT_NE(shown.grepCards(), nullptr);
    EXPECT_FALSE(shown.hasSavedGrepView());
}

TEST_F(SearchDictTest, AQueryEditLeavesGrepAtOnceButWhiteSpaceDoesNot) {
    SearchScreen& shown = push("run");
    shown.onGrepSourceSelected(kDictionary);
    settle();
    // A space changes no words, so grep mode stays.
    QTest::keyClicks(shown.form()->field(), QStringLiteral(" "));
    settle();
    EXPECT_EQ(shown.grepDictionaryUuid(), kDictionary);
    // A letter leaves grep mode at once, without waiting for the debounce.
    QTest::keyClicks(shown.form()->field(), QStringLiteral("s"));
    // Before the debounce.
    EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
    EXPECT_FALSE(shown.grepView()->isVisible());
    EXPECT_TRUE(shown.results()->isVisible());
}

// A grep button pressed on an empty field starts no grep, and until one
// starts the deck results stay.
TEST_F(SearchDictTest, AGrepButtonOnAnEmptyFieldKeepsTheDeckResults) {
    SearchScreen& shown = open();
    type(QStringLiteral("cat"));
    ASSERT_EQ(shown.resultRows().size(), 10U);
    // The field is emptied through the debounce, while the ten deck rows stay.
    retype(QString());
    shown.onGrepSourceSelected(kDictionary);
    settle();
    // The dictionary is remembered as the grep source, but no grep runs, and only the phrase view
    // shows.
    EXPECT_EQ(shown.grepDictionaryUuid(), kDictionary);
    EXPECT_EQ(count<app::DictGrepRequest>(), 0U);
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"phrases"});
    EXPECT_EQ(shown.resultRows().size(), 10U);
}

TEST_F(SearchDictTest, AnswersAfterAQueryEditAreDropped) {
    // Grep and lookup requests are held, so each answer can be released after an edit.
    m_hold = [](const app::ToWorker& message) {
        return message.holds<app::DictGrepRequest>() || message.holds<app::DictLookupRequest>();
    };
    SearchScreen& shown = push("run");
    shown.onGrepSourceSelected(kDictionary);
    settle();
    EXPECT_TRUE(shown.isGrepLoading());
    // An edit while the grep is pending drops its answer: no grep result, and the phrase results
    // show.
    QTest::keyClicks(shown.form()->field(), QStringLiteral("s"));
    release([](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); });
    settle();
    EXPECT_FALSE(shown.grepResult().has_value());
    EXPECT_TRUE(shown.results()->isVisible());

    shown.onLookupSourceSelected(kDictionary);
    settle();
    // The same holds for a lookup. After its answer is dropped, the screen still reads as loading.
    QTest::keyClicks(shown.form()->field(), QStringLiteral("x"));
    release([](const app::ToWorker& message) { return message.holds<app::DictLookupRequest>(); });
    settle();
    EXPECT_FALSE(shown.lookupArticle().has_value());
    EXPECT_TRUE(shown.isLookupLoading());
}

TEST_F(SearchDictTest, AGrepFailureWithoutTextShowsTheFixedText) {
    // The grep call throws an exception that has no worker error text. All other requests are
    // answered normally.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        if (request.holds<app::DictGrepRequest>()) {
            return ScriptedBackendClient::Outcome(std::make_exception_ptr(std::runtime_error("down")));
        }
        return ScriptedBackendClient::Outcome(m_world.respond(request));
    });
    SearchScreen& shown = push("run");
    shown.onGrepSourceSelected(kDictionary);
    settle();
    EXPECT_TRUE(shown.isGrepFailed());
    ASSERT_NE(shown.grepFailureLabel(), nullptr);
    // A fixed text is shown, since the failure carries no message of its own.
    EXPECT_EQ(shown.grepFailureLabel()->text(), QStringLiteral("Search failed. Please try again"));
}

}  // namespace
}  // namespace mivor::ui::search_test

// --- History recording and scroll capture ----------------------------------------------------

namespace mivor::ui::search_test {
namespace {

TEST_F(SearchRecordingTest, TheDeckSearchIsRecordedOnceAfterFiveQuietSeconds) {
    open();
    keys(QStringLiteral("cat"));
    // At 4.9 seconds nothing is recorded. At 5.0 seconds the single record appears.
    advance(4900ms);
    EXPECT_TRUE(records("deck").empty());
    advance(100ms);
    const auto written = records("deck");
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].query, "cat");
    EXPECT_EQ(written[0].deckUuid, kD1);
    // The signature is derived from the deck source and the default options.
    EXPECT_EQ(written[0].resultSignature, resultSignatureFor(SearchSourceKey::deck(), defaultSearchOptions()));
    // Ten more quiet seconds add no second record of the same query.
    advance(10s);
    EXPECT_EQ(records("deck").size(), 1U);
}

TEST_F(SearchRecordingTest, TypingOnPostponesTheRecord) {
    open();
    keys(QStringLiteral("ca"));
    // After 3 seconds the "t" restarts the five-second wait, so 2 seconds later nothing is
    // recorded, and 3 seconds after that, 5 seconds after the "t", "cat" is.
    advance(3s);
    keys(QStringLiteral("t"));
    advance(2s);
    EXPECT_TRUE(records("deck").empty());
    advance(3s);
    ASSERT_EQ(records("deck").size(), 1U);
    EXPECT_EQ(records("deck")[0].query, "cat");
}

TEST_F(SearchRecordingTest, EnterRecordsAtOnceAndTheTimerThenNothing) {
    open();
    keys(QStringLiteral("cat"));
    advance(1s);
    // Enter after 1 second records at once. The timer then has nothing left to write.
    QTest::keyClick(screen().form()->field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(records("deck").size(), 1U);
    advance(5s);
    EXPECT_EQ(records("deck").size(), 1U);
}

// Return held in the query field submits as one tap does, whether Qt marks
// the repeats or X11 sends them unmarked: a tap on "cat", then "dog" typed
// and Return held a second, each sends the same requests.
class SearchHeldReturnTest : public SearchRecordingTest, public testing::WithParamInterface<test::Repeats> {
protected:
    // The names of the requests sent from the `from`th on.
    std::vector<std::string> sentFrom(std::size_t from) const {
        std::vector<app::ToWorker> requests;
        for (std::size_t i = from; i < m_client.sent.size(); ++i) {
            requests.push_back(m_client.sent[i].message);
        }
        return test::requestNames(requests);
    }

    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(SearchHeldReturnTest, AHeldReturnSubmitsAsOneTap) {
    SearchScreen& shown = open();
    m_window->scope()->activateWindow();
    // The window must be active for key events to reach the field's focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window->scope(), test::kUiWaitMs));
    shown.form()->field()->setFocus();
    keys(QStringLiteral("cat"));
    advance(1s);
    // Requests already sent are skipped, so `tapped` holds only what the tap caused.
    std::size_t before = m_client.sent.size();
    // A 60-millisecond tap: press at time 10 000, release at 10 060.
    test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Return, 10'000);
    settle();
    test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Return, 10'060);
    settle();
    const std::vector<std::string> tapped = sentFrom(before);
    EXPECT_EQ(records("deck").size(), 1U);

    // The field is cleared, and "dog" is typed and left for a second, so the hold starts from the
    // same state as the tap did.
    shown.form()->field()->clear();
    keys(QStringLiteral("dog"));
    advance(1s);
    before = m_client.sent.size();
    // Return is held for a second from time 20 000, with the repeat style the parameter names.
    // Events are delivered as from the window system, and each one is settled.
    test::holdKeyAt(Qt::Key_Return, 20'000, 1000ms, [](ulong) { test::settle(); }, GetParam(), 500ms, 33ms,
                    test::Delivery::asWindowSystem);
    settle();
    // The hold sends the same requests as the tap, by name and in order.
    EXPECT_EQ(sentFrom(before), tapped);
    ASSERT_EQ(records("deck").size(), 2U);
    EXPECT_EQ(records("deck")[1].query, "dog");
    EXPECT_EQ(shown.form()->field()->text(), QStringLiteral("dog"));
}

INSTANTIATE_TEST_SUITE_P(MarkedAndUnmarked, SearchHeldReturnTest,
                         testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone),
                         [](const auto& row) {
                             return std::string(test::repeatsName(row.param));
                         });

TEST_F(SearchRecordingTest, NoDeckRecordInLookupModeNorFromAHistoryPick) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    SearchScreen& shown = open();
    keys(QStringLiteral("cat"));
    // After 300 milliseconds the debounce has submitted "cat" on the deck.
    advance(300ms);
    shown.onLookupSourceSelected("A");
    settle();
    // The source choice is an immediate submit: the deck record goes then.
    const std::size_t before = records("deck").size();
    // A caret move arms the timer; in lookup mode it writes nothing.
    QTest::keyClick(shown.form()->field(), Qt::Key_Home);
    settle();
    advance(5s);
    EXPECT_TRUE(shown.lookupDictionaryUuid().has_value());
    EXPECT_EQ(records("deck").size(), before);

    // Going back to the deck is another submit, so records are counted from here.
    shown.onDeckSourceSelected();
    settle();
    const std::size_t afterDeck = records("deck").size();
    // A query picked from the history is not recorded as a deck search, even after 6 quiet
    // seconds.
    shown.onSearchHistoryItemSelected(QStringLiteral("dog"));
    advance(6s);
    for (const auto& record : records("deck")) {
        EXPECT_NE(record.query, "dog");
    }
    EXPECT_EQ(records("deck").size(), afterDeck);
}

TEST_F(SearchRecordingTest, AScrollRestStoresTheFirstRowWhoseBottomIsBelowTheTop) {
    // 60 cats give 50 rows, tall enough to scroll more than 700 pixels.
    addCats(60);
    SearchScreen& shown = open();
    type("cat");
    ASSERT_EQ(shown.resultRows().size(), 50U);
    // Six seconds let the record of "cat" be written first, so `before` counts it.
    advance(6s);
    const std::size_t before = records("deck").size();
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 700);
    // A rest at 300 is cut short after 100 milliseconds. Then the view rests at 600.
    bar->setValue(300);
    advance(100ms);
    bar->setValue(600);
    advance(200ms);
    // The first rest has not lasted 300 ms yet.
    EXPECT_EQ(records("deck").size(), before);
    // After another 400 milliseconds the view has rested 600 milliseconds, and one record carries
    // the scroll.
    advance(400ms);
    const auto written = records("deck");
    ASSERT_EQ(written.size(), before + 1);
    ASSERT_TRUE(written.back().scrollBlob.has_value());
    // The stored blob must parse as a list anchor: the row's index, its key and how far into the
    // row the top lies.
    const auto position = scrollPositionFromJson(*written.back().scrollBlob);
    ASSERT_TRUE(position.has_value());
    const auto* anchor = std::get_if<ListScrollAnchor>(&*position);
    ASSERT_NE(anchor, nullptr);

    // The same row found by a plain scan.
    QWidget* page = shown.shell()->scrollView()->widget();
    // The linear scan picks the first row whose bottom lies below 600. For example, a row at top
    // 580 with height 80 gives index i and fraction (600 - 580) / 80 = 0.25.
    std::size_t expected = 0;
    double fraction = 0;
    for (std::size_t i = 0; i < shown.resultRows().size(); ++i) {
        const std::optional<QRect> row = shown.results()->rowBox(shown.resultRows()[i].phraseUuid, page);
        ASSERT_TRUE(row.has_value());
        const int top = row->top();
        if (600 < top + row->height()) {
            expected = i;
            fraction = static_cast<double>(600 - top) / row->height();
            break;
        }
    }
    EXPECT_EQ(anchor->anchorIndex, static_cast<std::int64_t>(expected));
    EXPECT_EQ(anchor->anchorKey, shown.resultRows()[expected].phraseUuid);
    EXPECT_NEAR(anchor->fractionIntoAnchor, fraction, 0.01);
}

TEST_F(SearchRecordingTest, InLookupModeAScrollRestOnlyUpdatesTheScroll) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    dict::v1::ArticleList list;
    auto* article = list.add_articles();
    article->set_title("cat");
    std::string body = "cat";
    // A 200-line body makes the article view scroll more than 300 pixels.
    for (int i = 0; i < 200; ++i) {
        body += "\nline " + std::to_string(i);
    }
    article->set_body(body);
    m_world.articles["A"]["cat"] = list;
    SearchScreen& shown = open();
    keys(QStringLiteral("cat"));
    shown.onLookupSourceSelected("A");
    settle();
    ASSERT_TRUE(shown.lookupArticle().has_value());
    // Records are counted after the lookup submit, so only the scroll rest is measured.
    const std::size_t records = sent<app::SearchHistoryRecordRequest>().size();
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    advance(1s);
    EXPECT_EQ(sent<app::SearchHistoryRecordRequest>().size(), records);
    const auto updates = sent<app::SearchHistoryUpdateScrollRequest>();
    ASSERT_FALSE(updates.empty());
    // The scroll update names the lookup source of dictionary "A".
    EXPECT_EQ(updates.back().source, "lookup:A");
}

TEST(SearchScreenBisectionTest, EqualsALinearScanOnRandomHeights) {
    // A bare page is used, so only the search of card positions is tested, with no screen around
    // it.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> cards;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // A fixed linear congruential sequence gives the same heights on every run. (seed >> 16) %
        // 90 lies in 0..89, so heights range from 10 to 99.
        seed = seed * 1103515245U + 12345U;
        auto* card = new QWidget(&page);
        card->setFixedHeight(10 + static_cast<int>((seed >> 16) % 90));
        column->addWidget(card);
        cards.push_back(card);
    }
    // The page is sized to the layout's hint and the layout is activated, so each card's y() is
    // set without showing the page.
    page.resize(100, column->sizeHint().height());
    column->activate();
    // Offsets every 97 pixels are checked, each against the first card whose bottom lies below the
    // offset.
    for (int offset = 0; offset < page.height(); offset += 97) {
        std::size_t linear = 0;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (offset < cards[i]->y() + cards[i]->height()) {
                linear = i;
                break;
            }
        }
        EXPECT_EQ(SearchScreen::findFirstVisibleCard(cards, &page, offset).first, linear) << offset;
    }
}

}  // namespace
}  // namespace mivor::ui::search_test

// --- Recovery ------------------------------------------------------------------------------------

namespace mivor::ui::search_test {
namespace {

TEST_F(SearchRecoveryTest, NothingStoredRunsADeckSearchWithoutSpinner) {
    SearchScreen& shown = open();
    enter(QStringLiteral("cat"));
    EXPECT_FALSE(shown.showsRecoverySpinner());
    EXPECT_FALSE(shown.isRecovering());
    // With nothing stored, the history lookup is still asked once before the deck search runs.
    EXPECT_EQ(count<app::SearchHistoryLookupRequest>(), 1U);
    EXPECT_EQ(shown.resultRows().size(), 10U);
}

TEST_F(SearchRecoveryTest, TheSpinnerShowsFrom150MsOfHistoryLookup) {
    SearchScreen& shown = open();
    // Holding the history lookup keeps the screen recovering, so the spinner delay can be timed.
    m_hold = [](const app::ToWorker& message) { return message.holds<app::SearchHistoryLookupRequest>(); };
    enter(QStringLiteral("cat"));
    EXPECT_TRUE(shown.isRecovering());
    m_timers.advance(149ms);
    settle();
    EXPECT_FALSE(shown.showsRecoverySpinner());
    // Before 150 milliseconds no view shows at all.
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{});
    m_timers.advance(1ms);
    settle();
    // At exactly 150 milliseconds the spinner alone shows.
    EXPECT_TRUE(shown.showsRecoverySpinner());
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"spinner"});
    m_hold = {};
    release([](const app::ToWorker& message) { return message.holds<app::SearchHistoryLookupRequest>(); });
    EXPECT_FALSE(shown.showsRecoverySpinner());
    EXPECT_FALSE(shown.isRecovering());
    EXPECT_EQ(shown.resultRows().size(), 10U);
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"phrases"});
}

TEST_F(SearchRecoveryTest, AMissingDictionaryOrAFailedLookupFallsBackToTheDeck) {
    // The stored entry names grep in dictionary "gone", which is not offered. No grep starts, and
    // the deck results show.
    store("cat", "grep:gone", std::nullopt);
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
    EXPECT_EQ(count<app::DictGrepRequest>(), 0U);
    EXPECT_EQ(shown.resultRows().size(), 10U);

    // When the history lookup itself fails, the pick still searches the deck: "dog" shows its one
    // row.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::SearchHistoryLookupRequest>()) {
            return std::string("Exception: busy");
        }
        return std::nullopt;
    };
    pick(QStringLiteral("dog"));
    EXPECT_EQ(shown.resultRows().size(), 1U);
}

TEST_F(SearchRecoveryTest, PagesForwardToTheAnchoredRowWhereverItNowIs) {
    for (int i = 0; i < 300; ++i) {
        // 300 phrases "cat 1000" to "cat 1299" leave no match on a shorter "cat N".
        addPhrase(i, kD1, "cat " + std::to_string(1000 + i), "");
    }
    // Sorted newest first: which uuid lands at row 133 depends on the
    // order; find it from a plain search first.
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    ASSERT_EQ(shown.totalCount(), 300);
    // Entries stored by the plain pick are dropped, so only the anchor stored below is found.
    m_entries.clear();
    // Load enough to read row 133's uuid, then start over.
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    // Pages are loaded until row 133 exists, so its uuid can be read.
    while (shown.resultRows().size() < 150) {
        bar->setValue(bar->maximum());
        settle();
    }
    const std::string key = shown.resultRows()[133].phraseUuid;
    // The anchor names row 133's key with the older index 120. The key, not the index, decides
    // which row comes back.
    store("cat", "deck", ListScrollAnchor{key, 120, 0.0});
    pick(QStringLiteral("dog"));
    const std::size_t pagesBefore = count<app::SearchPhrasesRequest>();
    m_entries.clear();
    // The "dog" pick stored entries of its own, so they are cleared, and the anchor is stored
    // again for the final pick.
    store("cat", "deck", ListScrollAnchor{key, 120, 0.0});
    pick(QStringLiteral("cat"));
    m_timers.advance(1s);
    settle();
    settle();
    EXPECT_GE(shown.resultRows().size(), 170U);
    // Four page requests were needed to reach the anchored row past index 120. The row is found by
    // its key.
    EXPECT_EQ(count<app::SearchPhrasesRequest>() - pagesBefore, 4U);
    EXPECT_EQ(topRow(), 133);
}

struct ListAnchorRow {
    const char* name;
    ListScrollAnchor anchor;
    bool atPageTop;  // else the row revealed at its top, plus the fraction

    friend void PrintTo(const ListAnchorRow& row, std::ostream* os) { *os << row.name; }
};

class SearchListAnchorTest : public SearchRecoveryTest, public testing::WithParamInterface<ListAnchorRow> {};

// A deck view left at its top (the first row, nothing of it scrolled past)
// comes back at the page's top, the query field and deck choice in view;
// any other anchor brings its row to the top of the view.
TEST_P(SearchListAnchorTest, TheFirstRowUnscrolledRestoresThePageTop) {
    const ListAnchorRow& row = GetParam();
    addCats(60);
    store("cat", "deck", row.anchor);
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    m_timers.advance(1s);
    settle();
    settle();
    ASSERT_GE(shown.resultRows().size(), 50U);
    QWidget* page = shown.shell()->scrollView()->widget();
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    if (row.atPageTop) {
        EXPECT_EQ(bar->value(), 0);
        // The form's top lies within the viewport's height, so the query field and the deck choice
        // are in view.
        EXPECT_LT(shown.form()->mapTo(page, QPoint()).y(), shown.shell()->scrollView()->viewport()->height());
        return;
    }
    const auto index = static_cast<std::size_t>(row.anchor.anchorIndex);
    const std::optional<QRect> anchored = shown.results()->rowBox(shown.resultRows()[index].phraseUuid, page);
    ASSERT_TRUE(anchored.has_value());
    // The expected value is the row's top plus the fraction of its height. For example, half into
    // a 60-pixel row at top 0 gives 30.
    const int expected = anchored->top() +
                         static_cast<int>(row.anchor.fractionIntoAnchor * anchored->height());
    // The value must be below the maximum, so it is not clamped.
    ASSERT_LT(expected, bar->maximum());
    EXPECT_EQ(bar->value(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchRecovery, SearchListAnchorTest,
    testing::Values(ListAnchorRow{"FirstRowUnscrolled", ListScrollAnchor{std::nullopt, 0, 0.0}, true},
                    ListAnchorRow{"HalfIntoTheFirstRow", ListScrollAnchor{std::nullopt, 0, 0.5}, false},
                    ListAnchorRow{"TheFourthRow", ListScrollAnchor{std::nullopt, 3, 0.0}, false}),
    [](const testing::TestParamInfo<ListAnchorRow>& row) { return std::string(row.param.name); });

TEST_F(SearchRecoveryTest, AFailingPageEndsThePageForwardLoop) {
    for (int i = 0; i < 300; ++i) {
        addPhrase(i, kD1, "cat " + std::to_string(1000 + i), "");
    }
    // Anchor index 120 needs page 2, and page 2 fails.
    store("cat", "deck", ListScrollAnchor{std::nullopt, 120, 0.0});
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        const auto* search = request.getIf<app::SearchPhrasesRequest>();
        if (search != nullptr && search->page == 2) {
            return std::string("Exception: disk busy");
        }
        return std::nullopt;
    };
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    m_timers.advance(1s);
    settle();
    std::size_t pageTwo = 0;
    for (const auto& search : sent<app::SearchPhrasesRequest>()) {
        pageTwo += search.page == 2 ? 1 : 0;
    }
    // The loop asks once; the failed page's loading row leaving pulls the
    // view up to the new bottom, which is no scroll and asks nothing more.
    EXPECT_EQ(pageTwo, 1U);
    // Pages 0 and 1 stay, and the loading state ends after the failure.
    EXPECT_EQ(shown.resultRows().size(), 100U);
    EXPECT_FALSE(shown.isLoadingMore());
}

TEST_F(SearchRecoveryTest, AnotherSignatureRestoresTheSourceButNotThePosition) {
    addCats(120);
    // The stored signature differs from the one the current options give.
    store("cat", "deck", ListScrollAnchor{std::nullopt, 90, 0.0}, std::string("{\"other\":1}"));
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    m_timers.advance(1s);
    settle();
    // The deck source comes back with page 0 only, and the view stays at its top.
    EXPECT_EQ(shown.resultRows().size(), 50U);
    EXPECT_EQ(shown.shell()->scrollView()->verticalScrollBar()->value(), 0);
}

TEST_F(SearchRecoveryTest, AGrepEntryOpensInItsGroupingAtItsCard) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    // The stored grep anchor names the grouping by article and a card key.
    store("cat", "grep:A", GrepListScrollAnchor{GrepGrouping::byArticle, std::string("x"), 0, 0.0});
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    EXPECT_EQ(shown.grepDictionaryUuid(), "A");
    EXPECT_EQ(shown.grepGrouping(), GrepGrouping::byArticle);
    // The grep runs once and opens in the stored grouping.
    EXPECT_EQ(count<app::DictGrepRequest>(), 1U);
}

}  // namespace
}  // namespace mivor::ui::search_test

// --- Exit ------------------------------------------------------------------------------------------

namespace mivor::ui::search_test {
namespace {

TEST_F(SearchRecordingTest, AnExitWaitsAtMost300MsForASilentWorker) {
    SearchScreen& shown = open();
    // Ten rows give the scroll something to store at exit.
    type("cat");
    ASSERT_EQ(shown.resultRows().size(), 10U);
    const std::size_t before = count<app::SearchHistoryUpdateScrollRequest>();
    // The scroll update is held, so the worker stays silent during the exit.
    m_hold = [](const app::ToWorker& message) { return message.holds<app::SearchHistoryUpdateScrollRequest>(); };
    // The probe runs all exit handlers and tells when they have finished.
    test::TaskProbe<void> exit(ExitHandlers::instance().runAll());
    settle();
    // Exit sends one scroll update.
    EXPECT_EQ(count<app::SearchHistoryUpdateScrollRequest>(), before + 1);
    EXPECT_FALSE(exit.done());
    // At 299 milliseconds the exit still waits. At 300 it is done without an answer.
    m_timers.advance(299ms);
    settle();
    EXPECT_FALSE(exit.done());
    m_timers.advance(1ms);
    settle();
    EXPECT_TRUE(exit.done());
    m_hold = {};
    // The held update is released, so no request stays pending after the test.
    release([](const app::ToWorker& message) { return message.holds<app::SearchHistoryUpdateScrollRequest>(); });
}

}  // namespace
}  // namespace mivor::ui::search_test

namespace mivor::ui::search_test {
namespace {

TEST_F(SearchRecoveryTest, AGrepArticleEntryRebuildsBackToGrepOnlyWhileItsArticleIsShown) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    dict::v1::ArticleList list;
    list.add_articles()->set_title("X");
    // Article "X", under key "x", holds a "run fast" line for the grep to match.
    list.mutable_articles(0)->set_body("X\nrun fast");
    m_world.articles["A"]["x"] = list;
    GrepAux aux;
    aux.grepQuery = "run";
    aux.grepDictionaryUuid = "A";
    aux.grouping = GrepGrouping::byArticle;
    // The entry is a lookup of "x" in "A". Its extra JSON records the grep of "run" in "A",
    // grouped by article, that it came from.
    m_entries.push_back({kD1, "x", "lookup:A", "{}", std::nullopt, grepAuxToJson(aux)});

    SearchScreen& shown = open();
    pick(QStringLiteral("x"));
    ASSERT_TRUE(shown.lookupArticle().has_value());
    const auto lookups = sent<app::SearchHistoryLookupRequest>();
    ASSERT_FALSE(lookups.empty());
    // The screen asks for the grep source's entry without touching it, then reruns the grep once
    // and keeps the grep view.
    EXPECT_EQ(lookups.back().source, std::optional<std::string>("grep:A"));
    EXPECT_FALSE(lookups.back().touch);
    EXPECT_EQ(count<app::DictGrepRequest>(), 1U);
    EXPECT_TRUE(shown.hasSavedGrepView());

    // Typing while the rebuild's grep is out: the view is not kept.
    m_hold = [](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); };
    pick(QStringLiteral("x"));
    // Typing "y" before the grep answers means the answer saves no grep view, and no back button
    // shows.
    QTest::keyClicks(shown.form()->field(), QStringLiteral("y"));
    settle();
    m_hold = {};
    release([](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); });
    EXPECT_FALSE(shown.hasSavedGrepView());
    EXPECT_FALSE(shown.backToGrepButton()->isVisible());
}

}  // namespace
}  // namespace mivor::ui::search_test
