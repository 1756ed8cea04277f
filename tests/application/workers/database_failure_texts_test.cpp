// What the interface is told when the database file cannot be used: each bad
// file gives one clear text, the same through every request that needs the
// database, with its kind named once ("Exception: Exception: …" was shown),
// and a file that is refused keeps every byte.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/backend_dto.h"
#include "database/database_connection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> fileBytes(const fs::path& path) {
    if (!fs::is_regular_file(path)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A version-17 file of several pages, left in rollback-journal mode when
// `rollbackJournal` (as another program may leave it).
void writeDatabaseFile(const fs::path& path, int version, bool rollbackJournal) {
    const auto connection = db::openMivorDatabaseConnection(path.string());
    connection->execute("INSERT INTO settings (key, value) VALUES ('filler', ?)",
                        {std::string(20000, 'x')});
    if (rollbackJournal) {
        connection->execute("PRAGMA journal_mode = DELETE");
    }
    connection->execute("PRAGMA user_version = " + std::to_string(version));
}

struct BadFile {
    const char* name;
    // Puts the bad file in place at the fixture's database path.
    std::function<void(const fs::path& databasePath)> make;
    // The error text of every request; "<path>" stands for the database path.
    std::string text;
    bool needsNonRoot = false;
};

void PrintTo(const BadFile& row, std::ostream* out) { *out << row.name; }

class DatabaseFailureTextTest : public WorkerE2eTest, public ::testing::WithParamInterface<BadFile> {
protected:
    void TearDown() override {
        // The read-only row's folder must be removable again.
        fs::permissions(databasePath().parent_path(), fs::perms::owner_all, fs::perm_options::add);
    }
};

TEST_P(DatabaseFailureTextTest, EveryRequestGivesTheSameTextWithItsKindOnce) {
    const BadFile& row = GetParam();
    if (row.needsNonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    row.make(databasePath());
    const std::optional<std::string> before = fileBytes(databasePath());
    std::string expected = row.text;
    if (const auto at = expected.find("<path>"); at != std::string::npos) {
        expected.replace(at, 6, databasePath().string());
    }

    startWorkerAsIs();
    ASSERT_TRUE(client().waitReady());
    const auto decks = send(app::DeckGetAllRequest{});
    EXPECT_FALSE(decks.success);
    EXPECT_EQ(decks.error, expected) << "the deck list";
    const auto options = send(app::RepeatOptionsLoadRequest{});
    EXPECT_FALSE(options.success);
    EXPECT_EQ(options.error, expected) << "the review options";
    const auto lastDeck = send(app::SettingsGetLastUsedDeckUuidRequest{});
    EXPECT_FALSE(lastDeck.success);
    EXPECT_EQ(lastDeck.error, expected) << "the last used deck";
    client().stop();

    EXPECT_EQ(fileBytes(databasePath()), before) << "the file was changed";
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        EXPECT_FALSE(fs::exists(databasePath().string() + suffix)) << suffix << " left behind";
    }
}

constexpr const char* kNewerText =
    "Exception: Database schema version 18 is newer than supported version 17";

INSTANTIATE_TEST_SUITE_P(
    Files, DatabaseFailureTextTest,
    ::testing::Values(
        BadFile{"NewerVersionInRollbackJournalMode",
                [](const fs::path& path) { writeDatabaseFile(path, 18, true); }, kNewerText},
        BadFile{"NewerVersionInWalMode", [](const fs::path& path) { writeDatabaseFile(path, 18, false); },
                kNewerText},
        BadFile{"CutShort",
                [](const fs::path& path) {
                    writeDatabaseFile(path, 17, true);
                    fs::resize_file(path, fs::file_size(path) / 2);
                },
                "database disk image is malformed"},
        BadFile{"DirectoryInThePlaceOfTheFile",
                [](const fs::path& path) { fs::create_directories(path); },
                "unable to open database file <path>: Is a directory"},
        BadFile{"ReadOnlyFolder",
                [](const fs::path& path) {
                    fs::permissions(path.parent_path(), fs::perms::owner_write,
                                    fs::perm_options::remove);
                },
                "unable to open database file <path>: Permission denied", true}),
    [](const ::testing::TestParamInfo<BadFile>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::test
