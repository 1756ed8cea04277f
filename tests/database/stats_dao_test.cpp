/*
 * Tests the stats DAO on two kinds of tables: ephemeral daily and monthly stats keyed by deck plus
 * a YYYYMMDD day or YYYYMM month, and persisted monthly records with their own UUID and version.
 * The fixture inserts two decks first and builds rows with fixed values, so each test varies only
 * the day, month, count or duration it cares about. The key tests run every validating operation
 * on one key and use TraceRecorder to show that a bad key is refused before any statement, or, for
 * the replace operations, rolled back inside their transaction. The remaining tests pin range
 * order, replace rollback, stale-day deletion, learned-quantity sums and how persisted records are
 * matched.
 */
#include "database/stats_dao.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::EphemeralDailyStat;
using db::EphemeralMonthlyStat;
using db::PersistedMonthlyStat;

// Two record UUIDs; kStatB is used both as a second record and as one that was never stored.
constexpr const char* kStatA = "01890a5d-ac96-774b-bcce-b302099a8201";
constexpr const char* kStatB = "01890a5d-ac96-774b-bcce-b302099a8202";

class StatsDaoTest : public DatabaseFileTest {
protected:
    // Stats rows name a deck, and the tests use both decks.
    StatsDaoTest() {
        insertDeck(kDeckA);
        insertDeck(kDeckB);
    }

    db::StatsDao& stats() { return database().statsDao(); }

    // Only the day, answer count and session seconds vary; the remaining fields stay fixed, with
    // 60 seconds by default.
    static EphemeralDailyStat daily(const std::string& deck, const std::string& day,
                                    std::int64_t answers = 2,
                                    std::optional<std::int64_t> seconds = 60) {
        return EphemeralDailyStat{deck, day, 1, answers, 1, seconds, 0.5};
    }
    // learned defaults to 1.5, the value the sums test adds up.
    static EphemeralMonthlyStat monthly(const std::string& deck, const std::string& month,
                                        double learned = 1.5) {
        return EphemeralMonthlyStat{deck, month, 3, 4, 2, learned};
    }
    // Always deck A, 90 session seconds, createdAt 1000 and no updatedAt; the upsert test reads
    // this field order back.
    static PersistedMonthlyStat persisted(const std::string& uuid, const std::string& month,
                                          std::int64_t answers, std::int64_t version) {
        return PersistedMonthlyStat{uuid, kDeckA, month, answers, 90, 1000, version, std::nullopt};
    }

    // The widest range the day check accepts, so every day row of the deck is returned in date
    // order.
    std::vector<std::string> days(const std::string& deck) {
        std::vector<std::string> result;
        for (const auto& row :
             stats().getEphemeralDailyStatsByRange(deck, "00010101", "99991231")) {
            result.push_back(row.day);
        }
        return result;
    }
};

// --- key validation -------------------------------------------------------

struct KeyCase {
    const char* name;
    bool isDay;
    const char* key;
    bool valid;
    friend void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }
};

