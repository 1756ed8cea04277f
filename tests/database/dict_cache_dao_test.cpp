#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/dict_lookup_cache_dao.h"

#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::Bytes;

constexpr const char* kDict = "5f0c2f0e-1d2b-4c3a-9e8f-0123456789ab";
constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kT0 = 1'700'000'000'000;

class DictCacheDaoTest : public DatabaseFileTest {
protected:
    db::DictLookupCacheDao& lookups() { return database().dictLookupCacheDao(); }
    db::DictArticleCacheDao& articles() { return database().dictArticleCacheDao(); }
    db::DictGrepCacheDao& greps() { return database().dictGrepCacheDao(); }

    // `rows` rows named <prefix>0 … with last access 0, 1, …
    void fill(const std::string& table, const std::string& columns, const std::string& values,
              int rows) {
        connection().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < " +
            std::to_string(rows - 1) + ") INSERT INTO " + table + " (" + columns + ") SELECT " +
            values + " FROM n");
    }

    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        for (const RawRow& row : renderRows(connection(), sql)) {
            values.push_back(row.at(0));
        }
        return values;
    }

    void putArticle(const std::string& id, std::int64_t size, std::optional<std::int64_t> expires,
                    std::int64_t now) {
        articles().putArticle(kDict, id, "title " + id, Bytes{1, 2, 3}, size, expires, now);
    }
};

TEST_F(DictCacheDaoTest, FullLookupCacheEvictsExactlyTheLeastRecentlyUsed) {
    fill("dict_lookup_cache",
         "dictionary_uuid, queried_word, serialised_articles, last_accessed_at",
         "'" + std::string(kDict) + "', 'w' || i, x'00', i", 500);
    // A hit is one statement that also touches the row: w0 is no longer the oldest.
    {
        TraceRecorder trace(database());
        EXPECT_EQ(lookups().getLookup(kDict, "w0", 1000), (Bytes{0}));
        EXPECT_EQ(trace.statements(),
                  (std::vector<std::string>{
                      "UPDATE dict_lookup_cache SET last_accessed_at = ? WHERE dictionary_uuid = ? "
                      "  AND queried_word = ? RETURNING serialised_articles"}));
    }
    EXPECT_EQ(lookups().getLookup(kDict, "missing", 1001), std::nullopt);

    lookups().putLookup(kDict, "new", 1002, Bytes{9});
    EXPECT_EQ(count("dict_lookup_cache"), 500);
    EXPECT_EQ(lookups().getLookup(kDict, "w1", 1003), std::nullopt);
    EXPECT_EQ(column("SELECT COUNT(*) FROM dict_lookup_cache WHERE queried_word IN ('w0', 'w2')"),
              (std::vector<std::string>{"i:2"}));

    // Over an existing word the count still says 500: one more row goes.
    lookups().putLookup(kDict, "w300", 1004, Bytes{7});
    EXPECT_EQ(count("dict_lookup_cache"), 499);
    EXPECT_EQ(lookups().getLookup(kDict, "w2", 1005), std::nullopt);
    EXPECT_EQ(lookups().getLookup(kDict, "w300", 1006), (Bytes{7}));

    lookups().deleteLookup(kDict, "w300");
    EXPECT_EQ(lookups().getLookup(kDict, "w300", 1007), std::nullopt);
    lookups().clearAll();
    EXPECT_EQ(count("dict_lookup_cache"), 0);
}

