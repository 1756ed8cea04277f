// The running application over the real worker when its database cannot be
// opened or read: a newer schema (in rollback-journal and in WAL mode), a
// file cut to half and a directory at the database's path each end in the
// lasting failure state that names the file, and leave the file's bytes as
// they were; refresh tries again, and once a good file is in its place the
// refresh (after a new start where the worker refused the schema version)
// shows the first phrase. A damaged page of the phrases table shows
// the failure in the review panel, never "No phrases to repeat".

#include "database/database_connection.h"
#include "shell/real_worker_app.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/review_panel.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = test::kUiWaitMs;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A database of the current schema at `path`, closed again.
void writeGoodDatabase(const std::string& path) {
    auto connection = db::openMivorDatabaseConnection(path);
    connection->execute("PRAGMA user_version;");
}

// A database whose schema is one newer than this build knows, in WAL mode
// or in rollback-journal mode.
void writeNewerDatabase(const std::string& path, bool wal) {
    auto connection = db::openMivorDatabaseConnection(path);
    connection->execute("PRAGMA user_version = 18;");
    connection->execute(wal ? "PRAGMA journal_mode = WAL;" : "PRAGMA journal_mode = DELETE;");
}

// The application started on `documents` with the real worker.
class RunningApp {
public:
    explicit RunningApp(const std::string& documents, const fs::path& downloads) {
        RepeatScreenStore::reset();
        m_app.start({.documents = documents, .downloads = downloads});
    }

    ~RunningApp() {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        appThemeMode().set(ThemeMode::light);
    }

    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    MivorApp& app() { return m_app.app(); }

    // The first route's screen once the start has finished; null when the
    // start failed.
    RepeatScreen* screen() {
        if (!m_app.started()) {
            return nullptr;
        }
        return qobject_cast<RepeatScreen*>(m_app->navigator()->currentRoute()->page());
    }

private:
    test::RealWorkerApp m_app;
};

enum class Damage { newerRollbackJournal, newerWal, truncated, directory };

struct DamageCase {
    const char* name;
    Damage damage;
    // The worker's connection keeps a refused schema version as its final
    // failure, so a good file in its place is read from the next start on;
    // a file it could not open at all is tried again by the next request.
    bool recoversInTheSameRun;
    friend void PrintTo(const DamageCase& row, std::ostream* os) { *os << row.name; }
};

// Puts the user's first deck and phrase into the empty database behind
// `screen` and expects its refresh to show the phrase.
void addAPhraseAndExpectItShown(MivorApp& app, RepeatScreen* screen) {
    const db::Deck deck = test::runTask(app.decksController()->create("Deutsch", "deu", {"eng"}), kWaitMs);
    test::runTask(app.phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid), kWaitMs);
    test::runTask(screen->refresh(), kWaitMs);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->reviewPanel() != nullptr && screen->reviewPanel()->fields().phrase.has_value(); },
        kWaitMs));
    EXPECT_EQ(screen->reviewPanel()->fields().phrase->cue, "Good morning");
}

class DatabaseFailureRealWorkerTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DatabaseFailureRealWorkerTest, FailsInWordsLeavesTheFileAndRecoversOnceAGoodFileIsInPlace) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    const std::string path = getMivorDatabasePath(documents, "mivor");
    switch (GetParam().damage) {
    case Damage::newerRollbackJournal:
        writeNewerDatabase(path, false);
        break;
    case Damage::newerWal:
        writeNewerDatabase(path, true);
        break;
    case Damage::truncated:
        writeGoodDatabase(path);
        fs::resize_file(path, fs::file_size(path) / 2);
        break;
    case Damage::directory:
        fs::create_directory(path);
        break;
    }
    const bool isFile = fs::is_regular_file(path);
    const std::string before = isFile ? readBytes(path) : std::string();

    std::optional<RunningApp> running;
    running.emplace(documents, dir.path() / "downloads");
    RepeatScreen* screen = running->screen();
    ASSERT_NE(screen, nullptr) << running->app().initError().value_or("");
    DeckLoadFailureView* failure = screen->deckLoadFailureView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, kWaitMs));
    EXPECT_TRUE(failure->messageLabel()->text().startsWith(QStringLiteral("Failed to load decks: ")))
        << failure->messageLabel()->text().toStdString();
    ASSERT_TRUE(failure->databaseLabel()->isVisible());
    EXPECT_TRUE(failure->databaseLabel()->text().contains(QString::fromStdString(path)));
    EXPECT_TRUE(failure->databaseLabel()->text().startsWith(QString::fromUtf8(kDatabaseNotOpenedText)));
    EXPECT_FALSE(screen->decks());

    // Refresh asks again; nothing has changed, so the failure stays.
    test::runTask(screen->refresh(), kWaitMs);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(screen->decks());
    if (isFile) {
        EXPECT_TRUE(readBytes(path) == before) << "the database file was changed";
    } else {
        EXPECT_TRUE(fs::is_directory(path));
    }

    // The user moved the file away: an empty database takes its place.
    for (const std::string& name : {path, path + "-wal", path + "-shm", path + "-journal"}) {
        fs::remove_all(name);
    }
    writeGoodDatabase(path);
    if (!GetParam().recoversInTheSameRun) {
        running.reset();
        running.emplace(documents, dir.path() / "downloads");
        screen = running->screen();
        ASSERT_NE(screen, nullptr) << running->app().initError().value_or("");
        failure = screen->deckLoadFailureView();
    }
    test::runTask(screen->refresh(), kWaitMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->decks().has_value(); }, kWaitMs))
        << "still failing: " << failure->messageLabel()->text().toStdString();
    EXPECT_FALSE(failure->isVisible());
    addAPhraseAndExpectItShown(running->app(), screen);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DatabaseFailureRealWorkerTest,
    testing::Values(DamageCase{"NewerSchemaRollbackJournal", Damage::newerRollbackJournal, false},
                    DamageCase{"NewerSchemaWal", Damage::newerWal, false},
                    DamageCase{"Truncated", Damage::truncated, true},
                    DamageCase{"Directory", Damage::directory, true}),
    [](const testing::TestParamInfo<DamageCase>& row) { return std::string(row.param.name); });

// Overwrites the header of the phrases table's first page, so that every
// read of a phrase finds the file malformed while the decks stay readable.
void damagePhrasesPage(const std::string& path) {
    std::int64_t offset = 0;
    {
        auto connection = db::openMivorDatabaseConnection(path);
        connection->execute("PRAGMA wal_checkpoint(TRUNCATE);");
        const std::int64_t pageSize = connection->select("PRAGMA page_size;").at(0).integer("page_size");
        const std::int64_t rootPage =
            connection->select("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'phrases';")
                .at(0)
                .integer("rootpage");
        offset = (rootPage - 1) * pageSize;
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    const char garbage[8] = {'\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f'};
    file.write(garbage, sizeof(garbage));
}

TEST(PhrasePageDamageRealWorkerTest, TheReviewPanelShowsTheFailureNotNothingDue) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    const std::string path = getMivorDatabasePath(documents, "mivor");
    {
        RunningApp seeding(documents, dir.path() / "downloads");
        ASSERT_NE(seeding.screen(), nullptr);
        MivorApp& app = seeding.app();
        const db::Deck deck = test::runTask(app.decksController()->create("Deutsch", "deu", {"eng"}), kWaitMs);
        test::runTask(app.phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid), kWaitMs);
        test::runTask(app.settingsController()->saveLastUsedDeckUuid(deck.deckUuid), kWaitMs);
    }
    damagePhrasesPage(path);

    RunningApp running(documents, dir.path() / "downloads");
    RepeatScreen* screen = running.screen();
    ASSERT_NE(screen, nullptr) << running.app().initError().value_or("");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phraseLoadFailure().has_value(); }, kWaitMs));
    const std::string text = *screen->phraseLoadFailure();
    EXPECT_EQ(text.rfind("Failed to load deck data: ", 0), 0U) << text;
    EXPECT_NE(text.find("database disk image is malformed"), std::string::npos) << text;
    ASSERT_NE(screen->reviewPanel(), nullptr);
    const RepeatReviewPanelFields& fields = screen->reviewPanel()->fields();
    EXPECT_FALSE(fields.phrase);
    EXPECT_EQ(fields.loadFailure, QString::fromStdString(*screen->phraseLoadFailure()));
    auto* empty = screen->reviewPanel()->findChild<QWidget*>(QStringLiteral("emptyCueText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isVisible());
    auto* failureText = screen->reviewPanel()->findChild<QLabel*>(QStringLiteral("cueFailureText"));
    ASSERT_NE(failureText, nullptr);
    EXPECT_TRUE(failureText->isVisible());

    // Refresh reads again and still finds the damage.
    test::runTask(screen->refresh(), kWaitMs);
    EXPECT_TRUE(screen->phraseLoadFailure().has_value());
    EXPECT_FALSE(empty->isVisible());
}

}  // namespace
}  // namespace mivor::ui
