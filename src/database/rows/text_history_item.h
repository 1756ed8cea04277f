#pragma once

// A row of text_history_items: one text a user typed in a deck (a search
// query, an answer, an added or edited phrase), exchanged with the service.
// Not the input-history message of the same name.

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct TextHistoryItem {
    std::string textHistoryItemUuid;
    std::string deckUuid;
    // A HistoryType value name, e.g. "HISTORY_TYPE_PENDING_ADDED".
    std::string historyType;
    std::string content;
    std::string cue;
    // Last use in µs.
    std::int64_t updatedAt = 0;
    std::optional<std::string> deviceUuid;

    friend bool operator==(const TextHistoryItem&, const TextHistoryItem&) = default;
};

}  // namespace mivor::db
