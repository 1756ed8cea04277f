/*
 * Supplies fixtures for the sync tests. SyncLogCapture records warning-and-above messages of the
 * "sync" logger while it lives. openSyncDatabase opens a database file inside a temporary
 * directory. The row builders fill decks, phrases, monthly stats and outbox items with fixed ids
 * and the fixed time kSyncT. queueNewDeckAndPhrase uses the builders to store a deck and a phrase
 * and to queue one outbox item for each. Phrases and stats from the builders all point at
 * kSyncDeck.
 */
#pragma once

// A database in a temporary directory with the "sync" logger's lines captured,
// plus row builders, for the synchronisation adapter and engine tests.

#include "core/app_logger.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/rows/deck.h"
#include "database/rows/outbox_item.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"
#include "protocol/outbox_payloads.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivor::test {

inline constexpr core::UtcMicros kSyncT = 1736503200000000;  // 2025-01-10T10:00:00Z
inline constexpr const char* kSyncDeck = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr const char* kSyncPhrase = "01890a5d-ac96-774b-bcce-b302099a8101";

// Collects the warning and severe lines of the "sync" logger.
class SyncLogCapture {
public:
    // The hook appends under m_mutex and lines() reads under the same mutex, so a record logged
    // during a read cannot corrupt the vector.
    SyncLogCapture()
        : m_hook([this](const core::LogRecord& record) {
              // Records are kept only when the logger name is exactly "sync" and the level is at
              // least warning. Every other record is dropped.
              if (record.loggerName == "sync" && record.level >= core::LogLevel::warning) {
                  std::lock_guard lock(m_mutex);
                  m_lines.push_back(record.message);
              }
          }) {}
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so callers can iterate without holding it.
        return m_lines;
    }
    // Matches the text as a substring of any captured line. With nothing captured, it returns
    // false.
    bool contains(const std::string& text) {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared last, so the hook is built after the mutex and vector it writes to and destroyed
    // before them.
    core::ScopedLogRecordHook m_hook;
};

// The file name is joined under the temporary directory's path. The same clock is handed to the
// database.
inline std::unique_ptr<db::MivorDatabase> openSyncDatabase(const TempDir& dir, const std::string& name,
                                                          const core::Clock& clock) {
    return std::make_unique<db::MivorDatabase>(
        db::openMivorDatabaseConnection((dir.path() / name).string()), clock);
}

// Only the version varies. Creation and update times are both kSyncT.
inline db::Deck syncDeckRow(std::int64_t version) {
    db::Deck deck;
    deck.deckUuid = kSyncDeck;
    deck.name = "Deck";
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["fra"])";
    deck.createdAt = kSyncT;
    deck.version = version;
    deck.updatedAt = kSyncT;
    return deck;
}

inline db::Phrase syncPhraseRow(std::int64_t version) {
    db::Phrase phrase;
    phrase.phraseUuid = kSyncPhrase;
    phrase.deckUuid = kSyncDeck;
    phrase.content = "content";
    phrase.cue = "cue";
    phrase.nextRepeatAt = kSyncT;
    phrase.postponeRepeatTill = kSyncT;
    phrase.createdAt = kSyncT;
    phrase.updatedAt = kSyncT;
    phrase.version = version;
    return phrase;
}

// The month is fixed at "202501" and the version at 1. The caller supplies the id and the answer
// count.
inline db::PersistedMonthlyStat syncStatRow(std::string id, std::int64_t nAnswers) {
    db::PersistedMonthlyStat stat;
    stat.persistedMonthlyStatUuid = std::move(id);
    stat.deckUuid = kSyncDeck;
    stat.month = "202501";
    stat.nAnswers = nAnswers;
    stat.sessionDurationSeconds = 10;
    stat.createdAt = kSyncT;
    stat.version = 1;
    stat.updatedAt = kSyncT;
    return stat;
}

// Copies the arguments field by field. Any other field keeps its default.
inline db::OutboxItem syncOutboxItem(std::string mutation, std::string objectUuid, std::string type,
                                     std::string data, std::int64_t baseVersion, core::UtcMicros queuedAt) {
    db::OutboxItem item;
    item.mutationUuid = std::move(mutation);
    item.objectUuid = std::move(objectUuid);
    item.objectType = std::move(type);
    item.objectData = std::move(data);
    item.baseVersion = baseVersion;
    item.queuedAt = queuedAt;
    return item;
}

// A local deck and phrase, queued as the use cases would queue them.
inline void queueNewDeckAndPhrase(db::MivorDatabase& database, const core::Clock& clock) {
    // Both rows are stored at version 1, yet both queued items carry base version 0. Each item
    // gets its own uuidV7 mutation id from the clock, and the deck is queued before the phrase.
    const db::Deck deck = syncDeckRow(1);
    database.deckDao().upsertFromServer(deck);
    const db::Phrase phrase = syncPhraseRow(1);
    database.phraseDao().upsertFromServer(phrase);
    database.outboxDao().insert(syncOutboxItem(core::uuidV7(clock), kSyncDeck, "deck",
                                               protocol::serializeDeckToProto3Json(deck), 0,
                                               clock.now()));
    database.outboxDao().insert(syncOutboxItem(core::uuidV7(clock), kSyncPhrase, "phrase",
                                               protocol::serializePhraseToProto3Json(phrase), 0,
                                               clock.now()));
}

}  // namespace mivor::test
