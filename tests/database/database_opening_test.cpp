#include "core/errors.h"
#include "database/schema.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

namespace mivor::test {
namespace {

using db::DatabaseConnection;
using db::MivorDatabase;

std::int64_t pragmaValue(DatabaseConnection& connection, const std::string& pragma) {
    return connection.select("PRAGMA " + pragma).at(0).integer(pragma);
}

using DatabaseOpeningTest = DatabaseFileTest;

TEST_F(DatabaseOpeningTest, FirstStatementCreatesDirectoryFileAndSchema) {
    EXPECT_FALSE(std::filesystem::exists(path().parent_path())) << "construction touched the disk";

    EXPECT_EQ(count("decks"), 0);

    EXPECT_TRUE(std::filesystem::is_regular_file(path()));
    EXPECT_EQ(connection().select("PRAGMA journal_mode").at(0).text("journal_mode"), "wal");
    EXPECT_EQ(pragmaValue(connection(), "synchronous"), 1);
    EXPECT_EQ(connection().select("PRAGMA busy_timeout").at(0).integer("timeout"), 10000);
    EXPECT_EQ(pragmaValue(connection(), "cache_size"), -65536);
    EXPECT_EQ(pragmaValue(connection(), "foreign_keys"), 1);
    EXPECT_EQ(pragmaValue(connection(), "user_version"), 17);

    std::vector<std::string> tables;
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
    for (const auto& row : connection().select(
             "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
        stored[row.text("name")] = row.text("sql");
    }
    ASSERT_EQ(stored.size(), 11U);
    for (int number = 1; number <= 11; ++number) {
        std::string expected(db::indexSql(number));
        const std::string clause = "IF NOT EXISTS ";
        if (const auto at = expected.find(clause); at != std::string::npos) {
            expected.erase(at, clause.size());
        }
        const std::string name = expected.substr(13, expected.find(" ON ") - 13);
        EXPECT_EQ(stored[name], expected) << "index " << number;
    }
}

TEST_F(DatabaseOpeningTest, ReopeningAtCurrentVersionChangesNoSchema) {
    insertDeck(kDeckA);
    const std::int64_t schemaVersion = pragmaValue(connection(), "schema_version");

    auto again = openAnother();
    TraceRecorder trace(*again);
    EXPECT_EQ(pragmaValue(again->connection(), "schema_version"), schemaVersion);
    EXPECT_EQ(trace.startingWith({"CREATE", "ALTER", "DROP", "BEGIN"}), std::vector<std::string>{});
    EXPECT_EQ(trace.startingWith({"PRAGMA"}),
              (std::vector<std::string>{
                  "PRAGMA journal_mode = WAL;", "PRAGMA synchronous = NORMAL;",
                  "PRAGMA busy_timeout = 10000;", "PRAGMA cache_size = -65536;",
                  "PRAGMA user_version;",
                  "PRAGMA foreign_keys = ON;", "PRAGMA foreign_keys;", "PRAGMA schema_version"}));
}

TEST_F(DatabaseOpeningTest, DirectoryInThePlaceOfTheFileFailsUntilRemoved) {
    std::filesystem::create_directories(path());
    EXPECT_THROW(count("decks"), db::SqliteException);
    EXPECT_THROW(count("decks"), db::SqliteException) << "each statement tries again";
    std::filesystem::remove(path());
    EXPECT_EQ(count("decks"), 0);
}

TEST_F(DatabaseOpeningTest, FailingFunctionRegistrationIsRetriedByTheNextStatement) {
    int calls = 0;
    db::ConnectionOptions options;
    options.registerFunctions = [&calls](sqlite3*, db::CallbackErrors&) {
        if (++calls == 1) {
            throw core::PlainException("registration failed");
        }
    };
    DatabaseConnection connection(path().string(), options);
    EXPECT_THROW(
        {
            try {
                connection.execute("SELECT 1");
            } catch (const core::PlainException& error) {
                EXPECT_STREQ(error.what(), "Exception: registration failed");
                throw;
            }
        },
        core::PlainException);
    EXPECT_EQ(connection.select("PRAGMA user_version").at(0).integer("user_version"), 17);
    EXPECT_EQ(calls, 2);
}

TEST_F(DatabaseOpeningTest, NewerSchemaIsRefusedAndLeftUntouched) {
    {
        std::filesystem::create_directories(path().parent_path());
        RawSqlite raw(path());
        raw.exec("PRAGMA journal_mode = WAL; CREATE TABLE future (x); PRAGMA user_version = 18;");
    }
    const auto before = dumpDatabase(path());
    const auto readBytes = [this] {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string bytesBefore = readBytes();

    {
        DatabaseConnection connection(path().string(), {});
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                connection.execute("SELECT 1");
                FAIL() << "version 18 was opened";
            } catch (const core::PlainException& error) {
                EXPECT_STREQ(error.what(),
                             "Exception: Database schema version 18 is newer than supported "
                             "version 17");
            }
        }
    }
    EXPECT_EQ(dumpDatabase(path()), before);
    EXPECT_EQ(readBytes(), bytesBefore);
}

TEST_F(DatabaseOpeningTest, NegativeStoredVersionIsRefused) {
    {
        std::filesystem::create_directories(path().parent_path());
        RawSqlite(path()).exec("PRAGMA user_version = -3;");
    }
    DatabaseConnection connection(path().string(), {});
    EXPECT_THROW(connection.execute("SELECT 1"), core::PlainException);
    EXPECT_EQ(RawSqlite(path()).integer("PRAGMA user_version"), -3);
}

TEST_F(DatabaseOpeningTest, OtherThreadIsRefusedBeforeAnythingRuns) {
    insertDeck(kDeckA);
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
    EXPECT_EQ(count("decks"), 1) << "the hook runs as the statement starts; it still completes";
    EXPECT_NO_THROW(insertDeck(kDeckB));
}

TEST_F(DatabaseOpeningTest, ParameterCountMustMatchTheStatement) {
    EXPECT_THROW(connection().execute("SELECT ?, ?", {1}), core::StateError);
    EXPECT_THROW(connection().execute("SELECT 1; SELECT 2"), core::StateError);
}

}  // namespace
}  // namespace mivor::test
