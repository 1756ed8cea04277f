/*
 * Tests SearchHistoryDao on a real database file. Records are kept per deck, query and source, and
 * re-recording replaces the row. last_used_at stamps rise strictly within a deck, even when the
 * clock repeats or goes back. Each record runs in one transaction that trims the deck to its 50
 * most recently used queries. Lookup, with or without a source, can also touch a row and make it
 * the latest. The fixture inserts two decks, and helpers record with fixed signatures and read
 * rows back raw.
 */
#include "database/search_history_dao.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::SearchHistoryRow;

class SearchHistoryDaoTest : public DatabaseFileTest {
protected:
    SearchHistoryDaoTest() {
        insertDeck(kDeckA);
        insertDeck(kDeckB);
    }

    db::SearchHistoryDao& history() { return database().searchHistoryDao(); }

    // Signature is "sig:" plus the query and both blobs are null, so tests only vary query,
    // source, time and deck.
    void record(const std::string& query, const std::string& source, std::int64_t now,
                const char* deck = kDeckA) {
        history().record(deck, query, source, "sig:" + query, std::nullopt, std::nullopt, now);
    }

    // Rows ordered by stamp, so the vector shows the order the DAO assigned.
    std::vector<RawRow> rowsOf(const char* deck) {
        return renderRows(connection(),
                          "SELECT query, source, last_used_at FROM search_history_records WHERE "
                          "deck_uuid = x'" +
                              hex(deck) + "' ORDER BY last_used_at");
    }

    // Drops dashes so a UUID's text becomes the hex of an x'...' blob literal; "ab-cd" gives
    // "abcd".
    static std::string hex(const std::string& uuid) {
        std::string out;
        for (char c : uuid) {
            if (c != '-') {
                out += c;
            }
        }
        return out;
    }
};

// The second record with the same deck, query and source replaces the first, so its null scroll
// blob wins and one row remains. updateScrollBlob changes only the row with the given source;
// "grep:x" has no row, so "ignored" goes nowhere.
TEST_F(SearchHistoryDaoTest, RecordingAgainReplacesTheRowWithTheNewBlobs) {
    history().record(kDeckA, "haus", "deck", "s1", "scroll", "grep", 100);
    history().record(kDeckA, "haus", "deck", "s2", std::nullopt, "grep2", 200);
    EXPECT_EQ(history().lookup(kDeckA, 300, "haus", std::string("deck"), false),
              (SearchHistoryRow{"s2", "deck", std::nullopt, "grep2", 200}));
    EXPECT_EQ(count("search_history_records"), 1);

    history().updateScrollBlob(kDeckA, "haus", "at 40", "deck");
    history().updateScrollBlob(kDeckA, "haus", "ignored", "grep:x");
    EXPECT_EQ(history().lookup(kDeckA, 300, "haus", std::string("deck"), false)->scrollBlob,
              "at 40");
}

// Each stamp is the larger of the given time and one above the deck's latest stamp. a gets 1000, b
// gets 1001 (1000 is taken), and c gets 1002 (400 is below 1001+1). Deck B starts fresh at 1000.
TEST_F(SearchHistoryDaoTest, StampsStrictlyIncreaseWithinADeck) {
    record("a", "deck", 1000);
    record("b", "deck", 1000);          // same microsecond
    record("c", "deck", 400);           // clock set back
    record("d", "deck", 1000, kDeckB);  // another deck has its own stamps
    EXPECT_EQ(rowsOf(kDeckA), (std::vector<RawRow>{{"t:a", "t:deck", "i:1000"},
                                                   {"t:b", "t:deck", "i:1001"},
                                                   {"t:c", "t:deck", "i:1002"}}));
    EXPECT_EQ(rowsOf(kDeckB), (std::vector<RawRow>{{"t:d", "t:deck", "i:1000"}}));
}

