#pragma once

// Phrase search: the phrases of one deck whose content, cue or either matches
// a query through one of the four search SQL functions (search_udfs.h), one
// page of 50 at a time in the chosen order. Runs on the worker thread, on the
// caller's transaction when there is one.
//
// One pass: a search walks the deck once, in chunks of at most kChunkRows
// phrases, calling its function once per phrase and searched text, along one
// of two walks (see Access path below). Of the matching
// phrases it keeps their count (the total) and the best page-end's worth of
// sort keys; the page is cut from those and its rows read by rowid. The
// caller may run other work between chunks (the worker yields there), so no
// search holds the worker for longer than one chunk. The result equals one
// statement's: the sort keys are the ORDER BY below compared as SQLite
// compares them. A phrase changed between chunks is seen as it is when its
// chunk runs; one deleted between chunks is listed or not, never twice.
//
// Statement text: only texts chosen by the enumerations (function name,
// columns, sort keys, index) enter it; the query, the flag and the cursors are
// bound parameters.
//
// Ordering: every sort ends with phrase_uuid in the sort's direction, so
// rows that tie on the sort keys keep one order across pages and scrolling
// never repeats or skips a phrase.
//
// Access path, chosen before the first chunk by the deck's share of the
// table:
// - the index walk: chunks along idx_phrases_deck_created (keyset on
//   creation time and rowid), a table look-up per phrase of the deck. Where
//   the rows are not stored in creation order (a synchronised file) each
//   look-up is a random read, and the walk costs several times a plain scan
//   of the whole table.
// - the table walk: chunks of kChunkRows consecutive rowids of the table
//   (NOT INDEXED), every row read in storage order and only the deck's
//   tested. It serves a deck whose rows (removed phrases included, which the
//   index walk looks up too) are at least 1/kTableWalkShareDivisor of the
//   table's rowid range, unless the search may stop early (creation order,
//   ascending, no total), which needs the index's order.
// Both give the same page and total. Left to itself SQLite walks
// idx_phrases_deck_cue instead, a random table look-up per row.
//
// A regular expression that keeps giving up (the engine's limits stop it on
// value after value, as (a+)+$ does on long runs of "a") would make the search
// crawl through the deck; after kGiveUpLimit such values the search fails
// with "Regular expression too complex".

#include "core/clock.h"
#include "database/rows/search_options.h"
#include "database/rows/search_result_page.h"
#include "database/search_deadline.h"
#include "database/sql_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;
class ResultRow;

// "mivor_fuzzy_match", "mivor_regex_match", "mivor_exact_match" or
// "mivor_substr_match".
std::string_view searchFunctionName(SearchMode mode) noexcept;

// One search under way: walks the deck chunk by chunk (see the file comment).
// Made by PhraseSearchDao::start. It refers to the connection and the clock,
// which must outlive it. Worker thread only; nothing of it stays open
// between chunks (no statement, no transaction), so other statements may run
// there, this search's own reads included.
class PhraseSearchScan {
public:
    // Phrases a chunk reads at most.
    static constexpr std::int64_t kChunkRows = 2000;
    // Values on which a regular expression may give up before the search
    // fails.
    static constexpr std::uint32_t kGiveUpLimit = 16;
    // The table walk serves a deck of at least 1/kTableWalkShareDivisor of
    // the table's rowid range (removed phrases count).
    static constexpr std::int64_t kTableWalkShareDivisor = 2;

    enum class Walk { creationIndex, table };

    // The walk this search takes, once chosen (at its first chunk).
    std::optional<Walk> walk() const noexcept { return m_walk; }

    // Whether every chunk has been read.
    bool done() const noexcept { return m_done; }

    // Reads the next chunk. Throws: the deadline's failure when a statement
    // runs past it; PlainException "Regular expression too complex" once the
    // search's regular expression has given up on kGiveUpLimit values;
    // SQLite's failures. A failed scan must not be continued.
    void scanChunk();

    // The page and, when asked for, the total. Call after done(). Throws the
    // row mapping's and SQLite's failures.
    SearchResultPage finish();

