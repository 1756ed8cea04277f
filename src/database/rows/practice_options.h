#pragma once

// Whether the practice screen shows the answer input. Stored as JSON text
// under the setting "practiceOptions" and carried in worker messages.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

struct PracticeOptions {
    bool showInput = false;

    // {"showInput":true|false}, compact.
    std::string toJson() const;

    // The record held by a stored text, or none when the text is not a JSON
    // object whose "showInput" is a JSON boolean. Never throws.
    static std::optional<PracticeOptions> fromJson(std::string_view text);

    friend bool operator==(const PracticeOptions&, const PracticeOptions&) = default;
};

}  // namespace mivor::db

template <>
struct std::hash<mivor::db::PracticeOptions> {
    std::size_t operator()(const mivor::db::PracticeOptions& options) const noexcept {
        return std::hash<bool>{}(options.showInput);
    }
};
