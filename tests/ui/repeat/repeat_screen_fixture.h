#pragma once

// The review screen over a scripted worker client: the client answers each
// request from a small model of the worker (decks, due lists, answers) a
// turn later, or holds it until the test releases it. Shared by the
// screen's test files.

#include "ui/repeat/repeat_screen.h"

#include "core/errors.h"
#include "support/fake_clock.h"
#include "ui/common/current_challenge.h"
#include "ui/common/decision_button.h"
#include "ui/common/fitted_text.h"
#include "ui/common/input_toggle.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"
#include "ui/repeat/review_panel_controls.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/fake_audio_player.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::core {

// Answers in failure messages as their time, correctness and phrase.
inline void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.toString();
}

}  // namespace mivor::core

namespace mivor::ui::repeat_test {


using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using Outcome = ScriptedBackendClient::Outcome;

inline const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
inline const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
inline const std::string kP1 = "0190a000-0000-7000-8000-0000000000a1";
inline const std::string kP2 = "0190a000-0000-7000-8000-0000000000a2";
inline const std::string kP3 = "0190a000-0000-7000-8000-0000000000a3";
inline const std::string kP4 = "0190a000-0000-7000-8000-0000000000a4";
inline const std::string kQ1 = "0190a000-0000-7000-8000-0000000000b1";

// A time with a microsecond part, as answers are matched by it.
inline constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
inline constexpr std::int64_t kSecond = 1'000'000;

using Model = test::ScreenWorld;

inline const std::string kDatabasePath = "/home/user/Documents/mivor/mivor.db";
inline const std::string kMalformed = "database disk image is malformed";
using test::kNoMatchingAnswer;

// Deck D1 ("Deutsch") with P1 "Guten Morgen"/"Good morning" and P2 due, P3
// "Bis später" answered last; deck D2 ("Español") with Q1 due.
class RepeatScreenTest : public testing::Test {
protected:
    RepeatScreenTest() {
        // Messages reach the log sink through the interface thread's logger.
        core::AppLogger::instance("main");
        RepeatScreenStore::reset();

        m_world.decks = {Model::makeDeck(kD2, "Español"), Model::makeDeck(kD1, "Deutsch")};
        m_world.lastUsedDeck = kD1;
        for (const auto& phrase :
             {Model::makePhrase(kP1, kD1, "Guten Morgen", "Good morning"),
              Model::makePhrase(kP2, kD1, "Danke", "Thank you"),
              Model::makePhrase(kP3, kD1, "Bis später", "See you later"),
              Model::makePhrase(kP4, kD1, "Bitte", "Please"), Model::makePhrase(kQ1, kD2, "Hola", "Hello")}) {
            m_world.phrases[phrase.phraseUuid] = phrase;
        }
        m_world.due[kD1] = {kP1, kP2};
        m_world.due[kD2] = {kQ1};
        m_world.answers[kD1] = {core::Answer(kNow - 3600 * kSecond, true, kP3)};
        m_world.stats[kD1] = QuickStatsOutput{4, 7};
        m_world.stats[kD2] = QuickStatsOutput{1, 2};

        m_world.serve(m_client);

        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/repeat") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new RepeatScreen(dependencies()); });
                }
                if (settings.name == "/other") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                if (settings.name == "/editor") {
                    return Route::page(settings, NavDirection::forward, [] {
                        auto* page = new QWidget;
                        page->setObjectName(QStringLiteral("editorPage"));
                        return page;
                    });
                }
                return nullptr;
            },
            &m_observer, QSize(480, 900));
        m_navigator = m_window->navigator();
    }

    ~RepeatScreenTest() override {
        m_window.reset();
        RepeatScreenStore::reset();
    }

    RepeatScreenDependencies dependencies() {
        RepeatScreenDependencies deps;
        deps.decksController = &m_decks;
        deps.repeatController = &m_repeat;
        deps.dictController = &m_dict;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.routeObserver = &m_observer;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        deps.monotonicClock = &m_panelClock;
        deps.databasePath = kDatabasePath;
        deps.ttsController = &m_tts;
        deps.editPhrase = [this](QWidget* /*context*/, db::Phrase phrase) { return edit(this, std::move(phrase)); };
        deps.navigateToSearch = [this](AppNavigator* /*navigator*/, std::optional<std::string> query) {
            return search(this, std::move(query));
        };
        return deps;
    }

    // The editor stub: records the phrase, runs onEdit (which may change the
    // model as the editor would) and closes at once; with m_editorAsPage it
    // stands as a page over the screen instead, as the real editor does,
    // until the test pops it.
    static QCoro::Task<void> edit(RepeatScreenTest* test, db::Phrase phrase) {
        test->m_edited.push_back(phrase);
        if (test->m_onEdit) {
            test->m_onEdit(phrase);
        }
        if (test->m_editorAsPage) {
            auto closed = test->m_navigator->push(test->m_navigator->generateRoute({"/editor", {}}));
            co_await closed;
        }
    }

    static QCoro::Task<void> search(RepeatScreenTest* test, std::optional<std::string> query) {
        test->m_searches.push_back(query.value_or(std::string()));
        co_return;
    }

    // Opens the screen as the navigator's only route and lets it load.
    RepeatScreen& open() {
        m_navigator->showInitialRoute("/repeat");
        m_window->scope()->show();
        settle();
        return screen();
    }

    // Leaves the screen for another top-level route and comes back to a new
    // screen.
    RepeatScreen& reenter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
        m_client.sent.clear();
        m_navigator->pushReplacement(m_navigator->generateRoute({"/repeat", {}}));
        m_navigator->finishTransition();
        settle();
        return screen();
    }

    RepeatScreen& screen() const {
        auto* shown = qobject_cast<RepeatScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static void settle() { test::settle(); }

    const RepeatReviewPanelFields& panel() const {
        RepeatReviewPanel* shown = screen().reviewPanel();
        EXPECT_NE(shown, nullptr);
        return shown->fields();
    }

    std::optional<std::string> cue() const {
        const auto& phrase = panel().phrase;
        return phrase ? std::optional<std::string>(phrase->cue) : std::nullopt;
    }

    // The first visible control with `tooltip` in the panel.
    template <typename Button>
    Button* control(const QString& tooltip) const {
        for (Button* button : screen().reviewPanel()->findChildren<Button*>()) {
            if (button->toolTip() == tooltip && button->isVisible()) {
                return button;
            }
        }
        ADD_FAILURE() << "no visible control " << tooltip.toStdString();
        return nullptr;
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

    // Answers every held request that `which` picks, from the model as it
    // stands now.
    void release(const std::function<bool(const app::ToWorker&)>& which) { m_world.release(m_client, which); }

    template <typename Request>
    static bool is(const app::ToWorker& message) {
        return message.holds<Request>();
    }

    static bool forDeck(const app::ToWorker& message, const std::string& deck) {
        if (const auto* due = message.getIf<app::DeckGetPhrasesForReviewRequest>()) {
            return due->deckUuid == deck;
        }
        if (const auto* latest = message.getIf<app::DeckGetLatestAnswersRequest>()) {
            return latest->deckUuid == deck;
        }
        if (const auto* stats = message.getIf<app::DeckGetQuickStatsRequest>()) {
            return stats->deckUuid == deck;
        }
        return false;
    }

    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return m_log.contains("main", core::LogLevel::info, text); }

    void click(QAbstractButton* button) const {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A grade by the user, who has read the cue first.
    void clickCorrect() {
        m_panelClock.readCue();
        click(control<DecisionButton>(QStringLiteral("Correct")));
    }
    void clickWrong() {
        m_panelClock.readCue();
        click(control<DecisionButton>(QStringLiteral("Wrong")));
    }

    test::LogSink m_log;
    test::FakeClock m_clock{kNow};
    test::ManualUiTimers m_timers;
    // How long the panel's cue has been shown; clickCorrect and clickWrong
    // move it on.
    test::ManualMonotonicClock m_panelClock;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    RepeatController m_repeat{m_client};
    DictController m_dict{m_client};
    test::FakeAudioPlayer* m_player = new test::FakeAudioPlayer;
    TtsController m_tts{m_client, std::unique_ptr<AudioPlayer>(m_player)};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::function<bool(const app::ToWorker&)>& m_hold = m_world.hold;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
    std::vector<db::Phrase> m_edited;
    std::function<void(const db::Phrase&)> m_onEdit;
    // The editor opens as a page ("/editor", objectName "editorPage") over
    // the screen and stays until popped.
    bool m_editorAsPage = false;
    std::vector<std::string> m_searches;
};

}  // namespace mivor::ui::repeat_test
