// The steps of a store, as putArticle runs them, with the totals kept:
// 1. expiry: at the first store the whole sweep, after which the totals are
//    read; at a later one only the row of the previous article if that was
//    stored already expired (every other expired row went at the first
//    store, and with one time for all stores no other row can expire since);
// 2. and 3. the kept row count decides the row-limit eviction, which
//    deletes the oldest rows by their index and reports their sizes;
// 4. the size step's statement only when the kept total plus the new size
//    is over the budget (below it the statement deletes nothing);
// 5. the write, counted as the row it replaces going and the new row coming.
//    (A replaced row's size is read by its key, only when there is one.)
// With a savepoint per store, the totals are built on a copy and taken over
// only once the savepoint is released, so a store that fails and is undone
// leaves them true; without, a failure ends the object's use.

#include "database/dict_article_answer_store.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"

#include <utility>

namespace mivor::db {

DictArticleAnswerStore::DictArticleAnswerStore(DictArticleCacheDao& dao, std::int64_t nowMillis,
                                               Undo undo)
    : m_dao(dao), m_nowMillis(nowMillis), m_undo(undo) {}

void DictArticleAnswerStore::put(std::string_view dictionaryUuid, std::string_view articleUuid,
                                 std::string_view title, Bytes compressedBody,
                                 std::int64_t uncompressedSize,
                                 std::optional<std::int64_t> expiresAtMillis) {
    DatabaseConnection& connection = m_dao.m_connection;
    if (!connection.inTransaction()) {
        throw core::StateError("An answer's article stores must run in one transaction");
    }
    if (m_failed) {
        throw core::StateError("An answer's article stores cannot go on after a failed store");
    }
    if (m_undo == Undo::AllStores) {
        try {
            runSteps(m_state, dictionaryUuid, articleUuid, title, std::move(compressedBody),
                     uncompressedSize, expiresAtMillis);
        } catch (...) {
            m_failed = true;
            throw;
        }
        return;
    }
    State next = m_state;
    connection.transaction([&] {
        runSteps(next, dictionaryUuid, articleUuid, title, std::move(compressedBody),
                 uncompressedSize, expiresAtMillis);
    });
    m_state = std::move(next);
}

void DictArticleAnswerStore::runSteps(State& state, std::string_view dictionaryUuid,
                                      std::string_view articleUuid, std::string_view title,
                                      Bytes compressedBody, std::int64_t uncompressedSize,
                                      std::optional<std::int64_t> expiresAtMillis) {
    DatabaseConnection& connection = m_dao.m_connection;
    const CacheTableStatements& statements = m_dao.m_statements;
    std::optional<CacheTotals>& kept = state.kept;
    if (!kept) {
        m_dao.expire(m_nowMillis);
        kept = statements.totals(connection);
    } else if (state.expiredSince) {
        *kept -= m_dao.expireRow(state.expiredSince->dictionaryUuid,
                                 state.expiredSince->articleUuid, m_nowMillis);
    }
    state.expiredSince.reset();
    if (kept->rows >= DictArticleCacheDao::kRowLimit) {
        *kept -= statements.evictOldestCounted(connection,
                                               kept->rows - DictArticleCacheDao::kRowLimit + 1);
    }
    if (kept->bytes + uncompressedSize - DictArticleCacheDao::kByteBudget > 0) {
        *kept -= statements.evictBySizeCounted(connection, uncompressedSize,
                                               DictArticleCacheDao::kByteBudget);
    }
    if (const std::optional<std::int64_t> replaced =
            m_dao.writeArticleCounted(dictionaryUuid, articleUuid, title,
                                      std::move(compressedBody), uncompressedSize,
                                      expiresAtMillis, m_nowMillis)) {
        *kept -= CacheTotals{1, *replaced};
    }
    kept->rows += 1;
    kept->bytes += uncompressedSize;
    if (expiresAtMillis && *expiresAtMillis < m_nowMillis) {
        state.expiredSince = Key{std::string(dictionaryUuid), std::string(articleUuid)};
    }
}

}  // namespace mivor::db
