#pragma once

// Whether the review screen shows the answer input. Stored as JSON text under
// the setting "repeatOptions" and carried in worker messages.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

struct RepeatOptions {
    bool showInput = false;

    // {"showInput":true|false}, compact.
    std::string toJson() const;

    // The record held by a stored text, or none when the text is not a JSON
    // object whose "showInput" is a JSON boolean. Never throws.
    static std::optional<RepeatOptions> fromJson(std::string_view text);

    friend bool operator==(const RepeatOptions&, const RepeatOptions&) = default;
};

}  // namespace mivor::db

template <>
struct std::hash<mivor::db::RepeatOptions> {
    std::size_t operator()(const mivor::db::RepeatOptions& options) const noexcept {
        return std::hash<bool>{}(options.showInput);
    }
};
