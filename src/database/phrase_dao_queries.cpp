// PhraseDao's read-only selections for review, practice, scheduling checks
// and statistics: one statement each over one deck's live phrases, except
// the learnt draw (a count, then the drawn position).
//
// Access paths. SQLite 3.40 (also after ANALYZE) runs the deck-wide counts,
// draws and bounds through idx_phrases_deck_cue: the deck comes first there
// too, but the rows are visited in cue order, one random table look-up each.
// idx_phrases_deck_created holds the due columns, so the due test runs before
// the look-up; its creation order is the table's order only in a file filled
// in that order (a synchronised file is not). The due count and the learnt
// draw read the partial index idx_phrases_reviewable_deck_due alone. The
// statements name their index with INDEXED BY (which changes no result); the
// database tests pin every chosen path with EXPLAIN QUERY PLAN.
//
// Paged scans end their ORDER BY with phrase_uuid in the same direction, so
// equal times cannot make a row move between two page statements.

#include "database/phrase_dao.h"

#include "database/database_connection.h"
#include "database/typed_rows.h"

#include <algorithm>

namespace mivor::db {

namespace {

// A due phrase: next review and postponement passed, both texts present. The
// last answered phrase (deleted ones included) is left out unless no other
// phrase is due. Parameters: deck, now, now, deck, deck, now, now, deck.
constexpr const char* kDueForReviewSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND next_repeat_at <= ? AND postpone_repeat_till <= ? AND cue <> '' AND "
    "content <> '' AND (phrase_uuid IS NOT (SELECT phrase_uuid FROM phrases WHERE deck_uuid = ? "
    "AND last_answered_at IS NOT NULL ORDER BY last_answered_at DESC LIMIT 1) OR NOT EXISTS "
    "(SELECT 1 FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND next_repeat_at <= ? AND postpone_repeat_till <= ? AND cue <> '' AND "
    "content <> '' AND phrase_uuid IS NOT (SELECT phrase_uuid FROM phrases WHERE deck_uuid = ? "
    "AND last_answered_at IS NOT NULL ORDER BY last_answered_at DESC LIMIT 1))) ORDER BY "
    "created_at DESC LIMIT 5";

// Read from idx_phrases_reviewable_deck_due alone: its partial WHERE is this
// statement's text test, and its leading columns are the due range.
constexpr const char* kDueCountSql =
    "SELECT COUNT(*) AS cnt FROM phrases INDEXED BY idx_phrases_reviewable_deck_due WHERE "
    "deck_uuid = ? AND deleted_at IS NULL AND next_repeat_at <= ? AND postpone_repeat_till <= ? "
    "AND cue <> '' AND content <> ''";

constexpr const char* kDrawSql =
    "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
    "deleted_at IS NULL AND content != '' AND cue != '' ";

// The learnt phrases of a deck other than one rowid (none when NULL), all
// read from idx_phrases_reviewable_deck_due: a learnt phrase has texts, so
// that partial index holds every one. Parameters: deck, minimum interval,
// excluded rowid.
constexpr const char* kLearntWhere =
    " FROM phrases INDEXED BY idx_phrases_reviewable_deck_due WHERE deck_uuid = ? AND deleted_at "
    "IS NULL AND content != '' AND cue != '' AND (next_repeat_at - last_answered_at) >= ? AND "
    "rowid IS NOT ?";

constexpr const char* kExcludeClause = "AND phrase_uuid != ? ";
constexpr const char* kRandomOneClause = "ORDER BY RANDOM() LIMIT 1";

}  // namespace

std::vector<Phrase> PhraseDao::getPhrasesDueForReview(std::string_view deckUuid) {
    const SqlValue deck = SqlValue::uuid(deckUuid);
    const core::UtcMicros now = m_clock.now();
    return selectPhrases(m_connection, kDueForReviewSql,
                         {deck, now, now, deck, deck, now, now, deck});
}

std::int64_t PhraseDao::getNumberOfPhrasesDueForReview(std::string_view deckUuid) {
    const core::UtcMicros now = m_clock.now();
    return m_connection.select(kDueCountSql, {SqlValue::uuid(deckUuid), now, now})
        .at(0)
        .integer("cnt");
}

std::optional<Phrase> PhraseDao::drawRandomPhrase(
    std::string_view deckUuid, const std::optional<std::string>& excludePhraseUuid) {
    std::string sql = kDrawSql;
    SqlParams params{SqlValue::uuid(deckUuid)};
    if (excludePhraseUuid) {
        sql += kExcludeClause;
        params.push_back(SqlValue::uuid(*excludePhraseUuid));
    }
    sql += kRandomOneClause;
    return selectFirstPhrase(m_connection, sql, params);
}

std::optional<Phrase> PhraseDao::drawRandomLearntPhrase(
    std::string_view deckUuid, std::int64_t minIntervalMicros,
    const std::optional<std::string>& excludePhraseUuid, core::Randomness& chance) {
    // A random position among the learnt phrases, counted and then walked to
    // in the index's order, instead of sorting the deck by RANDOM(): each
    // phrase is one position, so all are equally likely. Nothing runs between
    // the two statements on this connection.
    const SqlValue deck = SqlValue::uuid(deckUuid);
    SqlValue excluded;
    if (excludePhraseUuid) {
        if (const std::optional<ResultRow> row =
                m_connection.selectFirst("SELECT rowid FROM phrases WHERE phrase_uuid = ?",
                                         {SqlValue::uuid(*excludePhraseUuid)})) {
            excluded = row->integer("rowid");
        }
    }
    static const std::string countSql = std::string("SELECT COUNT(*) AS cnt") + kLearntWhere;
    const std::int64_t learnt =
        m_connection.select(countSql, {deck, minIntervalMicros, excluded}).at(0).integer("cnt");
    if (learnt == 0) {
        return std::nullopt;
    }
    const auto position = std::min(
        learnt - 1, static_cast<std::int64_t>(chance.nextDouble() * static_cast<double>(learnt)));
    static const std::string drawSql =
        std::string("SELECT * FROM phrases WHERE rowid = (SELECT rowid") + kLearntWhere +
        " LIMIT 1 OFFSET ?)";
    return selectFirstPhrase(m_connection, drawSql, {deck, minIntervalMicros, excluded, position});
}

std::vector<Phrase> PhraseDao::samplePhrasesInCreatedAtRange(std::string_view deckUuid,
                                                             core::UtcMicros from,
                                                             core::UtcMicros to,
                                                             bool endInclusive) {
    const std::string sql =
        std::string(
            "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
            "created_at >= ? AND created_at ") +
        (endInclusive ? "<=" : "<") + " ? ORDER BY RANDOM() LIMIT ?";
    return selectPhrases(m_connection, sql, {SqlValue::uuid(deckUuid), from, to, kSampleSize});
}

std::optional<CreatedAtBounds> PhraseDao::getCreatedAtBounds(std::string_view deckUuid) {
    // MIN and MAX as two sub-queries: SQLite answers a lone MIN or MAX from
    // the index's first or last live entry, but both in one SELECT make it
    // read every row of the deck.
    const SqlValue deck = SqlValue::uuid(deckUuid);
    const ResultRow row =
        m_connection
            .select(
                "SELECT (SELECT MIN(created_at) FROM phrases INDEXED BY "
                "idx_phrases_deck_created WHERE deck_uuid = ? AND deleted_at IS NULL) AS "
                "min_created_at, (SELECT MAX(created_at) FROM phrases INDEXED BY "
                "idx_phrases_deck_created WHERE deck_uuid = ? AND deleted_at IS NULL) AS "
                "max_created_at",
                {deck, deck})
            .at(0);
    const auto minCreatedAt = row.optionalTime("min_created_at");
    const auto maxCreatedAt = row.optionalTime("max_created_at");
    if (!minCreatedAt || !maxCreatedAt) {
        return std::nullopt;
    }
    return CreatedAtBounds{*maxCreatedAt, *minCreatedAt};
}

std::vector<Phrase> PhraseDao::getPhrasesToShowWithinHorizon(std::string_view deckUuid,
                                                             core::UtcMicros horizon,
                                                             std::int64_t offset) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
        "postpone_repeat_till <= ? ORDER BY created_at ASC, phrase_uuid ASC LIMIT ? OFFSET ?",
        {SqlValue::uuid(deckUuid), horizon, kScanPageSize, offset});
}

