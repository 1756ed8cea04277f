// Start-up maintenance against the real worker: a phrase whose stored review
// date was moved by an hour is found and rescheduled, and a second pass finds
// nothing left to do.

#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/startup_maintenance_controller.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/support/fake_audio_player.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// One hour in microseconds: 3,600 seconds × 1,000,000.
constexpr std::int64_t kHourMicros = 3'600'000'000;

// Runs one pass over `client` and returns what it showed.
std::vector<std::string> runPass(BackendClientBase& client) {
    // Both seams write into one ordered list, each line prefixed with "error: " or "info: ", so
    // one comparison checks kind, text and order.
    std::vector<std::string> shown;
    StartupMaintenanceSeams seams;
    seams.showError = [&shown](const std::string& text) { shown.push_back("error: " + text); };
    seams.showInfo = [&shown](const std::string& text) { shown.push_back("info: " + text); };
    // A new controller per pass, so the second pass shares no state with the first except what the
    // worker stored.
    StartupMaintenanceController controller(client, seams);
    test::runTask(controller.runStartupMaintenance(false), test::kUiWaitMs);
    return shown;
}

TEST(StartupMaintenanceRealWorkerTest, ReschedulesADeckWhoseReviewDateWasMovedAndThenFindsNothing) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    const std::string documents = getMivorDocumentsPath(dir.path());
    const std::string databasePath = getMivorDatabasePath(documents, "mivor");
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    RepeatScreenStore::reset();

    // A fake player, so the test needs no sound library.
    const auto fakePlayer = [] { return std::make_unique<test::FakeAudioPlayer>(); };
    test::RealWorkerApp app({.documents = documents,
                             .downloads = dir.path() / "downloads",
                             .makeAudioPlayer = fakePlayer});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    // Deck and phrase are made through the application's controllers, so the worker stores them
    // with their review dates.
    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    test::runTask(app->phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid), test::kUiWaitMs);
    {
        // A separate connection moves every phrase's `next_repeat_at` by one hour straight in the
        // database; the block closes it before the passes run.
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath));
        database.connection().execute("UPDATE phrases SET next_repeat_at = next_repeat_at + ?",
                                      {db::SqlValue(kHourMicros)});
    }

    // The first pass finds the one deck, announces it, then reports one phrase updated.
    EXPECT_EQ(runPass(*app->client()),
              (std::vector<std::string>{"info: Started rescheduling review dates for 1 decks: Deutsch",
                                        "info: Rescheduled review dates for 1 decks (1 phrases updated)"}));
    // The first pass left nothing to reschedule, so the second shows no message at all.
    EXPECT_TRUE(runPass(*app->client()).empty());

    // `close` reports whether the application shut down, and the test fails if it did not.
    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
}

}  // namespace
}  // namespace mivor::ui
