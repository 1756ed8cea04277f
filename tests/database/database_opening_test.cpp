#include "core/errors.h"
#include "database/lock_wait.h"
#include "database/phrase_dao.h"
#include "database/schema.h"
#include "database/schema_migrator.h"
#include "database/sqlite_exception.h"
#include "database/sqlite_handle.h"
#include "database_test_support.h"
#include "phrase_test_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace mivor::test {
namespace {

using db::DatabaseConnection;
using db::MivorDatabase;

std::int64_t pragmaValue(DatabaseConnection& connection, const std::string& pragma) {
    return connection.select("PRAGMA " + pragma).at(0).integer(pragma);
}

using DatabaseOpeningTest = DatabaseFileTest;

TEST_F(DatabaseOpeningTest, FirstStatementCreatesDirectoryFileAndSchema) {
    // Checked before any statement, showing construction is lazy. count then runs the first
    // statement, which does the opening.
    EXPECT_FALSE(std::filesystem::exists(path().parent_path())) << "construction touched the disk";

    EXPECT_EQ(count("decks"), 0);

    EXPECT_TRUE(std::filesystem::is_regular_file(path()));
    EXPECT_EQ(connection().select("PRAGMA journal_mode").at(0).text("journal_mode"), "wal");
    // synchronous 1 is SQLite's NORMAL. The negative cache_size is in KiB: -65536 is 64 MiB.
    EXPECT_EQ(pragmaValue(connection(), "synchronous"), 1);
    // The connection's own busy handler waits 10 s for a lock (lock_wait_test).
    EXPECT_EQ(connection().lockWaitTiming(), db::LockWaitTiming{});
    EXPECT_EQ(pragmaValue(connection(), "cache_size"), -65536);
    EXPECT_EQ(pragmaValue(connection(), "foreign_keys"), 1);
    // user_version holds the schema version, here the current 17.
    EXPECT_EQ(pragmaValue(connection(), "user_version"), 17);

    std::vector<std::string> tables;
    // ORDER BY rowid gives creation order, so the check also pins the order in which
    // schemaTables() are created.
    for (const auto& row : connection().select(
             "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
        tables.push_back(row.text("name"));
    }
    std::vector<std::string> expectedTables;
    for (const auto& table : db::schemaTables()) {
        expectedTables.emplace_back(table.name);
    }
    EXPECT_EQ(tables, expectedTables);
}

TEST_F(DatabaseOpeningTest, IndexSqlIsStoredAsDeclaredWithoutIfNotExists) {
    std::map<std::string, std::string> stored;
    // sql IS NOT NULL leaves out the automatic indexes SQLite makes for constraints, which have no
    // SQL text.
    for (const auto& row : connection().select(
             "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
        stored[row.text("name")] = row.text("sql");
    }
    std::vector<std::string_view> declared;
    // The numbered indexes 1 to 11 plus the query indexes must account for every stored index, as
    // the size check next enforces.
    for (int number = 1; number <= 11; ++number) {
        declared.push_back(db::indexSql(number));
    }
    declared.insert(declared.end(), db::kQueryIndexSql.begin(), db::kQueryIndexSql.end());
    ASSERT_EQ(stored.size(), declared.size());
    for (const std::string_view sql : declared) {
        // The declaration's IF NOT EXISTS is removed before comparing, as the stored text must
        // match the declaration without it.
        std::string expected(sql);
        const std::string clause = "IF NOT EXISTS ";
        if (const auto at = expected.find(clause); at != std::string::npos) {
            expected.erase(at, clause.size());
        }
        // Assumes each declaration starts with "CREATE INDEX ", 13 characters, so the name runs
        // from there to " ON ".
        const std::string name = expected.substr(13, expected.find(" ON ") - 13);
        EXPECT_EQ(stored[name], expected) << name;
    }
}

// A version-17 file written before the query indices existed gets them at
// opening and keeps its version and its rows.
TEST_F(DatabaseOpeningTest, AFileWithoutTheQueryIndicesGetsThemAtOpeningAndStaysAtVersion17) {
    insertDeck(kDeckA);
    insertPhrase(phraseUuid(1), kDeckA);
    const auto queryIndices = [](db::DatabaseConnection& on) {
        return on
            .select(
                "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND name IN "
                "('idx_phrases_live_deck_answered', 'idx_phrases_reviewable_deck_due')")
            .at(0)
            .integer("n");
    };
    // A fresh schema already has both indexes; dropping them recreates a file from before they
    // existed.
    ASSERT_EQ(queryIndices(connection()), 2);
    connection().execute("DROP INDEX idx_phrases_live_deck_answered");
    connection().execute("DROP INDEX idx_phrases_reviewable_deck_due");

    auto again = openAnother();
    TraceRecorder trace(*again);
    EXPECT_EQ(queryIndices(again->connection()), 2);
    // Reopening must run exactly the query-index statements and no other CREATE, ALTER or DROP,
    // keeping version 17 and the existing phrase.
    EXPECT_EQ(trace.startingWith({"CREATE", "ALTER", "DROP"}),
              (std::vector<std::string>(db::kQueryIndexSql.begin(), db::kQueryIndexSql.end())));
    EXPECT_EQ(pragmaValue(again->connection(), "user_version"), 17);
    EXPECT_EQ(again->phraseDao().countPhrasesByDeckUuids({kDeckA}).at(kDeckA), 1);
}

TEST_F(DatabaseOpeningTest, ReopeningAtCurrentVersionChangesNoSchema) {
    insertDeck(kDeckA);
    // schema_version changes with every schema change, so an unchanged value shows reopening
    // altered nothing.
    const std::int64_t schemaVersion = pragmaValue(connection(), "schema_version");

    auto again = openAnother();
    TraceRecorder trace(*again);
    EXPECT_EQ(pragmaValue(again->connection(), "schema_version"), schemaVersion);
    EXPECT_EQ(trace.startingWith({"CREATE", "ALTER", "DROP", "BEGIN"}), std::vector<std::string>{});
    EXPECT_EQ(trace.startingWith({"PRAGMA"}),
              (std::vector<std::string>{
                  "PRAGMA user_version;",
                  "PRAGMA journal_mode = WAL;", "PRAGMA synchronous = NORMAL;",
                  "PRAGMA cache_size = -65536;",
                  "PRAGMA foreign_keys = ON;", "PRAGMA foreign_keys;", "PRAGMA schema_version"}));
}

// Two connections opening a new file at once: the one that read version 0
// before the other created the schema must not create it again ("table decks
// already exists" failed every statement of the worker's connection).
TEST_F(DatabaseOpeningTest, ASchemaCreatedByAnotherConnectionMeanwhileIsTakenAsItIs) {
    std::filesystem::create_directories(path().parent_path());
    // A raw handle reads version 0 before the fixture's connection creates the schema.
    // busy_timeout lets it wait on that connection's locks.
    db::SqliteHandle late(path().string());
    late.execute("PRAGMA busy_timeout = 10000;");
    const int seen = static_cast<int>(late.select("PRAGMA user_version;").at(0).integer("user_version"));
    ASSERT_EQ(seen, 0);

    EXPECT_EQ(count("decks"), 0) << "the fixture's connection creates the schema first";
    // Migrating from the stale 0 must accept the schema already there and end at kSchemaVersion,
    // without a duplicate-table failure.
    EXPECT_NO_THROW(db::SchemaMigrator(late, {}).migrate(seen));
    EXPECT_EQ(late.select("PRAGMA user_version;").at(0).integer("user_version"), db::kSchemaVersion);
    EXPECT_EQ(late.select("SELECT COUNT(*) AS n FROM decks").at(0).integer("n"), 0);
}

TEST_F(DatabaseOpeningTest, DirectoryInThePlaceOfTheFileFailsUntilRemoved) {
    // A directory at the file's path makes opening fail. Each statement retries instead of keeping
    // the failure, so once it is removed count succeeds.
    std::filesystem::create_directories(path());
    EXPECT_THROW(count("decks"), db::SqliteException);
    EXPECT_THROW(count("decks"), db::SqliteException) << "each statement tries again";
    std::filesystem::remove(path());
    EXPECT_EQ(count("decks"), 0);
}

TEST_F(DatabaseOpeningTest, FailingFunctionRegistrationIsRetriedByTheNextStatement) {
    int calls = 0;
    db::ConnectionOptions options;
    // Throws only on the first call, so the second opening succeeds.
    options.registerFunctions = [&calls](sqlite3*, db::CallbackErrors&) {
        if (++calls == 1) {
            throw core::PlainException("registration failed");
        }
    };
    DatabaseConnection connection(path().string(), options);
    EXPECT_THROW(
        {
            try {
                // The registration failure surfaces as the statement's own exception with its
                // text. The rethrow lets EXPECT_THROW check its type.
                connection.execute("SELECT 1");
            } catch (const core::PlainException& error) {
                EXPECT_STREQ(error.what(), "Exception: registration failed");
                throw;
            }
        },
        core::PlainException);
    EXPECT_EQ(connection.select("PRAGMA user_version").at(0).integer("user_version"), 17);
    // Two calls show the failed opening was not kept: the next statement opened and registered
    // again.
    EXPECT_EQ(calls, 2);
}

// --- Files the opening refuses --------------------------------------------------

std::string readBytes(const std::filesystem::path& path) {
    // Reads the whole file as bytes; the empty braces make the end iterator.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's entries with the bytes of each regular file: nothing may be
// written, nor a journal, WAL or shared-memory file left behind.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Directories get a marker text instead of bytes, so a directory at the path is compared
        // too.
        contents[entry.path().filename().string()] =
            entry.is_directory() ? std::string("(directory)") : readBytes(entry.path());
    }
    return contents;
}

// A version-17 file of several pages, as our own opening leaves it.
void writeCurrentFile(const std::filesystem::path& path) {
    // The 20000-byte value spreads the file over several pages, so cutting it in half loses whole
    // pages.
    db::openMivorDatabaseConnection(path.string())
        ->execute("INSERT INTO settings (key, value) VALUES ('filler', ?)", {std::string(20000, 'x')});
}

void cutTo(const std::filesystem::path& path, std::uintmax_t size) {
    std::filesystem::resize_file(path, size);
}

struct RefusedFile {
    const char* name;
    // Puts the bad file (or directory) at `path`; its folder exists.
    std::function<void(const std::filesystem::path& path)> make;
    // The failure's text; "<path>" stands for the database path.
    std::string text;
};

void PrintTo(const RefusedFile& row, std::ostream* out) { *out << row.name; }

class RefusedFileTest : public DatabaseOpeningTest,
                        public testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFileTest, FailsWithAClearTextAndLeavesEveryByte) {
    const RefusedFile& row = GetParam();
    std::filesystem::create_directories(path().parent_path());
    row.make(path());
    const auto before = folderContents(path().parent_path());
    std::string expected = row.text;
    // Replaces only the first "<path>".
    if (const auto at = expected.find("<path>"); at != std::string::npos) {
        expected.replace(at, 6, path().string());
    }

    {
        // Scoped so the connection closes before the folder is compared again. Two attempts show
        // the refusal repeats rather than happening once.
        DatabaseConnection connection(path().string(), {});
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                connection.execute("SELECT 1");
                ADD_FAILURE() << "the file was opened";
            } catch (const core::Error& error) {
                EXPECT_EQ(error.what(), expected) << "attempt " << attempt;
            }
        }
    }
    // Refusing must write nothing: no file changes and no journal, WAL or shared-memory file
    // appears.
    EXPECT_EQ(folderContents(path().parent_path()), before);
}

