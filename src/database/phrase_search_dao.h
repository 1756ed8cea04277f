#pragma once

// Phrase search: the phrases of one deck whose content, cue or either matches
// a query through one of the four search SQL functions (search_udfs.h), one
// page of 50 at a time in the chosen order. Runs on the worker thread, on the
// caller's transaction when there is one.
//
// Statement text: only texts chosen by the enumerations (function name,
// columns, order, index) and the two integers of LIMIT and OFFSET enter it;
// the query and the flag are bound parameters.
//
// Ordering: every ORDER BY ends with phrase_uuid in the sort's direction, so
// rows that tie on the sort keys keep one order across the page statements
// and scrolling never repeats or skips a phrase.
//
// Access path: every statement walks idx_phrases_deck_created (named with
// INDEXED BY, which changes no result). Unless a page fills early, a search
// calls its function on every phrase of the deck, and that index visits them
// in table order. Left to itself SQLite walks idx_phrases_deck_cue instead, a
// random table look-up per row: about four times slower on a deck of 100 000
// phrases. The text indices would serve a text sort whose page fills within
// the first rows, but a query with few hits then pays those random look-ups
// over the whole deck; the creation index bounds every search to one ordered
// walk and, for the creation sort, stops as soon as the page is full.

#include "core/clock.h"
#include "database/rows/search_options.h"
#include "database/rows/search_result_page.h"
#include "database/search_deadline.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivor::db {

class DatabaseConnection;

// "mivor_fuzzy_match", "mivor_regex_match", "mivor_exact_match" or
// "mivor_substr_match".
std::string_view searchFunctionName(SearchMode mode) noexcept;

// The search shared by the four data-access objects below, which differ only
// in their function. They hold nothing but the connection and the clock that
// deadlines are read on.
class PhraseSearchDao {
public:
    static constexpr std::int64_t kPageSize = 50;

    // Page `page` (from 0) of the deck's live phrases whose `field` matches
    // `query`, at most kPageSize rows, sorted by `sortField` in `direction`:
    // created: creation time; lastAnswer: ascending, the answered phrases
    // from the oldest answer on and then the never-answered ones from the
    // oldest created on, descending the exact reverse; content, cue: code
    // points, ties by creation time, in the same direction. With `field`
    // both, a phrase matching in both texts appears once. The total over all
    // pages only when `includeTotalCount` (a second statement, atomic with
    // the page only inside the caller's transaction).
    //
    // Throws: the UUID conversion's failure for a malformed deck text;
    // ArgumentError (page) for a negative page or one whose offset does not
    // fit in 64 bits; the deadline's failure when a statement runs past
    // `deadline` (see search_deadline.h); SQLite's and the row mapping's
    // failures unchanged. An invalid regular expression is no failure: it
    // matches nothing.
    SearchResultPage search(std::string_view deckUuid, std::string_view query, SearchField field,
                            bool caseSensitive, SearchSortField sortField,
                            SearchSortDirection direction, std::int64_t page,
                            bool includeTotalCount,
                            const std::optional<SearchDeadline>& deadline = std::nullopt);

    SearchMode mode() const noexcept { return m_mode; }

protected:
    // `clock` reads deadlines; both must outlive the object.
    PhraseSearchDao(DatabaseConnection& connection, const core::Clock& clock, SearchMode mode);
    ~PhraseSearchDao() = default;
    PhraseSearchDao(const PhraseSearchDao&) = delete;
    PhraseSearchDao& operator=(const PhraseSearchDao&) = delete;

private:
    DatabaseConnection& m_connection;
    const core::Clock& m_clock;
    SearchMode m_mode;
};

// mivor_fuzzy_match: the query's characters in order, gaps allowed.
class FuzzySearchDao final : public PhraseSearchDao {
public:
    FuzzySearchDao(DatabaseConnection& connection, const core::Clock& clock)
        : PhraseSearchDao(connection, clock, SearchMode::fuzzy) {}
};

// mivor_regex_match: the query as an ECMAScript regular expression.
class RegexSearchDao final : public PhraseSearchDao {
public:
    RegexSearchDao(DatabaseConnection& connection, const core::Clock& clock)
        : PhraseSearchDao(connection, clock, SearchMode::regex) {}
};

// mivor_exact_match: the whole text equals the query.
class ExactSearchDao final : public PhraseSearchDao {
public:
    ExactSearchDao(DatabaseConnection& connection, const core::Clock& clock)
        : PhraseSearchDao(connection, clock, SearchMode::exact) {}
};

// mivor_substr_match: the query occurs in the text.
class SubstrSearchDao final : public PhraseSearchDao {
public:
    SubstrSearchDao(DatabaseConnection& connection, const core::Clock& clock)
        : PhraseSearchDao(connection, clock, SearchMode::substr) {}
};

}  // namespace mivor::db
