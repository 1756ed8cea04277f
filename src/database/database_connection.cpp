#include "database/database_connection.h"

#include "core/errors.h"
#include "database/schema_migrator.h"
#include "database/search_udfs.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace mivor::db {

DatabaseConnection::DatabaseConnection(std::string path, ConnectionOptions options)
    : m_path(std::move(path)),
      m_options(std::move(options)),
      m_owner(std::this_thread::get_id()),
      m_lockWait(m_options.lockWait, m_options.onLockWaitBeat) {}

DatabaseConnection::~DatabaseConnection() = default;

void DatabaseConnection::checkOwnerThread() const {
    if (std::this_thread::get_id() != m_owner) {
        throw core::StateError("The database connection is used off the thread that owns it");
    }
}

SqliteHandle& DatabaseConnection::handle() {
    checkOwnerThread();
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (!m_handle) {
        open();
    }
    return *m_handle;
}

void DatabaseConnection::open() {
    // Directory, file, version, pragmas, functions: a failure here keeps
    // nothing, so the next statement starts over.
    const std::filesystem::path directory = std::filesystem::path(m_path).parent_path();
    if (!directory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) {
            throw core::PlainException("Cannot create the directory " + directory.string() + ": " +
                                       error.message());
        }
    }
    auto opened = std::make_unique<SqliteHandle>(m_path);
    if (m_traceHook) {
        opened->setTraceHook(m_traceHook);
    }
    // The version is read before anything that writes: switching a
    // rollback-journal file to WAL rewrites header bytes 18-19 and moves the
    // change counter, and a file that is refused must stay as it was. Reading
    // also fails, still without a write, on a file cut short of the page
    // count in its header.
    // Waiting for another connection's lock writes nothing either. The
    // handler waits as "PRAGMA busy_timeout" would, but not in silence.
    m_lockWait.installOn(opened->raw());
    const int storedVersion =
        static_cast<int>(opened->select("PRAGMA user_version;").at(0).integer("user_version"));
    try {
        SchemaMigrator::requireSupported(storedVersion);
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
    // Each pragma is stepped to its end: synchronous = NORMAL only holds if it
    // really ran (Debian's SQLite defaults to FULL, in WAL mode too).
    opened->execute("PRAGMA journal_mode = WAL;");
    opened->execute("PRAGMA synchronous = NORMAL;");
    // 64 MiB of page cache instead of SQLite's 2 MiB: a deck's scans (search,
    // statistics, review counts) read files of tens of MB again and again.
    opened->execute("PRAGMA cache_size = -65536;");
    if (m_options.registerFunctions) {
        m_options.registerFunctions(opened->raw(), opened->callbackErrors());
    }

    // Creation, upgrade, foreign keys: a failure here is final for this connection.
    try {
        SchemaMigrator migrator(*opened, m_options.beforeUpgradeStep);
        migrator.migrate(storedVersion);
        migrator.ensureQueryIndexes();
        opened->execute("PRAGMA foreign_keys = ON;");
        if (opened->select("PRAGMA foreign_keys;").at(0).integer("foreign_keys") != 1) {
            throw core::StateError("Foreign keys could not be switched on");
        }
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
    m_handle = std::move(opened);
}

SqliteHandle& DatabaseConnection::openHandleForTransaction() {
    return handle();
}

std::int64_t DatabaseConnection::execute(std::string_view sql, const SqlParams& params) {
    return handle().execute(sql, params);
}

std::vector<ResultRow> DatabaseConnection::select(std::string_view sql, const SqlParams& params) {
    return handle().select(sql, params);
}

void DatabaseConnection::forEachRow(std::string_view sql, const SqlParams& params,
                                    const RowHandler& onRow) {
    handle().forEachRow(sql, params, onRow);
}

std::optional<ResultRow> DatabaseConnection::selectFirst(std::string_view sql,
                                                         const SqlParams& params) {
    std::vector<ResultRow> rows = handle().select(sql, params);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

bool DatabaseConnection::inTransaction() {
    return handle().inTransaction();
}

bool DatabaseConnection::transactionRolledBack() {
    checkOwnerThread();
    return m_handle && m_handle->transactionRolledBack();
}

void DatabaseConnection::setForeignKeysEnabled(bool enabled) {
    SqliteHandle& open = handle();
    if (open.inTransaction()) {
        throw core::StateError("Foreign keys cannot be switched inside a transaction");
    }
    open.execute(enabled ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    const bool now = open.select("PRAGMA foreign_keys").at(0).integer("foreign_keys") != 0;
    if (now != enabled) {
        throw core::StateError(std::string("Foreign keys stayed ") + (now ? "on" : "off"));
    }
}

void DatabaseConnection::setTraceHook(TraceHook hook) {
    checkOwnerThread();
    m_traceHook = std::move(hook);
    if (m_handle) {
        m_handle->setTraceHook(m_traceHook);
    }
}

sqlite3* DatabaseConnection::rawHandle() {
    return handle().raw();
}

std::unique_ptr<DatabaseConnection> openMivorDatabaseConnection(
    std::string path, LockWaitTiming lockWait, std::function<void()> onLockWaitBeat) {
    ConnectionOptions options;
    options.registerFunctions = &registerSearchUdfs;
    options.lockWait = lockWait;
    options.onLockWaitBeat = std::move(onLockWaitBeat);
    return std::make_unique<DatabaseConnection>(std::move(path), std::move(options));
}

ForeignKeysOffScope::ForeignKeysOffScope(DatabaseConnection& connection)
    : m_connection(connection) {
    m_connection.setForeignKeysEnabled(false);
}

ForeignKeysOffScope::~ForeignKeysOffScope() {
    try {
        m_connection.setForeignKeysEnabled(true);
    } catch (...) {
        // A destructor must not throw.
    }
}

}  // namespace mivor::db