// Newer versions are refused in both journal modes, and truncated files fail in SQLite. 50 bytes
// lies inside SQLite's 100-byte file header.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    testing::Values(
        RefusedFile{"NewerVersionInRollbackJournalMode",
                    [](const std::filesystem::path& path) {
                        RawSqlite(path).exec(
                            "PRAGMA journal_mode = DELETE; CREATE TABLE future (x);"
                            "INSERT INTO future VALUES (1); PRAGMA user_version = 18;");
                    },
                    "Exception: Database schema version 18 is newer than supported version 17"},
        RefusedFile{"NewerVersionInWalMode",
                    [](const std::filesystem::path& path) {
                        RawSqlite(path).exec(
                            "PRAGMA journal_mode = WAL; CREATE TABLE future (x);"
                            "INSERT INTO future VALUES (1); PRAGMA user_version = 18;");
                    },
                    "Exception: Database schema version 18 is newer than supported version 17"},
        RefusedFile{"CutShortOfItsPages",
                    [](const std::filesystem::path& path) {
                        writeCurrentFile(path);
                        cutTo(path, std::filesystem::file_size(path) / 2);
                    },
                    "database disk image is malformed"},
        RefusedFile{"CutInsideTheHeader",
                    [](const std::filesystem::path& path) {
                        writeCurrentFile(path);
                        cutTo(path, 50);
                    },
                    "database disk image is malformed"},
        RefusedFile{"DirectoryInThePlaceOfTheFile",
                    [](const std::filesystem::path& path) {
                        std::filesystem::create_directory(path);
                    },
                    "unable to open database file <path>: Is a directory"}),
    [](const testing::TestParamInfo<RefusedFile>& row) { return std::string(row.param.name); });