    PhraseSearchScan(PhraseSearchScan&&) noexcept = default;
    PhraseSearchScan(const PhraseSearchScan&) = delete;
    PhraseSearchScan& operator=(const PhraseSearchScan&) = delete;
    PhraseSearchScan& operator=(PhraseSearchScan&&) = delete;
    ~PhraseSearchScan() = default;

private:
    friend class PhraseSearchDao;

    struct Candidate {
        std::int64_t rowid = 0;
        std::vector<SqlValue> keys;
    };
    struct Cursor {
        std::int64_t createdAt = 0;
        std::int64_t rowid = 0;
    };

    PhraseSearchScan(DatabaseConnection& connection, const core::Clock& clock, SearchMode mode,
                     std::string_view deckUuid, std::string_view query, SearchField field,
                     bool caseSensitive, SearchSortField sortField, SearchSortDirection direction,
                     std::int64_t page, bool includeTotalCount,
                     std::optional<SearchDeadline> deadline);

    // The rowids the table walk reads: from `next` up to `last`, as read
    // when the walk was chosen (its last chunk has no upper bound).
    struct RowidRange {
        std::int64_t next = 0;
        std::int64_t last = 0;
    };

    Walk chooseWalk();
    bool scanIndexChunk();
    bool scanTableChunk();
    void runChunk(const std::string& sql, const SqlParams& params);
    std::optional<Cursor> chunkEnd();
    void collect(const std::vector<ResultRow>& rows);
    bool before(const std::vector<SqlValue>& a, const std::vector<SqlValue>& b) const;
    bool pageSettled() const;

    DatabaseConnection& m_connection;
    const core::Clock& m_clock;
    std::optional<SearchDeadline> m_deadline;
    bool m_regex;
    SqlValue m_deck;
    SqlParams m_conditionParams;
    std::string m_chunkSql;           // an index chunk with an upper bound
    std::string m_lastChunkSql;       // the index chunk that runs to the deck's end
    std::string m_tableChunkSql;      // a table chunk with an upper bound
    std::string m_lastTableChunkSql;  // the table chunk that runs to the table's end
    std::vector<bool> m_descending;  // per sort key
    std::int64_t m_offset;
    std::int64_t m_keep;  // candidates kept: the best offset + one page
    bool m_includeTotalCount;
    bool m_stopsWhenSettled;
    std::optional<Walk> m_walk;
    std::optional<Cursor> m_cursor;  // the index walk's last phrase read
    RowidRange m_rowids;             // the table walk's rowids still to read
    bool m_done = false;
    std::int64_t m_total = 0;
    std::uint32_t m_gaveUp = 0;
    // A heap whose front is the worst kept candidate.
    std::vector<Candidate> m_kept;
};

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
    // pages only when `includeTotalCount` (counted in the same pass, atomic
    // with the page only inside the caller's transaction).
    //
    // Throws: the UUID conversion's failure for a malformed deck text;
    // ArgumentError (page) for a negative page or one whose offset does not
    // fit in 64 bits; the deadline's failure when a statement runs past
    // `deadline` (see search_deadline.h); PlainException "Regular expression
    // too complex" (see the file comment); SQLite's and the row mapping's
    // failures unchanged. An invalid regular expression is no failure: it
    // matches nothing. Runs every chunk at once; start() lets the caller run
    // other work between chunks.
    SearchResultPage search(std::string_view deckUuid, std::string_view query, SearchField field,
                            bool caseSensitive, SearchSortField sortField,
                            SearchSortDirection direction, std::int64_t page,
                            bool includeTotalCount,
                            const std::optional<SearchDeadline>& deadline = std::nullopt);

    // The same search, not yet started: the caller calls scanChunk() until
    // done() and then finish(). Throws the argument failures of search()
    // before any statement.
    PhraseSearchScan start(std::string_view deckUuid, std::string_view query, SearchField field,
                           bool caseSensitive, SearchSortField sortField,
                           SearchSortDirection direction, std::int64_t page, bool includeTotalCount,
                           std::optional<SearchDeadline> deadline = std::nullopt);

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
