/*
 * Keeps the dict_lookup_cache table through single SQL statements on the shared connection: a read
 * that also refreshes the row's access time, a write that stores the entry, and plain delete and
 * clear statements. putLookup gives runCacheWrite the row limit and three callbacks (count, evict,
 * write) built on CacheTableStatements for this table. writeLookup is that write step on its own,
 * for callers that batch many writes and then call trim() once.
 */
#include "database/dict_lookup_cache_dao.h"

#include "database/database_connection.h"

#include <utility>

namespace mivor::db {

DictLookupCacheDao::DictLookupCacheDao(DatabaseConnection& connection)
    : m_connection(connection), m_statements("dict_lookup_cache") {}

std::optional<Bytes> DictLookupCacheDao::getLookup(std::string_view dictionaryUuid,
                                                   std::string_view word, std::int64_t nowMillis) {
    // UPDATE … RETURNING does the hit and the access-time refresh in one statement. A key with no
    // row updates nothing and returns no rows, so a miss writes nothing.
    const auto rows = m_connection.select(
        "UPDATE dict_lookup_cache SET last_accessed_at = ? WHERE dictionary_uuid = ?   AND "
        "queried_word = ? RETURNING serialised_articles",
        {nowMillis, dictionaryUuid, word});
    if (rows.empty()) {
        return std::nullopt;
    }
    // A hit returns the one row's serialised_articles blob.
    return rows.front().blob("serialised_articles");
}

void DictLookupCacheDao::putLookup(std::string_view dictionaryUuid, std::string_view word,
                                   std::int64_t nowMillis, Bytes serialisedArticles) {
    CacheWriteSteps steps;
    steps.rowLimit = kRowLimit;
    // These lambdas capture by reference, this call's parameters included, so they are valid only
    // while runCacheWrite is running.
    steps.countRows = [&] { return m_statements.countRows(m_connection); };
    steps.evictOldest = [&](std::int64_t count) { m_statements.evictOldest(m_connection, count); };
    steps.write = [&] {
        // The write step moves serialisedArticles out of this call's parameter into the
        // statement's parameters.
        writeLookup(dictionaryUuid, word, nowMillis, std::move(serialisedArticles));
    };
    runCacheWrite(m_connection, steps);
}

void DictLookupCacheDao::writeLookup(std::string_view dictionaryUuid, std::string_view word,
                                     std::int64_t nowMillis, Bytes serialisedArticles) {
    // INSERT OR REPLACE overwrites an existing entry for the same dictionary and word, so a
    // rewrite also resets its last access to nowMillis.
    m_connection.execute(
        "INSERT OR REPLACE INTO dict_lookup_cache (dictionary_uuid, queried_word, "
        "serialised_articles, last_accessed_at) VALUES (?, ?, ?, ?)",
        moveParams(dictionaryUuid, word, std::move(serialisedArticles), nowMillis));
}

void DictLookupCacheDao::trim() {
    // Eviction goes through the table's shared statements and keeps at most kRowLimit (500) rows.
    m_statements.trimRows(m_connection, kRowLimit);
}

void DictLookupCacheDao::deleteLookup(std::string_view dictionaryUuid, std::string_view word) {
    m_connection.execute(
        "DELETE FROM dict_lookup_cache WHERE dictionary_uuid = ? AND queried_word = ?",
        {dictionaryUuid, word});
}

void DictLookupCacheDao::clearAll() {
    m_connection.execute("DELETE FROM dict_lookup_cache");
}

}  // namespace mivor::db
