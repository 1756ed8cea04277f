// The application over the real worker: a temporary documents folder, a
// database that points the worker at the local fake service, and an
// in-memory secret store.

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
#include "ui/common/guarded_start.h"
#include "ui/controllers/decks_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mivor::ui {
namespace {

// Reads the whole file as text; a file that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seeds a database that points at the fake service, starts the real worker, creates and lists one
// deck through the controller, checks the database and backend log files, then requires a clean
// close.
TEST(RealWorkerTest, StartsCreatesAndListsADeckAndShutsDownCleanly) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        // The scope closes this connection before the application opens the same database.
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }

    // The remaining options keep their defaults: a fresh in-memory secret store, real timers and
    // the plain channel.
    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads"});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    ASSERT_TRUE(app->ready());
    EXPECT_EQ(app->navigator()->currentRouteName(), "/repeat");

    std::optional<db::Deck> created;
    std::optional<std::vector<db::Deck>> listed;
    startGuarded(
        [](DecksController* decks, std::optional<db::Deck>& made,
           std::optional<std::vector<db::Deck>>& all) -> QCoro::Task<void> {
            std::string name = "Spanish";
            std::string source = "spa";
            std::vector<std::string> targets{"eng"};
            made = co_await decks->create(name, source, targets);
            all = co_await decks->getAll();
        }(app->decksController(), created, listed),
        "test", "decks", [](const std::string& failure) { ADD_FAILURE() << failure; });
    // listed is assigned last, so once it is set, created has already been set or the task has
    // failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, test::kUiWaitMs));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "Spanish");
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ(listed->front().deckUuid, created->deckUuid);

    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(documents) / "mivor.db"));
    bool backendStarted = false;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test. Any one mivor-backend- file that holds this log
        // message counts.
        if (name.rfind("mivor-backend-", 0) == 0 &&
            readFile(entry.path()).find("\"message\":\"Backend isolate started\"") != std::string::npos) {
            backendStarted = true;
        }
    }
    EXPECT_TRUE(backendStarted);

    // Shut down within the bound, and the application says it is closed.
    ASSERT_TRUE(app.close());
    // The theme mode is process-wide, so it is put back to light for later tests.
    appThemeMode().set(ThemeMode::light);
}

}  // namespace
}  // namespace mivor::ui
