/*
 * Tests the dictionary lookup, article and grep caches and DictArticleAnswerStore against a real
 * database file. Tables are bulk-filled in one statement through a recursive query, so the setup
 * does not touch the DAOs' upkeep. TraceRecorder pins the exact SQL each operation runs, and rows
 * are compared through renderRows including rowids. The parameterised test replays random answers
 * twice, once through one answer store and once article by article, and requires identical tables.
 * StatementSteps then uses SQLite's per-statement counters to show which statements scan the whole
 * table.
 */
#include "database/dict_article_answer_store.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/dict_lookup_cache_dao.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mivor::db {

// Declared in the type's own namespace so gtest finds it by argument-dependent lookup when it
// prints failing totals.
void PrintTo(const CacheTotals& totals, std::ostream* out) {
    *out << totals.rows << " rows, " << totals.bytes << " bytes";
}

}  // namespace mivor::db

namespace mivor::test {
namespace {

using db::Bytes;

constexpr const char* kDict = "5f0c2f0e-1d2b-4c3a-9e8f-0123456789ab";
// 2^20 bytes.
constexpr std::int64_t kMiB = 1'048'576;
// Milliseconds in a day; cache times are in milliseconds.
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
        // The recursive query yields i = 0 … rows-1, and `values` may use i; rows must be at least
        // 1, since rows 0 still yields the single i = 0.
        connection().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < " +
            std::to_string(rows - 1) + ") INSERT INTO " + table + " (" + columns + ") SELECT " +
            values + " FROM n");
    }

    // The first column of each row of `sql`, rendered with its type tag.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        for (const RawRow& row : renderRows(connection(), sql)) {
            values.push_back(row.at(0));
        }
        return values;
    }

    void putArticle(const std::string& id, std::int64_t size, std::optional<std::int64_t> expires,
                    std::int64_t now) {
        // The body is always three bytes; the cache budget counts the given size, not the body
        // length.
        articles().putArticle(kDict, id, "title " + id, Bytes{1, 2, 3}, size, expires, now);
    }
};

// The lookup cache holds 500 rows at most, as the counts below show; the fill puts it exactly at
// that limit with w0 oldest.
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
    // A miss returns nothing and writes no row.
    EXPECT_EQ(lookups().getLookup(kDict, "missing", 1001), std::nullopt);

    // At the limit the store first evicts the least recently used row, now w1, so the count stays
    // 500.
    lookups().putLookup(kDict, "new", 1002, Bytes{9});
    EXPECT_EQ(count("dict_lookup_cache"), 500);
    // This read misses, so w1's access time is not refreshed by it.
    EXPECT_EQ(lookups().getLookup(kDict, "w1", 1003), std::nullopt);
    EXPECT_EQ(column("SELECT COUNT(*) FROM dict_lookup_cache WHERE queried_word IN ('w0', 'w2')"),
              (std::vector<std::string>{"i:2"}));

    // Over an existing word the count still says 500: one more row goes.
    lookups().putLookup(kDict, "w300", 1004, Bytes{7});
    // Eviction counts rows before the write replaces w300, so w2 goes although no row is added:
    // 500 − 1 = 499.
    EXPECT_EQ(count("dict_lookup_cache"), 499);
    EXPECT_EQ(lookups().getLookup(kDict, "w2", 1005), std::nullopt);
    EXPECT_EQ(lookups().getLookup(kDict, "w300", 1006), (Bytes{7}));

    lookups().deleteLookup(kDict, "w300");
    EXPECT_EQ(lookups().getLookup(kDict, "w300", 1007), std::nullopt);
    lookups().clearAll();
    EXPECT_EQ(count("dict_lookup_cache"), 0);
}

