/*
 * Resolves column names to positions and reads a row's values as typed results. A name is found by
 * a linear search of the shared name list. Each plain typed read goes through expect, which throws
 * on NULL and on a value held in another storage alternative. The optional readers test for NULL
 * first and only then call the plain read, so NULL gives none instead of an error.
 */
#include "database/result_row.h"

#include "database/uuid_converter.h"

#include <utility>
#include <variant>

namespace mivor::db {

ResultRow::ResultRow(std::shared_ptr<const std::vector<std::string>> names,
                     std::vector<SqlValue> values)
    : m_names(std::move(names)), m_values(std::move(values)) {}

ColumnIndex ResultRow::index(std::string_view column) const {
    // The loop runs over the value count but reads the name list at the same position, so the name
    // list must have at least as many entries as the values. With duplicate names, the first
    // position wins.
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if ((*m_names)[i] == column) {
            return ColumnIndex{static_cast<int>(i)};
        }
    }
    throwNoSuchColumn(column);
}

template <typename T>
const T& ResultRow::expect(ColumnIndex column, const char* typeName) const {
    const SqlValue& found = value(column);
    // The name is fetched only for the error messages below.
    const std::string& columnName = name(static_cast<std::size_t>(column));
    // NULL is checked before the storage type, so a NULL is reported as an unexpected NULL and not
    // as a wrong storage class.
    if (found.isNull()) {
        throwUnexpectedNull(columnName);
    }
    // get_if yields null when the variant holds another alternative, e.g. a TEXT value read
    // through integer throws with the found type name and "INTEGER".
    const T* typed = std::get_if<T>(&found.storage());
    if (typed == nullptr) {
        throwWrongStorage(columnName, found.typeName(), typeName);
    }
    return *typed;
}

std::int64_t ResultRow::integer(ColumnIndex column) const {
    return expect<std::int64_t>(column, "INTEGER");
}

std::optional<std::int64_t> ResultRow::optionalInteger(ColumnIndex column) const {
    // The check must come first, because integer throws on NULL.
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

double ResultRow::real(std::string_view column) const {
    const ColumnIndex at = index(column);
    // A stored INTEGER 3 comes back as 3.0; any other storage then has to be REAL.
    if (const auto* whole = std::get_if<std::int64_t>(&value(at).storage())) {
        return static_cast<double>(*whole);
    }
    return expect<double>(at, "REAL");
}

std::string ResultRow::text(ColumnIndex column) const {
    return expect<std::string>(column, "TEXT");
}

std::optional<std::string> ResultRow::optionalText(std::string_view column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

Bytes ResultRow::blob(ColumnIndex column) const {
    return expect<Bytes>(column, "BLOB");
}

std::string ResultRow::uuid(ColumnIndex column) const {
    // The BLOB bytes are handed to UuidConverter, whose own failure applies when they do not form
    // a UUID.
    return UuidConverter::fromBytes(expect<Bytes>(column, "BLOB"));
}

std::optional<std::string> ResultRow::optionalUuid(std::string_view column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return uuid(column);
}

std::string prefixedColumn(std::string_view prefix, std::string_view column) {
    // For example, ("d", "name") gives "d.name", and ("", "name") gives "name".
    if (prefix.empty()) {
        return std::string(column);
    }
    std::string name(prefix);
    name += '.';
    name += column;
    return name;
}

}  // namespace mivor::db
