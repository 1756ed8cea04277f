#pragma once

// One row of a query result, its values collected, read by column name or by
// a position found once by name (index). Joined queries name their columns
// "prefix.column"; the readers of the row types take that prefix.

#include "core/utc_time.h"
#include "database/column_read.h"
#include "database/rows/bytes.h"
#include "database/sql_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class ResultRow {
public:
    ResultRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values);

    std::size_t size() const noexcept { return m_values.size(); }
    const std::string& name(std::size_t index) const { return (*m_names)[index]; }
    const SqlValue& at(std::size_t index) const { return m_values.at(index); }

    // The position of the named column; StateError (throwNoSuchColumn) when
    // the result has no such column.
    ColumnIndex index(std::string_view column) const;

    // The value of the named column; fails like index.
    const SqlValue& value(std::string_view column) const { return value(index(column)); }
    const SqlValue& value(ColumnIndex column) const {
        return m_values.at(static_cast<std::size_t>(column));
    }
    bool isNull(std::string_view column) const { return value(column).isNull(); }
    bool isNull(ColumnIndex column) const { return value(column).isNull(); }

    // Typed reads. The plain forms throw StateError on NULL (a NULL in a NOT
    // NULL column) and on a value of another storage class; the optional forms
    // give none for NULL.
    std::int64_t integer(std::string_view column) const { return integer(index(column)); }
    std::int64_t integer(ColumnIndex column) const;
    std::optional<std::int64_t> optionalInteger(std::string_view column) const {
        return optionalInteger(index(column));
    }
    std::optional<std::int64_t> optionalInteger(ColumnIndex column) const;
    // Accepts an INTEGER too.
    double real(std::string_view column) const;
    std::string text(std::string_view column) const { return text(index(column)); }
    std::string text(ColumnIndex column) const;
    std::optional<std::string> optionalText(std::string_view column) const;
    Bytes blob(std::string_view column) const { return blob(index(column)); }
    Bytes blob(ColumnIndex column) const;
    // UUID text of a 16-byte BLOB (UuidConverter's failure otherwise).
    std::string uuid(std::string_view column) const { return uuid(index(column)); }
    std::string uuid(ColumnIndex column) const;
    std::optional<std::string> optionalUuid(std::string_view column) const;
    // The same reads into a field of the value being built, as StatementRow
    // has them, so one reader serves rows read either way.
    void readText(ColumnIndex column, std::string& into) const { into = text(column); }
    void readBlob(ColumnIndex column, Bytes& into) const { into = blob(column); }
    void readUuid(ColumnIndex column, std::string& into) const { into = uuid(column); }
    core::UtcMicros time(std::string_view column) const { return integer(column); }
    std::optional<core::UtcMicros> optionalTime(std::string_view column) const {
        return optionalInteger(column);
    }

private:
    template <typename T>
    const T& expect(ColumnIndex column, const char* typeName) const;

    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<SqlValue> m_values;
};

// "prefix.column", or the column alone for an empty prefix.
std::string prefixedColumn(std::string_view prefix, std::string_view column);

}  // namespace mivor::db