// The 20 MiB budget is implied by the 1 MiB excess below: 19 MiB + 2 MiB − budget. "rest" is 19
// MiB − 18 000 000 − 1 800 000 = 122 944 bytes, smaller than each small row.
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
    // Largest first: big700 goes since 0 freed < excess; big600 goes since 700 000 < 1 048 576;
    // big500 stays because 1 300 000 already covers the excess. Age plays no part, so small0, the
    // oldest, survives.
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache WHERE article_uuid LIKE 'big%' "
                     "ORDER BY 1"),
              (std::vector<std::string>{"t:big500"}));
    EXPECT_EQ(count("dict_article_cache"), 48);  // 49 - 2 + the new one
    EXPECT_TRUE(articles().getArticle(kDict, "small0", now).has_value());
}

TEST_F(DictCacheDaoTest, AnArticleAboveTheBudgetEmptiesTheTableAndIsStored) {
    putArticle("a", 10, std::nullopt, kT0);
    putArticle("b", 20, std::nullopt, kT0 + 1);
    // The rows already stored sum to less than the excess, so every one of them is deleted, and
    // the oversize article is still written.
    putArticle("huge", db::DictArticleCacheDao::kByteBudget + 1, std::nullopt, kT0 + 2);
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache"),
              (std::vector<std::string>{"t:huge"}));
}

// An expiry equal to now counts as expired on a read, but the sweep at store time deletes only
// expiry < now.
TEST_F(DictCacheDaoTest, ExpiryAtNowIsNotServedNorDroppedByAStoreButAMissDeletesIt) {
    putArticle("edge", 10, kT0 + 100, kT0);
    putArticle("stale", 10, kT0 + 99, kT0);
    putArticle("forever", 10, std::nullopt, kT0);

    putArticle("other", 10, std::nullopt, kT0 + 100);  // drops only rows before now
    EXPECT_EQ(column("SELECT article_uuid FROM dict_article_cache ORDER BY 1"),
              (std::vector<std::string>{"t:edge", "t:forever", "t:other"}));

    // This miss also deletes "edge", leaving forever and other.
    EXPECT_EQ(articles().getArticle(kDict, "edge", kT0 + 100), std::nullopt);
    EXPECT_EQ(count("dict_article_cache"), 2);

    // A row without expiry is served however late; the returned data carries the access time of
    // this read.
    const auto kept = articles().getArticle(kDict, "forever", kT0 + 400 * kDayMs);
    EXPECT_EQ(kept, (db::DictArticleCacheData{kDict, "forever", "title forever", Bytes{1, 2, 3}, 10,
                                              std::nullopt, kT0 + 400 * kDayMs}));
}

TEST_F(DictCacheDaoTest, AGrepHitRestartsItsTimeToLive) {
    // putGrep stores expires_at = now + time to live, here kT0 + 7 days, with case_sensitive 0.
    greps().putGrep(kDict, "haus", Bytes{5}, 1, kT0, 7 * kDayMs);
    greps().putGrep(kDict, "baum", Bytes{6}, 1, kT0, 7 * kDayMs);
    EXPECT_EQ(column("SELECT case_sensitive || ':' || expires_at FROM dict_grep_cache WHERE "
                     "query = 'haus'"),
              (std::vector<std::string>{"t:0:" + std::to_string(kT0 + 7 * kDayMs)}));

    // The hit at day 6 moves the expiry to day 13, so the read one millisecond before day 13 still
    // hits.
    EXPECT_EQ(greps().getGrep(kDict, "haus", kT0 + 6 * kDayMs, 7 * kDayMs), (Bytes{5}));
    EXPECT_EQ(greps().getGrep(kDict, "haus", kT0 + 13 * kDayMs - 1, 7 * kDayMs), (Bytes{5}));
    // Not read for seven days: stale, and the miss removes it.
    EXPECT_EQ(greps().getGrep(kDict, "baum", kT0 + 7 * kDayMs, 7 * kDayMs), std::nullopt);
    // "baum" was never read, so its expiry stayed at day 7, which equals now there and counts as
    // stale.
    EXPECT_EQ(column("SELECT query FROM dict_grep_cache"), (std::vector<std::string>{"t:haus"}));
}

