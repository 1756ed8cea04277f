/*
 * Provides the database test helpers: a bare SQLite handle that runs SQL and renders every result
 * value as a tagged string, a dump of a whole file built from those strings, and a fixture that
 * opens the application database on a file in a temporary directory with a fake clock.
 * renderColumn and renderValue use the same tags and the same hex and number formatting. Because
 * of that, rows read raw and rows read through the application's connection compare equal as
 * vectors of strings. TraceRecorder hooks the database's statement trace and collects each SQL
 * text until it is destroyed.
 */
#include "database_test_support.h"

#include "database/typed_rows.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <variant>

namespace mivor::test {

namespace {

// Two lowercase hex digits per byte, e.g. bytes 0x0a, 0x0b give "0a0b"; size 0 gives an empty
// string.
std::string hex(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += fmt::format("{:02x}", data[i]);
    }
    return text;
}

// Tags by the value's storage class at this step, not by the column's declared type; any other
// type code renders as "null".
std::string renderColumn(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return "i:" + std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return fmt::format("r:{}", sqlite3_column_double(statement, column));
        // The length comes from sqlite3_column_bytes, so text holding a NUL byte is kept whole
        // rather than cut at the NUL.
        case SQLITE_TEXT:
            return "t:" + std::string(
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        case SQLITE_BLOB:
            return "x:" +
                   hex(static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        default:
            return "null";
    }
}

// Mirrors renderColumn for values read through the application's connection; a value holding none
// of the four alternatives renders as "null".
std::string renderValue(const db::SqlValue& value) {
    const auto& storage = value.storage();
    if (const auto* whole = std::get_if<std::int64_t>(&storage)) {
        return "i:" + std::to_string(*whole);
    }
    if (const auto* real = std::get_if<double>(&storage)) {
        return fmt::format("r:{}", *real);
    }
    if (const auto* text = std::get_if<std::string>(&storage)) {
        return "t:" + *text;
    }
    if (const auto* bytes = std::get_if<db::Bytes>(&storage)) {
        return "x:" + hex(bytes->data(), bytes->size());
    }
    return "null";
}

}  // namespace

// Opens the file read-write, creating it if absent; a failed open only records a test failure, so
// the test goes on with whatever handle SQLite returned.
RawSqlite::RawSqlite(const std::filesystem::path& path) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(m_db);
}

RawSqlite::~RawSqlite() {
    sqlite3_close_v2(m_db);
}

// sqlite3_exec runs every statement in the text in turn; its error message is allocated by SQLite
// and must be released with sqlite3_free, which accepts null.
void RawSqlite::exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\nin: " << sql;
    sqlite3_free(message);
}

// Unlike exec, a refusal is not a test failure, so tests can assert that SQLite rejects a
// statement.
bool RawSqlite::tryExec(const std::string& sql) {
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::vector<RawRow> RawSqlite::rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::vector<RawRow> result;
    // sqlite3_prepare_v2 compiles only the first statement of the text; anything after it is
    // ignored.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(m_db) << " in: " << sql;
        return result;
    }
    int rc = SQLITE_OK;
    // Stepping stops at the first result that is not a row; anything but SQLITE_DONE there is an
    // error and fails the test, though the rows read so far are still returned.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        RawRow row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            row.push_back(renderColumn(statement, column));
        }
        result.push_back(std::move(row));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(m_db) << " in: " << sql;
    sqlite3_finalize(statement);
    return result;
}

std::int64_t RawSqlite::integer(const std::string& sql) {
    const auto found = rows(sql);
    // Needs the first column of the first row to render as "i:…"; "i:42" yields 42. An empty
    // result, a NULL or a non-integer gives -1 with a test failure.
    if (found.empty() || found[0].empty() || found[0][0].rfind("i:", 0) != 0) {
        ADD_FAILURE() << "no integer from " << sql;
        return -1;
    }
    return std::stoll(found[0][0].substr(2));
}

