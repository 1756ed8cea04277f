#include "database/sqlite_handle.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

// The owner of the connection and its statements. Statements are prepared
// once per SQL text and parked on release (reset, bindings cleared) for the
// next use; a text that holds more than one statement is refused, since the
// rest would silently not run. Transactions nest by depth: the outer one is BEGIN
// IMMEDIATE, inner ones savepoints named by their level. A rollback never
// throws: it runs while another exception is already leaving the body.
//
// SQLite may roll a whole transaction back by itself when a statement fails
// (SQLITE_FULL, SQLITE_IOERR, SQLITE_NOMEM, an OR ROLLBACK conflict) and
// then runs every later statement in autocommit: a savepoint would open a
// transaction of its own and its release would commit it. So the failure is
// kept as the end of the unit of work (m_ended), and every statement run
// before the outermost rollback throws it again.

namespace mivor::db {

namespace {

// Distinct SQL texts kept prepared. The system's statements are constants, so
// the limit only stops text built at run time from growing the cache.
constexpr std::size_t kMaxCachedTexts = 256;

bool onlyBlanks(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != ';') {
            return false;
        }
    }
    return true;
}

// ": " and why the file could not be opened, in the system's words ("Is a
// directory", "Permission denied"), or nothing when unknown. SQLite's last
// attempt is a read-only open, so a file it could not create in a read-only
// folder reports "No such file or directory"; the folder then says why.
std::string openFailureReason(const std::string& path, int systemError) {
    if (systemError == ENOENT) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
            systemError = errno;
        }
    }
    if (systemError == 0) {
        return "";
    }
    return ": " + std::generic_category().message(systemError);
}

}  // namespace

// Holds a cached statement for one run and hands it back, reset, afterwards.
class SqliteHandle::Lease {
public:
    Lease(SqliteHandle& owner, std::string_view sql)
        : m_owner(owner), m_sql(sql), m_statement(owner.acquire(sql)) {}
    ~Lease() { m_owner.release(m_sql, m_statement); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    sqlite3_stmt* get() const noexcept { return m_statement; }

private:
    SqliteHandle& m_owner;
    std::string_view m_sql;
    sqlite3_stmt* m_statement;
};

SqliteHandle::SqliteHandle(const std::string& path) {
    sqlite3* db = nullptr;
    // Without the connection's own mutex: one thread owns the connection
    // (DatabaseConnection checks it on every call), so SQLite's lock around
    // every call, each column read of each row included, guarded nothing.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 hands out a handle even on failure (none only when
        // out of memory); it carries the message and the system's error.
        std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> failed(db, &sqlite3_close_v2);
        if (db == nullptr) {
            checkSqlite(rc, nullptr);
        }
        // "unable to open database file" alone names neither the file nor the reason.
        throw SqliteException(
            sqlite3_errmsg(db) + (" " + path) + openFailureReason(path, sqlite3_system_errno(db)),
            sqlite3_extended_errcode(db));
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteHandle::~SqliteHandle() {
    for (auto& [sql, statements] : m_idle) {
        for (sqlite3_stmt* statement : statements) {
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close_v2(m_db);
}

sqlite3_stmt* SqliteHandle::acquire(std::string_view sql) {
    if (auto found = m_idle.find(sql); found != m_idle.end() && !found->second.empty()) {
        sqlite3_stmt* statement = found->second.back();
        found->second.pop_back();
        return statement;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    checkSqlite(sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                   SQLITE_PREPARE_PERSISTENT, &statement, &tail),
                m_db);
    // The text is not null-terminated in general; compare the rest by length.
    const std::string rest(tail == nullptr ? "" : std::string(tail, sql.data() + sql.size()));
    if (statement == nullptr || !onlyBlanks(rest.c_str())) {
        sqlite3_finalize(statement);
        throw core::StateError("Exactly one SQL statement expected: " + std::string(sql));
    }
    return statement;
}

void SqliteHandle::release(std::string_view sql, sqlite3_stmt* statement) noexcept {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    try {
        auto found = m_idle.find(sql);
        if (found == m_idle.end()) {
            if (m_idle.size() >= kMaxCachedTexts) {
                sqlite3_finalize(statement);
                return;
            }
            found = m_idle.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
        }
        found->second.push_back(statement);
    } catch (...) {
        sqlite3_finalize(statement);
    }
}

void SqliteHandle::bind(sqlite3_stmt* statement, const SqlParams& params) {
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != static_cast<int>(params.size())) {
        throw core::StateError("SQL expects " + std::to_string(expected) + " parameters, got " +
                               std::to_string(params.size()) + ": " + sqlite3_sql(statement));
    }
    for (int i = 0; i < expected; ++i) {
        const int index = i + 1;
        const SqlValue::Storage& value = params[static_cast<std::size_t>(i)].storage();
        int rc = SQLITE_OK;
        if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *whole);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // The parameters outlive the run: the lease clears the bindings first.
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
        } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
            // A null data pointer would bind NULL, not the empty BLOB.
            rc = bytes->empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                : sqlite3_bind_blob64(statement, index, bytes->data(),
                                                      bytes->size(), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        checkSqlite(rc, m_db);
    }
}

int SqliteHandle::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (m_callbackErrors.pending()) {
        sqlite3_reset(statement);
        m_callbackErrors.rethrowPending();
    }
    checkSqlite(rc, m_db);
    return rc;
}

void SqliteHandle::requireLiveUnit() {
    if (!m_ended && m_depth > 0 && sqlite3_get_autocommit(m_db) != 0) {
        m_ended = std::make_exception_ptr(
            core::StateError("The transaction was ended inside its unit of work"));
    }
    if (m_ended) {
        std::rethrow_exception(m_ended);
    }
}

void SqliteHandle::noteEndedUnit() noexcept {
    if (!m_ended && m_depth > 0 && sqlite3_get_autocommit(m_db) != 0) {
        m_ended = std::current_exception();
    }
}

std::int64_t SqliteHandle::execute(std::string_view sql, const SqlParams& params) {
    requireLiveUnit();
    try {
        const Lease lease(*this, sql);
        bind(lease.get(), params);
        while (step(lease.get()) == SQLITE_ROW) {
        }
        return sqlite3_changes64(m_db);
    } catch (...) {
        noteEndedUnit();
        throw;
    }
}

std::vector<ResultRow> SqliteHandle::select(std::string_view sql, const SqlParams& params) {
    std::vector<ResultRow> rows;
    std::shared_ptr<const std::vector<std::string>> names;
    forEachRow(sql, params, [&](const StatementRow& row) {
        const int columns = row.size();
        if (!names) {
            auto built = std::make_shared<std::vector<std::string>>();
            built->reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                built->emplace_back(row.name(ColumnIndex{column}));
            }
            names = std::move(built);
        }
        std::vector<SqlValue> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            values.push_back(row.value(ColumnIndex{column}));
        }
        rows.emplace_back(names, std::move(values));
    });
    return rows;
}

