/*
 * Builds and keeps each deck's search history in SQL. record and a touching lookup both take their
 * stamp from monotonicStamp inside the same transaction as their write, so the stamp read and the
 * write it feeds go together. record then trims the deck to kMaxQueriesPerDeck distinct queries.
 * The other reads and updates are single statements that leave stamps alone.
 */
#include "database/search_history_dao.h"

#include "database/database_connection.h"

#include <algorithm>

namespace mivor::db {

namespace {

// Columns are read by name, so the SELECT lists may put them in any order. NULL blobs become
// absent optionals. The query column is not part of the row.
SearchHistoryRow readRow(const ResultRow& row) {
    return SearchHistoryRow{row.text("result_signature"), row.text("source"),
                            row.optionalText("scroll_blob"), row.optionalText("grep_aux_blob"),
                            row.integer("last_used_at")};
}

}  // namespace

SearchHistoryDao::SearchHistoryDao(DatabaseConnection& connection) : m_connection(connection) {}

// Next stamp is one past the deck's highest stored stamp (1 for an empty deck), unless the clock
// is already ahead. Example: stored max 1000, now 900 (clock went back) gives 1001; now 1000 gives
// 1001; now 2000 gives 2000.
std::int64_t SearchHistoryDao::monotonicStamp(std::string_view deckUuid, std::int64_t nowMicros) {
    const std::int64_t next =
        m_connection
            .select(
                "SELECT COALESCE(MAX(last_used_at), 0) + 1 AS next_stamp FROM "
                "search_history_records WHERE deck_uuid = ?",
                {SqlValue::uuid(deckUuid)})
            .at(0)
            .integer("next_stamp");
    return std::max(next, nowMicros);
}

std::optional<SearchHistoryRow> SearchHistoryDao::selectRow(
    std::string_view deckUuid, std::string_view query, const std::optional<std::string>& source) {
    std::optional<ResultRow> row;
    // Without a source the newest row of the query wins, whichever source it has.
    if (source) {
        row = m_connection.selectFirst(
            "SELECT source, result_signature, scroll_blob, grep_aux_blob, last_used_at FROM "
            "search_history_records WHERE deck_uuid = ? AND query = ? AND source = ?",
            {SqlValue::uuid(deckUuid), query, *source});
    } else {
        row = m_connection.selectFirst(
            "SELECT source, result_signature, scroll_blob, grep_aux_blob, last_used_at FROM "
            "search_history_records WHERE deck_uuid = ? AND query = ? ORDER BY last_used_at DESC "
            "LIMIT 1",
            {SqlValue::uuid(deckUuid), query});
    }
    if (!row) {
        return std::nullopt;
    }
    return readRow(*row);
}

void SearchHistoryDao::record(std::string_view deckUuid, std::string_view query,
                              std::string_view source, std::string_view resultSignature,
                              const std::optional<std::string>& scrollBlob,
                              const std::optional<std::string>& grepAuxBlob,
                              std::int64_t nowMicros) {
    // Converted once, before the transaction opens, and bound three times below; a malformed UUID
    // throws before anything is written.
    const SqlValue deck = SqlValue::uuid(deckUuid);
    m_connection.transaction([&] {
        // Taken inside the transaction, so the max read and the insert see the same rows.
        const std::int64_t stamp = monotonicStamp(deckUuid, nowMicros);
        m_connection.execute(
            "INSERT OR REPLACE INTO search_history_records (deck_uuid, query, source, "
            "result_signature, scroll_blob, grep_aux_blob, last_used_at) VALUES (?, ?, ?, ?, ?, "
            "?, ?)",
            {deck, query, source, resultSignature, scrollBlob, grepAuxBlob, stamp});
        // Queries are ranked by their newest row, so several sources of one query count as one.
        // Example: with 51 queries, every row of the query whose newest stamp is oldest is
        // deleted, including the row just written if it is that query.
        m_connection.execute(
            "DELETE FROM search_history_records WHERE deck_uuid = ?   AND query NOT IN (    "
            "SELECT query FROM search_history_records     WHERE deck_uuid = ?     GROUP BY query "
            "    ORDER BY MAX(last_used_at) DESC     LIMIT ?  )",
            {deck, deck, kMaxQueriesPerDeck});
    });
}

std::optional<SearchHistoryRow> SearchHistoryDao::lookup(std::string_view deckUuid,
                                                         std::int64_t nowMicros,
                                                         std::string_view query,
                                                         const std::optional<std::string>& source,
                                                         bool touch) {
    // A plain read: no transaction and no stamp change.
    if (!touch) {
        return selectRow(deckUuid, query, source);
    }
    return m_connection.transaction([&]() -> std::optional<SearchHistoryRow> {
        std::optional<SearchHistoryRow> row = selectRow(deckUuid, query, source);
        if (!row) {
            return std::nullopt;
        }
        const std::int64_t stamp = monotonicStamp(deckUuid, nowMicros);
        // Uses the found row's source, so a lookup without a source refreshes exactly the row it
        // chose.
        m_connection.execute(
            "UPDATE search_history_records SET last_used_at = ? WHERE deck_uuid = ? AND query = ? "
            "AND source = ?",
            {stamp, SqlValue::uuid(deckUuid), query, row->source});
        // Lets the caller see the new stamp without reading the row again.
        row->lastUsedAt = stamp;
        return row;
    });
}

std::optional<std::pair<std::string, SearchHistoryRow>> SearchHistoryDao::lookupLatestRow(
    std::string_view deckUuid) {
    // Also selects query, because readRow does not read that column.
    const auto row = m_connection.selectFirst(
        "SELECT query, source, result_signature, scroll_blob, grep_aux_blob, last_used_at FROM "
        "search_history_records WHERE deck_uuid = ? ORDER BY last_used_at DESC LIMIT 1",
        {SqlValue::uuid(deckUuid)});
    if (!row) {
        return std::nullopt;
    }
    return std::make_pair(row->text("query"), readRow(*row));
}

void SearchHistoryDao::updateScrollBlob(std::string_view deckUuid, std::string_view query,
                                        const std::optional<std::string>& scrollBlob,
                                        std::string_view source) {
    // Leaves last_used_at unchanged, so updating the scroll position does not reorder the history.
    // An absent blob binds NULL.
    m_connection.execute(
        "UPDATE search_history_records SET scroll_blob = ? WHERE deck_uuid = ? AND query = ? AND "
        "source = ?",
        {scrollBlob, SqlValue::uuid(deckUuid), query, source});
}

void SearchHistoryDao::clearDeck(std::string_view deckUuid) {
    m_connection.execute("DELETE FROM search_history_records WHERE deck_uuid = ?",
                         {SqlValue::uuid(deckUuid)});
}

}  // namespace mivor::db
