#pragma once

// The word look-up cache: per dictionary and word, the binary ArticleList of
// the articles found (bodies empty). At most kRowLimit rows, least recently
// used evicted first; rows never expire. Times in ms since the epoch, given by
// the caller. Runs on the worker thread.

#include "database/dict_cache_write.h"
#include "database/rows/bytes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivor::db {

class DatabaseConnection;

class DictLookupCacheDao {
public:
    static constexpr std::int64_t kRowLimit = 500;

    explicit DictLookupCacheDao(DatabaseConnection& connection);

    // The stored ArticleList bytes, or none. A hit is one statement that also
    // sets the row's last access to `nowMillis`; a miss changes nothing.
    std::optional<Bytes> getLookup(std::string_view dictionaryUuid, std::string_view word,
                                   std::int64_t nowMillis);

    // Stores (or replaces) the entry with last access `nowMillis`, first
    // evicting the least recently used rows so that at most kRowLimit remain.
    // A failure leaves the table as it was.
    void putLookup(std::string_view dictionaryUuid, std::string_view word, std::int64_t nowMillis,
                   Bytes serialisedArticles);

    // putLookup's write alone (one statement; a failure changes nothing),
    // for a caller that writes many entries in its own transaction and then
    // calls trim() once.
    void writeLookup(std::string_view dictionaryUuid, std::string_view word, std::int64_t nowMillis,
                     Bytes serialisedArticles);

    // Evicts the least recently used rows beyond kRowLimit (the earliest
    // written first among rows of one access time, so possibly entries just
    // written).
    void trim();

    void deleteLookup(std::string_view dictionaryUuid, std::string_view word);

    void clearAll();

private:
    DatabaseConnection& m_connection;
    CacheTableStatements m_statements;
};

}  // namespace mivor::db
