/*
 * Builds UUID values through UuidConverter and names the stored variant's SQL type.
 */
#include "database/sql_value.h"

#include "database/uuid_converter.h"

namespace mivor::db {

SqlValue SqlValue::uuid(std::string_view text) {
    return SqlValue(UuidConverter::toBytes(text));
}

SqlValue SqlValue::optionalUuid(const std::optional<std::string>& text) {
    return text ? uuid(std::string_view(*text)) : SqlValue();
}

const char* SqlValue::typeName() const noexcept {
    // Indices follow Storage's order; index 0 (monostate) falls to "NULL".
    switch (m_storage.index()) {
        case 1:
            return "INTEGER";
        case 2:
            return "REAL";
        case 3:
            return "TEXT";
        case 4:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace mivor::db