class StatsKeyTest : public StatsDaoTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(StatsKeyTest, EveryValidatingOperationAcceptsOrRefusesBeforeAnyStatement) {
    const KeyCase& row = GetParam();
    const std::string key = row.key;
    // run wraps one DAO call that reads key by reference.
    struct Operation {
        std::function<void()> run;
        // The replace operations check each row inside their transaction.
        bool replaces = false;
    };
    std::vector<Operation> operations;
    if (row.isDay) {
        operations = {
            {[&] { stats().upsertEphemeralDailyStat(daily(kDeckA, key)); }},
            {[&] { stats().deleteStaleDailyStats(key); }},
            {[&] { stats().getEphemeralDailyStatsByRange(kDeckA, key, "99991231"); }},
            {[&] { stats().getEphemeralDailyStatsByRange(kDeckA, "00010101", key); }},
            {[&] { stats().replaceEphemeralDailyStatsForDeck(kDeckA, {daily(kDeckA, key)}); },
             true},
        };
    } else {
        operations = {
            {[&] { stats().upsertEphemeralMonthlyStat(monthly(kDeckA, key)); }},
            {[&] { stats().getEphemeralMonthlyStatsByRange(kDeckA, key, "999912"); }},
            {[&] { stats().getEphemeralMonthlyStatsByRange(kDeckA, "000001", key); }},
            {[&] { stats().replaceEphemeralMonthlyStatsForDeck(kDeckA, {monthly(kDeckA, key)}); },
             true},
            {[&] { stats().getPersistedMonthlyStatByDeckAndMonth(kDeckA, key); }},
            {[&] {
                // The bad key comes after a valid month, so it is refused even when it is not the
                // first item in the list.
                stats().getPersistedMonthlyStatsByMonths(kDeckA, {"202501", key});
            }},
            {[&] { stats().createPersistedMonthlyStat(persisted(kStatA, key, 1, 1)); }},
            {[&] { stats().upsertPersistedMonthlyStat(persisted(kStatA, key, 1, 1)); }},
        };
    }
    // The error text is the fixed prefix followed by the key exactly as given.
    const std::string expected =
        std::string(row.isDay ? "Invalid argument(s): Invalid day format, expected YYYYMMDD: "
                              : "Invalid argument(s): Invalid month format, expected YYYYMM: ") +
        key;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i));
        // Each operation starts with no persisted records, so the create operation never meets a
        // record left by an earlier one.
        connection().execute("DELETE FROM persisted_monthly_stats");
        if (row.valid) {
            EXPECT_NO_THROW(operations[i].run());
            continue;
        }
        // Records every statement the database runs while the recorder exists.
        TraceRecorder trace(database());
        try {
            operations[i].run();
            // Reached only if the operation accepted an invalid key.
            ADD_FAILURE() << "accepted " << key;
        } catch (const core::ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
        if (operations[i].replaces) {
            // The replace operations open a transaction and check each row inside it: no INSERT
            // and no COMMIT ran, and exactly one ROLLBACK did.
            EXPECT_EQ(trace.startingWith({"INSERT", "COMMIT"}), std::vector<std::string>{});
            EXPECT_EQ(trace.startingWith({"ROLLBACK"}).size(), 1U);
        } else {
            // Every other operation refuses the key before running any statement.
            EXPECT_EQ(trace.statements(), std::vector<std::string>{});
        }
    }
}

// Validation checks length, ASCII digits and ranges only: month 01 to 12 and day 01 to 31, with no
// calendar check, so 20250231 passes while day 00, day 32, month 00 and month 13 fail. Year 0000
// and 9999 are accepted; a sign, a hyphen or a key of the other kind's length is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, StatsKeyTest,
    testing::Values(
        KeyCase{"DayFeb31", true, "20250231", true}, KeyCase{"FirstDay", true, "00010101", true},
        KeyCase{"LastDay", true, "99991231", true}, KeyCase{"FirstMonth", false, "000001", true},
        KeyCase{"LastMonth", false, "999912", true},
        KeyCase{"SevenDigitDay", true, "2025011", false},
        KeyCase{"DayWithMonth13", true, "20251301", false},
        KeyCase{"DayZero", true, "20250100", false}, KeyCase{"Day32", true, "20250132", false},
        KeyCase{"MonthKeyAsDay", true, "202501", false},
        KeyCase{"DayWithSign", true, "+2025010", false}, KeyCase{"Month13", false, "202513", false},
        KeyCase{"Month00", false, "202500", false}, KeyCase{"DayAsMonth", false, "20250101", false},
        KeyCase{"MonthWithHyphen", false, "2025-1", false},
        // Arabic-Indic digits: a Unicode digit class would take them.
        KeyCase{"NonAsciiDigits", false, "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa5\xd9\xa0\xd9\xa1", false},
        KeyCase{"Empty", false, "", false}),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

// --- ephemeral tables -----------------------------------------------------

TEST_F(StatsDaoTest, DailyUpsertOverwritesEveryColumnAndAbsentDurationStoresNull) {
    stats().upsertEphemeralDailyStat(daily(kDeckA, "20250110", 2, 60));
    // The second upsert replaces the answer count and writes NULL for the absent duration, which
    // renders as "null".
    stats().upsertEphemeralDailyStat(daily(kDeckA, "20250110", 5, std::nullopt));
    EXPECT_EQ(renderRows(connection(),
                         "SELECT day, n_answers, session_duration_seconds FROM "
                         "ephemeral_daily_stats"),
              (std::vector<RawRow>{{"t:20250110", "i:5", "null"}}));
    EXPECT_EQ(stats().getLatestEphemeralDailyStat(kDeckA),
              daily(kDeckA, "20250110", 5, std::nullopt));
}

