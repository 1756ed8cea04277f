#pragma once

// The running application over a worker that answers from the screen-test
// model (one deck, "Deutsch", three due phrases), its window shown and
// activated, with virtual timers: what tests that walk the screens as a
// user does start from.

#include "ui/app/mivor_app.h"

#include "ui/add_phrase/add_phrase_drafts.h"

#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route_table.h"

#include "../practice/practice_test_support.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

inline const std::string kArrivingDeck = "0190a000-0000-7000-8000-0000000000d1";

class ArrivingApp {
public:
    ArrivingApp()
        : m_script(std::make_shared<WorkerScript>()),
          m_store(std::make_shared<MemorySecretStore>()) {
        resetAppGlobals();
        // Text typed on Add stays in its drafts for the next screen.
        ui::AddPhraseDrafts::reset();
        m_world.decks = {ScreenWorld::makeDeck(kArrivingDeck, "Deutsch")};
        m_world.lastUsedDeck = kArrivingDeck;
        for (int i = 0; i < 3; ++i) {
            const std::string uuid = "0190a000-0000-7000-8000-00000000000" + std::to_string(i);
            m_world.phrases[uuid] = ScreenWorld::makePhrase(
                uuid, kArrivingDeck, "Wort " + std::to_string(i), "word " + std::to_string(i));
            m_world.due[kArrivingDeck].push_back(uuid);
        }
        scriptStartUp(*m_script, kArrivingDeck);
        m_script->answerTheRest([this](const app::ToWorker& request) {
            if (m_answerFirst) {
                if (std::optional<app::FromWorker> answer = m_answerFirst(request)) {
                    return *std::move(answer);
                }
            }
            return m_world.respond(request);
        });
    }

    ~ArrivingApp() {
        m_app.reset();
        resetAppGlobals();
        ui::AddPhraseDrafts::reset();
    }

    ArrivingApp(const ArrivingApp&) = delete;
    ArrivingApp& operator=(const ArrivingApp&) = delete;

    // Starts the application, its window first fitted into `screen` when
    // given, and waits for its first screen.
    ui::MivorApp& start(std::optional<QRect> screen = std::nullopt) {
        ui::MivorAppEnvironment environment =
            fakeAppEnvironment(m_script, m_store, m_timers, m_dir.path());
        // Two applications of one test show the same order of practice's
        // fixed tasks.
        environment.practiceRandomness = std::make_shared<SeededRandomness>();
        m_app = std::make_unique<ui::MivorApp>(core::AppLogger::instance("arrivalTest"),
                                               std::move(environment));
        if (screen) {
            m_app->window().fitInto(*screen);
        }
        m_app->window().show();
        // As the window manager does (Xvfb runs have none).
        m_app->window().activateWindow();
        m_app->start();
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return m_app->initializeFinished(); }, kUiWaitMs));
        m_app->navigator()->finishTransition();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_app->window(), kUiWaitMs));
        settle();
        return *m_app;
    }

    // Goes to `route` as the drawer does, replacing the screen shown.
    void go(ui::TopRoute route) {
        ui::AppNavigator* navigator = m_app->navigator();
        if (navigator->currentRouteName() != ui::routeName(route)) {
            navigator->pushReplacement(
                m_app->generateRoute(ui::RouteSettings{ui::routeName(route), ui::NavDirection::forward}));
            navigator->finishTransition();
        }
        settle();
    }

    // Runs `navigation` as a click's handler runs it, inside the event loop,
    // so that the screens it lets go are deleted at the loop's next turn.
    void navigateFromTheLoop(const std::function<void(ui::AppNavigator&)>& navigation) {
        ui::AppNavigator* navigator = m_app->navigator();
        QMetaObject::invokeMethod(
            navigator, [navigator, navigation] { navigation(*navigator); }, Qt::QueuedConnection);
        settle();
    }

    std::size_t sentCount() const { return m_script->receivedAll().size(); }
    std::vector<app::ToWorker> sentSince(std::size_t count) const {
        const auto& all = m_script->receivedAll();
        return {all.begin() + static_cast<std::ptrdiff_t>(count), all.end()};
    }

    ui::MivorApp& app() const { return *m_app; }
    // The timers of the application, which the test moves on.
    ManualUiTimers& timers() { return m_timers; }
    // The worker's model, to fill before start().
    ScreenWorld& world() { return m_world; }
    // Answers the requests `answer` gives an answer to ahead of the model.
    void answerFirst(std::function<std::optional<app::FromWorker>(const app::ToWorker&)> answer) {
        m_answerFirst = std::move(answer);
    }

private:
    TempDir m_dir;
    ScreenWorld m_world;
    std::shared_ptr<WorkerScript> m_script;
    std::shared_ptr<MemorySecretStore> m_store;
    ManualUiTimers m_timers;
    std::function<std::optional<app::FromWorker>(const app::ToWorker&)> m_answerFirst;
    std::unique_ptr<ui::MivorApp> m_app;
};

}  // namespace mivor::test
