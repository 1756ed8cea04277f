/*
 * Builds the search screen's test worlds: a navigator window whose "/search" route makes a
 * SearchScreen from controllers over one scripted client, answered by a ScreenWorld model. Tests
 * drive the screen by typing into its form field, advancing the manual timers and settling events.
 * They then check sent requests, "main" log records and the shown views. Requests picked by
 * m_hold, which is the model's own hold predicate, stay pending until release(). Subclasses
 * replace the client's answerer, with a fixed grep and article lookup for dictionary tests or a
 * search history kept in memory for recovery tests; each destructor resets the window before any
 * member goes.
 */
#pragma once

// The search screen's test fixtures, shared by its test files: a screen on a
// navigator over the fake-worker model (SearchScreenTest), with a dictionary
// and its grep answer (SearchDictTest), with recording helpers
// (SearchRecordingTest), and with a search history kept by the test
// (SearchRecoveryTest).

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"
#include "ui/common/guarded_start.h"
#include "ui/common/one_shot.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/back_input_filter.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/fake_audio_player.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <any>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui::search_test {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using Model = test::ScreenWorld;

// Deck ids shared by the fixtures; kD1 is set as the model's last used deck.
inline const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
inline const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
inline const std::string kDictionary = "0190a000-0000-7000-8000-00000000dd01";
// The fixed time the fake clock starts at.
inline constexpr core::UtcMicros kNow = 1'717'171'717'123'457;

// The views of the results area that are shown, top to bottom: "spinner"
// (the recovery's), "phrases", "lookup", "grep".
inline std::vector<std::string> shownViews(const SearchScreen& screen) {
    // The order of these checks gives the top-to-bottom order. The spinner is found by object name
    // and is listed only if it exists and is visible.
    std::vector<std::string> shown;
    const auto* spinner = screen.findChild<QWidget*>(QStringLiteral("recovery_spinner"));
    if (spinner != nullptr && spinner->isVisible()) {
        shown.emplace_back("spinner");
    }
    if (screen.results()->isVisible()) {
        shown.emplace_back("phrases");
    }
    if (screen.lookupView()->isVisible()) {
        shown.emplace_back("lookup");
    }
    if (screen.grepView()->isVisible()) {
        shown.emplace_back("grep");
    }
    return shown;
}

// Makes a uuid-shaped id from i, zero-padded to twelve digits: phraseUuid(7) ends in
// "-000000000007". Equal length means that, for non-negative i, the ids sort in the order of i.
inline std::string phraseUuid(int i) {
    char text[64];
    std::snprintf(text, sizeof text, "0190a000-0000-7000-8000-%012d", i);
    return text;
}

