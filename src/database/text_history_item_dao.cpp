/*
 * Turns text_history_items rows into TextHistoryItem values and keeps each deck's history in
 * shape: an upsert keyed on deck, type, content and cue, a cap at the newest hundred, and three
 * deletes of pending drafts. Each method issues one statement, so it runs inside any transaction
 * the caller has open.
 */
#include "database/text_history_item_dao.h"

#include "core/uuid.h"
#include "database/database_connection.h"

namespace mivor::db {

namespace {

// Every column except device_uuid is read as required.
TextHistoryItem readItem(const ResultRow& row) {
    return TextHistoryItem{row.uuid("text_history_item_uuid"),
                           row.uuid("deck_uuid"),
                           row.text("history_type"),
                           row.text("content"),
                           row.text("cue"),
                           row.integer("updated_at"),
                           row.optionalText("device_uuid")};
}

}  // namespace

TextHistoryItemDao::TextHistoryItemDao(DatabaseConnection& connection) : m_connection(connection) {}

std::vector<TextHistoryItem> TextHistoryItemDao::getItemsForDeck(std::string_view deckUuid) {
    const auto rows = m_connection.select(
        "SELECT * FROM text_history_items WHERE deck_uuid = ? ORDER BY updated_at DESC",
        {SqlValue::uuid(deckUuid)});
    std::vector<TextHistoryItem> items;
    items.reserve(rows.size());
    for (const ResultRow& row : rows) {
        items.push_back(readItem(row));
    }
    return items;
}

// A UUID is generated on every call but is kept only when the row is new. For example, with a
// stored time of 500 and device A, a call with 300 and no device leaves 500 and A, while a call
// with 700 and device B stores 700 and B.
void TextHistoryItemDao::upsertItem(std::string_view content, std::string_view cue,
                                    std::string_view deckUuid,
                                    const std::optional<std::string>& deviceUuid,
                                    std::string_view historyType, std::int64_t updatedAtMicros) {
    // Content and cue bind as TEXT: the table's length() checks count
    // characters only for TEXT values (a BLOB would be measured in bytes).
    m_connection.execute(
        "INSERT INTO text_history_items (text_history_item_uuid, deck_uuid, history_type, "
        "content, cue, updated_at, device_uuid) VALUES (?, ?, ?, ?, ?, ?, ?) ON "
        "CONFLICT(deck_uuid, history_type, content, cue) DO UPDATE SET updated_at = "
        "MAX(excluded.updated_at, text_history_items.updated_at), device_uuid = "
        "COALESCE(excluded.device_uuid, text_history_items.device_uuid)",
        {SqlValue::uuid(core::uuidV4()), SqlValue::uuid(deckUuid), historyType, content, cue,
         updatedAtMicros, deviceUuid});
}

// LIMIT -1 lifts the limit, so the subquery picks every item after the newest 100; with 130 items,
// the 30 oldest go. Among items sharing an updated_at at the boundary, SQLite chooses which
// survive. The 100 is written out here rather than taken from kMaxItemsPerDeck.
void TextHistoryItemDao::enforceCapForDeck(std::string_view deckUuid) {
    m_connection.execute(
        "DELETE FROM text_history_items WHERE text_history_item_uuid IN (  SELECT "
        "text_history_item_uuid FROM text_history_items   WHERE deck_uuid = ?  ORDER BY "
        "updated_at DESC  LIMIT -1 OFFSET 100)",
        {SqlValue::uuid(deckUuid)});
}

void TextHistoryItemDao::deletePendingDraftsSupersededByConfirmed(std::string_view deckUuid) {
    const SqlValue deck = SqlValue::uuid(deckUuid);
    // The deck is bound twice, once for the outer filter and once for the subquery; the row value
    // (content, cue) must equal a confirmed pair exactly.
    m_connection.execute(
        "DELETE FROM text_history_items WHERE deck_uuid = ? AND history_type = ? AND (content, "
        "cue) IN (  SELECT content, cue FROM text_history_items   WHERE deck_uuid = ? AND "
        "history_type = ?)",
        {deck, kPendingAdded, deck, kAdded});
}

void TextHistoryItemDao::clearPendingDraft(std::string_view deckUuid, std::string_view deviceUuid) {
    m_connection.execute(
        "DELETE FROM text_history_items WHERE deck_uuid = ? AND history_type = ? AND "
        "device_uuid = ?",
        {SqlValue::uuid(deckUuid), kPendingAdded, deviceUuid});
}

// When the device has no drafts in the deck, the subquery gives NULL and the comparison deletes
// nothing. Drafts stored without a device never match device_uuid = ?.
void TextHistoryItemDao::deleteStalePendingDrafts(std::string_view deckUuid,
                                                  std::string_view deviceUuid) {
    const SqlValue deck = SqlValue::uuid(deckUuid);
    m_connection.execute(
        "DELETE FROM text_history_items WHERE history_type = ? AND device_uuid = ? AND deck_uuid "
        "= ? AND updated_at < (  SELECT MAX(updated_at) FROM text_history_items   WHERE "
        "history_type = ? AND device_uuid = ? AND deck_uuid = ?)",
        {kPendingAdded, deviceUuid, deck, kPendingAdded, deviceUuid, deck});
}

}  // namespace mivor::db