TEST_F(DictCacheDaoTest, OverBudgetTheLargestGoFirstUntilTheExcessIsFreed) {
    // 19 MiB: three large recent articles and many small old ones.
    std::int64_t now = kT0;
    for (int i = 0; i < 45; ++i) {
        putArticle("small" + std::to_string(i), 400'000, std::nullopt, now++);
    }
    putArticle("rest", 19 * kMiB - 45 * 400'000 - 1'800'000, std::nullopt, now++);
    putArticle("big700", 700'000, std::nullopt, now++);
    putArticle("big600", 600'000, std::nullopt, now++);
    putArticle("big500", 500'000, std::nullopt, now++);
    ASSERT_EQ(column("SELECT SUM(uncompressed_size) FROM dict_article_cache"),
              (std::vector<std::string>{"i:" + std::to_string(19 * kMiB)}));

    // Excess 1 MiB: 700 000 + 600 000 frees it; the oldest rows stay.
    putArticle("two", 2 * kMiB, std::nullopt, now++);
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache WHERE article_uuid LIKE 'big%' "
                     "ORDER BY 1"),
              (std::vector<std::string>{"t:big500"}));
    EXPECT_EQ(count("dict_article_cache"), 48);  // 49 - 2 + the new one
    EXPECT_TRUE(articles().getArticle(kDict, "small0", now).has_value());
}

TEST_F(DictCacheDaoTest, AnArticleAboveTheBudgetEmptiesTheTableAndIsStored) {
    putArticle("a", 10, std::nullopt, kT0);
    putArticle("b", 20, std::nullopt, kT0 + 1);
    putArticle("huge", db::DictArticleCacheDao::kByteBudget + 1, std::nullopt, kT0 + 2);
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache"),
              (std::vector<std::string>{"t:huge"}));
}

TEST_F(DictCacheDaoTest, ExpiryAtNowIsNotServedNorDroppedByAStoreButAMissDeletesIt) {
    putArticle("edge", 10, kT0 + 100, kT0);
    putArticle("stale", 10, kT0 + 99, kT0);
    putArticle("forever", 10, std::nullopt, kT0);

    putArticle("other", 10, std::nullopt, kT0 + 100);  // drops only rows before now
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache ORDER BY 1"),
              (std::vector<std::string>{"t:edge", "t:forever", "t:other"}));

    EXPECT_EQ(articles().getArticle(kDict, "edge", kT0 + 100), std::nullopt);
    EXPECT_EQ(count("dict_article_cache"), 2);

    const auto kept = articles().getArticle(kDict, "forever", kT0 + 400 * kDayMs);
    EXPECT_EQ(kept, (db::DictArticleCacheData{kDict, "forever", "title forever", Bytes{1, 2, 3}, 10,
                                              std::nullopt, kT0 + 400 * kDayMs}));
}

TEST_F(DictCacheDaoTest, AGrepHitRestartsItsTimeToLive) {
    greps().putGrep(kDict, "haus", Bytes{5}, 1, kT0, 7 * kDayMs);
    greps().putGrep(kDict, "baum", Bytes{6}, 1, kT0, 7 * kDayMs);
    EXPECT_EQ(column("SELECT case_sensitive || ':' || expires_at FROM dict_grep_cache WHERE "
                     "query = 'haus'"),
              (std::vector<std::string>{"t:0:" + std::to_string(kT0 + 7 * kDayMs)}));

    EXPECT_EQ(greps().getGrep(kDict, "haus", kT0 + 6 * kDayMs, 7 * kDayMs), (Bytes{5}));
    EXPECT_EQ(greps().getGrep(kDict, "haus", kT0 + 13 * kDayMs - 1, 7 * kDayMs), (Bytes{5}));
    // Not read for seven days: stale, and the miss removes it.
    EXPECT_EQ(greps().getGrep(kDict, "baum", kT0 + 7 * kDayMs, 7 * kDayMs), std::nullopt);
    EXPECT_EQ(column("SELECT query FROM dict_grep_cache"), (std::vector<std::string>{"t:haus"}));
}

TEST_F(DictCacheDaoTest, AStoreRunsItsFiveStepsInOneTransaction) {
    fill("dict_grep_cache",
         "dictionary_uuid, query, case_sensitive, compressed_result, uncompressed_size, "
         "expires_at, last_accessed_at",
         "'" + std::string(kDict) + "', 'q' || i, 0, x'00', 10, " + std::to_string(kT0 + kDayMs) +
             ", i",
         100);
    TraceRecorder trace(database());
    greps().putGrep(kDict, "new", Bytes{1}, 10, kT0, kDayMs);
    EXPECT_EQ(
        trace.statements(),
        (std::vector<std::string>{
            "BEGIN IMMEDIATE TRANSACTION", "DELETE FROM dict_grep_cache WHERE expires_at < ?",
            "SELECT COUNT(*) AS cnt FROM dict_grep_cache",
            "DELETE FROM dict_grep_cache WHERE rowid IN (  SELECT rowid FROM dict_grep_cache   "
            "ORDER BY last_accessed_at ASC LIMIT ?)",
            "DELETE FROM dict_grep_cache WHERE rowid IN (  WITH sized AS (    SELECT rowid,      "
            "     uncompressed_size,           SUM(uncompressed_size) OVER (             ORDER "
            "BY uncompressed_size DESC              ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT "
            "ROW           ) AS cumulative_freed    FROM dict_grep_cache  ),  excess_val(val) AS "
            "(    SELECT CAST(      COALESCE(        (SELECT SUM(uncompressed_size) FROM "
            "dict_grep_cache), 0      ) AS INTEGER    ) + ? - ?  )  SELECT s.rowid  FROM sized s, "
            "excess_val e  WHERE (s.cumulative_freed - s.uncompressed_size) < e.val    AND e.val "
            "> 0)",
            "INSERT OR REPLACE INTO dict_grep_cache (dictionary_uuid, query, case_sensitive, "
            "compressed_result,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, "
            "?, ?, ?, ? + ?, ?)",
            "COMMIT TRANSACTION"}));
    EXPECT_EQ(count("dict_grep_cache"), 100);
    EXPECT_EQ(greps().getGrep(kDict, "q0", kT0, kDayMs), std::nullopt);
}

TEST_F(DictCacheDaoTest, AStoreFailingAtItsWriteLeavesTheTableAsItWas) {
    fill("dict_article_cache",
         "dictionary_uuid, article_uuid, title, compressed_body, uncompressed_size, expires_at, "
         "last_accessed_at",
         "'" + std::string(kDict) + "', 'a' || i, 't', x'00', 20000, CASE WHEN i < 10 THEN " +
             std::to_string(kT0 - 1) + " END, i",
         1000);
    const std::string everything = "SELECT rowid, * FROM dict_article_cache ORDER BY rowid";
    const auto before = renderRows(connection(), everything);
    // Expiry, eviction and the size step would all delete rows before the write fails.
    connection().execute(
        "CREATE TEMP TRIGGER fail_write BEFORE INSERT ON dict_article_cache "
        "BEGIN SELECT RAISE(ABORT, 'write refused'); END");
    EXPECT_THROW(putArticle("new", 2 * kMiB, std::nullopt, kT0), db::SqliteException);
    EXPECT_EQ(renderRows(connection(), everything), before);

    connection().execute("DROP TRIGGER fail_write");
    putArticle("new", 2 * kMiB, std::nullopt, kT0);
    EXPECT_LT(count("dict_article_cache"), 1000);
    articles().clearAll();
    greps().clearAll();
    EXPECT_EQ(count("dict_article_cache"), 0);
}

TEST_F(DictCacheDaoTest, LookupEntriesWrittenBareAreTrimmedOnceToTheRowLimit) {
    fill("dict_lookup_cache",
         "dictionary_uuid, queried_word, serialised_articles, last_accessed_at",
         "'" + std::string(kDict) + "', 'w' || i, x'00', i", 500);

    {
        TraceRecorder trace(database());
        lookups().writeLookup(kDict, "new1", kT0, Bytes{1});
        lookups().writeLookup(kDict, "new2", kT0, Bytes{2});
        // No upkeep yet: one statement a row.
        EXPECT_EQ(trace.statements().size(), 2u);
    }
    EXPECT_EQ(count("dict_lookup_cache"), 502);

    lookups().trim();

    // The two least recently used.
    EXPECT_EQ(count("dict_lookup_cache"), 500);
    EXPECT_EQ(column("SELECT queried_word FROM dict_lookup_cache WHERE queried_word IN ('w0', "
                     "'w1', 'w2', 'new1', 'new2') ORDER BY 1"),
              (std::vector<std::string>{"t:new1", "t:new2", "t:w2"}));
}

TEST_F(DictCacheDaoTest, ATrimOfRowsOfOneTimeKeepsTheLastWritten) {
    for (int i = 0; i < 502; ++i) {
        lookups().writeLookup(kDict, "w" + std::to_string(i), kT0, Bytes{1});
    }

    lookups().trim();

    EXPECT_EQ(count("dict_lookup_cache"), 500);
    EXPECT_EQ(column("SELECT queried_word FROM dict_lookup_cache WHERE queried_word IN ('w0', "
                     "'w1', 'w2', 'w501') ORDER BY 1"),
              (std::vector<std::string>{"t:w2", "t:w501"}));
}

}  // namespace
}  // namespace mivor::test
