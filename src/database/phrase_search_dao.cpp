#include "database/phrase_search_dao.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/typed_rows.h"

#include <limits>
#include <string>

namespace mivor::db {

namespace {

constexpr std::int64_t kLastPage =
    std::numeric_limits<std::int64_t>::max() / PhraseSearchDao::kPageSize;

// The rows a search reads, before its condition, order and page.
constexpr std::string_view kFrom =
    "FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND deleted_at IS NULL "
    "AND (";

std::string condition(std::string_view function, SearchField field) {
    const std::string name(function);
    switch (field) {
        case SearchField::content:
            return name + "(content, ?, ?) = 1";
        case SearchField::cue:
            return name + "(cue, ?, ?) = 1";
        case SearchField::both:
            break;
    }
    return "(" + name + "(content, ?, ?) = 1 OR " + name + "(cue, ?, ?) = 1)";
}

SqlParams parameters(std::string_view deckUuid, std::string_view query, SearchField field,
                     bool caseSensitive) {
    SqlParams params{SqlValue::uuid(deckUuid), query, caseSensitive ? 1 : 0};
    if (field == SearchField::both) {
        params.emplace_back(query);
        params.emplace_back(caseSensitive ? 1 : 0);
    }
    return params;
}

std::string_view order(SearchSortField sortField, SearchSortDirection direction) {
    const bool ascending = direction == SearchSortDirection::asc;
    switch (sortField) {
        case SearchSortField::created:
            return ascending ? "created_at ASC, phrase_uuid ASC"
                             : "created_at DESC, phrase_uuid DESC";
        case SearchSortField::lastAnswer:
            return ascending
                       ? "(CASE WHEN last_answered_at IS NULL THEN 1 ELSE 0 END) ASC, (CASE WHEN "
                         "last_answered_at IS NULL THEN created_at ELSE last_answered_at END) ASC, "
                         "phrase_uuid ASC"
                       : "(CASE WHEN last_answered_at IS NULL THEN 0 ELSE 1 END) ASC, (CASE WHEN "
                         "last_answered_at IS NULL THEN created_at ELSE last_answered_at END) "
                         "DESC, phrase_uuid DESC";
        case SearchSortField::content:
            return ascending ? "content COLLATE BINARY ASC, created_at ASC, phrase_uuid ASC"
                             : "content COLLATE BINARY DESC, created_at DESC, phrase_uuid DESC";
        case SearchSortField::cue:
            break;
    }
    return ascending ? "cue COLLATE BINARY ASC, created_at ASC, phrase_uuid ASC"
                     : "cue COLLATE BINARY DESC, created_at DESC, phrase_uuid DESC";
}

}  // namespace

std::string_view searchFunctionName(SearchMode mode) noexcept {
    switch (mode) {
        case SearchMode::fuzzy:
            return "mivor_fuzzy_match";
        case SearchMode::regex:
            return "mivor_regex_match";
        case SearchMode::exact:
            return "mivor_exact_match";
        case SearchMode::substr:
            return "mivor_substr_match";
    }
    return {};
}

PhraseSearchDao::PhraseSearchDao(DatabaseConnection& connection, const core::Clock& clock,
                                 SearchMode mode)
    : m_connection(connection), m_clock(clock), m_mode(mode) {}

SearchResultPage PhraseSearchDao::search(std::string_view deckUuid, std::string_view query,
                                         SearchField field, bool caseSensitive,
                                         SearchSortField sortField, SearchSortDirection direction,
                                         std::int64_t page, bool includeTotalCount,
                                         const std::optional<SearchDeadline>& deadline) {
    if (page < 0 || page > kLastPage) {
        throw core::ArgumentError("Page out of range: " + std::to_string(page), "page");
    }
    const SqlParams params = parameters(deckUuid, query, field, caseSensitive);
    const std::string where =
        std::string(kFrom) + condition(searchFunctionName(m_mode), field) + ")";
    const std::string pageSql =
        "SELECT * " + where + " ORDER BY " + std::string(order(sortField, direction)) + " LIMIT " +
        std::to_string(kPageSize) + " OFFSET " + std::to_string(page * kPageSize);

    SearchResultPage result;
    std::vector<ResultRow> rows;
    runBeforeDeadline(m_connection, m_clock, deadline, [&] {
        rows = m_connection.select(pageSql, params);
        if (includeTotalCount) {
            result.totalCount =
                m_connection.select("SELECT COUNT(*) AS cnt " + where, params).at(0).integer("cnt");
        }
    });
    result.items.reserve(rows.size());
    for (const ResultRow& row : rows) {
        result.items.push_back(readPhrase(row));
    }
    return result;
}

}  // namespace mivor::db
