// The statements walk idx_phrases_deck_created (deck, created_at, ...): the
// separate "created_at >= ?" gives SQLite a range on the index, the row-value
// comparison then drops the rows of the cursor's own time up to its UUID.

#include "application/usecases/phrase_keyset_reads.h"

#include "database/database_connection.h"
#include "database/sql_value.h"
#include "database/typed_rows.h"

#include <string>

namespace mivor::app {

namespace {

// First page, with no cursor. The LIMIT is a bound parameter.
constexpr const char* kBatchFirstSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL ORDER BY created_at ASC, phrase_uuid ASC LIMIT ?";
// The cursor's time is bound twice: once for the index range and once inside the row value. For
// cursor (100, u5) this keeps the rows at time 100 with a UUID after u5, plus every later time.
constexpr const char* kBatchAfterSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND created_at >= ? AND (created_at, phrase_uuid) > (?, ?) "
    "ORDER BY created_at ASC, phrase_uuid ASC LIMIT ?";
// A NULL postpone_repeat_till makes the comparison NULL, so such rows are not returned.
constexpr const char* kHorizonFirstSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND postpone_repeat_till <= ? ORDER BY created_at ASC, phrase_uuid ASC "
    "LIMIT ?";
// Placeholders in order: deck, horizon, cursor time twice, cursor UUID, page size.
constexpr const char* kHorizonAfterSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND postpone_repeat_till <= ? AND created_at >= ? AND "
    "(created_at, phrase_uuid) > (?, ?) ORDER BY created_at ASC, phrase_uuid ASC LIMIT ?";

}  // namespace

// The cursor is taken from the last row of a page and passed to the next call, which starts
// strictly after it.
CreatedCursor CreatedCursor::after(const db::Phrase& row) {
    return CreatedCursor{row.createdAt, row.phraseUuid};
}

std::vector<db::Phrase> PhraseKeysetReads::nonDeletedPhrasesBatch(
    std::string_view deckUuid, std::int64_t limit, const std::optional<CreatedCursor>& cursor) {
    const db::SqlValue deck = db::SqlValue::uuid(deckUuid);
    // With no cursor the scan starts at the deck's oldest live phrase.
    if (!cursor) {
        return db::selectPhrases(m_connection, kBatchFirstSql, {deck, limit});
    }
    // The bound values follow the statement's placeholder order. The cursor UUID is converted the
    // same way as the deck id.
    return db::selectPhrases(m_connection, kBatchAfterSql,
                             {deck, cursor->createdAt, cursor->createdAt,
                              db::SqlValue::uuid(cursor->phraseUuid), limit});
}

std::vector<db::Phrase> PhraseKeysetReads::phrasesToShowWithinHorizon(
    std::string_view deckUuid, core::UtcMicros horizon,
    const std::optional<CreatedCursor>& cursor) {
    const db::SqlValue deck = db::SqlValue::uuid(deckUuid);
    if (!cursor) {
        // Unlike the batch read, the page size here is the fixed kHorizonPageSize and cannot be
        // set by the caller.
        return db::selectPhrases(m_connection, kHorizonFirstSql, {deck, horizon, kHorizonPageSize});
    }
    // Same binding as the batch read, with the horizon inserted after the deck.
    return db::selectPhrases(m_connection, kHorizonAfterSql,
                             {deck, horizon, cursor->createdAt, cursor->createdAt,
                              db::SqlValue::uuid(cursor->phraseUuid), kHorizonPageSize});
}

}  // namespace mivor::app
