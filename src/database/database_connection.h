#pragma once

// The worker's one connection to the database file. It opens lazily, at its
// first statement: directory, file, the busy handler (a statement waits up
// to 10 s for another connection's lock, with a beat each second:
// lock_wait.h), "PRAGMA user_version;" (a version above 17, or below 0, is refused before
// anything is written, so the file stays byte for byte as it was),
// "PRAGMA journal_mode = WAL;", "PRAGMA synchronous = NORMAL;",
// "PRAGMA cache_size = -65536;" (64 MiB), the SQL functions, creation or
// upgrade (one transaction that also writes version 17), the query indices
// the file lacks (schema.h, kQueryIndexSql), then "PRAGMA foreign_keys = ON;".
//
// Failures while opening come in two classes. Directory, file, the version
// read, pragmas or functions: the handle is released, that statement fails,
// the next one tries the whole opening again. A refused version, creation,
// upgrade, a query index or the foreign-keys pragma: the failure is
// remembered and every later statement fails with it.
//
// The thread that creates the connection owns it. Every entry point throws
// StateError on any other thread before SQLite is touched.

#include "database/callback_errors.h"
#include "database/lock_wait.h"
#include "database/result_row.h"
#include "database/sql_value.h"
#include "database/sqlite_handle.h"
#include "database/statement_row.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace mivor::db {

namespace detail {

// Anything a coroutine returns (asio::awaitable, tasks) or anything awaitable.
template <typename T>
concept SuspendingResult = requires {
    typename std::coroutine_traits<T>::promise_type;
}
|| requires(T& value) {
    value.await_ready();
}
|| requires(T& value) {
    value.operator co_await();
};

}  // namespace detail

struct ConnectionOptions {
    // Registers the SQL functions on each freshly opened handle.
    std::function<void(sqlite3*, CallbackErrors&)> registerFunctions;
    // Called with each upgrade step's number before the step runs; tests use it
    // to fail an upgrade half-way.
    std::function<void(int step)> beforeUpgradeStep;
    // How a statement waits for another connection's lock.
    LockWaitTiming lockWait{};
    // Called on the owner thread, inside a statement, about once each
    // lockWait.beatInterval while it waits for a lock; must not use this
    // connection. Empty: the wait is silent.
    std::function<void()> onLockWaitBeat;
};

class DatabaseConnection {
public:
    // Touches nothing: no directory, no file. The calling thread becomes the owner.
    explicit DatabaseConnection(std::string path, ConnectionOptions options);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    const std::string& path() const noexcept { return m_path; }
    // How its statements wait for another connection's lock.
    const LockWaitTiming& lockWaitTiming() const noexcept { return m_lockWait.timing(); }

    // Runs one statement ("?" parameters bound in order) and returns the number
    // of rows it changed. Throws SqliteException with SQLite's message, the
    // opening's failure, or StateError off the owner thread.
    std::int64_t execute(std::string_view sql, const SqlParams& params = {});

    // Runs one statement and returns all its rows. Throws like execute.
    std::vector<ResultRow> select(std::string_view sql, const SqlParams& params = {});

    // Runs one statement and hands each row to `onRow`, read in place while
    // the statement stands on it (StatementRow), so values go straight into
    // their destination. Throws like execute, and passes on what `onRow`
    // throws, after which no further row is read.
    void forEachRow(std::string_view sql, const SqlParams& params, const RowHandler& onRow);

    // The first row, or none. Throws like execute.
    std::optional<ResultRow> selectFirst(std::string_view sql, const SqlParams& params = {});

    // Runs `body` (a plain callable without arguments) in a transaction and
    // returns its result. Outermost: "BEGIN IMMEDIATE TRANSACTION", then
    // "COMMIT TRANSACTION", or "ROLLBACK TRANSACTION" when the body throws.
    // Nested: "SAVEPOINT sN", "RELEASE sN", or "ROLLBACK TO sN" + "RELEASE sN".
    // The body's exception leaves unchanged (a failure after which SQLite
    // rolled back by itself: see transactionRolledBack). A body that could
    // suspend (one that returns an awaitable) does not compile: nothing may
    // run between its statements.
    template <typename Body>
    std::invoke_result_t<Body&> transaction(Body&& body) {
        using Result = std::invoke_result_t<Body&>;
        static_assert(!detail::SuspendingResult<std::remove_cvref_t<Result>>,
                      "A transaction body must be a plain callable: a body that returns an "
                      "awaitable could suspend while the transaction is open");
        TransactionScope scope(openHandleForTransaction());
        if constexpr (std::is_void_v<Result>) {
            body();
            scope.commit();
        } else {
            Result result = body();
            scope.commit();
            return result;
        }
    }

    // True while a transaction (or savepoint) is open. Opens the connection.
    bool inTransaction();

    // True when SQLite has rolled the open transaction back by itself after
    // a failing statement (a full disk, an I/O error, out of memory, an OR
    // ROLLBACK conflict): until the outermost transaction() ends, every
    // statement, savepoint and commit of it throws that statement's
    // exception again, so a body that caught the failure cannot write
    // outside the transaction it opened. False while nothing is open. Opens
    // nothing.
    bool transactionRolledBack();

    // Switches foreign-key enforcement ("PRAGMA foreign_keys = ON" / "OFF") and
    // reads it back. Throws StateError inside a transaction, where SQLite would
    // ignore the switch without a word, and when the value read back differs.
    void setForeignKeysEnabled(bool enabled);

    // Receives the SQL text of every statement that starts, from now on (also
    // those of a later opening). An exception from the hook fails the statement
    // after it ran. An empty hook stops tracing.
    void setTraceHook(TraceHook hook);

    // The open SQLite handle, for what the wrapper does not cover. Opens the
    // connection first.
    sqlite3* rawHandle();

private:
    void checkOwnerThread() const;
    SqliteHandle& handle();
    void open();
    SqliteHandle& openHandleForTransaction();

    std::string m_path;
    ConnectionOptions m_options;
    std::thread::id m_owner;
    // Before the handle, so it outlives the handle it is installed on.
    LockWaitHandler m_lockWait;
    std::unique_ptr<SqliteHandle> m_handle;
    std::exception_ptr m_failure;
    TraceHook m_traceHook;
};

// The worker's connection to the file at `path`, opening at its first
// statement, with the phrase-search functions registered at opening, waiting
// for another connection's lock as `lockWait` says and calling
// `onLockWaitBeat` while it does (ConnectionOptions).
std::unique_ptr<DatabaseConnection> openMivorDatabaseConnection(
    std::string path, LockWaitTiming lockWait = {}, std::function<void()> onLockWaitBeat = {});

// Foreign keys off for the scope's lifetime, on again on every exit. Throws
// like setForeignKeysEnabled when switching off fails.
class ForeignKeysOffScope {
public:
    explicit ForeignKeysOffScope(DatabaseConnection& connection);
    // Switching on again inside a still-open transaction is refused by the
    // connection; the failure is swallowed here, so keep the scope outside the
    // transactions it covers.
    ~ForeignKeysOffScope();
    ForeignKeysOffScope(const ForeignKeysOffScope&) = delete;
    ForeignKeysOffScope& operator=(const ForeignKeysOffScope&) = delete;

private:
    DatabaseConnection& m_connection;
};

}  // namespace mivor::db
