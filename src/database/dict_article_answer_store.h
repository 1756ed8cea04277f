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
    // What a store that fails leaves behind.
    enum class Undo {
        // Each store runs in a savepoint of its own and is undone alone; the
        // kept totals stay as they were and the stores can go on, unless
        // the failure made SQLite roll the caller's whole transaction back:
        // then every later put throws that failure again (the connection
        // refuses the rest of the unit), and the caller ends it.
        EachStore,
        // No savepoint per store (a savepoint's page copies cost more than a
        // small article's whole upkeep): a failed store leaves the steps that
        // ran before its failure, so the caller must undo everything since it
        // made the object, and every later put is refused.
        AllStores,
    };

    // `dao` must outlive the object; every store uses `nowMillis`.
    DictArticleAnswerStore(DictArticleCacheDao& dao, std::int64_t nowMillis, Undo undo);

    // Stores (or replaces) the article with putArticle's upkeep. Throws what
    // the database throws, undone as `Undo` says. Throws StateError outside a
    // transaction, and after a failed store with Undo::AllStores.
    void put(std::string_view dictionaryUuid, std::string_view articleUuid, std::string_view title,
             Bytes compressedBody, std::int64_t uncompressedSize,
             std::optional<std::int64_t> expiresAtMillis);

    // The table's rows and bytes as kept after the last store that
    // succeeded; none before the first.
    const std::optional<CacheTotals>& kept() const noexcept { return m_state.kept; }

private:
    struct Key {
        std::string dictionaryUuid;
        std::string articleUuid;
    };
    struct State {
        std::optional<CacheTotals> kept;
        // The last article stored already expired: once the first store has
        // dropped every expired row, the only row the next expiry step can
        // find.
        std::optional<Key> expiredSince;
    };

    void runSteps(State& state, std::string_view dictionaryUuid, std::string_view articleUuid,
                  std::string_view title, Bytes compressedBody, std::int64_t uncompressedSize,
                  std::optional<std::int64_t> expiresAtMillis);

    DictArticleCacheDao& m_dao;
    std::int64_t m_nowMillis;
    Undo m_undo;
    State m_state;
    bool m_failed = false;
};

}  // namespace mivor::db
