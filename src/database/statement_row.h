#pragma once

// The row a running statement stands on, read in place: each value goes from
// SQLite straight into its destination (one copy of a text or BLOB, no
// intermediate SqlValue), by a column position the reader finds once per
// statement. Valid only while the statement stays on that row, that is during
// the call that receives it. Typed reads fail like ResultRow's, with the same
// texts (column_read.h).

#include "database/column_read.h"
#include "database/rows/bytes.h"
#include "database/sql_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace mivor::db {

class StatementRow {
public:
    // `statement` has just stepped onto a row; it must outlive the object.
    explicit StatementRow(sqlite3_stmt* statement) noexcept : m_statement(statement) {}

    int size() const noexcept;
    std::string_view name(ColumnIndex column) const;

    // The position of the named column; throwNoSuchColumn's failure when the
    // result has none.
    ColumnIndex index(std::string_view column) const;

    // The value of a column, copied out as it is stored.
    SqlValue value(ColumnIndex column) const;

    // Typed reads: the plain forms fail on NULL and on a value of another
    // storage class (SQLite's own conversions are never applied); the
    // optional forms give none for NULL.
    bool isNull(ColumnIndex column) const;
    std::int64_t integer(ColumnIndex column) const;
    std::optional<std::int64_t> optionalInteger(ColumnIndex column) const;
    std::string text(ColumnIndex column) const;
    Bytes blob(ColumnIndex column) const;
    // UUID text of a 16-byte BLOB (UuidConverter's failure otherwise).
    std::string uuid(ColumnIndex column) const;

    // The same reads into a field of the value being built, so a text or
    // BLOB goes from SQLite straight into its place. On failure `into` is
    // left unspecified.
    void readText(ColumnIndex column, std::string& into) const;
    void readBlob(ColumnIndex column, Bytes& into) const;
    void readUuid(ColumnIndex column, std::string& into) const;

private:
    int storage(ColumnIndex column) const;
    void expect(ColumnIndex column, int storageClass) const;
    // The bytes of a BLOB as SQLite holds them, valid until the next step.
    std::span<const std::uint8_t> storedBytes(ColumnIndex column) const;

    sqlite3_stmt* m_statement;
};

// Receives each row of a statement in turn.
using RowHandler = std::function<void(const StatementRow& row)>;

}  // namespace mivor::db
