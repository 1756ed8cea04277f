#pragma once

// One value bound to a "?" parameter or read from a result column: NULL, a
// 64-bit integer, a double, UTF-8 text or a BLOB. Times (UtcMicros) bind as
// integers; UUID texts become 16-byte BLOBs through `SqlValue::uuid`.

#include "database/rows/bytes.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mivor::db {

class SqlValue {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

    // The constructors are implicit on purpose, so that parameter lists read
    // {id, now, "text"}. A default-made value is NULL.
    SqlValue() = default;
    SqlValue(std::nullopt_t) {}

    template <std::integral T>
    SqlValue(T value) : m_storage(static_cast<std::int64_t>(value)) {}
    SqlValue(double value) : m_storage(value) {}
    SqlValue(std::string value) : m_storage(std::move(value)) {}
    SqlValue(std::string_view value) : m_storage(std::string(value)) {}
    SqlValue(const char* value) : m_storage(std::string(value)) {}
    SqlValue(Bytes value) : m_storage(std::move(value)) {}

    // An absent optional binds NULL.
    template <typename T>
    SqlValue(const std::optional<T>& value) {
        if (value) {
            *this = SqlValue(*value);
        }
    }

    // The 16 bytes of a UUID text (UuidConverter's rules and failures).
    static SqlValue uuid(std::string_view text);
    // NULL for an absent UUID.
    static SqlValue optionalUuid(const std::optional<std::string>& text);

    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(m_storage); }
    const Storage& storage() const noexcept { return m_storage; }

    // "NULL", "INTEGER", "REAL", "TEXT" or "BLOB".
    const char* typeName() const noexcept;

    friend bool operator==(const SqlValue&, const SqlValue&) = default;

private:
    Storage m_storage;
};

// Positional parameters, bound to "?" in order.
using SqlParams = std::vector<SqlValue>;

}  // namespace mivor::db
