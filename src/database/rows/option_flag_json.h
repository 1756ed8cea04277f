#pragma once

// The JSON form shared by the one-flag option records: an object with one
// boolean member, written compactly ({"showInput":false}).

#include <optional>
#include <string>
#include <string_view>

namespace mivor::db::detail {

// {"<member>":true|false}, without blanks.
std::string writeOptionFlag(std::string_view member, bool flag);

// The member's boolean, or none when the text is not JSON, not an object, or
// the member is missing or not a JSON boolean (1 and "true" are not).
// Other members are ignored. Never throws.
std::optional<bool> readOptionFlag(std::string_view text, std::string_view member) noexcept;

}  // namespace mivor::db::detail
