#include "database/result_row.h"

#include "core/errors.h"
#include "database/uuid_converter.h"

#include <utility>
#include <variant>

namespace mivor::db {

ResultRow::ResultRow(std::shared_ptr<const std::vector<std::string>> names,
                     std::vector<SqlValue> values)
    : m_names(std::move(names)), m_values(std::move(values)) {}

const SqlValue& ResultRow::value(std::string_view column) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if ((*m_names)[i] == column) {
            return m_values[i];
        }
    }
    throw core::StateError("No column named " + std::string(column) + " in the result");
}

template <typename T>
const T& ResultRow::expect(std::string_view column, const char* typeName) const {
    const SqlValue& found = value(column);
    if (found.isNull()) {
        throw core::StateError("Unexpected NULL in column " + std::string(column));
    }
    const T* typed = std::get_if<T>(&found.storage());
    if (typed == nullptr) {
        throw core::StateError("Column " + std::string(column) + " holds " + found.typeName() +
                               ", not " + typeName);
    }
    return *typed;
}

std::int64_t ResultRow::integer(std::string_view column) const {
    return expect<std::int64_t>(column, "INTEGER");
}

std::optional<std::int64_t> ResultRow::optionalInteger(std::string_view column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

double ResultRow::real(std::string_view column) const {
    const SqlValue& found = value(column);
    if (const auto* whole = std::get_if<std::int64_t>(&found.storage())) {
        return static_cast<double>(*whole);
    }
    return expect<double>(column, "REAL");
}

std::string ResultRow::text(std::string_view column) const {
    return expect<std::string>(column, "TEXT");
}

std::optional<std::string> ResultRow::optionalText(std::string_view column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

Bytes ResultRow::blob(std::string_view column) const {
    return expect<Bytes>(column, "BLOB");
}

std::string ResultRow::uuid(std::string_view column) const {
    return UuidConverter::fromBytes(expect<Bytes>(column, "BLOB"));
}

std::optional<std::string> ResultRow::optionalUuid(std::string_view column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return uuid(column);
}

std::string prefixedColumn(std::string_view prefix, std::string_view column) {
    if (prefix.empty()) {
        return std::string(column);
    }
    std::string name(prefix);
    name += '.';
    name += column;
    return name;
}

}  // namespace mivor::db
