#pragma once

// One open SQLite connection: prepared statements cached by their SQL text,
// "?" binding, rows read into values, the trace hook, and the nesting of
// transactions into savepoints. It does no thread or opening checks of its
// own; DatabaseConnection wraps it with those.

#include "database/callback_errors.h"
#include "database/result_row.h"
#include "database/sql_value.h"
#include "database/statement_row.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mivor::db {

// Receives the SQL text of every statement as it starts to run.
using TraceHook = std::function<void(std::string_view sql)>;

class SqliteHandle {
public:
    // Opens the file for reading and writing, creating it when missing, for
    // use by one thread at a time (SQLite's per-connection mutex is off).
    // Throws SqliteException; nothing stays open then. Its text is SQLite's
    // message, the path and the system's reason when known: "unable to open
    // database file /x/mivor.db: Is a directory".
    explicit SqliteHandle(const std::string& path);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3* raw() const noexcept { return m_db; }
    CallbackErrors& callbackErrors() noexcept { return m_callbackErrors; }

    // Runs one statement to its end, discarding any rows, and returns the
    // number of rows it changed. Throws SqliteException with SQLite's message,
    // a callback's own exception, or StateError when the parameter count does
    // not match the statement.
    std::int64_t execute(std::string_view sql, const SqlParams& params = {});

    // Runs one statement and returns all its rows. Throws like execute.
    std::vector<ResultRow> select(std::string_view sql, const SqlParams& params = {});

    // Runs one statement and hands each row to `onRow` while the statement
    // stands on it. Throws like execute, and passes on what `onRow` throws
    // (the statement is then reset and no further row is read).
    void forEachRow(std::string_view sql, const SqlParams& params, const RowHandler& onRow);

    // An empty hook switches tracing off.
    void setTraceHook(TraceHook hook);

    // Transactions: the outermost level is "BEGIN IMMEDIATE TRANSACTION" …
    // "COMMIT TRANSACTION" / "ROLLBACK TRANSACTION"; level n below it is
    // "SAVEPOINT sn" … "RELEASE sn" / "ROLLBACK TO sn" + "RELEASE sn".
    //
    // The levels open at once form one unit of work. When a statement of the
    // unit fails and SQLite has rolled the whole transaction back by itself
    // (a full disk, an I/O error, out of memory, an OR ROLLBACK conflict),
    // the unit is over: from then on every statement, savepoint, release and
    // commit of it throws that statement's exception again, so nothing the
    // unit still runs lands outside its transaction, until the outermost
    // level is rolled back. A transaction that ended without a failing
    // statement (a COMMIT run as a plain statement) ends the unit likewise,
    // with a StateError.
    int transactionDepth() const noexcept { return m_depth; }
    // True while any transaction is open, also one SQLite opened by itself.
    bool inTransaction() const noexcept;
    // True from the failure that ended the open unit of work until its
    // outermost level is rolled back.
    bool transactionRolledBack() const noexcept { return m_ended != nullptr; }
    void beginTransaction();
    // Throws like execute; the level then stays open until rolled back.
    void commitTransaction();
    // Undoes the innermost level; failures are swallowed (it runs while an
    // exception unwinds), and nothing is sent once the unit is over.
    void rollbackTransaction() noexcept;

private:
    class Lease;
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    sqlite3_stmt* acquire(std::string_view sql);
    void release(std::string_view sql, sqlite3_stmt* statement) noexcept;
    void bind(sqlite3_stmt* statement, const SqlParams& params);
    int step(sqlite3_stmt* statement);
    // Throws the failure that ended the open unit of work, if one did.
    void requireLiveUnit();
    // Called while a statement's exception is handled: keeps it as the
    // unit's end when SQLite has left no transaction open below a level.
    void noteEndedUnit() noexcept;
    static int traceThunk(unsigned type, void* context, void* statement, void* text);

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, KeyHash, std::equal_to<>> m_idle;
    CallbackErrors m_callbackErrors;
    TraceHook m_traceHook;
    int m_depth = 0;
    std::exception_ptr m_ended;
};

// Runs one level of transaction for its lifetime: begun on construction,
// rolled back on destruction unless commit() succeeded.
class TransactionScope {
public:
    explicit TransactionScope(SqliteHandle& handle);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // Commits (or releases the savepoint). Throws SqliteException, or the
    // failure that ended the unit of work; the scope then still rolls back
    // when it goes.
    void commit();

private:
    SqliteHandle& m_handle;
    bool m_finished = false;
};

}  // namespace mivor::db
