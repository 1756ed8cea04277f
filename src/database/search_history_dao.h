#pragma once

// Data access of search_history_records: per deck, the earlier searches with
// their result signature and saved blobs, at most 50 distinct queries. Use
// stamps (µs) strictly increase within a deck even when the clock goes back
// or two uses share a microsecond. Runs on the worker thread.

#include "database/rows/search_history_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mivor::db {

class DatabaseConnection;

class SearchHistoryDao {
public:
    // Distinct queries kept per deck.
    static constexpr std::int64_t kMaxQueriesPerDeck = 50;

    explicit SearchHistoryDao(DatabaseConnection& connection);

    // In one transaction (a savepoint inside the caller's): stores the
    // (deck, query, source) row with every column as given (absent blobs as
    // NULL) and a fresh stamp, then deletes every row of the deck whose query
    // is not among its kMaxQueriesPerDeck most recently used.
    void record(std::string_view deckUuid, std::string_view query, std::string_view source,
                std::string_view resultSignature, const std::optional<std::string>& scrollBlob,
                const std::optional<std::string>& grepAuxBlob, std::int64_t nowMicros);

    // The row of (deck, query, source), or without a source the query's most
    // recently used row; none when there is none. With `touch`, in one
    // transaction, the found row gets a fresh stamp, which the answer carries.
    std::optional<SearchHistoryRow> lookup(std::string_view deckUuid, std::int64_t nowMicros,
                                           std::string_view query,
                                           const std::optional<std::string>& source, bool touch);

    // The deck's most recently used row as (query, row), or none.
    std::optional<std::pair<std::string, SearchHistoryRow>> lookupLatestRow(
        std::string_view deckUuid);

    // Sets the scroll blob of the (deck, query, source) row; no row, no change.
    void updateScrollBlob(std::string_view deckUuid, std::string_view query,
                          const std::optional<std::string>& scrollBlob, std::string_view source);

    // Deletes the deck's search history.
    void clearDeck(std::string_view deckUuid);

private:
    std::int64_t monotonicStamp(std::string_view deckUuid, std::int64_t nowMicros);
    std::optional<SearchHistoryRow> selectRow(std::string_view deckUuid, std::string_view query,
                                              const std::optional<std::string>& source);

    DatabaseConnection& m_connection;
};

}  // namespace mivor::db