// The version is read first, but an accepted file still gets every opening step.
TEST_F(DatabaseOpeningTest, AcceptedFileInRollbackJournalModeIsSwitchedToWal) {
    std::filesystem::create_directories(path().parent_path());
    writeCurrentFile(path());
    // Putting the file back in rollback-journal mode shows that, after the version check, opening
    // still switches it to WAL and applies the other settings.
    RawSqlite(path()).exec("PRAGMA journal_mode = DELETE;");

    EXPECT_EQ(count("settings"), 1);
    EXPECT_EQ(connection().select("PRAGMA journal_mode").at(0).text("journal_mode"), "wal");
    EXPECT_EQ(pragmaValue(connection(), "synchronous"), 1);
    EXPECT_EQ(pragmaValue(connection(), "foreign_keys"), 1);
}

TEST_F(DatabaseOpeningTest, NegativeStoredVersionIsRefused) {
    {
        std::filesystem::create_directories(path().parent_path());
        // The inner block closes the raw handle before the connection under test opens.
        RawSqlite(path()).exec("PRAGMA user_version = -3;");
    }
    DatabaseConnection connection(path().string(), {});
    // A negative version is refused, and the stored -3 is left untouched.
    EXPECT_THROW(connection.execute("SELECT 1"), core::PlainException);
    EXPECT_EQ(RawSqlite(path()).integer("PRAGMA user_version"), -3);
}