// Deck D1 "Deutsch" with `cats` phrases "cat N" and one "dog"; deck D2
// "Español" with "cat sp".
class SearchScreenTest : public testing::Test {
protected:
    // Fills the model before serve() makes it the client's answerer. Subclasses that call
    // answerWith later in their own constructors replace that answerer.
    SearchScreenTest() {
        core::AppLogger::instance("main");
        core::AppLogger::instance("mivor_search");
        m_world.decks = {Model::makeDeck(kD1, "Deutsch"), Model::makeDeck(kD2, "Español")};
        m_world.lastUsedDeck = kD1;
        addCats(10);
        addPhrase(900, kD1, "dog", "Hund");
        addPhrase(901, kD2, "cat sp", "gato");
        m_world.serve(m_client);

        // The only route is "/search", and each one is built with no initial query; any other name
        // gives nullptr. The scope data hands the client, settings and input history to the pages.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr, &m_inputHistory},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/search") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new SearchScreen(dependencies(std::nullopt)); });
                }
                return nullptr;
            },
            &m_observer, QSize(480, 800));
        m_navigator = m_window->navigator();
        // Parented to the navigator, so it is deleted with it.
        new BackInputFilter(m_navigator, m_navigator);
    }

    // Ends the screens and their pending work first, while the controllers, client and model they
    // use still exist.
    ~SearchScreenTest() override {
        m_window.reset();
    }

    // Phrases are keyed by uuid, so adding the same i twice keeps only the later phrase.
    void addPhrase(int i, const std::string& deck, const std::string& content, const std::string& cue) {
        db::Phrase phrase = Model::makePhrase(phraseUuid(i), deck, content, cue);
        m_world.phrases[phrase.phraseUuid] = phrase;
    }
    // Adds "cat 0" to "cat count-1" in kD1 with ids 0 to count-1. The constructor's addCats(10)
    // gives ten.
    void addCats(int count) {
        for (int i = 0; i < count; ++i) {
            addPhrase(i, kD1, "cat " + std::to_string(i), "");
        }
    }

    // Each call makes a new dependency set over the same shared controllers; only push() passes a
    // query.
    SearchScreenDependencies dependencies(std::optional<std::string> initialQuery) {
        SearchScreenDependencies deps;
        deps.searchController = &m_search;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.dictController = &m_dict;
        deps.searchHistoryController = &m_history;
        deps.onOpenPhrase = [this](QWidget*, db::Phrase phrase) -> QCoro::Task<void> {
            m_opened.push_back(phrase.phraseUuid);
            if (m_editorPages) {
                // A page over the screen, as the phrase editor is.
                const OneShot<std::any> closed = m_navigator->push(
                    Route::page(RouteSettings{"/edit", {}}, NavDirection::forward, [] {
                        auto* editor = new QWidget;
                        editor->setObjectName(QStringLiteral("editorStandIn"));
                        return editor;
                    }));
                co_await closed;
            }
        };
        deps.initialQuery = std::move(initialQuery);
        // Null unless a test set m_tts before open().
        deps.ttsController = m_tts.get();
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    // Shows the route, then the window, then settles, so the screen's first requests and layout
    // are done before the test checks anything.
    SearchScreen& open() {
        m_navigator->showInitialRoute("/search");
        m_window->scope()->show();
        settle();
        return screen();
    }

    // A second screen pushed with an initial query.
    SearchScreen& push(const std::string& query) {
        m_navigator->showInitialRoute("/search");
        m_window->scope()->show();
        settle();
        // The second screen starts under startGuarded. finishTransition ends the push at once, so
        // screen() returns the new top page.
        startGuarded(SearchScreen::navigateTo(m_navigator, dependencies(query)), "test", "push");
        m_navigator->finishTransition();
        settle();
        return screen();
    }

    SearchScreen& screen() const {
        // The top route's page. The check fails the test when that page is not a SearchScreen.
        auto* shown = qobject_cast<SearchScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static void settle() { test::settle(); }

    void type(const QString& text) {
        QTest::keyClicks(screen().form()->field(), text);
        // Moves the manual timers 300 ms on, so any timer due within that span fires, then
        // settles.
        m_timers.advance(300ms);
        settle();
    }
    void retype(const QString& text) {
        // Clearing first makes the new text replace the old rather than append to it.
        screen().form()->field()->clear();
        type(text);
    }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        for (const auto& item : m_client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }
    template <typename Request>
    std::size_t count() const {
        return sent<Request>().size();
    }
    template <typename Request>
    static bool is(const app::ToWorker& message) {
        return message.holds<Request>();
    }
    // The model answers the held requests the predicate picks.
    void release(const std::function<bool(const app::ToWorker&)>& which) { m_world.release(m_client, which); }

    // Releases the held deck search of `query` at `page`.
    void releaseSearch(const std::string& query, std::int64_t page = 0) {
        // Matches only a held SearchPhrasesRequest with this query and page; the default page 0 is
        // the first.
        release([&](const app::ToWorker& message) {
            const auto* search = message.getIf<app::SearchPhrasesRequest>();
            return search != nullptr && search->query == query && search->page == page;
        });
    }

    // Contents of the result rows, in shown order.
    std::vector<std::string> shownContents() const {
        std::vector<std::string> out;
        for (const auto& phrase : screen().resultRows()) {
            out.push_back(phrase.content);
        }
        return out;
    }

    // The screen's errors and infos are read as severe and info records of the "main" logger.
    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return m_log.contains("main", core::LogLevel::info, text); }
    // Counts severe "main" records only; other loggers and levels are ignored.
    std::size_t errorCount() const {
        std::size_t n = 0;
        for (const auto& record : m_log.records()) {
            n += record.loggerName == "main" && record.level == core::LogLevel::severe ? 1 : 0;
        }
        return n;
    }

    // Declared first, so it is built first and destroyed last and still catches records written
    // during teardown.
    test::LogSink m_log;
    test::FakeClock m_clock{kNow};
    test::ManualUiTimers m_timers;
    // Declared before the controllers that take it, so it exists when they are built.
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    DictController m_dict{m_client};
    SearchController m_search{m_client, m_clock};
    SearchHistoryController m_history{m_client, m_clock, m_timers};
    InputHistoryController m_inputHistory{m_client, &m_timers, m_clock};
    RouteObserver m_observer;
    Model m_world;
    // A reference, not a copy: setting m_hold sets the model's predicate, which the subclasses'
    // answerers also read.
    std::function<bool(const app::ToWorker&)>& m_hold = m_world.hold;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
    std::vector<std::string> m_opened;
    // Opening a phrase pushes a page standing in for the editor.
    bool m_editorPages = false;
    // Set before open(): the screens get speech (the "Play audio" button).
    std::unique_ptr<TtsController> m_tts;
};

