// The created-range scan walks idx_phrases_deck_created (deck, created_at,
// ...), the answered-range scan idx_phrases_deck_last_answered (deck,
// last_answered_at): the plain lower bound gives SQLite a range on the index,
// the row-value comparison then drops the rows of the cursor's own time up to
// its UUID.

#include "application/stats/stats_keyset_reads.h"

#include "database/database_connection.h"
#include "database/sql_value.h"
#include "database/typed_rows.h"

#include <string>

namespace mivor::app {

namespace {

// First page: both range bounds are inclusive, deleted phrases are excluded, and ordering by time
// then UUID makes the order total, so pages stay stable when times tie.
constexpr const char* kCreatedFirstSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND created_at >= ? AND created_at <= ? "
    "ORDER BY created_at ASC, phrase_uuid ASC LIMIT ?";
// Later pages: the row-value test resumes strictly after the cursor row, keeping rows at the
// cursor's time whose UUID sorts higher.
constexpr const char* kCreatedAfterSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND created_at >= ? AND created_at <= ? AND "
    "(created_at, phrase_uuid) > (?, ?) ORDER BY created_at ASC, phrase_uuid ASC LIMIT ?";
constexpr const char* kAnsweredFirstSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_last_answered WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND last_answered_at >= ? AND last_answered_at <= ? "
    "ORDER BY last_answered_at ASC, phrase_uuid ASC LIMIT ?";
constexpr const char* kAnsweredAfterSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_last_answered WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND last_answered_at >= ? AND last_answered_at <= ? AND "
    "(last_answered_at, phrase_uuid) > (?, ?) "
    "ORDER BY last_answered_at ASC, phrase_uuid ASC LIMIT ?";

// Parameters must match the placeholders in order: deck, lower bound, upper bound, then for later
// pages cursor time and cursor UUID, then the page size. A page shorter than kPageSize means the
// range has no further rows.
std::vector<db::Phrase> rangePage(db::DatabaseConnection& connection, const char* firstSql,
                                  const char* afterSql, std::string_view deckUuid,
                                  core::UtcMicros from, core::UtcMicros to,
                                  const std::optional<TimeCursor>& cursor) {
    const db::SqlValue deck = db::SqlValue::uuid(deckUuid);
    if (!cursor) {
        return db::selectPhrases(connection, firstSql,
                                 {deck, from, to, StatsKeysetReads::kPageSize});
    }
    // The cursor's time is at least `from`, so it is the tighter lower bound.
    return db::selectPhrases(connection, afterSql,
                             {deck, cursor->at, to, cursor->at,
                              db::SqlValue::uuid(cursor->phraseUuid), StatsKeysetReads::kPageSize});
}

}  // namespace

// Phrases of the deck created within [from, to]; the cursor names the last row already read, and
// no cursor reads the first page.
std::vector<db::Phrase> StatsKeysetReads::createdInRange(std::string_view deckUuid,
                                                         core::UtcMicros from, core::UtcMicros to,
                                                         const std::optional<TimeCursor>& cursor) {
    return rangePage(m_connection, kCreatedFirstSql, kCreatedAfterSql, deckUuid, from, to, cursor);
}

// Same paging over last_answered_at; phrases whose last_answered_at is NULL never match the range
// comparison.
std::vector<db::Phrase> StatsKeysetReads::lastAnsweredInRange(
    std::string_view deckUuid, core::UtcMicros from, core::UtcMicros to,
    const std::optional<TimeCursor>& cursor) {
    return rangePage(m_connection, kAnsweredFirstSql, kAnsweredAfterSql, deckUuid, from, to,
                     cursor);
}

}  // namespace mivor::app
