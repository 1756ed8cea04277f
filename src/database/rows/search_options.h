#pragma once

// The user's phrase-search settings: which text must match, how, whether
// letter case counts, and how results are sorted. Stored as JSON text under
// the setting "searchOptions" and carried in worker messages. The record
// holds no product defaults: when nothing is stored, the interface applies
// its own (a default-constructed record is merely well defined).

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

// Which phrase text must match.
enum class SearchField { both, content, cue };
// Matching function (and search data-access object).
enum class SearchMode { fuzzy, regex, exact, substr };
// Sort key of the results.
enum class SearchSortField { created, lastAnswer, content, cue };
enum class SearchSortDirection { asc, desc };

// Every value of each enumeration, in declaration order.
inline constexpr std::array<SearchField, 3> kAllSearchFields = {
    SearchField::both, SearchField::content, SearchField::cue};
inline constexpr std::array<SearchMode, 4> kAllSearchModes = {
    SearchMode::fuzzy, SearchMode::regex, SearchMode::exact, SearchMode::substr};
inline constexpr std::array<SearchSortField, 4> kAllSearchSortFields = {
    SearchSortField::created, SearchSortField::lastAnswer, SearchSortField::content,
    SearchSortField::cue};
inline constexpr std::array<SearchSortDirection, 2> kAllSearchSortDirections = {
    SearchSortDirection::asc, SearchSortDirection::desc};

// The JSON name of each value: its name ("both", "lastAnswer", "asc").
std::string_view searchFieldName(SearchField value) noexcept;
std::string_view searchModeName(SearchMode value) noexcept;
std::string_view searchSortFieldName(SearchSortField value) noexcept;
std::string_view searchSortDirectionName(SearchSortDirection value) noexcept;

// The value with exactly that name (case-sensitive), or none.
std::optional<SearchField> searchFieldFromName(std::string_view name) noexcept;
std::optional<SearchMode> searchModeFromName(std::string_view name) noexcept;
std::optional<SearchSortField> searchSortFieldFromName(std::string_view name) noexcept;
std::optional<SearchSortDirection> searchSortDirectionFromName(std::string_view name) noexcept;

// The fields SearchOptions::copyWith replaces; absent ones are kept.
struct SearchOptionsChanges {
    std::optional<SearchField> field = std::nullopt;
    std::optional<SearchMode> mode = std::nullopt;
    std::optional<bool> caseSensitive = std::nullopt;
    std::optional<SearchSortField> sortField = std::nullopt;
    std::optional<SearchSortDirection> sortDirection = std::nullopt;
};

struct SearchOptions {
    SearchField field{};
    SearchMode mode{};
    bool caseSensitive = false;
    SearchSortField sortField{};
    SearchSortDirection sortDirection{};

    // Compact JSON with the members "field", "mode", "caseSensitive",
    // "sortField", "sortDirection" in this order; caseSensitive is a JSON
    // boolean, the others are names.
    std::string toJson() const;

    // The record held by a stored text, or none when the text is not a JSON
    // object, a member is missing or of the wrong JSON type (all five are
    // checked before any name), or a name is not exactly one of its
    // enumeration's. Other members are ignored. Never throws.
    static std::optional<SearchOptions> fromJson(std::string_view text);

    // A copy with the given fields replaced: copyWith({.mode = SearchMode::regex}).
    SearchOptions copyWith(const SearchOptionsChanges& changes) const;

    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

}  // namespace mivor::db

// Combines the five fields in declaration order.
template <>
struct std::hash<mivor::db::SearchOptions> {
    std::size_t operator()(const mivor::db::SearchOptions& options) const noexcept;
};
