// How the application wires its two input-history controllers: the start-up
// sync of the last used deck, deck changes, top-level navigation, the flush
// on suspension and logout, over a scripted channel to the worker and
// virtual timers.

#include "ui/app/mivor_app.h"

#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Fixture. Each test gets a fresh worker script, secret store, virtual timers and temporary
// folder. The app itself is only built when a test calls startApp, so a test can change the script
// before start-up.
class InputHistoryWiringTest : public testing::Test {
protected:
    // The globals are reset before scripting so that nothing from an earlier test leaks in. The
    // start-up is scripted with "D1" as the last used deck. The three request types these tests
    // cause are answered with success, so the script needs no further setup.
    InputHistoryWiringTest()
        : m_script(std::make_shared<test::WorkerScript>()),
          m_store(std::make_shared<test::MemorySecretStore>()) {
        test::resetAppGlobals();
        test::scriptStartUp(*m_script, "D1");
        m_script->succeed<app::SettingsSaveLastUsedDeckUuidRequest>();
        m_script->succeed<app::RecordHistoryItemRequest>();
        m_script->succeed<app::SyncInputHistoryRequest>();
    }

    // The app is destroyed before the globals are reset, so the reset runs with no app left to
    // observe it.
    ~InputHistoryWiringTest() override {
        m_app.reset();
        test::resetAppGlobals();
    }

    // Builds the app over the fakes, shows the window and starts it. It then waits up to kUiWaitMs
    // for initialisation and pumps events so queued start-up work has run. A timeout fails the
    // test but still returns the app.
    MivorApp& startApp() {
        MivorAppEnvironment environment =
            test::fakeAppEnvironment(m_script, m_store, m_timers, m_dir.path());
        m_app = std::make_unique<MivorApp>(core::AppLogger::instance("historyWiringTest"),
                                           std::move(environment));
        m_app->window().show();
        m_app->start();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->initializeFinished(); }, test::kUiWaitMs));
        test::pumpEvents();
        return *m_app;
    }

    // Pumping after the virtual advance lets the work that fired timers post run before the caller
    // asserts.
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        test::pumpEvents();
    }

    // Each sync is rendered as its deck plus " now" when immediate and " if pending" when
    // only-if-pending. For example, an immediate, only-if-pending sync of D1 reads "D1 now if
    // pending".
    std::vector<std::string> syncs() const {
        std::vector<std::string> out;
        for (const auto& sync : m_script->received<app::SyncInputHistoryRequest>()) {
            out.push_back(sync.deckUuid + (sync.immediate ? " now" : "") +
                          (sync.onlyIfPending ? " if pending" : ""));
        }
        return out;
    }

    // Each recorded item reads "deck:content", e.g. "D1:Hund".
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        for (const auto& record : m_script->received<app::RecordHistoryItemRequest>()) {
            out.push_back(record.deckUuid + ":" + record.content);
        }
        return out;
    }

    test::TempDir m_dir;
    std::shared_ptr<test::WorkerScript> m_script;
    std::shared_ptr<test::MemorySecretStore> m_store;
    test::ManualUiTimers m_timers;
    std::unique_ptr<MivorApp> m_app;
};

// Builds an added pending entry for a deck, as typed input would; the last field is left empty.
PendingHistorySubmission typedIn(std::string deck, std::string content) {
    return PendingHistorySubmission{
        std::move(deck), input_history::v1::HISTORY_TYPE_PENDING_ADDED, std::move(content), {}};
}

// Only the main controller follows the last used deck. Saving D2 first syncs D1 immediately, but
// only if something is pending, and then syncs D2. The add-phrase controller stays without a deck.
// Navigating through the drawer syncs the current deck again.
TEST_F(InputHistoryWiringTest, StartUpDeckChangeAndNavigationSyncTheSharedControllersDeck) {
    MivorApp& app = startApp();
    ASSERT_NE(app.inputHistoryController(), nullptr);
    ASSERT_NE(app.addPhraseInputHistoryController(), nullptr);
    EXPECT_NE(app.inputHistoryController(), app.addPhraseInputHistoryController());
    EXPECT_EQ(MivorAppScope::inputHistoryControllerOf(app.navigator()->currentRoute()->page()),
              app.inputHistoryController());
    EXPECT_EQ(syncs(), std::vector<std::string>{"D1"});

    test::TaskProbe<void> save(app.settingsController()->saveLastUsedDeckUuid("D2"));
    test::pumpEvents();
    ASSERT_TRUE(save.done());
    // The "D1 now if pending" sync comes before the switch to D2, so entries typed for D1 go out
    // under D1.
    EXPECT_EQ(syncs(), (std::vector<std::string>{"D1", "D1 now if pending", "D2"}));
    EXPECT_EQ(app.addPhraseInputHistoryController()->currentDeckUuid(), std::nullopt);

    ASSERT_TRUE(app.drawerNavigator()->navigateToWith(app.navigator(), "/repeat", "/practice"));
    test::pumpEvents();
    EXPECT_EQ(syncs(), (std::vector<std::string>{"D1", "D1 now if pending", "D2", "D2"}));
}

// Each controller holds one pending entry, the main one for D1 and the add-phrase one for D3.
// Emitting the application state signal directly stands in for the platform suspending the app.
TEST_F(InputHistoryWiringTest, ASuspensionFlushesBothControllersPendingEntries) {
    MivorApp& app = startApp();
    app.inputHistoryController()->onActivityEvent(typedIn("D1", "Hund"));
    app.addPhraseInputHistoryController()->onActivityEvent(typedIn("D3", "Katze"));

    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    test::pumpEvents();
    EXPECT_EQ(records(), (std::vector<std::string>{"D1:Hund", "D3:Katze"}));
    // The two immediate syncs follow the start-up sync, in the order D1 then D3.
    EXPECT_EQ(syncs(), (std::vector<std::string>{"D1", "D1 now", "D3 now"}));
    EXPECT_EQ(m_script->received<app::FlushAllPendingHistorySyncRequest>().size(), 1U);

    // Flushed once: the quiet period has nothing left to record.
    advance(10s);
    EXPECT_EQ(records().size(), 2U);
}

// The test logs in first, so clearing the address is a logout transition and not an unchanged
// value.
TEST_F(InputHistoryWiringTest, LogoutDropsBothControllersPendingEntries) {
    MivorApp& app = startApp();
    loggedInEmail().set("a@example.org");
    app.inputHistoryController()->onActivityEvent(typedIn("D1", "Hund"));
    app.addPhraseInputHistoryController()->onActivityEvent(typedIn("D3", "Katze"));

    // After the logout, ten seconds of virtual time pass without any record request: both pending
    // entries were dropped, not written.
    loggedInEmail().set(std::nullopt);
    advance(10s);
    EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace mivor::ui