// A deck B row in the same month checks that ranges stay within one deck.
TEST_F(StatsDaoTest, RangesAreInclusiveOrderedEitherWayAndEmptyWhenReversed) {
    for (const char* month : {"202411", "202412", "202501", "202502"}) {
        stats().upsertEphemeralMonthlyStat(monthly(kDeckA, month));
    }
    stats().upsertEphemeralMonthlyStat(monthly(kDeckB, "202412"));
    auto months = [](const std::vector<EphemeralMonthlyStat>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) {
            result.push_back(row.month);
        }
        return result;
    };
    EXPECT_EQ(months(stats().getEphemeralMonthlyStatsByRange(kDeckA, "202412", "202501")),
              (std::vector<std::string>{"202412", "202501"}));
    // The fourth argument set to true returns the same inclusive range newest first.
    EXPECT_EQ(months(stats().getEphemeralMonthlyStatsByRange(kDeckA, "202412", "202502", true)),
              (std::vector<std::string>{"202502", "202501", "202412"}));
    // A start after the end gives no rows; the bounds are not swapped.
    EXPECT_TRUE(stats().getEphemeralMonthlyStatsByRange(kDeckA, "202502", "202411").empty());
    EXPECT_EQ(stats().getLatestEphemeralMonthlyStat(kDeckA)->month, "202502");
    EXPECT_EQ(stats().getLatestEphemeralMonthlyStat(kDeckB)->month, "202412");
    // Deck B has a single row, so the random pick can only be that row; a deck with no rows gives
    // nullopt.
    EXPECT_EQ(stats().getRandomEphemeralMonthlyStat(kDeckB), monthly(kDeckB, "202412"));
    EXPECT_EQ(stats().getRandomEphemeralMonthlyStat("01890a5d-ac96-774b-bcce-b302099a8fff"),
              std::nullopt);
}

// The third row's month 13 is found only after two valid rows, so the earlier work must be rolled
// back.
TEST_F(StatsDaoTest, ReplaceWithABadThirdRowKeepsTheOldRows) {
    stats().upsertEphemeralMonthlyStat(monthly(kDeckA, "202401"));
    stats().upsertEphemeralDailyStat(daily(kDeckA, "20240101"));
    try {
        stats().replaceEphemeralMonthlyStatsForDeck(
            kDeckA,
            {monthly(kDeckA, "202402"), monthly(kDeckA, "202403"), monthly(kDeckA, "202413")});
        FAIL() << "accepted month 13";
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Invalid month format, expected YYYYMM: 202413");
    }
    // A duplicate key fails on the table and rolls back the same way.
    EXPECT_THROW(stats().replaceEphemeralDailyStatsForDeck(
                     kDeckA, {daily(kDeckA, "20240102"), daily(kDeckA, "20240102")}),
                 db::SqliteException);
    // Both failed replacements left only the rows stored before them.
    EXPECT_EQ(renderRows(connection(), "SELECT month FROM ephemeral_monthly_stats"),
              (std::vector<RawRow>{{"t:202401"}}));
    EXPECT_EQ(days(kDeckA), (std::vector<std::string>{"20240101"}));

    // A successful replace drops the deck's old 202401 row.
    stats().replaceEphemeralMonthlyStatsForDeck(kDeckA, {monthly(kDeckA, "202402")});
    EXPECT_EQ(renderRows(connection(), "SELECT month FROM ephemeral_monthly_stats"),
              (std::vector<RawRow>{{"t:202402"}}));
}

TEST_F(StatsDaoTest, StaleDailyDeletionKeepsTheCutoffDayForEveryDeck) {
    for (const char* deck : {kDeckA, kDeckB}) {
        for (const char* day : {"20250131", "20250201", "20250202"}) {
            stats().upsertEphemeralDailyStat(daily(deck, day));
        }
    }
    // Only days before the cut-off are deleted, in both decks; the cut-off day itself stays.
    stats().deleteStaleDailyStats("20250201");
    EXPECT_EQ(days(kDeckA), (std::vector<std::string>{"20250201", "20250202"}));
    EXPECT_EQ(days(kDeckB), (std::vector<std::string>{"20250201", "20250202"}));
}

