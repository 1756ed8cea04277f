#pragma once

// Rows of the three dictionary caches. Their times are milliseconds since the
// epoch, unlike the microseconds of the other tables.

#include "database/rows/bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

// dict_lookup_cache: the articles found for a word, bodies left empty.
struct DictLookupCacheData {
    std::string dictionaryUuid;
    std::string queriedWord;
    // Binary protobuf ArticleList.
    Bytes serialisedArticles;
    std::int64_t lastAccessedAt = 0;

    friend bool operator==(const DictLookupCacheData&, const DictLookupCacheData&) = default;
};

// dict_article_cache: one article with its body as one zstd frame.
struct DictArticleCacheData {
    std::string dictionaryUuid;
    std::string articleUuid;
    std::string title;
    Bytes compressedBody;
    // UTF-8 bytes of the body before compression.
    std::int64_t uncompressedSize = 0;
    // None: never expires.
    std::optional<std::int64_t> expiresAt;
    std::int64_t lastAccessedAt = 0;

    friend bool operator==(const DictArticleCacheData&, const DictArticleCacheData&) = default;
};

// dict_grep_cache: a whole grep response (binary GrepResponse, one zstd frame).
struct DictGrepCacheData {
    std::string dictionaryUuid;
    std::string query;
    std::int64_t caseSensitive = 0;
    Bytes compressedResult;
    std::int64_t uncompressedSize = 0;
    std::int64_t expiresAt = 0;
    std::int64_t lastAccessedAt = 0;

    friend bool operator==(const DictGrepCacheData&, const DictGrepCacheData&) = default;
};

}  // namespace mivor::db
