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

    // Whether a store's upkeep starts by dropping the rows expired before now.
    enum class ExpiredRows {
        Drop,
        // For a caller that stores many articles with one `nowMillis` in its
        // own transaction, once a store of them has dropped the expired rows
        // and no article written since had expired already: the statement
        // would find nothing, and it reads every row to the end.
        AlreadyDropped,
    };

    // Stores (or replaces) the article with last access `nowMillis`, in one
    // transaction with the upkeep: rows expired before now go, then the least
    // recently used beyond kRowLimit - 1, then the largest until the new
    // entry's `uncompressedSize` fits kByteBudget (an entry above the budget
    // empties the table and is stored all the same). A failure leaves the
    // table as it was.
    void putArticle(std::string_view dictionaryUuid, std::string_view articleUuid,
                    std::string_view title, Bytes compressedBody, std::int64_t uncompressedSize,
                    std::optional<std::int64_t> expiresAtMillis, std::int64_t nowMillis,
                    ExpiredRows expired = ExpiredRows::Drop);

    void clearAll();

private:
    void expire(std::int64_t nowMillis);
    void writeArticle(std::string_view dictionaryUuid, std::string_view articleUuid,
                      std::string_view title, Bytes compressedBody, std::int64_t uncompressedSize,
                      std::optional<std::int64_t> expiresAtMillis, std::int64_t nowMillis);

    DatabaseConnection& m_connection;
    CacheTableStatements m_statements;
};

}  // namespace mivor::db
