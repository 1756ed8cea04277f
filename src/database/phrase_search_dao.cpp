#include "database/phrase_search_dao.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/search_udfs.h"
#include "database/typed_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// How a search runs (the header says what it promises): PhraseSearchScan
// cuts the deck into chunks by creation time and rowid, asks SQLite only for
// each chunk's matching rows with their sort keys, and keeps the best
// page-end's worth in a heap ordered as SQLite's ORDER BY would order them
// (compareSqlValues mirrors the storage-class order and the BINARY
// collation). The page's rows are read by rowid at the end. Nothing here may
// put user text into a statement's text: queries and cursors are bound.

namespace mivor::db {

namespace {

constexpr std::int64_t kLastPage =
    std::numeric_limits<std::int64_t>::max() / PhraseSearchDao::kPageSize;

// One key of a sort: an expression over the row and its direction.
struct SortKey {
    std::string_view expression;
    bool descending;
};

constexpr std::string_view kNeverAnsweredLastAscending =
    "(CASE WHEN last_answered_at IS NULL THEN 1 ELSE 0 END)";
constexpr std::string_view kNeverAnsweredFirstAscending =
    "(CASE WHEN last_answered_at IS NULL THEN 0 ELSE 1 END)";
constexpr std::string_view kLastAnswerOrCreated =
    "(CASE WHEN last_answered_at IS NULL THEN created_at ELSE last_answered_at END)";

// The ORDER BY of a search, key by key: by last answer, ascending lists the
// answered phrases from the oldest last answer on and then the never-answered
// ones from the oldest created on; descending is the exact reverse. Text sorts
// compare code points (BINARY) and break ties by creation time.
std::vector<SortKey> sortKeys(SearchSortField sortField, SearchSortDirection direction) {
    const bool descending = direction == SearchSortDirection::desc;
    switch (sortField) {
        case SearchSortField::created:
            return {{"created_at", descending}, {"phrase_uuid", descending}};
        case SearchSortField::lastAnswer:
            return {
                {descending ? kNeverAnsweredFirstAscending : kNeverAnsweredLastAscending, false},
                {kLastAnswerOrCreated, descending},
                {"phrase_uuid", descending}};
        case SearchSortField::content:
            return {
                {"content", descending}, {"created_at", descending}, {"phrase_uuid", descending}};
        case SearchSortField::cue:
            break;
    }
    return {{"cue", descending}, {"created_at", descending}, {"phrase_uuid", descending}};
}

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

SqlParams conditionParameters(std::string_view query, SearchField field, bool caseSensitive) {
    SqlParams params{query, caseSensitive ? 1 : 0};
    if (field == SearchField::both) {
        params.emplace_back(query);
        params.emplace_back(caseSensitive ? 1 : 0);
    }
    return params;
}

// The chunk statement: the keys of the live matching phrases read after the
// cursor and, unless `last`, up to the chunk's end. The bounds on created_at
// alone let SQLite narrow the index range; the rowid terms cut ties.
std::string chunkSql(std::string_view function, SearchField field, const std::vector<SortKey>& keys,
                     bool last) {
    std::string sql = "SELECT rowid";
    for (const SortKey& key : keys) {
        sql += ", ";
        sql += key.expression;
    }
    sql +=
        " FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND created_at >= ? "
        "AND (created_at > ? OR rowid > ?)";
    if (!last) {
        sql += " AND created_at <= ? AND (created_at < ? OR rowid <= ?)";
    }
    sql += " AND deleted_at IS NULL AND " + condition(function, field);
    return sql;
}

// The table walk's chunk statement: the keys of the deck's live matching
// phrases among the rowids from the first bound on and, unless `last`,
// below the second. NOT INDEXED keeps SQLite on the rowid range.
std::string tableChunkSql(std::string_view function, SearchField field,
                          const std::vector<SortKey>& keys, bool last) {
    std::string sql = "SELECT rowid";
    for (const SortKey& key : keys) {
        sql += ", ";
        sql += key.expression;
    }
    sql += " FROM phrases NOT INDEXED WHERE rowid >= ?";
    if (!last) {
        sql += " AND rowid < ?";
    }
    sql += " AND deck_uuid = ? AND deleted_at IS NULL AND " + condition(function, field);
    return sql;
}

// The storage classes in SQLite's sort order; INTEGER and REAL compare as
// numbers.
int classRank(const SqlValue::Storage& value) {
    switch (value.index()) {
        case 0:
            return 0;
        case 1:
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return 3;
    }
}

template <typename Bytes>
int compareBytes(const Bytes& a, const Bytes& b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (byBytes != 0) {
        return byBytes;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two values as ORDER BY with the BINARY collation does.
int compareSqlValues(const SqlValue& left, const SqlValue& right) {
    const SqlValue::Storage& a = left.storage();
    const SqlValue::Storage& b = right.storage();
    const int rankA = classRank(a);
    const int rankB = classRank(b);
    if (rankA != rankB) {
        return rankA < rankB ? -1 : 1;
    }
    switch (rankA) {
        case 0:
            return 0;
        case 1:
            if (a.index() == 1 && b.index() == 1) {
                return threeWay(std::get<std::int64_t>(a), std::get<std::int64_t>(b));
            }
            {
                const auto asNumber = [](const SqlValue::Storage& value) -> long double {
                    return value.index() == 1
                               ? static_cast<long double>(std::get<std::int64_t>(value))
                               : static_cast<long double>(std::get<double>(value));
                };
                return threeWay(asNumber(a), asNumber(b));
            }
        case 2:
            return compareBytes(std::get<std::string>(a), std::get<std::string>(b));
        default:
            return compareBytes(std::get<Bytes>(a), std::get<Bytes>(b));
    }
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

PhraseSearchScan::PhraseSearchScan(DatabaseConnection& connection, const core::Clock& clock,
                                   SearchMode mode, std::string_view deckUuid,
                                   std::string_view query, SearchField field, bool caseSensitive,
                                   SearchSortField sortField, SearchSortDirection direction,
                                   std::int64_t page, bool includeTotalCount,
                                   std::optional<SearchDeadline> deadline)
    : m_connection(connection),
      m_clock(clock),
      m_deadline(std::move(deadline)),
      m_regex(mode == SearchMode::regex),
      m_deck(SqlValue::uuid(deckUuid)),
      m_conditionParams(conditionParameters(query, field, caseSensitive)),
      m_offset(page * PhraseSearchDao::kPageSize),
      m_keep(m_offset > std::numeric_limits<std::int64_t>::max() - PhraseSearchDao::kPageSize
                 ? std::numeric_limits<std::int64_t>::max()
                 : m_offset + PhraseSearchDao::kPageSize),
      m_includeTotalCount(includeTotalCount),
      m_stopsWhenSettled(!includeTotalCount && sortField == SearchSortField::created &&
                         direction == SearchSortDirection::asc) {
    const std::vector<SortKey> keys = sortKeys(sortField, direction);
    m_chunkSql = chunkSql(searchFunctionName(mode), field, keys, false);
    m_lastChunkSql = chunkSql(searchFunctionName(mode), field, keys, true);
    m_tableChunkSql = tableChunkSql(searchFunctionName(mode), field, keys, false);
    m_lastTableChunkSql = tableChunkSql(searchFunctionName(mode), field, keys, true);
    for (const SortKey& key : keys) {
        m_descending.push_back(key.descending);
    }
}

bool PhraseSearchScan::before(const std::vector<SqlValue>& a,
                              const std::vector<SqlValue>& b) const {
    for (std::size_t i = 0; i < m_descending.size(); ++i) {
        const int order = compareSqlValues(a[i], b[i]);
        if (order != 0) {
            return m_descending[i] ? order > 0 : order < 0;
        }
    }
    return false;
}

std::optional<PhraseSearchScan::Cursor> PhraseSearchScan::chunkEnd() {
    SqlParams params{m_deck};
    std::string sql =
        "SELECT created_at, rowid FROM phrases INDEXED BY idx_phrases_deck_created WHERE "
        "deck_uuid = ?";
    if (m_cursor) {
        sql += " AND created_at >= ? AND (created_at > ? OR rowid > ?)";
        params.insert(params.end(), {m_cursor->createdAt, m_cursor->createdAt, m_cursor->rowid});
    }
    sql += " ORDER BY created_at, rowid LIMIT 1 OFFSET " + std::to_string(kChunkRows - 1);
    const std::optional<ResultRow> row = m_connection.selectFirst(sql, params);
    if (!row) {
        return std::nullopt;
    }
    return Cursor{row->integer("created_at"), row->integer("rowid")};
}

void PhraseSearchScan::collect(const std::vector<ResultRow>& rows) {
    const auto worse = [this](const Candidate& a, const Candidate& b) {
        return before(a.keys, b.keys);
    };
    // Once the heap is full most rows only count: they are compared where
    // they stand and copied only when they enter.
    const auto beatsWorst = [this](const ResultRow& row) {
        const std::vector<SqlValue>& worst = m_kept.front().keys;
        for (std::size_t i = 0; i < m_descending.size(); ++i) {
            const int order = compareSqlValues(row.at(i + 1), worst[i]);
            if (order != 0) {
                return m_descending[i] ? order > 0 : order < 0;
            }
        }
        return false;
    };
    const auto keysOf = [this](const ResultRow& row) {
        std::vector<SqlValue> keys;
        keys.reserve(m_descending.size());
        for (std::size_t i = 1; i < row.size(); ++i) {
            keys.push_back(row.at(i));
        }
        return keys;
    };
    for (const ResultRow& row : rows) {
        ++m_total;
        if (static_cast<std::int64_t>(m_kept.size()) < m_keep) {
            m_kept.push_back(Candidate{std::get<std::int64_t>(row.at(0).storage()), keysOf(row)});
            std::push_heap(m_kept.begin(), m_kept.end(), worse);
        } else if (beatsWorst(row)) {
            std::pop_heap(m_kept.begin(), m_kept.end(), worse);
            m_kept.back() = Candidate{std::get<std::int64_t>(row.at(0).storage()), keysOf(row)};
            std::push_heap(m_kept.begin(), m_kept.end(), worse);
        }
    }
}

// Without a total, a search by creation time, ascending, is over once the
// page is full and every phrase still to read was created after the worst
// one kept: the chunks walk the deck in that order.
bool PhraseSearchScan::pageSettled() const {
    if (!m_stopsWhenSettled || static_cast<std::int64_t>(m_kept.size()) < m_keep || !m_cursor) {
        return false;
    }
    const SqlValue::Storage& worstCreated = m_kept.front().keys.front().storage();
    return worstCreated.index() == 1 && m_cursor->createdAt > std::get<std::int64_t>(worstCreated);
}

PhraseSearchScan::Walk PhraseSearchScan::chooseWalk() {
    if (m_stopsWhenSettled) {
        return Walk::creationIndex;
    }
    // The table walk reads the table's whole rowid range, so the deck's share
    // is taken of that range (gaps left by removed rows count as rows). The
    // index walk looks up each of the deck's rows, removed ones too, so those
    // count for the deck: the table's rows (counted from its pages, not row
    // by row) less the other decks' rows, which are few where it matters.
    const ResultRow table =
        m_connection
            .select(
                "SELECT (SELECT MIN(rowid) FROM phrases) AS first, (SELECT MAX(rowid) FROM "
                "phrases) AS last, (SELECT COUNT(*) FROM phrases) AS total")
            .at(0);
    const std::optional<std::int64_t> first = table.optionalInteger("first");
    const std::optional<std::int64_t> last = table.optionalInteger("last");
    const std::int64_t total = table.integer("total");
    if (!first || !last) {
        return Walk::creationIndex;
    }
    // Compared unsigned: the distance between two rowids may not fit a signed
    // 64-bit value.
    const std::uint64_t needed =
        (static_cast<std::uint64_t>(*last) - static_cast<std::uint64_t>(*first)) /
            static_cast<std::uint64_t>(kTableWalkShareDivisor) +
        1;
    if (static_cast<std::uint64_t>(total) < needed) {
        return Walk::creationIndex;
    }
    // Counting stops once the other decks hold too many rows for the deck to
    // reach its share.
    const std::uint64_t othersAllowed = static_cast<std::uint64_t>(total) - needed;
    const std::int64_t others =
        m_connection
            .select(
                "SELECT COUNT(*) AS cnt FROM (SELECT 1 FROM phrases INDEXED BY "
                "idx_phrases_deck_created WHERE deck_uuid < ? UNION ALL SELECT 1 FROM phrases "
                "INDEXED BY idx_phrases_deck_created WHERE deck_uuid > ? LIMIT ?)",
                {m_deck, m_deck, static_cast<std::int64_t>(othersAllowed + 1)})
            .at(0)
            .integer("cnt");
    if (static_cast<std::uint64_t>(others) > othersAllowed) {
        return Walk::creationIndex;
    }
    m_rowids = RowidRange{*first, *last};
    return Walk::table;
}

void PhraseSearchScan::runChunk(const std::string& sql, const SqlParams& params) {
    // A scan that failed is not continued, so only a chunk that ran adds its
    // give-ups.
    std::optional<RegexGiveUpWatch> watch;
    if (m_regex) {
        watch.emplace(m_connection.rawHandle(), kGiveUpLimit - m_gaveUp);
    }
    const std::vector<ResultRow> rows = m_connection.select(sql, params);
    if (watch) {
        m_gaveUp += watch->gaveUp();
    }
    collect(rows);
}

bool PhraseSearchScan::scanIndexChunk() {
    const std::optional<Cursor> end = chunkEnd();
    SqlParams params{m_deck};
    const Cursor from = m_cursor.value_or(
        Cursor{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()});
    params.insert(params.end(), {from.createdAt, from.createdAt, from.rowid});
    if (end) {
        params.insert(params.end(), {end->createdAt, end->createdAt, end->rowid});
    }
    params.insert(params.end(), m_conditionParams.begin(), m_conditionParams.end());
    runChunk(end ? m_chunkSql : m_lastChunkSql, params);
    m_cursor = end;
    return !end;
}

bool PhraseSearchScan::scanTableChunk() {
    // Compared unsigned: the distance between two rowids may not fit a signed
    // 64-bit value.
    const bool last =
        static_cast<std::uint64_t>(m_rowids.last) - static_cast<std::uint64_t>(m_rowids.next) <
        static_cast<std::uint64_t>(kChunkRows);
    SqlParams params{m_rowids.next};
    if (!last) {
        params.emplace_back(m_rowids.next + kChunkRows);
    }
    params.push_back(m_deck);
    params.insert(params.end(), m_conditionParams.begin(), m_conditionParams.end());
    runChunk(last ? m_lastTableChunkSql : m_tableChunkSql, params);
    if (!last) {
        m_rowids.next += kChunkRows;
    }
    return last;
}

void PhraseSearchScan::scanChunk() {
    if (m_done) {
        return;
    }
    runBeforeDeadline(m_connection, m_clock, m_deadline, [&] {
        // A deadline already past stops the search before its chunk, which
        // may read too few rows for the progress handler to look.
        if (m_deadline && m_clock.now() >= m_deadline->at) {
            throwDeadlineFailure(*m_deadline);
        }
        if (!m_walk) {
            m_walk = chooseWalk();
        }
        const bool last = *m_walk == Walk::table ? scanTableChunk() : scanIndexChunk();
        m_done = last || pageSettled();
    });
}

SearchResultPage PhraseSearchScan::finish() {
    if (!m_done) {
        throw core::StateError("The search has chunks left to read");
    }
    const auto worse = [this](const Candidate& a, const Candidate& b) {
        return before(a.keys, b.keys);
    };
    std::sort_heap(m_kept.begin(), m_kept.end(), worse);
    SearchResultPage result;
    if (m_offset < static_cast<std::int64_t>(m_kept.size())) {
        for (auto it = m_kept.begin() + m_offset; it != m_kept.end(); ++it) {
            // A phrase removed since its chunk is left out.
            if (std::optional<Phrase> phrase = selectFirstPhrase(
                    m_connection, "SELECT * FROM phrases WHERE rowid = ?", {it->rowid})) {
                result.items.push_back(std::move(*phrase));
            }
        }
    }
    if (m_includeTotalCount) {
        result.totalCount = m_total;
    }
    return result;
}

PhraseSearchDao::PhraseSearchDao(DatabaseConnection& connection, const core::Clock& clock,
                                 SearchMode mode)
    : m_connection(connection), m_clock(clock), m_mode(mode) {}

PhraseSearchScan PhraseSearchDao::start(std::string_view deckUuid, std::string_view query,
                                        SearchField field, bool caseSensitive,
                                        SearchSortField sortField, SearchSortDirection direction,
                                        std::int64_t page, bool includeTotalCount,
                                        std::optional<SearchDeadline> deadline) {
    if (page < 0 || page > kLastPage) {
        throw core::ArgumentError("Page out of range: " + std::to_string(page), "page");
    }
    return PhraseSearchScan(m_connection, m_clock, m_mode, deckUuid, query, field, caseSensitive,
                            sortField, direction, page, includeTotalCount, std::move(deadline));
}

SearchResultPage PhraseSearchDao::search(std::string_view deckUuid, std::string_view query,
                                         SearchField field, bool caseSensitive,
                                         SearchSortField sortField, SearchSortDirection direction,
                                         std::int64_t page, bool includeTotalCount,
                                         const std::optional<SearchDeadline>& deadline) {
    PhraseSearchScan scan = start(deckUuid, query, field, caseSensitive, sortField, direction, page,
                                  includeTotalCount, deadline);
    while (!scan.done()) {
        scan.scanChunk();
    }
    return scan.finish();
}

}  // namespace mivor::db
