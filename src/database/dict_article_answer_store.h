#pragma once

// The article cache's stores of one service answer. Each article is stored
// exactly as DictArticleCacheDao::putArticle stores it alone (the same steps
// in the same order, so the same rows stay and go), but the table is read
// whole only once per answer: its row count and byte total are read at the
// first store and kept current from what every later step deletes or writes,
// so an article's upkeep reads only the rows it touches. The size step's
// statement, which ranks every row, runs only when the kept total says the
// new article goes over the byte budget.
//
// Kept totals are true only while nothing else writes the table between the
// stores: use one object within one transaction of the caller, on the thread
// that owns the connection, and drop it with the transaction.

#include "database/dict_cache_write.h"
#include "database/rows/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

class DictArticleCacheDao;

class DictArticleAnswerStore {
public:
    // `dao` must outlive the object; every store uses `nowMillis`.
    DictArticleAnswerStore(DictArticleCacheDao& dao, std::int64_t nowMillis);

    // Stores (or replaces) the article in a savepoint of its own, with
    // putArticle's upkeep. Throws what the database throws, after undoing
    // this store alone; the kept totals then stay as they were. Throws
    // StateError outside a transaction.
    void put(std::string_view dictionaryUuid, std::string_view articleUuid, std::string_view title,
             Bytes compressedBody, std::int64_t uncompressedSize,
             std::optional<std::int64_t> expiresAtMillis);

    // The table's rows and bytes as kept after the last store that
    // succeeded; none before the first.
    const std::optional<CacheTotals>& kept() const noexcept { return m_kept; }

private:
    struct Key {
        std::string dictionaryUuid;
        std::string articleUuid;
    };

    DictArticleCacheDao& m_dao;
    std::int64_t m_nowMillis;
    std::optional<CacheTotals> m_kept;
    // The last article stored already expired: once the first store has
    // dropped every expired row, the only row the next expiry step can find.
    std::optional<Key> m_expiredSince;
};

}  // namespace mivor::db