std::vector<Phrase> PhraseDao::getPhrasesWithAnswersByDeck(std::string_view deckUuid) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND last_answered_at "
        "IS NOT NULL ORDER BY last_answered_at DESC LIMIT ?",
        {SqlValue::uuid(deckUuid), kLatestAnsweredSize});
}

std::vector<Phrase> PhraseDao::getPhrasesAnsweredSince(std::string_view deckUuid,
                                                       core::UtcMicros since) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND last_answered_at "
        ">= ?",
        {SqlValue::uuid(deckUuid), since});
}

std::vector<AnswerHistoryOfPhrase> PhraseDao::getAnswerHistoriesSince(std::string_view deckUuid,
                                                                      core::UtcMicros since) {
    // The live-phrase index gives the rows by deck and last answer; only the
    // history is read from each, straight from the row into its place.
    std::vector<AnswerHistoryOfPhrase> histories;
    m_connection.forEachRow(
        "SELECT answers, last_answered_at FROM phrases INDEXED BY "
        "idx_phrases_live_deck_answered WHERE deck_uuid = ? AND deleted_at IS NULL AND "
        "last_answered_at >= ?",
        {SqlValue::uuid(deckUuid), since}, [&](const StatementRow& row) {
            // Positions of the SELECT list above.
            histories.push_back(
                AnswerHistoryOfPhrase{row.blob(ColumnIndex{0}), row.integer(ColumnIndex{1})});
        });
    return histories;
}

