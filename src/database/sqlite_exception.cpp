/*
 * Turns SQLite result codes into SqliteException. checkSqlite raises it with the connection's
 * message and extended code, and mayEndTransaction sorts a failure by its primary code.
 */
#include "database/sqlite_exception.h"

#include <sqlite3.h>

#include <utility>

namespace mivor::db {

SqliteException::SqliteException(std::string message, int extendedCode)
    : core::Error(message, message), m_extendedCode(extendedCode) {}

bool SqliteException::mayEndTransaction() const noexcept {
    // The low byte of an extended code is its primary code, so SQLITE_IOERR_WRITE, for example, is
    // handled here as SQLITE_IOERR.
    switch (m_extendedCode & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_NOMEM:
            return true;
        default:
            return false;
    }
}

void checkSqlite(int rc, sqlite3* handle) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    if (handle == nullptr) {
        throw SqliteException(sqlite3_errstr(rc), rc);
    }
    throw SqliteException(sqlite3_errmsg(handle), sqlite3_extended_errcode(handle));
}

}  // namespace mivor::db
