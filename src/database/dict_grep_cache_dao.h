#pragma once

// The grep cache: whole grep responses (binary GrepResponse as one zstd
// frame) per dictionary and query; the case flag is always 0. At most
// kRowLimit rows and kByteBudget uncompressed bytes. A row lives for the
// caller's time to live from its last write or hit. Times in ms since the
// epoch, given by the caller. Runs on the worker thread.

#include "database/dict_cache_write.h"
#include "database/rows/bytes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivor::db {

class DatabaseConnection;

class DictGrepCacheDao {
public:
    static constexpr std::int64_t kRowLimit = 100;
    static constexpr std::int64_t kByteBudget = 1'048'576;

    explicit DictGrepCacheDao(DatabaseConnection& connection);

    // The stored frame when the row has not expired (expires_at > now); the
    // same statement sets its last access to now and its expiry to now + ttl.
    // Otherwise none, and a stale row of that key is deleted.
    std::optional<Bytes> getGrep(std::string_view dictionaryUuid, std::string_view query,
                                 std::int64_t nowMillis, std::int64_t ttlMillis);

    // Stores (or replaces) the response with expiry now + ttl, in one
    // transaction with the upkeep of DictArticleCacheDao::putArticle (rows
    // with expires_at before now, row limit, byte budget). A failure leaves
    // the table as it was.
    void putGrep(std::string_view dictionaryUuid, std::string_view query, Bytes compressedResult,
                 std::int64_t uncompressedSize, std::int64_t nowMillis, std::int64_t ttlMillis);

    void clearAll();

private:
    DatabaseConnection& m_connection;
    CacheTableStatements m_statements;
};

}  // namespace mivor::db
