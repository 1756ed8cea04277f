/*
 * Maps the search enumerations to and from their JSON names and reads and writes SearchOptions as
 * JSON with nlohmann::ordered_json. Each name function is a switch, and each FromName function
 * scans the matching kAll array through one template, so a new enumerator needs both a switch case
 * and an array entry. fromJson checks the whole JSON shape first and only then the names. The
 * std::hash specialisation mixes the five fields through combine.
 */
#include "database/rows/search_options.h"

#include <nlohmann/json.hpp>

namespace mivor::db {

namespace {

// Scans in declaration order and returns the first value whose name compares equal byte for byte;
// "Regex" finds no SearchMode because the comparison is case-sensitive.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<Enum, N>& values, std::string_view name,
                             std::string_view (*nameOf)(Enum) noexcept) noexcept {
    for (const Enum value : values) {
        if (nameOf(value) == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Folds one value into the seed; because the previous seed is shifted in, the result depends on
// order, so the same numbers in another order usually give a different hash.
void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::string_view searchFieldName(SearchField value) noexcept {
    switch (value) {
        case SearchField::both:
            return "both";
        case SearchField::content:
            return "content";
        case SearchField::cue:
            return "cue";
    }
    // Reached only for a number outside the enumerators, such as a cast 7; returning an empty view
    // keeps the function from running off its end.
    return {};
}

std::string_view searchModeName(SearchMode value) noexcept {
    switch (value) {
        case SearchMode::fuzzy:
            return "fuzzy";
        case SearchMode::regex:
            return "regex";
        case SearchMode::exact:
            return "exact";
        case SearchMode::substr:
            return "substr";
    }
    return {};
}

std::string_view searchSortFieldName(SearchSortField value) noexcept {
    switch (value) {
        case SearchSortField::created:
            return "created";
        case SearchSortField::lastAnswer:
            return "lastAnswer";
        case SearchSortField::content:
            return "content";
        case SearchSortField::cue:
            return "cue";
    }
    return {};
}

std::string_view searchSortDirectionName(SearchSortDirection value) noexcept {
    switch (value) {
        case SearchSortDirection::asc:
            return "asc";
        case SearchSortDirection::desc:
            return "desc";
    }
    return {};
}

std::optional<SearchField> searchFieldFromName(std::string_view name) noexcept {
    return fromName(kAllSearchFields, name, &searchFieldName);
}

std::optional<SearchMode> searchModeFromName(std::string_view name) noexcept {
    return fromName(kAllSearchModes, name, &searchModeName);
}

std::optional<SearchSortField> searchSortFieldFromName(std::string_view name) noexcept {
    return fromName(kAllSearchSortFields, name, &searchSortFieldName);
}

std::optional<SearchSortDirection> searchSortDirectionFromName(std::string_view name) noexcept {
    return fromName(kAllSearchSortDirections, name, &searchSortDirectionName);
}

std::string SearchOptions::toJson() const {
    // ordered_json keeps insertion order, which gives the documented member order; plain json
    // would sort the keys alphabetically.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["field"] = searchFieldName(field);
    object["mode"] = searchModeName(mode);
    object["caseSensitive"] = caseSensitive;
    object["sortField"] = searchSortFieldName(sortField);
    object["sortDirection"] = searchSortDirectionName(sortDirection);
    return object.dump();
}

std::optional<SearchOptions> SearchOptions::fromJson(std::string_view text) {
    try {
        const auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!value.is_object()) {  // also a parse failure, which gives a discarded value
            return std::nullopt;
        }
        // Gives null for a missing member, so one condition below can reject both missing and
        // mistyped members.
        const auto member = [&value](const char* name) -> const nlohmann::ordered_json* {
            const auto found = value.find(name);
            return found == value.end() ? nullptr : &*found;
        };
        const auto* fieldValue = member("field");
        const auto* modeValue = member("mode");
        const auto* caseSensitiveValue = member("caseSensitive");
        const auto* sortFieldValue = member("sortField");
        const auto* sortDirectionValue = member("sortDirection");
        const auto isString = [](const nlohmann::ordered_json* json) {
            return json != nullptr && json->is_string();
        };
        // All five shapes are tested before any name is looked up; for example, "caseSensitive":1
        // rejects the record even when every name is valid.
        if (!isString(fieldValue) || !isString(modeValue) || caseSensitiveValue == nullptr ||
            !caseSensitiveValue->is_boolean() || !isString(sortFieldValue) ||
            !isString(sortDirectionValue)) {
            return std::nullopt;
        }
        const auto readField = searchFieldFromName(fieldValue->get_ref<const std::string&>());
        const auto readMode = searchModeFromName(modeValue->get_ref<const std::string&>());
        const auto readSortField =
            searchSortFieldFromName(sortFieldValue->get_ref<const std::string&>());
        const auto readSortDirection =
            searchSortDirectionFromName(sortDirectionValue->get_ref<const std::string&>());
        // A string that is not exactly an enumerator name, such as "Fuzzy", makes the whole record
        // absent instead of falling back to a default.
        if (!readField || !readMode || !readSortField || !readSortDirection) {
            return std::nullopt;
        }
        return SearchOptions{*readField, *readMode, caseSensitiveValue->get<bool>(), *readSortField,
                             *readSortDirection};
    } catch (...) {
        // Only allocation can fail here; a settings text never makes a record fail loudly.
        return std::nullopt;
    }
}

// Each absent change keeps the current value; for example, changes holding only sortDirection =
// desc return the same field, mode, case flag and sort field with desc.
SearchOptions SearchOptions::copyWith(const SearchOptionsChanges& changes) const {
    return SearchOptions{changes.field.value_or(field), changes.mode.value_or(mode),
                         changes.caseSensitive.value_or(caseSensitive),
                         changes.sortField.value_or(sortField),
                         changes.sortDirection.value_or(sortDirection)};
}

}  // namespace mivor::db

std::size_t std::hash<mivor::db::SearchOptions>::operator()(
    const mivor::db::SearchOptions& options) const noexcept {
    // The enumerators and the bool are cast to their integer values before mixing, so a default
    // record hashes five zeros. Equal records always give equal hashes because operator== compares
    // the same five fields.
    std::size_t seed = 0;
    mivor::db::combine(seed, static_cast<std::size_t>(options.field));
    mivor::db::combine(seed, static_cast<std::size_t>(options.mode));
    mivor::db::combine(seed, static_cast<std::size_t>(options.caseSensitive));
    mivor::db::combine(seed, static_cast<std::size_t>(options.sortField));
    mivor::db::combine(seed, static_cast<std::size_t>(options.sortDirection));
    return seed;
}
