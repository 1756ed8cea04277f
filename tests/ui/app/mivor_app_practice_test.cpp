// How the application wires practice: the last used deck is prewarmed when
// someone is logged in, a changed phrase drops the prepared draws holding
// it, a logout forgets them, and "/practice" shows the practice screen.

#include "ui/app/mivor_app.h"

#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/run_task.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/practice/practice_screen.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// These IDs are shared by the scripted responses and the checks, so the drawn phrase, the updated
// phrase and the prewarmed slot all point at the same deck.
const std::string kPracticeDeck = "0190c000-0000-7000-8000-0000000000d1";
const std::string kPhrase = "0190c000-0000-7000-8000-0000000000a1";

class MivorAppPracticeTest : public testing::Test {
protected:
    // Every worker response is scripted before any application exists. App globals are reset here
    // and again in the destructor.
    MivorAppPracticeTest()
        : m_script(std::make_shared<test::WorkerScript>()), m_store(std::make_shared<test::MemorySecretStore>()) {
        test::resetAppGlobals();
        test::scriptStartUp(*m_script, kPracticeDeck);
        m_script->succeed<app::SettingsLoadConfigRequest>([](auto& response) {
            core::Config config;
            config.email = "learner@example.com";
            response.config = config;
        });
        m_store->entries[QStringLiteral("mivor_refresh_token")] = QStringLiteral("t");
        m_script->succeed<app::DeckGetAllRequest>([](auto& response) {
            db::Deck deck;
            deck.deckUuid = kPracticeDeck;
            deck.name = "Deutsch";
            deck.sourceLanguage = "deu";
            // The target languages are stored as a JSON array in a string.
            deck.targetLanguages = R"(["eng"])";
            response.decks = {deck};
        });
        m_script->succeed<app::SettingsGetPracticePhraseRangeRequest>();
        m_script->succeed<app::InfoGetRequest>();
        // The draw returns the single phrase kPhrase, so the deck's prepared slot holds exactly
        // the phrase that the first test changes.
        m_script->succeed<app::PracticeDrawMultiNextRequest>([](auto& response) {
            db::Phrase phrase;
            phrase.phraseUuid = kPhrase;
            phrase.deckUuid = kPracticeDeck;
            phrase.content = "Guten Morgen";
            phrase.cue = "Good morning";
            response.phrases = {phrase};
        });
        // The update succeeds with an empty response, so the update call in the first test can
        // complete.
        m_script->succeed<app::PhraseUpdateRequest>();
    }

    // The application is destroyed before the globals are reset, so it never runs on cleared
    // globals.
    ~MivorAppPracticeTest() override {
        m_app.reset();
        test::resetAppGlobals();
    }

    // `start()` is called once per test. The wait uses EXPECT, so a timeout is recorded as a
    // failure but the application is still returned.
    MivorApp& start() {
        m_app = std::make_unique<MivorApp>(core::AppLogger::instance("shellTest"),
                                           test::fakeAppEnvironment(m_script, m_store, m_timers, m_dir.path()));
        m_app->window().show();
        m_app->start();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->initializeFinished(); }, test::kUiWaitMs));
        test::settle();
        return *m_app;
    }

    test::TempDir m_dir;
    std::shared_ptr<test::WorkerScript> m_script;
    std::shared_ptr<test::MemorySecretStore> m_store;
    test::ManualUiTimers m_timers;
    std::unique_ptr<MivorApp> m_app;
};

TEST_F(MivorAppPracticeTest, TheLastUsedDeckIsPrewarmedAndAChangedPhraseDropsItsSlot) {
    MivorApp& app = start();
    ASSERT_NE(app.practiceController(), nullptr);
    // The slot is filled asynchronously after start-up, so the test waits for it rather than
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.practiceController()->hasSlot(kPracticeDeck); }, test::kUiWaitMs));
    // `runTask` drives the update to its end before the slot is checked.
    test::runTask(app.phrasesController()->update(kPhrase, kPracticeDeck, "Guten Morgen!", "Good morning"));
    EXPECT_FALSE(app.practiceController()->hasSlot(kPracticeDeck));
}

TEST_F(MivorAppPracticeTest, ALogoutForgetsTheSlots) {
    MivorApp& app = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.practiceController()->hasSlot(kPracticeDeck); }, test::kUiWaitMs));
    // Clearing the logged-in email also resets the deck's generation to 0.
    loggedInEmail().set(std::nullopt);
    EXPECT_FALSE(app.practiceController()->hasSlot(kPracticeDeck));
    EXPECT_EQ(app.practiceController()->generationOf(kPracticeDeck), 0);
}

TEST_F(MivorAppPracticeTest, ThePracticeRouteShowsThePracticeScreen) {
    MivorApp& app = start();
    ASSERT_TRUE(app.navigator()->pushNamed("/practice"));
    // `finishTransition` ends the transition at once, so `currentRoute()` already names the pushed
    // page.
    app.navigator()->finishTransition();
    EXPECT_NE(qobject_cast<PracticeScreen*>(app.navigator()->currentRoute()->page()), nullptr);
}

}  // namespace
}  // namespace mivor::ui
