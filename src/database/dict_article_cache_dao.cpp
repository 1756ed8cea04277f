/*
 * Reads and writes the article cache table. A read stamps the last access of a live row and
 * deletes an expired row of the key. A store hands its expiry, row-limit, size and write steps to
 * runCacheWrite, which runs them in one transaction in that order. The private expire, expireRow
 * and writeArticleCounted give DictArticleAnswerStore the same steps plus the rows and bytes each
 * removes, so it can keep the table's totals without reading it again. Both store paths end in the
 * one kWriteArticle text, so a row looks the same whichever path wrote it.
 */
#include "database/dict_article_cache_dao.h"

#include "database/database_connection.h"
#include "database/result_row.h"

#include <string_view>
#include <utility>

namespace mivor::db {

namespace {

// Used by writeArticle and by the second statement of writeArticleCounted; OR REPLACE takes out a
// conflicting row before inserting, so an article is overwritten whole, expiry and title included.
constexpr std::string_view kWriteArticle =
    "INSERT OR REPLACE INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
    "compressed_body,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, ?, ?, ?, "
    "?, ?)";

}  // namespace

DictArticleCacheDao::DictArticleCacheDao(DatabaseConnection& connection)
    : m_connection(connection), m_statements("dict_article_cache") {}

std::optional<DictArticleCacheData> DictArticleCacheDao::getArticle(std::string_view dictionaryUuid,
                                                                    std::string_view articleUuid,
                                                                    std::int64_t nowMillis) {
    // One UPDATE ... RETURNING both finds a live row and stamps its last access, so a served
    // article counts as just used for the least-recently-used eviction; expires_at is left alone,
    // so reading never extends a row's life, and a row whose expires_at equals now is not served.
    const auto rows = m_connection.select(
        "UPDATE dict_article_cache SET last_accessed_at = ? WHERE dictionary_uuid = ?   AND "
        "article_uuid = ?   AND (expires_at IS NULL OR expires_at > ?) RETURNING title, "
        "compressed_body, uncompressed_size, expires_at",
        {nowMillis, dictionaryUuid, articleUuid, nowMillis});
    if (!rows.empty()) {
        const ResultRow& row = rows.front();
        return DictArticleCacheData{std::string(dictionaryUuid),
                                    std::string(articleUuid),
                                    row.text("title"),
                                    row.blob("compressed_body"),
                                    row.integer("uncompressed_size"),
                                    row.optionalInteger("expires_at"),
                                    nowMillis};
    }
    // Not served: if the row is there at all it has expired. The check and the
    // delete are separate statements without a transaction; a row stored in
    // between could only be another expired one.
    if (m_connection.selectFirst(
            "SELECT 1 FROM dict_article_cache WHERE dictionary_uuid = ? AND article_uuid = ?",
            {dictionaryUuid, articleUuid})) {
        // This also removes a row whose expires_at equals nowMillis, which the sweep in expire,
        // testing strictly less than, leaves in place.
        m_connection.execute(
            "DELETE FROM dict_article_cache WHERE dictionary_uuid = ? AND article_uuid = ?",
            {dictionaryUuid, articleUuid});
    }
    return std::nullopt;
}

void DictArticleCacheDao::putArticle(std::string_view dictionaryUuid, std::string_view articleUuid,
                                     std::string_view title, Bytes compressedBody,
                                     std::int64_t uncompressedSize,
                                     std::optional<std::int64_t> expiresAtMillis,
                                     std::int64_t nowMillis) {
    // The lambdas capture by reference, which holds because runCacheWrite calls them before
    // returning; write moves compressedBody out, and runCacheWrite calls it once.
    CacheWriteSteps steps;
    // With 1000 rows stored, evictOldest gets 1000 - 1000 + 1 = 1, so the write brings the table
    // back to 1000; below 1000 nothing is evicted.
    steps.rowLimit = kRowLimit;
    steps.expire = [&] { expire(nowMillis); };
    steps.countRows = [&] { return m_statements.countRows(m_connection); };
    steps.evictOldest = [&](std::int64_t count) { m_statements.evictOldest(m_connection, count); };
    // Stored sizes 5, 3 and 2, a new size of 4 and a budget of 10 give an excess of 10 + 4 - 10 =
    // 4: the 5 row goes (nothing ranked before it), the 3 row stays (the 5 already covers 4).
    steps.evictBySize = [&] {
        m_statements.evictBySize(m_connection, uncompressedSize, kByteBudget);
    };
    steps.write = [&] {
        writeArticle(dictionaryUuid, articleUuid, title, std::move(compressedBody),
                     uncompressedSize, expiresAtMillis, nowMillis);
    };
    runCacheWrite(m_connection, steps);
}

void DictArticleCacheDao::writeArticle(std::string_view dictionaryUuid,
                                       std::string_view articleUuid, std::string_view title,
                                       Bytes compressedBody, std::int64_t uncompressedSize,
                                       std::optional<std::int64_t> expiresAtMillis,
                                       std::int64_t nowMillis) {
    m_connection.execute(
        kWriteArticle,
        moveParams(dictionaryUuid, articleUuid, title, std::move(compressedBody), uncompressedSize,
                   expiresAtMillis, nowMillis));
}

void DictArticleCacheDao::expire(std::int64_t nowMillis) {
    m_connection.execute(
        "DELETE FROM dict_article_cache WHERE expires_at IS NOT NULL AND expires_at < ?",
        {nowMillis});
}

// Deletes the key's row only if it has expired; countedDeletion then reports that row and its
// size, or zero rows and bytes when the row is live, never expiring or absent.
CacheTotals DictArticleCacheDao::expireRow(std::string_view dictionaryUuid,
                                           std::string_view articleUuid, std::int64_t nowMillis) {
    return countedDeletion(
        m_connection,
        "DELETE FROM dict_article_cache WHERE dictionary_uuid = ? AND article_uuid = ? AND "
        "expires_at IS NOT NULL AND expires_at < ? RETURNING uncompressed_size",
        {dictionaryUuid, articleUuid, nowMillis});
}

std::optional<std::int64_t> DictArticleCacheDao::writeArticleCounted(
    std::string_view dictionaryUuid, std::string_view articleUuid, std::string_view title,
    Bytes compressedBody, std::int64_t uncompressedSize,
    std::optional<std::int64_t> expiresAtMillis, std::int64_t nowMillis) {
    const SqlParams params = moveParams(dictionaryUuid, articleUuid, title,
                                        std::move(compressedBody), uncompressedSize,
                                        expiresAtMillis, nowMillis);
    // A new key, the common case, costs the one statement. Without a
    // conflict this is exactly the replacing write; with one it writes
    // nothing, and the replacing write follows once the old size is read.
    if (m_connection.execute(
            "INSERT OR IGNORE INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
            "compressed_body,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, ?, "
            "?, ?, ?, ?)",
            params) == 1) {
        return std::nullopt;
    }
    std::optional<std::int64_t> replaced;
    // The size read between the ignored insert and the replace is what DictArticleAnswerStore
    // subtracts as the row that goes; when no row is found the result stays empty and nothing is
    // subtracted.
    if (const std::optional<ResultRow> row = m_connection.selectFirst(
            "SELECT uncompressed_size FROM dict_article_cache WHERE dictionary_uuid = ? AND "
            "article_uuid = ?",
            {dictionaryUuid, articleUuid})) {
        replaced = row->integer("uncompressed_size");
    }
    m_connection.execute(kWriteArticle, params);
    return replaced;
}

// Empties the table with no upkeep; a DictArticleAnswerStore made before this call holds totals
// that no longer match the table.
void DictArticleCacheDao::clearAll() {
    m_connection.execute("DELETE FROM dict_article_cache");
}

}  // namespace mivor::db