// A grep of "run" in kDictionary finds "run fast" in article X and in
// article Y; X also holds "to run".
class SearchDictTest : public SearchScreenTest {
protected:
    // One dictionary with an article list for "run". The answerer still asks the model, then
    // overwrites the grep and by-uuid answers.
    SearchDictTest() {
        m_world.dictionaries = {Model::makeDictionary(kDictionary, "Alpha")};
        dict::v1::ArticleList list;
        auto* article = list.add_articles();
        article->set_article_uuid("art-run");
        article->set_title("run");
        article->set_body("run\n  to move fast");
        m_world.articles[kDictionary]["run"] = list;
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            if (m_hold && m_hold(request)) {
                return std::nullopt;
            }
            app::FromWorker response = m_world.respond(request);
            // Every grep, whatever its query, gets the same fixed answer.
            if (auto* grep = response.getIf<app::DictGrepResponse>()) {
                *grep = grepAnswer();
            } else if (auto* byUuid = response.getIf<app::DictLookupByUuidResponse>()) {
                // A by-uuid lookup returns one article titled "X" with the asked uuid. Its body
                // holds both grep lines, and the list is keyed "X".
                byUuid->success = true;
                dict::v1::ArticleList found;
                auto* x = found.add_articles();
                x->set_article_uuid(request.get<app::DictLookupByUuidRequest>().articleUuid);
                x->set_title("X");
                x->set_body("X\nrun fast\nto run");
                byUuid->articles.emplace().emplace_back("X", found);
            }
            return ScriptedBackendClient::Outcome(response);
        });
    }

    // X matches "run fast" at 0–3 and "to run" at 3–6; Y matches "run fast". The groups put X and
    // Y under "run fast" and only X under "to run".
    static app::DictGrepResponse grepAnswer() {
        const auto line = [](const std::string& text, std::uint32_t start) {
            dict::v1::GrepMatchedLine out;
            out.set_line_text(text);
            auto* m = out.add_grep_matches();
            m->set_start(start);
            // The end is start + 3, the length of "run", so "to run" from 3 gives 3 to 6.
            m->set_end(start + 3);
            return out;
        };
        dict::v1::GrepArticle x;
        x.set_article_uuid("art-x");
        x.set_title("X");
        *x.add_grep_matched_lines() = line("run fast", 0);
        *x.add_grep_matched_lines() = line("to run", 3);
        dict::v1::GrepArticle y;
        y.set_article_uuid("art-y");
        y.set_title("Y");
        *y.add_grep_matched_lines() = line("run fast", 0);
        app::DictGrepResponse answer;
        answer.success = true;
        answer.grepResponse.emplace();
        answer.grepResponse->set_dictionary_uuid(kDictionary);
        answer.grepResponse->set_query("run");
        *answer.grepResponse->add_grep_articles() = x;
        *answer.grepResponse->add_grep_articles() = y;
        app::GrepMatchGroup fast;
        fast.lineText = "run fast";
        fast.matches = {line("run fast", 0).grep_matches(0)};
        fast.articles = {{"art-x", "X"}, {"art-y", "Y"}};
        app::GrepMatchGroup to;
        to.lineText = "to run";
        to.matches = {line("to run", 3).grep_matches(0)};
        to.articles = {{"art-x", "X"}};
        answer.matchGroups = std::vector<app::GrepMatchGroup>{fast, to};
        answer.sortedGrepArticles = std::vector<dict::v1::GrepArticle>{x, y};
        return answer;
    }

    QString fieldText() const { return screen().form()->field()->text(); }

    // The client's limit of each request of the type.
    template <typename Request>
    std::vector<std::chrono::milliseconds> limits() const {
        std::vector<std::chrono::milliseconds> found;
        for (const auto& item : m_client.sent) {
            if (item.message.holds<Request>()) {
                found.push_back(item.limit);
            }
        }
        return found;
    }
};

class SearchRecordingTest : public SearchScreenTest {
protected:
    // History records sent for one source, in send order.
    std::vector<app::SearchHistoryRecordRequest> records(const std::string& source) const {
        std::vector<app::SearchHistoryRecordRequest> found;
        for (const auto& record : sent<app::SearchHistoryRecordRequest>()) {
            if (record.source == source) {
                found.push_back(record);
            }
        }
        return found;
    }
    void keys(const QString& text) {
        // Types without moving the timers, so timed work waits until advance().
        QTest::keyClicks(screen().form()->field(), text);
        settle();
    }
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        settle();
    }
};