// Deck A sums to 1.5 + (-0.25) = 1.25. The upper-cased UUID matches no row and gets 0.0, like the
// deck with no rows; the repeated kDeckA gives one entry; deck B, not asked for, is absent.
TEST_F(StatsDaoTest, LearnedSumsArePrefilledAndMatchOnlyExactLowerCaseText) {
    stats().upsertEphemeralMonthlyStat(monthly(kDeckA, "202501", 1.5));
    stats().upsertEphemeralMonthlyStat(monthly(kDeckA, "202502", -0.25));
    stats().upsertEphemeralMonthlyStat(monthly(kDeckB, "202501", 7.0));
    std::string upperA = kDeckA;
    for (char& c : upperA) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string noRows = "01890a5d-ac96-774b-bcce-b302099a8fff";
    const auto sums = stats().sumLearnedPhraseQuantityByDeckUuids({kDeckA, upperA, noRows, kDeckA});
    EXPECT_EQ(sums, (std::map<std::string, double>{{kDeckA, 1.25}, {upperA, 0.0}, {noRows, 0.0}}));

    TraceRecorder trace(database());
    // An empty list returns an empty map without running a statement.
    EXPECT_TRUE(stats().sumLearnedPhraseQuantityByDeckUuids({}).empty());
    EXPECT_TRUE(trace.statements().empty());
}

// --- persisted records ----------------------------------------------------

TEST_F(StatsDaoTest, UpsertUnderAnotherUuidUpdatesTheStoredRecordAndKeepsItsIdentity) {
    // Matched by deck and month, not by UUID: the stored kStatA keeps its UUID and createdAt 1000,
    // while answers 8, duration 300, version 4 and updatedAt 6000 come from the incoming record,
    // whose own createdAt of 5000 is ignored.
    stats().upsertPersistedMonthlyStat(persisted(kStatA, "202501", 3, 1));
    PersistedMonthlyStat incoming = persisted(kStatB, "202501", 8, 4);
    incoming.createdAt = 5000;
    incoming.updatedAt = 6000;
    incoming.sessionDurationSeconds = 300;
    stats().upsertPersistedMonthlyStat(incoming);

    EXPECT_EQ(stats().getPersistedMonthlyStatByUuid(kStatB), std::nullopt);
    EXPECT_EQ(stats().getPersistedMonthlyStatByUuid(kStatA),
              (PersistedMonthlyStat{kStatA, kDeckA, "202501", 8, 300, 1000, 4, 6000}));
    EXPECT_EQ(count("persisted_monthly_stats"), 1);
}

TEST_F(StatsDaoTest, UpdateOfAMissingRecordIsABadStateAndCreateRefusesADuplicateMonth) {
    // A second record for the same deck and month is refused by the table, surfacing as
    // SqliteException.
    stats().createPersistedMonthlyStat(persisted(kStatA, "202501", 3, 1));
    EXPECT_THROW(stats().createPersistedMonthlyStat(persisted(kStatB, "202501", 3, 1)),
                 db::SqliteException);
    try {
        // An update finds its record by UUID; kStatB was never stored, so it fails with
        // StateError.
        stats().updatePersistedMonthlyStat(persisted(kStatB, "202501", 1, 2));
        FAIL() << "updated a missing record";
    } catch (const core::StateError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            std::string("Bad state: PersistedMonthlyStat with UUID ") + kStatB + " does not exist");
    }
    // The month is not checked on update; unchanged values still count as found.
    PersistedMonthlyStat same = persisted(kStatA, "bad", 3, 1);
    EXPECT_NO_THROW(stats().updatePersistedMonthlyStat(same));

    stats().createPersistedMonthlyStat(persisted(kStatB, "202502", 5, 1));
    // 202503 has no record, so the map holds two entries keyed by month, whatever the order of the
    // list.
    const auto byMonth =
        stats().getPersistedMonthlyStatsByMonths(kDeckA, {"202502", "202503", "202501"});
    ASSERT_EQ(byMonth.size(), 2U);
    EXPECT_EQ(byMonth.at("202501").persistedMonthlyStatUuid, kStatA);
    EXPECT_EQ(byMonth.at("202502").nAnswers, 5);

    // Deleting a UUID that is already gone does not throw.
    stats().deletePersistedMonthlyStatByUuid(kStatA);
    stats().deletePersistedMonthlyStatByUuid(kStatA);
    EXPECT_EQ(stats().getPersistedMonthlyStatByDeckAndMonth(kDeckA, "202501"), std::nullopt);
}

// With no months, the deck string is not checked and no statement runs.
TEST_F(StatsDaoTest, EmptyMonthListNeedsNoValidDeck) {
    TraceRecorder trace(database());
    EXPECT_TRUE(stats().getPersistedMonthlyStatsByMonths("not a uuid", {}).empty());
    EXPECT_TRUE(trace.statements().empty());
}

}  // namespace
}  // namespace mivor::test
