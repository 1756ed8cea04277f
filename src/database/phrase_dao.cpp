// PhraseDao's reads by identity, writes, paged list and per-deck counts. The
// review, practice and statistics selections are in phrase_dao_queries.cpp.
//
// Lists of UUIDs reach SQL as one "?" per UUID. SQLite caps the parameters
// of one statement (SQLITE_LIMIT_VARIABLE_NUMBER), so a longer list is split
// into statements that each stay under the cap; when there is more than one,
// they run in one transaction so the operation stays atomic.

#include "database/phrase_dao.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/typed_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace mivor::db {

namespace {

// "?, ?, …" with `count` parameters.
std::string placeholders(std::size_t count) {
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ", ?";
    }
    return text;
}

// Every UUID text as its 16 bytes, converted before any statement runs so a
// malformed text fails the call without a write.
SqlParams uuidParams(const std::vector<std::string>& uuids) {
    SqlParams params;
    params.reserve(uuids.size());
    for (const std::string& uuid : uuids) {
        params.push_back(SqlValue::uuid(uuid));
    }
    return params;
}

// Calls `run(first, last)` over consecutive slices of `params`, each small
// enough that the slice plus `otherParams` stays within the connection's
// parameter limit. More than one slice runs in one transaction (a savepoint
// inside the caller's), so a failing slice undoes the earlier ones.
template <typename Run>
void forEachSlice(DatabaseConnection& connection, const SqlParams& params, std::size_t otherParams,
                  Run&& run) {
    const int limit = sqlite3_limit(connection.rawHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const std::size_t room = static_cast<std::size_t>(std::max(limit, 1));
    const std::size_t slice = room > otherParams ? room - otherParams : 1;
    const auto runAll = [&] {
        for (std::size_t first = 0; first < params.size(); first += slice) {
            run(first, std::min(first + slice, params.size()));
        }
    };
    if (params.size() <= slice) {
        runAll();
    } else {
        connection.transaction(runAll);
    }
}

// The fourteen columns of a row, normalised texts in place of the given ones.
Phrase normalised(const Phrase& phrase) {
    Phrase result = phrase;
    result.content = DeckDao::normalizeText(phrase.content);
    result.cue = DeckDao::normalizeText(phrase.cue);
    return result;
}

}  // namespace

PhraseDao::PhraseDao(DatabaseConnection& connection, const core::Clock& clock)
    : m_connection(connection), m_clock(clock) {}

std::optional<Phrase> PhraseDao::getPhraseByUuid(std::string_view phraseUuid) {
    return selectFirstPhrase(m_connection,
                             "SELECT * FROM phrases WHERE phrase_uuid = ? AND deleted_at IS NULL",
                             {SqlValue::uuid(phraseUuid)});
}

std::optional<Phrase> PhraseDao::getPhraseByUuidIncludingDeleted(std::string_view phraseUuid) {
    return selectFirstPhrase(m_connection, "SELECT * FROM phrases WHERE phrase_uuid = ?",
                             {SqlValue::uuid(phraseUuid)});
}

std::map<std::string, Phrase> PhraseDao::getPhrasesByUuids(
    const std::vector<std::string>& phraseUuids) {
    return selectByUuids(phraseUuids, false);
}

std::map<std::string, Phrase> PhraseDao::getPhrasesByUuidsIncludingDeleted(
    const std::vector<std::string>& phraseUuids) {
    return selectByUuids(phraseUuids, true);
}

std::map<std::string, Phrase> PhraseDao::selectByUuids(const std::vector<std::string>& phraseUuids,
                                                       bool includingDeleted) {
    std::map<std::string, Phrase> found;
    if (phraseUuids.empty()) {
        return found;
    }
    const SqlParams params = uuidParams(phraseUuids);
    forEachSlice(m_connection, params, 0, [&](std::size_t first, std::size_t last) {
        const std::string sql = "SELECT * FROM phrases WHERE phrase_uuid IN (" +
                                placeholders(last - first) + ")" +
                                (includingDeleted ? "" : " AND deleted_at IS NULL");
        const SqlParams slice(params.begin() + static_cast<std::ptrdiff_t>(first),
                              params.begin() + static_cast<std::ptrdiff_t>(last));
        forEachPhrase(m_connection, sql, slice, [&](Phrase&& phrase) {
            std::string key = phrase.phraseUuid;
            found.insert_or_assign(std::move(key), std::move(phrase));
        });
    });
    return found;
}

void PhraseDao::createPhrase(const Phrase& phrase) {
    const Phrase row = normalised(phrase);
    validateNotBothEmpty(row.content, row.cue);
    validateAnswerConsistency(row);
    insertRow(m_connection, row.toCompanion());
}