// The cap counts distinct queries, not rows, and drops every row of a dropped query. Before the
// last record, A has q0 twice, q1 twice and q2 to q49 once (52 rows), and B has 1: 53. q50 makes
// 51 queries in A. q0's latest use, 2, is the oldest, so both its rows go, leaving 52.
TEST_F(SearchHistoryDaoTest, RecordIsOneTransactionAndThe51stQueryDropsTheLeastRecentWhole) {
    record("q0", "deck", 1);
    record("q0", "grep:d1", 2);
    for (int i = 1; i <= 49; ++i) {
        record("q" + std::to_string(i), "deck", 10 + i);
    }
    record("q1", "lookup:d1", 100);  // q1 used again: now q0 is the least recent
    record("q1", "deck", 5, kDeckB);
    EXPECT_EQ(count("search_history_records"), 53);

    TraceRecorder trace(database());
    record("q50", "deck", 200);
    EXPECT_EQ(trace.startingWith({"BEGIN", "SAVEPOINT", "COMMIT", "INSERT", "DELETE"}),
              (std::vector<std::string>{
                  "BEGIN IMMEDIATE TRANSACTION",
                  "INSERT OR REPLACE INTO search_history_records (deck_uuid, query, source, "
                  "result_signature, scroll_blob, grep_aux_blob, last_used_at) VALUES (?, ?, ?, "
                  "?, ?, ?, ?)",
                  "DELETE FROM search_history_records WHERE deck_uuid = ?   AND query NOT IN (   "
                  " SELECT query FROM search_history_records     WHERE deck_uuid = ?     GROUP BY "
                  "query     ORDER BY MAX(last_used_at) DESC     LIMIT ?  )",
                  "COMMIT TRANSACTION"}));
    // The lookup takes deck, current time, query, optional source and whether to touch. q0 is gone
    // from every source.
    EXPECT_EQ(history().lookup(kDeckA, 300, "q0", std::nullopt, false), std::nullopt);
    EXPECT_TRUE(history().lookup(kDeckA, 300, "q1", std::string("deck"), false).has_value());
    // A keeps 50 queries in 51 rows (q1 from two sources); B keeps its one.
    EXPECT_EQ(count("search_history_records"), 52);
}

TEST_F(SearchHistoryDaoTest, LookupWithoutSourceAnswersTheLatestAndTouchMovesItFirst) {
    record("haus", "deck", 10);
    record("haus", "grep:d1", 20);
    record("baum", "deck", 30);
    // Without a source, the most recently used row of that query answers: grep:d1 at 20 beats deck
    // at 10.
    EXPECT_EQ(history().lookup(kDeckA, 40, "haus", std::nullopt, false)->source, "grep:d1");
    EXPECT_EQ(history().lookupLatestRow(kDeckA)->first, "baum");

    TraceRecorder trace(database());
    // With touch, the row's stamp is renewed by the same rule as record. The given 25 is below
    // baum's 30, so it becomes 31.
    const auto touched = history().lookup(kDeckA, 25, "haus", std::string("deck"), true);
    ASSERT_TRUE(touched.has_value());
    EXPECT_EQ(touched->lastUsedAt, 31);  // the clock lags: one above the deck's latest
    EXPECT_EQ(trace.startingWith({"BEGIN", "COMMIT", "UPDATE"}),
              (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION",
                                        "UPDATE search_history_records SET last_used_at = ? WHERE "
                                        "deck_uuid = ? AND query = ? AND source = ?",
                                        "COMMIT TRANSACTION"}));
    const auto latest = history().lookupLatestRow(kDeckA);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->first, "haus");
    EXPECT_EQ(latest->second,
              (SearchHistoryRow{"sig:haus", "deck", std::nullopt, std::nullopt, 31}));

    // Touching a query that has no row returns nothing and does not fail.
    EXPECT_EQ(history().lookup(kDeckA, 50, "none", std::nullopt, true), std::nullopt);
    history().clearDeck(kDeckA);
    EXPECT_EQ(history().lookupLatestRow(kDeckA), std::nullopt);
}

}  // namespace
}  // namespace mivor::test
