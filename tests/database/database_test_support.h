#pragma once

// Helpers for the database tests: a raw SQLite view of a file (to build old
// versions from scripts and to inspect what our layer wrote), a full dump for
// before/after comparisons, and a fixture with a database in a temporary
// directory.

#include "database/mivor_database.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace mivor::test {

// Each value as "null", "i:5", "r:0.5", "t:text" or "x:0a0b".
using RawRow = std::vector<std::string>;

class RawSqlite {
public:
    explicit RawSqlite(const std::filesystem::path& path);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // Runs several statements; fails the test on error.
    void exec(const std::string& sql);
    // Runs one statement; false when SQLite refuses it.
    bool tryExec(const std::string& sql);
    std::vector<RawRow> rows(const std::string& sql);
    std::int64_t integer(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

// The text of a script in the old-schema folder.
std::string readOldSchemaScript(const std::string& fileName);

// Schema entries, every table's rows and user_version, for exact comparison.
std::vector<RawRow> dumpDatabase(const std::filesystem::path& path);

// The rows of `sql` read through our connection, rendered like RawSqlite's.
std::vector<RawRow> renderRows(db::DatabaseConnection& connection, const std::string& sql);

inline constexpr const char* kDeckA = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr const char* kDeckB = "01890a5d-ac96-774b-bcce-b302099a8058";
inline constexpr const char* kPhraseA = "01890a5d-ac96-774b-bcce-b302099a8101";
inline constexpr const char* kPhraseB = "01890a5d-ac96-774b-bcce-b302099a8102";

class DatabaseFileTest : public testing::Test {
protected:
    DatabaseFileTest();

    const std::filesystem::path& path() const { return m_path; }
    db::MivorDatabase& database() { return *m_database; }
    db::DatabaseConnection& connection() { return m_database->connection(); }
    FakeClock& clock() { return m_clock; }

    // Another database object on the same file.
    std::unique_ptr<db::MivorDatabase> openAnother();

    void insertDeck(const std::string& deckUuid);
    void insertPhrase(const std::string& phraseUuid, const std::string& deckUuid);
    std::int64_t count(const std::string& table);

private:
    TempDir m_dir;
    std::filesystem::path m_path;
    FakeClock m_clock{1'700'000'000'000'000};
    std::unique_ptr<db::MivorDatabase> m_database;
};

// The SQL texts a connection ran, in order.
class TraceRecorder {
public:
    explicit TraceRecorder(db::MivorDatabase& database);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    const std::vector<std::string>& statements() const { return m_statements; }
    // Those starting with one of the given words, in order.
    std::vector<std::string> startingWith(std::initializer_list<const char*> prefixes) const;
    void clear() { m_statements.clear(); }

private:
    db::MivorDatabase& m_database;
    std::vector<std::string> m_statements;
};

}  // namespace mivor::test