void PhraseDao::updatePhrase(const Phrase& phrase) {
    const Phrase row = normalised(phrase);
    validateNotBothEmpty(row.content, row.cue);
    validateAnswerConsistency(row);
    const std::int64_t changed = m_connection.execute(
        "UPDATE phrases SET deck_uuid = ?, content = ?, cue = ?, content_mime_type = ?, "
        "cue_mime_type = ?, answers = ?, last_answered_at = ?, next_repeat_at = ?, "
        "postpone_repeat_till = ?, deleted_at = ?, updated_at = ?, version = ? "
        "WHERE phrase_uuid = ?",
        {SqlValue::uuid(row.deckUuid), row.content, row.cue, mimeTypeCode(row.contentMimeType),
         mimeTypeCode(row.cueMimeType), row.answers, row.lastAnsweredAt, row.nextRepeatAt,
         row.postponeRepeatTill, row.deletedAt, row.updatedAt, row.version,
         SqlValue::uuid(row.phraseUuid)});
    if (changed == 0) {
        throw core::StateError("Phrase with UUID " + phrase.phraseUuid + " does not exist");
    }
}

void PhraseDao::updateAnswersAndSchedule(const Phrase& phrase) {
    validateNotBothEmpty(phrase.content, phrase.cue);
    validateAnswerConsistency(phrase);
    const std::int64_t changed = m_connection.execute(
        "UPDATE phrases SET answers = ?, last_answered_at = ?, next_repeat_at = ?, "
        "postpone_repeat_till = ?, updated_at = ? WHERE phrase_uuid = ?",
        {phrase.answers, phrase.lastAnsweredAt, phrase.nextRepeatAt, phrase.postponeRepeatTill,
         phrase.updatedAt, SqlValue::uuid(phrase.phraseUuid)});
    if (changed == 0) {
        throw core::StateError("Phrase with UUID " + phrase.phraseUuid + " does not exist");
    }
}

void PhraseDao::setServerVersion(std::string_view phraseUuid, std::int64_t version,
                                 std::optional<core::UtcMicros> updatedAt) {
    m_connection.execute("UPDATE phrases SET version = ?, updated_at = ? WHERE phrase_uuid = ?",
                         {version, updatedAt, SqlValue::uuid(phraseUuid)});
}

void PhraseDao::upsertFromServer(const Phrase& phrase) {
    validateAnswerConsistency(phrase);
    m_connection.execute(
        "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, content_mime_type, "
        "cue_mime_type, answers, last_answered_at, next_repeat_at, postpone_repeat_till, "
        "created_at, updated_at, deleted_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?) ON CONFLICT(phrase_uuid) DO UPDATE SET deck_uuid = excluded.deck_uuid, "
        "content = excluded.content, cue = excluded.cue, content_mime_type = "
        "excluded.content_mime_type, cue_mime_type = excluded.cue_mime_type, answers = "
        "excluded.answers, last_answered_at = excluded.last_answered_at, next_repeat_at = "
        "excluded.next_repeat_at, postpone_repeat_till = excluded.postpone_repeat_till, "
        "created_at = excluded.created_at, updated_at = excluded.updated_at, deleted_at = "
        "excluded.deleted_at, version = excluded.version",
        {SqlValue::uuid(phrase.phraseUuid), SqlValue::uuid(phrase.deckUuid), phrase.content,
         phrase.cue, mimeTypeCode(phrase.contentMimeType), mimeTypeCode(phrase.cueMimeType),
         phrase.answers, phrase.lastAnsweredAt, phrase.nextRepeatAt, phrase.postponeRepeatTill,
         phrase.createdAt, phrase.updatedAt, phrase.deletedAt, phrase.version});
}

void PhraseDao::softDeletePhrase(std::string_view phraseUuid) {
    m_connection.execute("UPDATE phrases SET deleted_at = ? WHERE phrase_uuid = ?",
                         {m_clock.now(), SqlValue::uuid(phraseUuid)});
}

void PhraseDao::bulkSoftDeletePhrases(const std::vector<std::string>& phraseUuids) {
    if (phraseUuids.empty()) {
        return;
    }
    const SqlParams uuids = uuidParams(phraseUuids);
    const core::UtcMicros now = m_clock.now();
    forEachSlice(m_connection, uuids, 1, [&](std::size_t first, std::size_t last) {
        SqlParams params{now};
        params.insert(params.end(), uuids.begin() + static_cast<std::ptrdiff_t>(first),
                      uuids.begin() + static_cast<std::ptrdiff_t>(last));
        m_connection.execute("UPDATE phrases SET deleted_at = ? WHERE phrase_uuid IN (" +
                                 placeholders(last - first) + ") AND deleted_at IS NULL",
                             params);
    });
}

void PhraseDao::bulkMovePhrasesDeck(std::string_view targetDeckUuid,
                                    const std::vector<std::string>& phraseUuids,
                                    core::UtcMicros updatedAt) {
    if (phraseUuids.empty()) {
        return;
    }
    const SqlValue target = SqlValue::uuid(targetDeckUuid);
    const SqlParams uuids = uuidParams(phraseUuids);
    forEachSlice(m_connection, uuids, 2, [&](std::size_t first, std::size_t last) {
        SqlParams params{target, updatedAt};
        params.insert(params.end(), uuids.begin() + static_cast<std::ptrdiff_t>(first),
                      uuids.begin() + static_cast<std::ptrdiff_t>(last));
        const std::string sql =
            "UPDATE phrases SET deck_uuid = ?, updated_at = ? WHERE phrase_uuid IN (" +
            placeholders(last - first) + ")";
        m_connection.execute(sql, params);
    });
}