std::string readOldSchemaScript(const std::string& fileName) {
    // MIVOR_OLD_SCHEMAS_DIR is a build-time macro; a missing file fails the test and yields an
    // empty script.
    std::ifstream in(std::filesystem::path(MIVOR_OLD_SCHEMAS_DIR) / fileName);
    EXPECT_TRUE(in.good()) << "missing script " << fileName;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Layout: the schema rows, then for each table a marker row "rows of <name>" followed by its rows
// in rowid order, then user_version. The fixed orderings make two dumps of equal databases equal.
std::vector<RawRow> dumpDatabase(const std::filesystem::path& path) {
    RawSqlite raw(path);
    std::vector<RawRow> dump =
        raw.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const RawRow& table :
         raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        // Drops the "t:" tag that rows() puts on the text name; the name goes into the SQL
        // unquoted.
        const std::string name = table[0].substr(2);
        dump.push_back({"rows of " + name});
        for (RawRow& row : raw.rows("SELECT * FROM " + name + " ORDER BY rowid")) {
            dump.push_back(std::move(row));
        }
    }
    dump.push_back({"user_version", std::to_string(raw.integer("PRAGMA user_version"))});
    return dump;
}

std::vector<RawRow> renderRows(db::DatabaseConnection& connection, const std::string& sql) {
    std::vector<RawRow> rendered;
    for (const db::ResultRow& row : connection.select(sql)) {
        RawRow line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line.push_back(renderValue(row.at(i)));
        }
        rendered.push_back(std::move(line));
    }
    return rendered;
}

// The members are built in declaration order (directory, path, clock, database), so m_path and
// m_clock exist before the database is opened with them.
DatabaseFileTest::DatabaseFileTest()
    : m_path(m_dir.path() / "mivor" / "mivor.db"),
      m_database(std::make_unique<db::MivorDatabase>(
          db::openMivorDatabaseConnection(m_path.string()), m_clock)) {}

// Opens a second connection on the same file, sharing this fixture's clock, to observe what
// another connection sees.
std::unique_ptr<db::MivorDatabase> DatabaseFileTest::openAnother() {
    return std::make_unique<db::MivorDatabase>(db::openMivorDatabaseConnection(m_path.string()),
                                               m_clock);
}

void DatabaseFileTest::insertDeck(const std::string& deckUuid) {
    // The name ends with the UUID's last two characters (index 34 of a 36-character UUID), so
    // kDeckA and kDeckB get different names.
    db::insertRow(connection(), db::DecksCompanion::insert(deckUuid, "Deck " + deckUuid.substr(34),
                                                           "eng", R"(["eng"])", 1000));
}

void DatabaseFileTest::insertPhrase(const std::string& phraseUuid, const std::string& deckUuid) {
    db::insertRow(connection(), db::PhrasesCompanion::insert(phraseUuid, deckUuid, "content", "cue",
                                                             {}, 2000, 1000, 1000));
}

std::int64_t DatabaseFileTest::count(const std::string& table) {
    // The table name is pasted into the SQL, so it must be a plain table name.
    return connection().select("SELECT COUNT(*) AS n FROM " + table).at(0).integer("n");
}

// The hook captures this, so the recorder must not outlive the database; each traced statement is
// copied into m_statements.
TraceRecorder::TraceRecorder(db::MivorDatabase& database) : m_database(database) {
    m_database.setTraceHook([this](std::string_view sql) { m_statements.emplace_back(sql); });
}

TraceRecorder::~TraceRecorder() {
    // An empty hook detaches the recorder before its storage goes.
    m_database.setTraceHook({});
}

std::vector<std::string> TraceRecorder::startingWith(
    std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> found;
    for (const std::string& sql : m_statements) {
        for (const char* prefix : prefixes) {
            // rfind(prefix, 0) == 0 tests for a prefix; the break keeps a statement matching
            // several prefixes from being listed twice.
            if (sql.rfind(prefix, 0) == 0) {
                found.push_back(sql);
                break;
            }
        }
    }
    return found;
}

}  // namespace mivor::test
