#pragma once

// Whether the added-phrases list shows only never-answered phrases. Stored as
// JSON text under the setting "addedPhrasesOptions" and carried in worker messages.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

struct AddedPhrasesOptions {
    bool unansweredOnly = false;

    // {"unansweredOnly":true|false}, compact.
    std::string toJson() const;

    // The record held by a stored text, or none when the text is not a JSON
    // object whose "unansweredOnly" is a JSON boolean. Never throws.
    static std::optional<AddedPhrasesOptions> fromJson(std::string_view text);

    // A copy with the flag replaced.
    AddedPhrasesOptions copyWith(bool newUnansweredOnly) const { return {newUnansweredOnly}; }

    friend bool operator==(const AddedPhrasesOptions&, const AddedPhrasesOptions&) = default;
};

}  // namespace mivor::db

template <>
struct std::hash<mivor::db::AddedPhrasesOptions> {
    std::size_t operator()(const mivor::db::AddedPhrasesOptions& options) const noexcept {
        return std::hash<bool>{}(options.unansweredOnly);
    }
};
