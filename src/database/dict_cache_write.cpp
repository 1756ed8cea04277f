#include "database/dict_cache_write.h"

#include "database/database_connection.h"
#include "database/result_row.h"
#include "database/statement_row.h"

#include <string>

namespace mivor::db {

namespace {

// The statement texts name their table several times; "{t}" marks each place.
std::string forTable(std::string_view pattern, std::string_view table) {
    std::string sql;
    std::size_t from = 0;
    for (std::size_t at = pattern.find("{t}"); at != std::string_view::npos;
         at = pattern.find("{t}", from)) {
        sql.append(pattern.substr(from, at - from)).append(table);
        from = at + 3;
    }
    return sql.append(pattern.substr(from));
}

constexpr std::string_view kEvictOldestPattern =
    "DELETE FROM {t} WHERE rowid IN (  SELECT rowid FROM {t}   ORDER BY last_accessed_at ASC "
    "LIMIT ?)";

// As kEvictOldestPattern, with rows of one access time in write order: a
// trim after a batch evicts the batch's earliest rows first, as one store
// after another would have. The index on last_accessed_at holds its rows in
// (last_accessed_at, rowid) order, so this needs no sort either.
constexpr std::string_view kTrimOldestPattern =
    "DELETE FROM {t} WHERE rowid IN (  SELECT rowid FROM {t}   ORDER BY last_accessed_at ASC, "
    "rowid ASC LIMIT ?)";

// Ranks rows largest first and deletes every row for which the sizes ranked
// before it do not yet cover the excess; ties in size go in SQLite's order.
constexpr std::string_view kEvictBySizePattern =
    "DELETE FROM {t} WHERE rowid IN (  WITH sized AS (    SELECT rowid,           "
    "uncompressed_size,           SUM(uncompressed_size) OVER (             ORDER BY "
    "uncompressed_size DESC              ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW     "
    "      ) AS cumulative_freed    FROM {t}  ),  excess_val(val) AS (    SELECT CAST(      "
    "COALESCE(        (SELECT SUM(uncompressed_size) FROM {t}), 0      ) AS INTEGER    ) + ? - "
    "?  )  SELECT s.rowid  FROM sized s, excess_val e  WHERE (s.cumulative_freed - "
    "s.uncompressed_size) < e.val    AND e.val > 0)";

// Appended to a deletion so that it reports what it took out.
constexpr std::string_view kReturningSizes = " RETURNING uncompressed_size";

}  // namespace

void runCacheWrite(DatabaseConnection& connection, const CacheWriteSteps& steps) {
    connection.transaction([&] {
        if (steps.expire) {
            steps.expire();
        }
        const std::int64_t rows = steps.countRows();
        if (rows >= steps.rowLimit) {
            steps.evictOldest(rows - steps.rowLimit + 1);
        }
        if (steps.evictBySize) {
            steps.evictBySize();
        }
        steps.write();
    });
}

CacheTableStatements::CacheTableStatements(std::string_view table)
    : m_count("SELECT COUNT(*) AS cnt FROM " + std::string(table)),
      m_totals(
          forTable("SELECT COUNT(*) AS cnt, CAST(COALESCE(SUM(uncompressed_size), 0) AS INTEGER) "
                   "AS total FROM {t}",
                   table)),
      m_evictOldest(forTable(kEvictOldestPattern, table)),
      m_evictOldestCounted(m_evictOldest + std::string(kReturningSizes)),
      m_trimOldest(forTable(kTrimOldestPattern, table)),
      m_evictBySize(forTable(kEvictBySizePattern, table)),
      m_evictBySizeCounted(m_evictBySize + std::string(kReturningSizes)) {}

std::int64_t CacheTableStatements::countRows(DatabaseConnection& connection) const {
    return connection.select(m_count).at(0).integer("cnt");
}

void CacheTableStatements::evictOldest(DatabaseConnection& connection, std::int64_t count) const {
    connection.execute(m_evictOldest, {count});
}

CacheTotals countedDeletion(DatabaseConnection& connection, std::string_view sql,
                            const SqlParams& params) {
    CacheTotals removed;
    connection.forEachRow(sql, params, [&removed](const StatementRow& row) {
        ++removed.rows;
        removed.bytes += row.integer(ColumnIndex{0});
    });
    return removed;
}

CacheTotals CacheTableStatements::totals(DatabaseConnection& connection) const {
    const ResultRow row = connection.select(m_totals).at(0);
    return {row.integer("cnt"), row.integer("total")};
}

CacheTotals CacheTableStatements::evictOldestCounted(DatabaseConnection& connection,
                                                     std::int64_t count) const {
    return countedDeletion(connection, m_evictOldestCounted, {count});
}

CacheTotals CacheTableStatements::evictBySizeCounted(DatabaseConnection& connection,
                                                     std::int64_t newSize,
                                                     std::int64_t budget) const {
    return countedDeletion(connection, m_evictBySizeCounted, {newSize, budget});
}

void CacheTableStatements::trimRows(DatabaseConnection& connection, std::int64_t rowLimit) const {
    const std::int64_t rows = countRows(connection);
    if (rows > rowLimit) {
        connection.execute(m_trimOldest, {rows - rowLimit});
    }
}

void CacheTableStatements::evictBySize(DatabaseConnection& connection, std::int64_t newSize,
                                       std::int64_t budget) const {
    connection.execute(m_evictBySize, {newSize, budget});
}

}  // namespace mivor::db
