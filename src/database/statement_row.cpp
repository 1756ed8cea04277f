/*
 * Reads the current row of a stepped SQLite statement in place. Every typed read first checks the
 * column's storage class through expect, which throws through the column_read helpers on NULL or a
 * mismatch, so SQLite's own conversions never run. value instead copies a column out as whatever
 * class it holds. Text and BLOB reads copy once into a caller's string or Bytes, and the returning
 * forms wrap those into-forms. Pointers that SQLite hands back are only read before the call
 * returns, since they last only until the statement steps or resets.
 */
#include "database/statement_row.h"

#include "database/uuid_converter.h"

#include <sqlite3.h>

namespace mivor::db {

namespace {

// SQLite's storage classes by the names SqlValue::typeName gives them.
std::string_view storageName(int storageClass) {
    // Any code other than the four value classes, SQLITE_NULL included, is named "NULL".
    switch (storageClass) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace

int StatementRow::size() const noexcept {
    return sqlite3_column_count(m_statement);
}

std::string_view StatementRow::name(ColumnIndex column) const {
    return sqlite3_column_name(m_statement, static_cast<int>(column));
}

// A linear search by exact, case-sensitive comparison of the names. When two result columns share
// a name, the first one wins.
ColumnIndex StatementRow::index(std::string_view column) const {
    const int columns = size();
    for (int i = 0; i < columns; ++i) {
        if (column == sqlite3_column_name(m_statement, i)) {
            return ColumnIndex{i};
        }
    }
    throwNoSuchColumn(column);
}

int StatementRow::storage(ColumnIndex column) const {
    return sqlite3_column_type(m_statement, static_cast<int>(column));
}

// NULL is tested before the class match, so a NULL column fails as an unexpected NULL rather than
// as a wrong storage class.
void StatementRow::expect(ColumnIndex column, int storageClass) const {
    const int held = storage(column);
    if (held == SQLITE_NULL) {
        throwUnexpectedNull(name(column));
    }
    if (held != storageClass) {
        throwWrongStorage(name(column), storageName(held), storageName(storageClass));
    }
}

// The column's own storage class picks the SqlValue alternative. integer, text and blob check the
// class again, and here that check always matches.
SqlValue StatementRow::value(ColumnIndex column) const {
    switch (storage(column)) {
        case SQLITE_INTEGER:
            return SqlValue(integer(column));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(m_statement, static_cast<int>(column)));
        case SQLITE_TEXT:
            return SqlValue(text(column));
        case SQLITE_BLOB:
            return SqlValue(blob(column));
        default:
            return SqlValue();
    }
}

bool StatementRow::isNull(ColumnIndex column) const {
    return storage(column) == SQLITE_NULL;
}

std::int64_t StatementRow::integer(ColumnIndex column) const {
    expect(column, SQLITE_INTEGER);
    return sqlite3_column_int64(m_statement, static_cast<int>(column));
}

std::optional<std::int64_t> StatementRow::optionalInteger(ColumnIndex column) const {
    // One look at the storage class for both questions: each costs SQLite a
    // lock of the connection, and a phrase row has three optional times.
    const int held = storage(column);
    if (held == SQLITE_NULL) {
        return std::nullopt;
    }
    if (held != SQLITE_INTEGER) {
        throwWrongStorage(name(column), storageName(held), storageName(SQLITE_INTEGER));
    }
    return sqlite3_column_int64(m_statement, static_cast<int>(column));
}

std::string StatementRow::text(ColumnIndex column) const {
    std::string text;
    readText(column, text);
    return text;
}

void StatementRow::readText(ColumnIndex column, std::string& into) const {
    expect(column, SQLITE_TEXT);
    const int at = static_cast<int>(column);
    // The text is fetched before sqlite3_column_bytes, so the byte count refers to this UTF-8
    // form. A null pointer leaves `into` empty instead of failing.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, at));
    if (text == nullptr) {
        into.clear();
        return;
    }
    // The length is taken from SQLite rather than from a terminator, so embedded zero bytes are
    // kept.
    into.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, at)));
}

std::span<const std::uint8_t> StatementRow::storedBytes(ColumnIndex column) const {
    expect(column, SQLITE_BLOB);
    const int at = static_cast<int>(column);
    // A zero-length BLOB comes back as a null pointer.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, at));
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, at))};
}

Bytes StatementRow::blob(ColumnIndex column) const {
    Bytes bytes;
    readBlob(column, bytes);
    return bytes;
}

void StatementRow::readBlob(ColumnIndex column, Bytes& into) const {
    const std::span<const std::uint8_t> stored = storedBytes(column);
    // An empty span, which is what a zero-length BLOB gives, leaves `into` empty.
    into.assign(stored.begin(), stored.end());
}

std::string StatementRow::uuid(ColumnIndex column) const {
    std::string text;
    readUuid(column, text);
    return text;
}

// The bytes are read without a copy and UuidConverter writes the text form straight into `into`.
void StatementRow::readUuid(ColumnIndex column, std::string& into) const {
    UuidConverter::fromBytes(storedBytes(column), into);
}

}  // namespace mivor::db