TEST_F(DatabaseOpeningTest, OtherThreadIsRefusedBeforeAnythingRuns) {
    insertDeck(kDeckA);
    // The empty trace shows the owner-thread check comes before any SQL. The trailing "|" shows
    // transaction threw StateError too, while only execute's text is kept.
    TraceRecorder trace(database());
    std::string failure;
    std::thread other([&] {
        try {
            connection().execute("DELETE FROM decks");
        } catch (const core::StateError& error) {
            failure = error.what();
        }
        try {
            database().transaction([] {});
        } catch (const core::StateError& error) {
            failure += "|";
        }
    });
    other.join();
    EXPECT_EQ(failure, "Bad state: The database connection is used off the thread that owns it|");
    EXPECT_TRUE(trace.statements().empty());
    EXPECT_EQ(count("decks"), 1);
}

TEST_F(DatabaseOpeningTest, ExceptionFromTheTraceHookFailsTheStatementNotSqlite) {
    count("decks");
    // The hook sees each statement's SQL as it starts and throws only for INSERT.
    database().setTraceHook([](std::string_view sql) {
        if (sql.rfind("INSERT", 0) == 0) {
            throw std::runtime_error("hook refused");
        }
    });
    EXPECT_THROW(
        {
            try {
                insertDeck(kDeckA);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "hook refused");
                throw;
            }
        },
        std::runtime_error);
    database().setTraceHook({});
    // The exception reaches the caller as the hook's own error rather than as a SQLite failure.
    EXPECT_EQ(count("decks"), 1) << "the hook runs as the statement starts; it still completes";
    EXPECT_NO_THROW(insertDeck(kDeckB));
}

TEST_F(DatabaseOpeningTest, ParameterCountMustMatchTheStatement) {
    // One value for two placeholders, and two statements in one string, are both refused with
    // StateError.
    EXPECT_THROW(connection().execute("SELECT ?, ?", {1}), core::StateError);
    EXPECT_THROW(connection().execute("SELECT 1; SELECT 2"), core::StateError);
}

}  // namespace
}  // namespace mivor::test
