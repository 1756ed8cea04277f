#pragma once

// The worker's one database object over its one connection. Creating it does
// no input or output; each data-access object is made at its first use and
// kept. Only the thread that created the connection may use it.

#include "core/clock.h"
#include "database/database_connection.h"

#include <memory>
#include <utility>

namespace mivor::db {

class DeckDao;
class OutboxDao;
class PhraseDao;
class SyncLockDao;
class SyncMetadataDao;
class StatsDao;
class SettingsDao;
class SearchHistoryDao;
class TextHistoryItemDao;
class DictLookupCacheDao;
class DictArticleCacheDao;
class DictGrepCacheDao;
class SubstrSearchDao;
class ExactSearchDao;
class RegexSearchDao;
class FuzzySearchDao;

class MivorDatabase {
public:
    // `clock` gives the times the database takes itself (the sync lease); it
    // must outlive the database.
    explicit MivorDatabase(std::unique_ptr<DatabaseConnection> connection,
                           const core::Clock& clock = core::systemClock());
    ~MivorDatabase();
    MivorDatabase(const MivorDatabase&) = delete;
    MivorDatabase& operator=(const MivorDatabase&) = delete;

    DatabaseConnection& connection() noexcept { return *m_connection; }
    const core::Clock& clock() const noexcept { return m_clock; }

    // See DatabaseConnection::transaction: a plain callable, run in a
    // transaction (a savepoint when nested); its result or exception passes
    // through.
    template <typename Body>
    decltype(auto) transaction(Body&& body) {
        return m_connection->transaction(std::forward<Body>(body));
    }

    // Foreign-key enforcement; refused inside a transaction (see the connection).
    void setForeignKeysEnabled(bool enabled) { m_connection->setForeignKeysEnabled(enabled); }

    // Receives every statement's SQL text (tests and diagnostics).
    void setTraceHook(TraceHook hook) { m_connection->setTraceHook(std::move(hook)); }

    DeckDao& deckDao();
    PhraseDao& phraseDao();
    OutboxDao& outboxDao();
    SyncLockDao& syncLockDao();
    SyncMetadataDao& syncMetadataDao();
    StatsDao& statsDao();
    // Its device UUIDs are version 7 from the database's clock.
    SettingsDao& settingsDao();
    SearchHistoryDao& searchHistoryDao();
    TextHistoryItemDao& textHistoryItemDao();
    DictLookupCacheDao& dictLookupCacheDao();
    DictArticleCacheDao& dictArticleCacheDao();
    DictGrepCacheDao& dictGrepCacheDao();
    // The phrase searches, one per search mode; deadlines are read on the
    // database's clock.
    SubstrSearchDao& substrSearchDao();
    ExactSearchDao& exactSearchDao();
    RegexSearchDao& regexSearchDao();
    FuzzySearchDao& fuzzySearchDao();

private:
    std::unique_ptr<DatabaseConnection> m_connection;
    const core::Clock& m_clock;
    std::unique_ptr<DeckDao> m_deckDao;
    std::unique_ptr<PhraseDao> m_phraseDao;
    std::unique_ptr<OutboxDao> m_outboxDao;
    std::unique_ptr<SyncLockDao> m_syncLockDao;
    std::unique_ptr<SyncMetadataDao> m_syncMetadataDao;
    std::unique_ptr<StatsDao> m_statsDao;
    std::unique_ptr<SettingsDao> m_settingsDao;
    std::unique_ptr<SearchHistoryDao> m_searchHistoryDao;
    std::unique_ptr<TextHistoryItemDao> m_textHistoryItemDao;
    std::unique_ptr<DictLookupCacheDao> m_dictLookupCacheDao;
    std::unique_ptr<DictArticleCacheDao> m_dictArticleCacheDao;
    std::unique_ptr<DictGrepCacheDao> m_dictGrepCacheDao;
    std::unique_ptr<SubstrSearchDao> m_substrSearchDao;
    std::unique_ptr<ExactSearchDao> m_exactSearchDao;
    std::unique_ptr<RegexSearchDao> m_regexSearchDao;
    std::unique_ptr<FuzzySearchDao> m_fuzzySearchDao;
};

}  // namespace mivor::db
