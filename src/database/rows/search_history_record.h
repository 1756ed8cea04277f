#pragma once

// A row of search_history_records: one earlier search of a deck from one
// source, with what the search screen needs to return to it. The two blobs
// are opaque texts of the search screens.

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct SearchHistoryRecord {
    std::string deckUuid;
    std::string query;
    // "deck", "grep:<dictionary>" or "lookup:<dictionary>".
    std::string source;
    std::string resultSignature;
    std::optional<std::string> scrollBlob;
    std::optional<std::string> grepAuxBlob;
    // Use stamp in µs, strictly increasing within a deck.
    std::int64_t lastUsedAt = 0;

    friend bool operator==(const SearchHistoryRecord&, const SearchHistoryRecord&) = default;
};

// What a search-history look-up answers for one (deck, query) row.
struct SearchHistoryRow {
    std::string resultSignature;
    std::string source;
    std::optional<std::string> scrollBlob;
    std::optional<std::string> grepAuxBlob;
    std::int64_t lastUsedAt = 0;

    friend bool operator==(const SearchHistoryRow&, const SearchHistoryRow&) = default;
};

}  // namespace mivor::db