// A search history kept by the test: entries by (deck, query, source), the
// most recently used last.
class SearchRecoveryTest : public SearchScreenTest {
protected:
    // One history row keyed by deck, query and source; the scroll and aux blobs may be absent.
    struct Entry {
        std::string deck, query, source, signature;
        std::optional<std::string> scroll, aux;
    };

    SearchRecoveryTest() {
        // Every request goes through answer(), and m_hold still holds requests back.
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            if (m_hold && m_hold(request)) {
                return std::nullopt;
            }
            return ScriptedBackendClient::Outcome(answer(request));
        });
    }
    // The screen writes its last records as it goes, into m_entries: it
    // must go first.
    ~SearchRecoveryTest() override {
        m_window.reset();
    }

    app::FromWorker answer(const app::ToWorker& request) {
        app::FromWorker response = m_world.respond(request);
        // A record drops any older entry with the same key and appends the new one, making it the
        // most recent.
        if (const auto* record = request.getIf<app::SearchHistoryRecordRequest>()) {
            Entry entry{record->deckUuid, record->query, record->source, record->resultSignature, record->scrollBlob,
                        record->grepAuxBlob};
            erase(entry.deck, entry.query, entry.source);
            m_entries.push_back(entry);
        } else if (const auto* update = request.getIf<app::SearchHistoryUpdateScrollRequest>()) {
            // A scroll update changes an existing entry only; an unknown key is ignored.
            if (Entry* entry = find(update->deckUuid, update->query, update->source)) {
                entry->scroll = update->scrollBlob;
            }
        } else if (auto* lookup = response.getIf<app::SearchHistoryLookupResponse>()) {
            const auto& asked = request.get<app::SearchHistoryLookupRequest>();
            lookup->success = true;
            // Scans newest first and takes the first entry matching the deck and query, and the
            // source when one is asked. For example, with entries (q, a) then (q, b), asking for q
            // without a source finds b.
            for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
                if (it->deck == asked.deckUuid && it->query == asked.query &&
                    (!asked.source || *asked.source == it->source)) {
                    lookup->found = true;
                    lookup->resultSignature = it->signature;
                    lookup->sourceStableId = it->source;
                    lookup->scrollBlob = it->scroll;
                    lookup->grepAuxBlob = it->aux;
                    break;
                }
            }
        }
        return response;
    }

    // The first entry with the key, or nullptr.
    Entry* find(const std::string& deck, const std::string& query, const std::string& source) {
        for (Entry& entry : m_entries) {
            if (entry.deck == deck && entry.query == query && entry.source == source) {
                return &entry;
            }
        }
        return nullptr;
    }
    // Removes every entry with the key.
    void erase(const std::string& deck, const std::string& query, const std::string& source) {
        std::erase_if(m_entries, [&](const Entry& e) { return e.deck == deck && e.query == query && e.source == source; });
    }
    void store(const std::string& query, const std::string& source, const std::optional<SearchScrollPosition>& scroll,
               std::optional<std::string> signature = std::nullopt) {
        // Seeds an entry in kD1. Its signature defaults to resultSignatureFor the source's key and
        // the default options; passing another value stores one that differs. The scroll is stored
        // as JSON when given, and there is no aux.
        m_entries.push_back({kD1, query, source,
                             signature.value_or(resultSignatureFor(*sourceKeyFromStableId(source),
                                                                   defaultSearchOptions())),
                             scroll ? std::optional<std::string>(scrollPositionToJson(*scroll)) : std::nullopt,
                             std::nullopt});
    }
    void enter(const QString& text) {
        // Sets the whole text at once and presses Return, so no per-key input occurs.
        screen().form()->field()->setText(text);
        QTest::keyClick(screen().form()->field(), Qt::Key_Return);
        settle();
    }
    // A query taken from the history pop-up: recovered without a deck
    // record of its own.
    void pick(const QString& text) {
        // Goes straight to the screen's history-pick handler, without opening the pop-up.
        screen().onSearchHistoryItemSelected(text);
        settle();
    }
    // The index of the first row whose bottom lies below the scroll offset, meaning the first row
    // still at least partly visible at the top; -1 if none. For example, with 40 px rows from 0
    // and an offset of 50, row 0 ends at 40, so the answer is row 1. Rows with no box are skipped.
    int topRow() const {
        QWidget* page = screen().shell()->scrollView()->widget();
        const int offset = screen().shell()->scrollView()->verticalScrollBar()->value();
        const auto rows = screen().resultRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::optional<QRect> row = screen().results()->rowBox(rows[i].phraseUuid, page);
            if (row && offset < row->top() + row->height()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<Entry> m_entries;
};

}  // namespace mivor::ui::search_test