void SqliteHandle::forEachRow(std::string_view sql, const SqlParams& params,
                              const RowHandler& onRow) {
    requireLiveUnit();
    try {
        const Lease lease(*this, sql);
        sqlite3_stmt* statement = lease.get();
        bind(statement, params);
        const StatementRow row(statement);
        while (step(statement) == SQLITE_ROW) {
            onRow(row);
        }
    } catch (...) {
        noteEndedUnit();
        throw;
    }
}

int SqliteHandle::traceThunk(unsigned type, void* context, void* /*statement*/, void* text) {
    auto* self = static_cast<SqliteHandle*>(context);
    if (type == SQLITE_TRACE_STMT && self->m_traceHook) {
        try {
            self->m_traceHook(static_cast<const char*>(text));
        } catch (...) {
            self->m_callbackErrors.capture();
        }
    }
    return 0;
}

void SqliteHandle::setTraceHook(TraceHook hook) {
    m_traceHook = std::move(hook);
    if (m_traceHook) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &SqliteHandle::traceThunk, this);
    } else {
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }
}

bool SqliteHandle::inTransaction() const noexcept {
    return m_depth > 0 || sqlite3_get_autocommit(m_db) == 0;
}

void SqliteHandle::beginTransaction() {
    if (m_depth == 0) {
        execute("BEGIN IMMEDIATE TRANSACTION");
    } else {
        execute("SAVEPOINT s" + std::to_string(m_depth));
    }
    ++m_depth;
}

void SqliteHandle::commitTransaction() {
    if (m_depth == 1) {
        execute("COMMIT TRANSACTION");
    } else {
        execute("RELEASE s" + std::to_string(m_depth - 1));
    }
    --m_depth;
}

void SqliteHandle::rollbackTransaction() noexcept {
    const int level = --m_depth;
    if (m_ended || sqlite3_get_autocommit(m_db) != 0) {
        // SQLite already rolled the whole transaction back; the unit is over
        // once its outermost level goes.
        if (level == 0) {
            m_ended = nullptr;
        }
        return;
    }
    try {
        if (level == 0) {
            execute("ROLLBACK TRANSACTION");
        } else {
            const std::string name = "s" + std::to_string(level);
            execute("ROLLBACK TO " + name);
            execute("RELEASE " + name);
        }
    } catch (...) {
        // Swallowed: the body's exception is already on its way out, and a
        // failed rollback leaves nothing the caller could act on.
    }
}

TransactionScope::TransactionScope(SqliteHandle& handle) : m_handle(handle) {
    m_handle.beginTransaction();
}

TransactionScope::~TransactionScope() {
    if (!m_finished) {
        m_handle.rollbackTransaction();
    }
}

void TransactionScope::commit() {
    m_handle.commitTransaction();
    m_finished = true;
}

}  // namespace mivor::db