TEST_F(DictCacheDaoTest, AStoreRunsItsFiveStepsInOneTransaction) {
    // 100 rows fill the grep cache to its row limit, since the count stays at 100 after one more
    // store; none expires before kT0.
    fill("dict_grep_cache",
         "dictionary_uuid, query, case_sensitive, compressed_result, uncompressed_size, "
         "expires_at, last_accessed_at",
         "'" + std::string(kDict) + "', 'q' || i, 0, x'00', 10, " + std::to_string(kT0 + kDayMs) +
             ", i",
         100);
    TraceRecorder trace(database());
    greps().putGrep(kDict, "new", Bytes{1}, 10, kT0, kDayMs);
    // The expected texts must match byte for byte, double spaces included, because they are the
    // prepared statements' own SQL.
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
    // The row-limit step evicted q0, whose last access 0 was the oldest.
    EXPECT_EQ(greps().getGrep(kDict, "q0", kT0, kDayMs), std::nullopt);
}

TEST_F(DictCacheDaoTest, AStoreFailingAtItsWriteLeavesTheTableAsItWas) {
    // 1000 rows of 20 000 bytes: the first ten expired before kT0, the rest have NULL expiry (a
    // CASE without ELSE). With 2 MiB more the table is over budget and at its row limit.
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
    // The store runs in one transaction, so the aborted insert also undoes its earlier deletes;
    // rowids are compared too.
    EXPECT_EQ(renderRows(connection(), everything), before);

    connection().execute("DROP TRIGGER fail_write");
    putArticle("new", 2 * kMiB, std::nullopt, kT0);
    EXPECT_LT(count("dict_article_cache"), 1000);
    articles().clearAll();
    // clearAll on the grep cache runs on an empty table; both clears must simply succeed.
    greps().clearAll();
    EXPECT_EQ(count("dict_article_cache"), 0);
}

TEST_F(DictCacheDaoTest, LookupEntriesWrittenBareAreTrimmedOnceToTheRowLimit) {
    fill("dict_lookup_cache",
         "dictionary_uuid, queried_word, serialised_articles, last_accessed_at",
         "'" + std::string(kDict) + "', 'w' || i, x'00', i", 500);

    {
        TraceRecorder trace(database());
        // writeLookup runs only the write, with no eviction, so the table may exceed its limit
        // until trim.
        lookups().writeLookup(kDict, "new1", kT0, Bytes{1});
        lookups().writeLookup(kDict, "new2", kT0, Bytes{2});
        // No upkeep yet: one statement a row.
        EXPECT_EQ(trace.statements().size(), 2u);
    }
    EXPECT_EQ(count("dict_lookup_cache"), 502);

    // trim deletes the excess over the row limit in one pass, oldest access first.
    lookups().trim();

    // The two least recently used.
    EXPECT_EQ(count("dict_lookup_cache"), 500);
    // w0 and w1 (access times 0 and 1) go; the two new rows at kT0 are the newest.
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
    // All rows share one access time, and the first two written, w0 and w1, are the ones deleted.
    EXPECT_EQ(column("SELECT queried_word FROM dict_lookup_cache WHERE queried_word IN ('w0', "
                     "'w1', 'w2', 'w501') ORDER BY 1"),
              (std::vector<std::string>{"t:w2", "t:w501"}));
}


// --- The stores of one answer ---------------------------------------------------------

constexpr std::int64_t kBudget = db::DictArticleCacheDao::kByteBudget;
constexpr std::int64_t kRowLimit = db::DictArticleCacheDao::kRowLimit;

// rowid is selected so the comparison also catches rows deleted and written again.
const std::string kEveryArticleRow = "SELECT rowid, * FROM dict_article_cache ORDER BY rowid";
// The opening of the size-step statement, used to count or rule out its runs.
const std::string kSizeStepStart = "DELETE FROM dict_article_cache WHERE rowid IN (  WITH sized";

using Undo = db::DictArticleAnswerStore::Undo;

