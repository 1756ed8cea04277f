#pragma once

// A failure reported by SQLite. Its text is SQLite's own message (for example
// "FOREIGN KEY constraint failed"; a file that cannot be opened adds its path
// and the reason); the extended result code travels with it.

#include "core/errors.h"

#include <string>

struct sqlite3;

namespace mivor::db {

class SqliteException : public core::Error {
public:
    SqliteException(std::string message, int extendedCode);

    int extendedCode() const noexcept { return m_extendedCode; }

    // True for the failures SQLite documents as possibly rolling the whole
    // transaction back by itself (SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY,
    // SQLITE_NOMEM), whether or not it did this time: they concern the
    // database, not the one statement, so the next write is likely to meet
    // them again.
    bool mayEndTransaction() const noexcept;

private:
    int m_extendedCode;
};

// The one place where SQLite result codes become exceptions: returns when `rc`
// is SQLITE_OK, SQLITE_ROW or SQLITE_DONE, otherwise throws SqliteException
// with the connection's message (or the code's generic text without a handle).
void checkSqlite(int rc, sqlite3* handle);

}  // namespace mivor::db
