/*
 * Test fixture that puts the add-phrase screen into a navigator window over a scripted client,
 * which answers from a screen-test model holding two decks with the first as last used. A test may
 * fill the model through addPhrases and set editorAction, then call open(); screen() reaches the
 * shown page afterwards. It then reads the requests the screen sent through sent/count and the
 * filters is/listFor, releases held ones with release, and checks the "main" log and any visible
 * dialogs. The static drafts and waiting adds are cleared on both construction and destruction, so
 * one test's leftovers never reach the next.
 */
#pragma once

// The add-phrase screen over a scripted worker client, inside a navigator
// and the application scope: the client answers each request from the
// screen-test world a turn later, or holds it until the test releases it.

#include "support/fake_clock.h"
#include "ui/add_phrase/add_phrase_drafts.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/add_phrase/waiting_adds.h"
#include "ui/controllers/add_phrase_controller.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mivor::ui::add_phrase_test {

inline const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
inline const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
inline const std::string kD3 = "0190a000-0000-7000-8000-0000000000d3";
inline constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
inline constexpr std::int64_t kHour = 3'600'000'000;

class AddPhraseWorld {
public:
    AddPhraseWorld() {
        // Creates the "main" logger that shownError, shownInfo and anyError search.
        core::AppLogger::instance("main");
        // Reset here as well as in the destructor, in case an earlier test left state behind
        // without this fixture.
        AddPhraseDrafts::reset();
        WaitingAdds::reset();
        world.decks = {test::ScreenWorld::makeDeck(kD1, "Deutsch"), test::ScreenWorld::makeDeck(kD2, "Español")};
        world.lastUsedDeck = kD1;
        // The decks and last-used deck are set before the model starts serving the client.
        world.serve(client);

        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&client, &settings, nullptr},
            [this](const RouteSettings& route) -> std::unique_ptr<Route> {
                // Each entry into "/add" builds a new screen with fresh dependencies; "/other" is
                // an empty page that reenter uses to leave it, and any other name gets no route.
                if (route.name == "/add") {
                    return Route::page(route, NavDirection::forward,
                                       [this] { return new AddPhraseScreen(dependencies()); });
                }
                if (route.name == "/other") {
                    return Route::page(route, NavDirection::forward, [] { return new QWidget; });
                }
                return nullptr;
            },
            &observer, QSize(480, 900));
        navigator = m_window->navigator();
    }

    ~AddPhraseWorld() {
        // The window goes first, while the controllers, client and observer its screen points at
        // are still alive, and before the statics are cleared.
        m_window.reset();
        AddPhraseDrafts::reset();
        WaitingAdds::reset();
    }

    AddPhraseWorld(const AddPhraseWorld&) = delete;
    AddPhraseWorld& operator=(const AddPhraseWorld&) = delete;

    AddPhraseScreenDependencies dependencies() {
        AddPhraseScreenDependencies deps;
        deps.decksController = &decks;
        deps.phrasesController = &phrases;
        deps.settingsController = &settings;
        deps.addPhraseController = &addPhrase;
        deps.repeatController = &repeat;
        deps.routeObserver = &observer;
        // Opening a phrase only runs editorAction, synchronously, and hands back a task that has
        // already finished.
        deps.onOpenPhrase = [this](QWidget*, db::Phrase phrase) { return openEditor(std::move(phrase)); };
        deps.onNavigateToSearch = [this](AppNavigator*, std::optional<std::string> query) {
            // A search without a query is recorded as an empty string.
            searches.push_back(query.value_or(""));
            return done();
        };
        deps.inputHistoryController = &history;
        deps.clock = &clock;
        deps.timers = &timers;
        return deps;
    }

    // Phrases "<prefix>0".."<prefix>n-1" of `deck`, the last one newest.
    void addPhrases(const std::string& deck, int count, const std::string& prefix = "p") {
        for (int i = 0; i < count; ++i) {
            // The uuid is deck, "-", prefix and index, so a second call with a new prefix adds
            // phrases instead of overwriting them.
            db::Phrase phrase = test::ScreenWorld::makePhrase(deck + "-" + prefix + std::to_string(i), deck,
                                                              prefix + std::to_string(i), "cue " + std::to_string(i));
            // All fall an hour before kNow, one microsecond apart: with count 3, the indices 0, 1,
            // 2 get kNow-kHour, +1, +2, so "p2" is newest.
            phrase.createdAt = kNow - kHour + i;
            world.phrases[phrase.phraseUuid] = phrase;
        }
    }

    AddPhraseScreen& open() {
        navigator->showInitialRoute("/add");
        m_window->scope()->show();
        test::settle();
        return screen();
    }

    AddPhraseScreen& reenter() {
        // Finishing each transition lets the old screen go before the next step; clearing sent in
        // between leaves only the new screen's requests to count.
        navigator->pushReplacement(navigator->generateRoute({"/other", {}}));
        navigator->finishTransition();
        test::settle();
        client.sent.clear();
        navigator->pushReplacement(navigator->generateRoute({"/add", {}}));
        navigator->finishTransition();
        test::settle();
        return screen();
    }

    AddPhraseScreen& screen() const {
        // Falls back to searching the window when the current page is not an AddPhraseScreen.
        auto* shown = qobject_cast<AddPhraseScreen*>(navigator->currentRoute()->page());
        if (shown == nullptr) {
            shown = m_window->scope()->findChild<AddPhraseScreen*>();
        }
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    void scrollToBottom() {
        QScrollBar* bar = screen().shell()->scrollView()->verticalScrollBar();
        // Stepping to one below the maximum first makes the final set a real change, even if the
        // bar was already at the bottom: with a maximum of 500 it goes 499, then 500; with 0 both
        // sets are 0.
        bar->setValue(bar->maximum() > 0 ? bar->maximum() - 1 : 0);
        bar->setValue(bar->maximum());
        test::settle();
    }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        // Keeps the order in which the client received them.
        for (const auto& item : client.sent) {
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

    static bool listFor(const app::ToWorker& message, const std::string& deck, std::int64_t page) {
        const auto* list = message.getIf<app::PhraseListByDeckRequest>();
        // Matches only a list request for that deck and that page.
        return list != nullptr && list->deckUuid == deck && list->page == page;
    }

    void release(const std::function<bool(const app::ToWorker&)>& which) { world.release(client, which); }

    bool shownError(const std::string& text) const { return log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return log.contains("main", core::LogLevel::info, text); }
    bool anyError() const {
        for (const auto& record : log.records()) {
            if (record.loggerName == "main" && record.level == core::LogLevel::severe) {
                return true;
            }
        }
        return false;
    }

    // The visible dialog named `name` inside the window, or null.
    template <typename Dialog = QDialog>
    Dialog* dialog(const QString& name) const {
        // Skips hidden dialogs that share the name, such as closed ones still parented to the
        // window.
        for (Dialog* found : m_window->scope()->findChildren<Dialog*>(name)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    std::vector<std::string> rowContents() const {
        std::vector<std::string> contents;
        // In the screen's own phrases() order.
        for (const db::Phrase& phrase : screen().phrases()) {
            contents.push_back(phrase.content);
        }
        return contents;
    }

    QWidget* window() const { return m_window->scope(); }

    // What the editor does while it is open; then it closes.
    std::function<void(const db::Phrase&)> editorAction;
    std::vector<std::string> searches;

    test::LogSink log;
    test::FakeClock clock{kNow};
    test::ManualUiTimers timers;
    // The client takes the manual timers, so its answers come only when those timers are moved on.
    test::ScriptedBackendClient client{&timers};
    // Every controller shares the one client, which therefore has to be declared before them;
    // history also needs timers and clock declared earlier.
    SettingsControllerImpl settings{client};
    DecksController decks{client};
    PhrasesController phrases{client};
    RepeatController repeat{client};
    AddPhraseController addPhrase{client};
    InputHistoryController history{client, &timers, clock};
    RouteObserver observer;
    test::ScreenWorld world;
    AppNavigator* navigator = nullptr;

private:
    static QCoro::Task<void> done() { co_return; }

    QCoro::Task<void> openEditor(db::Phrase phrase) {
        if (editorAction) {
            editorAction(phrase);
        }
        co_return;
    }

    std::unique_ptr<test::NavigatorWindow> m_window;
};

}  // namespace mivor::ui::add_phrase_test
