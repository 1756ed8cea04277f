/*
 * Caches compressed grep results per dictionary and query, always under the case-insensitive flag,
 * with a time-to-live that each read renews. A read refreshes a live row's access time and expiry
 * in one statement, or deletes a stale row of the key. A store runs the expiry, row-limit, size
 * and write steps through runCacheWrite in one transaction.
 */
#include "database/dict_grep_cache_dao.h"

#include "database/database_connection.h"

#include <utility>

namespace mivor::db {

namespace {

// This system only ever searches case-insensitively.
constexpr std::int64_t kCaseInsensitive = 0;

}  // namespace

DictGrepCacheDao::DictGrepCacheDao(DatabaseConnection& connection)
    : m_connection(connection), m_statements("dict_grep_cache") {}

std::optional<Bytes> DictGrepCacheDao::getGrep(std::string_view dictionaryUuid,
                                               std::string_view query, std::int64_t nowMillis,
                                               std::int64_t ttlMillis) {
    // Unlike the article cache, a hit also moves expires_at to now + ttl, so with now 1000 and ttl
    // 500 a hit sets 1500 and a query read within each ttl stays until evicted; a row whose
    // expires_at equals now is not served.
    const auto rows = m_connection.select(
        "UPDATE dict_grep_cache SET last_accessed_at = ?, expires_at = ? + ? WHERE "
        "dictionary_uuid = ?   AND query = ?   AND case_sensitive = ?   AND expires_at > ? "
        "RETURNING compressed_result",
        {nowMillis, nowMillis, ttlMillis, dictionaryUuid, query, kCaseInsensitive, nowMillis});
    if (!rows.empty()) {
        return rows.front().blob("compressed_result");
    }
    if (m_connection.selectFirst("SELECT 1 FROM dict_grep_cache WHERE dictionary_uuid = ? AND "
                                 "query = ? AND case_sensitive = ?",
                                 {dictionaryUuid, query, kCaseInsensitive})) {
        m_connection.execute(
            "DELETE FROM dict_grep_cache WHERE dictionary_uuid = ? AND query = ? AND "
            "case_sensitive = ?",
            {dictionaryUuid, query, kCaseInsensitive});
    }
    return std::nullopt;
}

void DictGrepCacheDao::putGrep(std::string_view dictionaryUuid, std::string_view query,
                               Bytes compressedResult, std::int64_t uncompressedSize,
                               std::int64_t nowMillis, std::int64_t ttlMillis) {
    CacheWriteSteps steps;
    steps.rowLimit = kRowLimit;
    // No NULL test is needed, as every row putGrep writes gets now + ttl; a row expiring exactly
    // now survives this sweep and is removed by getGrep instead.
    steps.expire = [&] {
        m_connection.execute("DELETE FROM dict_grep_cache WHERE expires_at < ?", {nowMillis});
    };
    steps.countRows = [&] { return m_statements.countRows(m_connection); };
    steps.evictOldest = [&](std::int64_t count) { m_statements.evictOldest(m_connection, count); };
    steps.evictBySize = [&] {
        m_statements.evictBySize(m_connection, uncompressedSize, kByteBudget);
    };
    // expires_at is computed in SQL as nowMillis + ttlMillis, the same sum getGrep writes on a
    // hit.
    steps.write = [&] {
        m_connection.execute(
            "INSERT OR REPLACE INTO dict_grep_cache (dictionary_uuid, query, case_sensitive, "
            "compressed_result,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, "
            "?, ?, ?, ? + ?, ?)",
            moveParams(dictionaryUuid, query, kCaseInsensitive, std::move(compressedResult),
                       uncompressedSize, nowMillis, ttlMillis, nowMillis));
    };
    runCacheWrite(m_connection, steps);
}

void DictGrepCacheDao::clearAll() {
    m_connection.execute("DELETE FROM dict_grep_cache");
}

}  // namespace mivor::db
