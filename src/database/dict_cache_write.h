#pragma once

// The one way every single dictionary-cache store is written: in a single
// transaction, drop expired rows, evict the least recently used rows beyond
// the row limit, evict the largest rows beyond the byte budget, then write.
// A store that fails anywhere leaves its table as it was.
//
// The look-up entries of one service answer are written bare in the
// caller's transaction and the table trimmed once afterwards: their upkeep
// is a row limit alone, which one trim applies as well as one per entry.
// Articles are stored one store each, as their size step must make room for
// each entry's own size before its write; the stores of one answer keep the
// table's totals between them (DictArticleAnswerStore) instead of reading
// the whole table for each.

#include "database/sql_value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace mivor::db {

class DatabaseConnection;

struct CacheWriteSteps {
    std::int64_t rowLimit = 0;
    // The table's row count.
    std::function<std::int64_t()> countRows;
    // Deletes the given number of least recently used rows.
    std::function<void(std::int64_t count)> evictOldest;
    // Optional: deletes expired rows.
    std::function<void()> expire;
    // Optional: frees room for the new entry within the byte budget.
    std::function<void()> evictBySize;
    std::function<void()> write;
};

// Runs the steps in one transaction (a savepoint inside the caller's):
// expire, count n, evict n - rowLimit + 1 rows when n >= rowLimit, size step,
// write. Throws whatever a step throws, after rolling back.
void runCacheWrite(DatabaseConnection& connection, const CacheWriteSteps& steps);

// Parameters built by moving each value in: an initializer list would copy
// the (possibly megabyte-sized) blob once more.
template <typename... Values>
SqlParams moveParams(Values&&... values) {
    SqlParams list;
    list.reserve(sizeof...(Values));
    (list.emplace_back(std::forward<Values>(values)), ...);
    return list;
}

// A table's rows and the sum of their uncompressed_size, or what a deletion
// took out of them.
struct CacheTotals {
    std::int64_t rows = 0;
    std::int64_t bytes = 0;

    CacheTotals& operator-=(const CacheTotals& removed) {
        rows -= removed.rows;
        bytes -= removed.bytes;
        return *this;
    }
    friend bool operator==(const CacheTotals&, const CacheTotals&) = default;
};

// Runs a deletion whose only result column is the uncompressed_size of each
// row it deletes ("... RETURNING uncompressed_size") and sums them.
CacheTotals countedDeletion(DatabaseConnection& connection, std::string_view sql,
                            const SqlParams& params);

// The count, eviction and size statements of one cache table (which must have
// last_accessed_at and, for the size step, uncompressed_size).
class CacheTableStatements {
public:
    explicit CacheTableStatements(std::string_view table);

    std::int64_t countRows(DatabaseConnection& connection) const;
    void evictOldest(DatabaseConnection& connection, std::int64_t count) const;

    // The rows and bytes of the whole table (one read of every row).
    CacheTotals totals(DatabaseConnection& connection) const;

    // evictOldest and evictBySize, returning the rows and bytes they deleted.
    // Each reads what it deletes, not the table: evictBySize still reads
    // every row, so run it only when there is an excess to free.
    CacheTotals evictOldestCounted(DatabaseConnection& connection, std::int64_t count) const;
    CacheTotals evictBySizeCounted(DatabaseConnection& connection, std::int64_t newSize,
                                   std::int64_t budget) const;

    // Evicts the least recently used rows beyond `rowLimit` (among rows of
    // one access time, the earliest written first); nothing within it.
    void trimRows(DatabaseConnection& connection, std::int64_t rowLimit) const;

    // Deletes the largest rows, in order, until at least the excess
    // (stored sizes + newSize - budget) is freed; nothing when there is none.
    void evictBySize(DatabaseConnection& connection, std::int64_t newSize,
                     std::int64_t budget) const;

private:
    std::string m_count;
    std::string m_totals;
    std::string m_evictOldest;
    std::string m_evictOldestCounted;
    std::string m_trimOldest;
    std::string m_evictBySize;
    std::string m_evictBySizeCounted;
};

}  // namespace mivor::db