std::optional<core::UtcMicros> PhraseDao::getLatestLastAnsweredAtInDeck(std::string_view deckUuid) {
    return m_connection
        .select(
            "SELECT MAX(last_answered_at) AS latest FROM phrases WHERE deck_uuid = ? AND "
            "deleted_at IS NULL AND last_answered_at IS NOT NULL",
            {SqlValue::uuid(deckUuid)})
        .at(0)
        .optionalTime("latest");
}

std::vector<Phrase> PhraseDao::getNonDeletedPhrasesBatch(std::string_view deckUuid,
                                                         std::int64_t limit, std::int64_t offset) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL ORDER BY created_at "
        "ASC, phrase_uuid ASC LIMIT ? OFFSET ?",
        {SqlValue::uuid(deckUuid), limit, offset});
}

std::vector<Phrase> PhraseDao::getNonDeletedPhrasesCreatedInRange(std::string_view deckUuid,
                                                                  core::UtcMicros from,
                                                                  core::UtcMicros to,
                                                                  std::int64_t offset) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND created_at >= ? "
        "AND created_at <= ? ORDER BY created_at ASC, phrase_uuid ASC LIMIT ? OFFSET ?",
        {SqlValue::uuid(deckUuid), from, to, kScanPageSize, offset});
}

std::vector<Phrase> PhraseDao::getNonDeletedPhrasesWithLastAnsweredAtInRange(
    std::string_view deckUuid, core::UtcMicros from, core::UtcMicros to, std::int64_t offset) {
    return selectPhrases(
        m_connection,
        "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND last_answered_at "
        ">= ? AND last_answered_at <= ? ORDER BY last_answered_at ASC, phrase_uuid ASC LIMIT ? "
        "OFFSET ?",
        {SqlValue::uuid(deckUuid), from, to, kScanPageSize, offset});
}

std::int64_t PhraseDao::countNonDeletedPhrasesCreatedInUtcRange(std::string_view deckUuid,
                                                                core::UtcMicros from,
                                                                core::UtcMicros to) {
    return m_connection
        .select(
            "SELECT COUNT(*) AS cnt FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL "
            "AND created_at >= ? AND created_at < ?",
            {SqlValue::uuid(deckUuid), from, to})
        .at(0)
        .integer("cnt");
}

}  // namespace mivor::db