void PhraseDao::bulkUpdatePhrases(const std::vector<Phrase>& phrases) {
    if (phrases.empty()) {
        return;
    }
    m_connection.transaction([&] {
        for (const Phrase& phrase : phrases) {
            m_connection.execute(
                "UPDATE phrases SET content = ?, cue = ?, answers = ?, last_answered_at = ?, "
                "next_repeat_at = ?, postpone_repeat_till = ?, deleted_at = ?, updated_at = ?, "
                "version = ? WHERE phrase_uuid = ?",
                {phrase.content, phrase.cue, phrase.answers, phrase.lastAnsweredAt,
                 phrase.nextRepeatAt, phrase.postponeRepeatTill, phrase.deletedAt, phrase.updatedAt,
                 phrase.version, SqlValue::uuid(phrase.phraseUuid)});
        }
    });
}

void PhraseDao::bulkCreatePhrases(const std::vector<Phrase>& phrases) {
    if (phrases.empty()) {
        return;
    }
    std::vector<Phrase> rows;
    rows.reserve(phrases.size());
    for (const Phrase& phrase : phrases) {
        rows.push_back(normalised(phrase));
        validateNotBothEmpty(rows.back().content, rows.back().cue);
    }
    m_connection.transaction([&] {
        for (const Phrase& row : rows) {
            insertRow(m_connection, row.toCompanion());
        }
    });
}

SearchResultPage PhraseDao::getPhrasesByDeckPaged(std::string_view deckUuid, bool unansweredOnly,
                                                  std::int64_t page, bool includeTotalCount) {
    const SqlValue deck = SqlValue::uuid(deckUuid);
    SearchResultPage result;
    // Both lists walk idx_phrases_deck_created from the newest phrase and stop
    // after the page; phrase_uuid breaks ties in created_at (equal creation
    // times are ordered by next_repeat_at there, which answers change). Left
    // to itself SQLite may instead read every never-answered phrase through
    // a last-answer index and sort them all for one page (with LIMIT bound as
    // a parameter it cannot see how small the page is).
    result.items = selectPhrases(
        m_connection,
        unansweredOnly
            ? "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
              "deleted_at IS NULL AND last_answered_at IS NULL ORDER BY created_at DESC, "
              "phrase_uuid DESC LIMIT ? OFFSET ?"
            : "SELECT * FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
              "deleted_at IS NULL ORDER BY created_at DESC, phrase_uuid DESC LIMIT ? OFFSET ?",
        {deck, kPageSize, page * kPageSize});
    if (includeTotalCount) {
        // The partial index of live phrases answers both counts without a
        // table look-up per row (random reads where rows are not stored in
        // creation order).
        const char* sql = unansweredOnly ? "SELECT COUNT(*) AS cnt FROM phrases INDEXED BY "
                                           "idx_phrases_live_deck_answered WHERE deck_uuid = ? AND "
                                           "deleted_at IS NULL AND last_answered_at IS NULL"
                                         : "SELECT COUNT(*) AS cnt FROM phrases INDEXED BY "
                                           "idx_phrases_live_deck_answered WHERE deck_uuid = ? AND "
                                           "deleted_at IS NULL";
        result.totalCount = m_connection.select(sql, {deck}).at(0).integer("cnt");
    }
    return result;
}

std::map<std::string, std::int64_t> PhraseDao::countPhrasesByDeckUuids(
    const std::vector<std::string>& deckUuids) {
    std::map<std::string, std::int64_t> counts;
    if (deckUuids.empty()) {
        return counts;
    }
    for (const std::string& deck : deckUuids) {
        counts.emplace(deck, 0);
    }
    // The partial index of live phrases holds exactly the rows counted, in
    // deck order: no table read, no sort for the grouping.
    for (const ResultRow& row : m_connection.select(
             "SELECT deck_uuid, COUNT(*) AS cnt FROM phrases INDEXED BY "
             "idx_phrases_live_deck_answered WHERE deleted_at IS NULL GROUP BY deck_uuid")) {
        // Matched as text: only the lower-case form of a listed deck counts.
        const auto listed = counts.find(row.uuid("deck_uuid"));
        if (listed != counts.end()) {
            listed->second = row.integer("cnt");
        }
    }
    return counts;
}

void PhraseDao::validateNotBothEmpty(std::string_view content, std::string_view cue) {
    if (content.empty() && cue.empty()) {
        throw core::ArgumentError("Both cue and content cannot be empty");
    }
}

void PhraseDao::validateAnswerConsistency(const Phrase& phrase) {
    if (phrase.answers.empty() && phrase.lastAnsweredAt) {
        throw core::ArgumentError("Phrase has empty answers but non-null lastAnsweredAt", "phrase");
    }
    if (!phrase.answers.empty() && !phrase.lastAnsweredAt) {
        throw core::ArgumentError("Phrase has non-empty answers but null lastAnsweredAt", "phrase");
    }
}

}  // namespace mivor::db
