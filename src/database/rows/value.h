#pragma once

// One column of a value set: either present with a value (which may itself be
// an absent optional, i.e. SQL NULL) or absent, in which case an insert lets
// the column take its default and an update leaves it alone.

#include "core/errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace mivor::db {

template <typename T>
class Value {
public:
    // Absent.
    Value() = default;

    // Present with the given value (implicit, so `set.name = "x"` reads
    // naturally); `Value<std::optional<X>>{std::nullopt}` is present and
    // writes NULL.
    template <typename U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Value> && std::is_constructible_v<T, U&&>)
        Value(U&& value)
        : m_value(std::in_place, std::forward<U>(value)) {}

    static Value absent() { return Value(); }

    bool present() const noexcept { return m_value.has_value(); }

    // The present value. Throws StateError when the column is absent.
    const T& value() const {
        if (!m_value) {
            throw core::StateError("Value is absent");
        }
        return *m_value;
    }

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::optional<T> m_value;
};

// Before an insert through a value set: throws ArgumentError naming the column
// ("Invalid argument(s) (name): Required column is absent in DecksCompanion")
// when a column without default is absent.
template <typename T>
void requirePresent(const Value<T>& value, std::string_view valueSet, std::string_view column) {
    if (!value.present()) {
        throw core::ArgumentError("Required column is absent in " + std::string(valueSet),
                                  std::string(column));
    }
}

}  // namespace mivor::db
