#pragma once

// The article cache: article bodies as zstd frames, per dictionary and
// article. At most kRowLimit rows and kByteBudget uncompressed bytes; beyond
// the budget the largest rows go first. A row expires at its own expires_at
// (reads do not extend it); NULL never expires. Times in ms since the epoch,
// given by the caller. Runs on the worker thread.

#include "database/dict_cache_write.h"
#include "database/rows/bytes.h"
#include "database/rows/dict_cache_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

class DatabaseConnection;

class DictArticleCacheDao {
public:
    static constexpr std::int64_t kRowLimit = 1000;
    static constexpr std::int64_t kByteBudget = 20'971'520;

    explicit DictArticleCacheDao(DatabaseConnection& connection);

    // The article when stored and not expired (expires_at > now), with its
    // last access set to `nowMillis` in the same statement. Otherwise none,
    // and an expired row of that key is deleted.
    std::optional<DictArticleCacheData> getArticle(std::string_view dictionaryUuid,
                                                   std::string_view articleUuid,
                                                   std::int64_t nowMillis);

    // Stores (or replaces) the article with last access `nowMillis`, in one
    // transaction with the upkeep: rows expired before now go, then the least
    // recently used beyond kRowLimit - 1, then the largest until the new
    // entry's `uncompressedSize` fits kByteBudget (an entry above the budget
    // empties the table and is stored all the same). A failure leaves the
    // table as it was. Its upkeep reads the whole table; the stores of a
    // whole answer go through DictArticleAnswerStore instead.
    void putArticle(std::string_view dictionaryUuid, std::string_view articleUuid,
                    std::string_view title, Bytes compressedBody, std::int64_t uncompressedSize,
                    std::optional<std::int64_t> expiresAtMillis, std::int64_t nowMillis);

    void clearAll();

private:
    // The same stores, with the table's totals kept between them.
    friend class DictArticleAnswerStore;

    void expire(std::int64_t nowMillis);
    // The one row of the key if it expired before now: its deletion.
    CacheTotals expireRow(std::string_view dictionaryUuid, std::string_view articleUuid,
                          std::int64_t nowMillis);
    // Writes as writeArticle does and returns the uncompressed size of the
    // row the write replaced, if any.
    std::optional<std::int64_t> writeArticleCounted(std::string_view dictionaryUuid,
                                                    std::string_view articleUuid,
                                                    std::string_view title, Bytes compressedBody,
                                                    std::int64_t uncompressedSize,
                                                    std::optional<std::int64_t> expiresAtMillis,
                                                    std::int64_t nowMillis);
    void writeArticle(std::string_view dictionaryUuid, std::string_view articleUuid,
                      std::string_view title, Bytes compressedBody, std::int64_t uncompressedSize,
                      std::optional<std::int64_t> expiresAtMillis, std::int64_t nowMillis);

    DatabaseConnection& m_connection;
    CacheTableStatements m_statements;
};

}  // namespace mivor::db
