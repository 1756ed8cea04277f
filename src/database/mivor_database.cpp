/*
 * Owns the worker's one connection and builds each data-access object lazily on its first getter
 * call. Each object is then kept in its unique_ptr member until the database is destroyed. Every
 * object uses the same connection by reference. The ones that read time (decks, phrases, sync
 * lock, settings and the four phrase searches) also get the clock, which the database itself holds
 * only by reference.
 */
#include "database/mivor_database.h"

#include "core/errors.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/dict_lookup_cache_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/phrase_search_dao.h"
#include "database/search_history_dao.h"
#include "database/settings_dao.h"
#include "database/stats_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"
#include "database/text_history_item_dao.h"

namespace mivor::db {

MivorDatabase::MivorDatabase(std::unique_ptr<DatabaseConnection> connection,
                             const core::Clock& clock)
    : m_connection(std::move(connection)), m_clock(clock) {
    // A null connection is refused at once, because every getter dereferences m_connection without
    // checking.
    if (!m_connection) {
        throw core::ArgumentError("A database needs a connection", "connection");
    }
}

// Defaulted here rather than in the header because the header only forward-declares the
// data-access types, and destroying their unique_ptrs needs the complete types included above.
MivorDatabase::~MivorDatabase() = default;

// The first call constructs the object, and later calls return the same one. A reference handed
// out therefore stays valid for the database's lifetime.
DeckDao& MivorDatabase::deckDao() {
    if (!m_deckDao) {
        m_deckDao = std::make_unique<DeckDao>(*m_connection, m_clock);
    }
    return *m_deckDao;
}

PhraseDao& MivorDatabase::phraseDao() {
    if (!m_phraseDao) {
        m_phraseDao = std::make_unique<PhraseDao>(*m_connection, m_clock);
    }
    return *m_phraseDao;
}

OutboxDao& MivorDatabase::outboxDao() {
    if (!m_outboxDao) {
        m_outboxDao = std::make_unique<OutboxDao>(*m_connection);
    }
    return *m_outboxDao;
}

SyncLockDao& MivorDatabase::syncLockDao() {
    if (!m_syncLockDao) {
        m_syncLockDao = std::make_unique<SyncLockDao>(*m_connection, m_clock);
    }
    return *m_syncLockDao;
}

SyncMetadataDao& MivorDatabase::syncMetadataDao() {
    if (!m_syncMetadataDao) {
        m_syncMetadataDao = std::make_unique<SyncMetadataDao>(*m_connection);
    }
    return *m_syncMetadataDao;
}

StatsDao& MivorDatabase::statsDao() {
    if (!m_statsDao) {
        m_statsDao = std::make_unique<StatsDao>(*m_connection);
    }
    return *m_statsDao;
}

SettingsDao& MivorDatabase::settingsDao() {
    if (!m_settingsDao) {
        // Each UUID the SettingsDao asks for is made by uuidV7 from the database's clock at that
        // moment, not once at construction.
        const core::Clock& clock = m_clock;
        m_settingsDao =
            std::make_unique<SettingsDao>(*m_connection, [&clock] { return core::uuidV7(clock); });
    }
    return *m_settingsDao;
}

SearchHistoryDao& MivorDatabase::searchHistoryDao() {
    if (!m_searchHistoryDao) {
        m_searchHistoryDao = std::make_unique<SearchHistoryDao>(*m_connection);
    }
    return *m_searchHistoryDao;
}

TextHistoryItemDao& MivorDatabase::textHistoryItemDao() {
    if (!m_textHistoryItemDao) {
        m_textHistoryItemDao = std::make_unique<TextHistoryItemDao>(*m_connection);
    }
    return *m_textHistoryItemDao;
}

DictLookupCacheDao& MivorDatabase::dictLookupCacheDao() {
    if (!m_dictLookupCacheDao) {
        // The cache objects take no clock, because their callers pass the times in.
        m_dictLookupCacheDao = std::make_unique<DictLookupCacheDao>(*m_connection);
    }
    return *m_dictLookupCacheDao;
}

DictArticleCacheDao& MivorDatabase::dictArticleCacheDao() {
    if (!m_dictArticleCacheDao) {
        m_dictArticleCacheDao = std::make_unique<DictArticleCacheDao>(*m_connection);
    }
    return *m_dictArticleCacheDao;
}

DictGrepCacheDao& MivorDatabase::dictGrepCacheDao() {
    if (!m_dictGrepCacheDao) {
        m_dictGrepCacheDao = std::make_unique<DictGrepCacheDao>(*m_connection);
    }
    return *m_dictGrepCacheDao;
}

SubstrSearchDao& MivorDatabase::substrSearchDao() {
    if (!m_substrSearchDao) {
        // The search objects get the clock, on which their deadlines are read.
        m_substrSearchDao = std::make_unique<SubstrSearchDao>(*m_connection, m_clock);
    }
    return *m_substrSearchDao;
}

ExactSearchDao& MivorDatabase::exactSearchDao() {
    if (!m_exactSearchDao) {
        m_exactSearchDao = std::make_unique<ExactSearchDao>(*m_connection, m_clock);
    }
    return *m_exactSearchDao;
}

RegexSearchDao& MivorDatabase::regexSearchDao() {
    if (!m_regexSearchDao) {
        m_regexSearchDao = std::make_unique<RegexSearchDao>(*m_connection, m_clock);
    }
    return *m_regexSearchDao;
}

FuzzySearchDao& MivorDatabase::fuzzySearchDao() {
    if (!m_fuzzySearchDao) {
        m_fuzzySearchDao = std::make_unique<FuzzySearchDao>(*m_connection, m_clock);
    }
    return *m_fuzzySearchDao;
}

}  // namespace mivor::db
