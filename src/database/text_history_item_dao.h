#pragma once

// Data access of text_history_items, the per-deck input history exchanged
// with the service. Content and cue hold at most 1000 characters each and
// not both are empty (table checks). Runs on the worker thread; the
// input-history writer wraps its upsert and clean-ups in its own transaction.

#include "database/rows/text_history_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

class TextHistoryItemDao {
public:
    // Items kept per deck by enforceCapForDeck.
    static constexpr std::int64_t kMaxItemsPerDeck = 100;
    static constexpr std::string_view kPendingAdded = "HISTORY_TYPE_PENDING_ADDED";
    static constexpr std::string_view kAdded = "HISTORY_TYPE_ADDED";

    explicit TextHistoryItemDao(DatabaseConnection& connection);

    // The deck's items, newest updatedAt first.
    std::vector<TextHistoryItem> getItemsForDeck(std::string_view deckUuid);

    // Inserts a new item under a fresh random (version 4) UUID. When the
    // (deck, type, content, cue) item exists it stays, with its UUID, the later
    // of the two times and the new device if one is given (else the stored
    // one). Throws SqliteException when a check fails (both texts empty, a
    // text over 1000 characters) or the deck is unknown.
    void upsertItem(std::string_view content, std::string_view cue, std::string_view deckUuid,
                    const std::optional<std::string>& deviceUuid, std::string_view historyType,
                    std::int64_t updatedAtMicros);

    // Deletes all the deck's items but the kMaxItemsPerDeck newest.
    void enforceCapForDeck(std::string_view deckUuid);

    // Deletes the deck's pending drafts whose (content, cue) is also a
    // confirmed added item of the deck.
    void deletePendingDraftsSupersededByConfirmed(std::string_view deckUuid);

    // Deletes the deck's pending drafts recorded by that device.
    void clearPendingDraft(std::string_view deckUuid, std::string_view deviceUuid);

    // Deletes that device's pending drafts in the deck older than its newest
    // one (all those sharing the newest time stay).
    void deleteStalePendingDrafts(std::string_view deckUuid, std::string_view deviceUuid);

private:
    DatabaseConnection& m_connection;
};

}  // namespace mivor::db