class ArticleAnswerStoreTest : public DictCacheDaoTest {
protected:
    // COALESCE turns the sum of an empty table into 0, matching empty totals.
    db::CacheTotals tableTotals() {
        const auto row = connection().selectFirst(
            "SELECT COUNT(*) AS n, COALESCE(SUM(uncompressed_size), 0) AS bytes FROM "
            "dict_article_cache");
        return {row->integer("n"), row->integer("bytes")};
    }

    // `rows` old rows bulk-<i> of `bytes` each, never expiring.
    void fillBulk(int rows, std::int64_t bytes) {
        // Guards fill, which would write one row even for 0.
        if (rows > 0) {
            // Last access kT0 − 100 000 + i is older than any cached row of the random test, whose
            // access times start at kT0 − 90 000, so the row-limit step takes bulk rows first.
            fill("dict_article_cache",
                 "dictionary_uuid, article_uuid, title, compressed_body, uncompressed_size, "
                 "expires_at, last_accessed_at",
                 "'" + std::string(kDict) + "', 'bulk-' || i, 't', x'00', " +
                     std::to_string(bytes) + ", NULL, " + std::to_string(kT0 - 100'000) + " + i",
                 rows);
        }
    }
};

// Runs the random comparison once per undo mode.
class ArticleAnswerStoresTest : public ArticleAnswerStoreTest,
                                public testing::WithParamInterface<Undo> {};

// Over generated tables and answers (expired rows, rows expiring at this very
// millisecond, tables at the row limit or near the byte budget, answers that
// cross the budget several times, articles sent already expired, replacing a
// cached row, repeated, above the whole budget, and with a savepoint per
// store refused by the database): the answer's stores leave the rows, rowids
// included, that storing each article alone leaves, and after every store,
// failed ones too, the kept totals are the table's.
TEST_P(ArticleAnswerStoresTest, KeepTheTableTotalsAndLeaveTheRowsOfSingleStores) {
    const Undo undo = GetParam();
    // A fixed seed gives every run the same cases.
    std::mt19937 random(20261216);
    const auto pick = [&random](std::int64_t from, std::int64_t to) {
        return std::uniform_int_distribution<std::int64_t>(from, to)(random);
    };
    const std::int64_t now = kT0;
    // One in six expired before now, one in six expiring exactly now, one in six later, half
    // never.
    const auto expiry = [&]() -> std::optional<std::int64_t> {
        switch (pick(0, 5)) {
            case 0:
                return now - pick(1, 5000);
            case 1:
                return now;
            case 2:
                return now + pick(1, 5000);
            default:
                return std::nullopt;
        }
    };
    // Refuses the write of any article whose UUID starts with "fail", so failures happen after the
    // store's upkeep has run.
    connection().execute(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON dict_article_cache WHEN "
        "NEW.article_uuid LIKE 'fail%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    struct Cached {
        std::string uuid;
        std::int64_t bytes;
        std::optional<std::int64_t> expiresAt;
        std::int64_t usedAt;
    };
    int checked = 0;
    int failed = 0;
    int sizeSteps = 0;
    int budgetsCrossed = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Cached> cached;
        const int cachedCount = static_cast<int>(pick(0, 12));
        for (int i = 0; i < cachedCount; ++i) {
            // One in three cached rows takes whole mebibytes, so budget crossings are common.
            const std::int64_t bytes = pick(0, 2) == 0 ? pick(1, 6) * kMiB : pick(1, 4000);
            cached.push_back({"c" + std::to_string(i), bytes, expiry(), now - pick(1, 90'000)});
        }
        // One round in three starts with 990–1000 tiny bulk rows, near or at the row limit.
        const int bulk = pick(0, 2) == 0 ? static_cast<int>(pick(990, 1000)) : 0;
        std::vector<Cached> sent;
        const int sentCount = static_cast<int>(pick(1, 60));
        std::int64_t sentBytes = 0;
        for (int i = 0; i < sentCount; ++i) {
            std::string uuid = "a" + std::to_string(i);
            // One in ten repeats a cached UUID, one in ten repeats an earlier sent one, one in ten
            // is refused in EachStore mode.
            switch (pick(0, 9)) {
                case 0:
                    uuid = cachedCount > 0 ? "c" + std::to_string(pick(0, cachedCount - 1)) : uuid;
                    break;
                case 1:
                    uuid = i > 0 ? "a" + std::to_string(pick(0, i - 1)) : uuid;
                    break;
                case 2:
                    // Without a savepoint per store the caller undoes them all.
                    uuid = undo == Undo::EachStore ? "fail" + std::to_string(i) : uuid;
                    break;
                default:
                    break;
            }
            std::int64_t bytes = pick(0, 2) == 0 ? pick(1, 4) * kMiB : pick(1, 3000);
            // About one in 41 is the whole budget or one byte over it.
            if (pick(0, 40) == 0) {
                bytes = kBudget + pick(0, 1);
            }
            sentBytes += bytes;
            sent.push_back({uuid, bytes, expiry(), now});
        }
        // sentBytes / kBudget counts how many whole budgets the answer covers; the totals are
        // checked to reach 60 below.
        budgetsCrossed += static_cast<int>(sentBytes / kBudget);
        // Resets the table to the round's starting state, used before both runs so they begin
        // alike.
        const auto prepare = [&] {
            database().transaction([&] {
                articles().clearAll();
                fillBulk(bulk, 10);
                for (const Cached& row : cached) {
                    putArticle(row.uuid, row.bytes, row.expiresAt, row.usedAt);
                }
            });
        };

        prepare();
        {
            TraceRecorder trace(database());
            // The store is made inside the TraceRecorder's scope so its statements are all
            // recorded.
            db::DictArticleAnswerStore store(articles(), now, undo);
            database().transaction([&] {
                for (const Cached& row : sent) {
                    try {
                        store.put(kDict, row.uuid, "title " + row.uuid, Bytes{1, 2, 3}, row.bytes,
                                  row.expiresAt);
                    } catch (const db::SqliteException&) {
                        ++failed;
                    }
                    // Totals are compared only while the store reports them; each check must match
                    // a fresh count and sum of the table.
                    if (store.kept()) {
                        ASSERT_EQ(*store.kept(), tableTotals()) << "after " << row.uuid;
                        ++checked;
                    }
                }
            });
            for (const std::string& sql : trace.statements()) {
                sizeSteps += sql.starts_with(kSizeStepStart) ? 1 : 0;
            }
        }
        const auto together = renderRows(connection(), kEveryArticleRow);

        // The reference run: the same articles stored one by one with putArticle at the same now,
        // refusals ignored.
        prepare();
        database().transaction([&] {
            for (const Cached& row : sent) {
                try {
                    putArticle(row.uuid, row.bytes, row.expiresAt, now);
                } catch (const db::SqliteException&) {
                }
            }
        });
        // Same rows, rowids included, in both runs.
        ASSERT_EQ(together, renderRows(connection(), kEveryArticleRow));
    }
    // The cases reach what they are meant to.
    EXPECT_GT(checked, 1000);
    // In AllStores mode no UUID is ever made to fail, so no failure may occur.
    if (undo == Undo::EachStore) {
        EXPECT_GT(failed, 50);
    } else {
        EXPECT_EQ(failed, 0);
    }
    EXPECT_GT(sizeSteps, 100);
    EXPECT_GT(budgetsCrossed, 60);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArticleAnswerStoresTest,
                         testing::Values(Undo::EachStore, Undo::AllStores),
                         [](const testing::TestParamInfo<Undo>& row) {
                             return std::string(row.param == Undo::EachStore ? "EachStore"
                                                                             : "AllStores");
                         });

// The store requires an open transaction: it throws a StateError and writes nothing.
TEST_F(ArticleAnswerStoreTest, AStoreOutsideATransactionIsRefused) {
    db::DictArticleAnswerStore store(articles(), kT0, Undo::EachStore);
    EXPECT_THROW(store.put(kDict, "a", "a", Bytes{1}, 1, std::nullopt), core::StateError);
    EXPECT_EQ(count("dict_article_cache"), 0);
}

// Without a savepoint per store a failed store may have evicted rows before
// its write failed: the totals are no longer known, so no store may follow.
TEST_F(ArticleAnswerStoreTest, AfterAFailedStoreWithoutItsSavepointNoStoreFollows) {
    // The table starts exactly at the row limit, so every store first evicts one row.
    fillBulk(static_cast<int>(kRowLimit), 10);
    connection().execute(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON dict_article_cache WHEN "
        "NEW.article_uuid = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db::DictArticleAnswerStore store(articles(), kT0, Undo::AllStores);
    database().transaction([&] {
        // Evicts one row and adds one, keeping the count at the limit.
        store.put(kDict, "first", "first", Bytes{1}, 10, std::nullopt);
        EXPECT_THROW(store.put(kDict, "refused", "refused", Bytes{1}, 10, std::nullopt),
                     db::SqliteException);
        // Its row-limit eviction stands until the caller undoes it.
        EXPECT_EQ(count("dict_article_cache"), kRowLimit - 1);
        // After the failure the store holds no totals it can trust and refuses any further store.
        EXPECT_THROW(store.put(kDict, "next", "next", Bytes{1}, 10, std::nullopt),
                     core::StateError);
    });
    // The lambda caught every exception, so the transaction commits with the eviction in it.
    EXPECT_EQ(count("dict_article_cache"), kRowLimit - 1);
}

// The bytecode steps and full-scan steps of every statement the connection
// runs, one entry per run, read when the run finishes.
class StatementSteps {
public:
    struct Run {
        std::string sql;
        int steps = 0;
        int fullScanSteps = 0;
    };

    // The counters are read and reset when each run finishes, so each entry covers one run only.
    explicit StatementSteps(db::DatabaseConnection& connection) : m_db(connection.rawHandle()) {
        // The connection keeps its statements prepared: start every count at 0.
        for (sqlite3_stmt* statement = sqlite3_next_stmt(m_db, nullptr); statement != nullptr;
             statement = sqlite3_next_stmt(m_db, statement)) {
            // A reset flag of 1 zeroes the counter; the value read back is discarded.
            sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
            sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        }
        // The profile trace fires once each time a statement finishes, handing over the statement.
        sqlite3_trace_v2(m_db, SQLITE_TRACE_PROFILE, &StatementSteps::onFinished, this);
    }
    // Detaches the callback, which points at this object.
    ~StatementSteps() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    StatementSteps(const StatementSteps&) = delete;
    StatementSteps& operator=(const StatementSteps&) = delete;

    const std::vector<Run>& runs() const { return m_runs; }

private:
    // For a profile trace the third argument is the statement and the fourth the run time; the
    // return value is ignored by SQLite.
    static int onFinished(unsigned /*type*/, void* context, void* statement, void* /*nanos*/) {
        auto* self = static_cast<StatementSteps*>(context);
        auto* finished = static_cast<sqlite3_stmt*>(statement);
        // sqlite3_sql gives the statement's text with its ? placeholders, so runs of one statement
        // share a key.
        self->m_runs.push_back(
            {sqlite3_sql(finished), sqlite3_stmt_status(finished, SQLITE_STMTSTATUS_VM_STEP, 1),
             sqlite3_stmt_status(finished, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1)});
        return 0;
    }

    sqlite3* m_db;
    std::vector<Run> m_runs;
};

// Into a table of 990 rows, an answer of 30 articles: the first store sweeps
// the expired rows and reads the totals, each a read of every row; after
// that no statement reads more than the rows it touches, though the table
// reaches its row limit (each store then evicts the oldest row), articles
// come already expired (the next store drops them) or replace cached ones.
TEST_F(ArticleAnswerStoreTest, OnlyTheFirstStoreOfAnAnswerReadsEveryRow) {
    constexpr int kTableRows = 990;
    // 988 bulk rows of 100 bytes plus two cached articles make 990; "c-gone" has already expired,
    // so the first store's sweep removes it.
    fillBulk(kTableRows - 2, 100);
    putArticle("c-old", 100, kT0 + kDayMs, kT0 - 200'000);
    putArticle("c-gone", 100, kT0 - 1, kT0 - 200'000);
    db::DictArticleAnswerStore store(articles(), kT0, Undo::AllStores);
    std::vector<StatementSteps::Run> runs;
    {
        StatementSteps steps(connection());
        database().transaction([&] {
            for (int i = 0; i < 30; ++i) {
                // Article 7 replaces "c-old" and article 8 replaces "bulk-5"; the other 28 are
                // new.
                const std::string uuid = i == 7 ? "c-old" : i == 8 ? "bulk-5" : "a" + std::to_string(i);
                const std::optional<std::int64_t> expiresAt =
                    i % 10 == 3 ? std::optional<std::int64_t>(kT0 - 1) : std::nullopt;
                store.put(kDict, uuid, uuid, Bytes{1}, 1000 + i, expiresAt);
            }
        });
        runs = steps.runs();
    }
    ASSERT_EQ(store.kept(), tableTotals());
    // Assuming a 1000-row limit: 989 rows after the sweep; the count reaches 1000 at article 13.
    // From article 15 each store evicts one, except 24, which finds room after dropping article
    // 23, giving 8 evictions for 15–23 and 5 for 25–29.
    EXPECT_EQ(count("dict_article_cache"), kRowLimit);

    // Only these two statements may read the whole table, once each, at the first store.
    const std::set<std::string> firstStoreReads = {
        "DELETE FROM dict_article_cache WHERE expires_at IS NOT NULL AND expires_at < ?",
        "SELECT COUNT(*) AS cnt, CAST(COALESCE(SUM(uncompressed_size), 0) AS INTEGER) AS total "
        "FROM dict_article_cache"};
    std::map<std::string, int> timesRun;
    for (const StatementSteps::Run& run : runs) {
        ++timesRun[run.sql];
        if (firstStoreReads.contains(run.sql)) {
            // A few steps per row: these do read every row.
            EXPECT_GE(run.steps, kTableRows) << run.sql;
            continue;
        }
        // Such a read would step a few times per row of the table; these
        // find their rows by an index and step a few times per row they touch.
        EXPECT_LT(run.steps, 100) << run.sql;
        // Zero full-scan steps means every other statement found its rows through an index.
        EXPECT_EQ(run.fullScanSteps, 0) << run.sql;
    }
    for (const std::string& sql : firstStoreReads) {
        EXPECT_EQ(timesRun[sql], 1) << sql;
    }
    // Each article's own upkeep ran: the evictions of the oldest rows from
    // the full table, and the drops of the articles sent expired.
    EXPECT_EQ(timesRun["DELETE FROM dict_article_cache WHERE rowid IN (  SELECT rowid FROM "
                       "dict_article_cache   ORDER BY last_accessed_at ASC LIMIT ?) RETURNING "
                       "uncompressed_size"],
              14);
    // Each article sent expired is dropped by the store that follows it.
    EXPECT_EQ(timesRun["DELETE FROM dict_article_cache WHERE dictionary_uuid = ? AND article_uuid "
                       "= ? AND expires_at IS NOT NULL AND expires_at < ? RETURNING "
                       "uncompressed_size"],
              3);
    // The size of a replaced row is read only for the two keys already stored.
    EXPECT_EQ(timesRun["SELECT uncompressed_size FROM dict_article_cache WHERE dictionary_uuid = ? "
                       "AND article_uuid = ?"],
              2);
    // All sizes stay tiny next to the byte budget, so the size step never runs.
    EXPECT_FALSE(std::any_of(timesRun.begin(), timesRun.end(), [](const auto& entry) {
        return entry.first.starts_with(kSizeStepStart);
    }));
}

}  // namespace
}  // namespace mivor::test
