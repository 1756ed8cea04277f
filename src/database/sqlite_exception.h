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

private:
    int m_extendedCode;
};

// The one place where SQLite result codes become exceptions: returns when `rc`
// is SQLITE_OK, SQLITE_ROW or SQLITE_DONE, otherwise throws SqliteException
// with the connection's message (or the code's generic text without a handle).
void checkSqlite(int rc, sqlite3* handle);

}  // namespace mivor::db
