/*
 * Tests the statistics use cases: the period-key helpers, the discrepancy tolerance, getAll's
 * month sections, stale daily-row deletion, recalculate's rebuild of the ephemeral daily and
 * monthly rows, and detectDiscrepancy. StatsUseCasesTest wraps a StatsUseCases over the base
 * fixture's database and writer, keeps every log record through a hook, and offers helpers that
 * write stat rows or phrases directly (no hooks) and count SQL statements through the database
 * trace hook. Rebuild results are checked against rows the answer and create hooks produced, or
 * against the reference rebuild's keyed count. Concurrency tests post a change onto the loop when
 * the first page query is traced, or hold the writer queue with an exclusive job, to fix where
 * hooks run relative to the rebuild.
 */
#include "application/usecases/stats_use_cases.h"

#include "application/usecases/phrase_keyset_reads.h"
#include "core/answer_history.h"
#include "core/async/one_shot.h"
#include "core/errors.h"
#include "core/period_keys.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/phrase_dao.h"
#include "database/sql_value.h"
#include "database/stats_dao.h"
#include "phrase_stats_fixture.h"
#include "stats_rebuild_reference.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::StatsCounterSet;
using app::StatsGetAllInput;
using app::StatsUseCases;

// --- Key helpers ----------------------------------------------------------------

struct PrevMonthRow {
    // Test label, printed by PrintTo and used as the generated test name.
    const char* name;
    // Input month key in YYYYMM form.
    const char* month;
    // Expected key of the month before, also YYYYMM.
    const char* previous;
    friend void PrintTo(const PrevMonthRow& row, std::ostream* os) { *os << row.name; }
};

// Parameter-only fixture; each row is one prevMonth case.
class PrevMonthTest : public testing::TestWithParam<PrevMonthRow> {};

TEST_P(PrevMonthTest, GivesTheMonthBefore) {
    EXPECT_EQ(core::prevMonth(GetParam().month), GetParam().previous);
}

// "000001" is a fixed point rather than an error; January of year one steps to "000012" in year
// zero; "202510" checks that the month keeps its leading zero ("202509", not "20259").
INSTANTIATE_TEST_SUITE_P(Keys, PrevMonthTest,
                         testing::Values(PrevMonthRow{"FirstKeyMapsToItself", "000001", "000001"},
                                         PrevMonthRow{"JanuaryToDecember", "202501", "202412"},
                                         PrevMonthRow{"YearOneToYearZero", "000101", "000012"},
                                         PrevMonthRow{"KeepsLeadingZero", "202510", "202509"},
                                         PrevMonthRow{"Plain", "202503", "202502"}),
                         [](const testing::TestParamInfo<PrevMonthRow>& row) {
                             return std::string(row.param.name);
                         });

// Leap rules of the Gregorian calendar: 2024 is divisible by 4 (29 days), 1900 by 100 but not 400
// (28), 2000 by 400 (29); the result is a YYYYMMDD day key.
TEST(StatsKeyHelpers, LastDayOfMonthFollowsTheCalendar) {
    EXPECT_EQ(core::lastDayOfMonth("202402"), "20240229");
    EXPECT_EQ(core::lastDayOfMonth("202302"), "20230228");
    EXPECT_EQ(core::lastDayOfMonth("190002"), "19000228");
    EXPECT_EQ(core::lastDayOfMonth("200002"), "20000229");
    EXPECT_EQ(core::lastDayOfMonth("202412"), "20241231");
    EXPECT_EQ(core::lastDayOfMonth("202404"), "20240430");
}

// EET-2 is two hours ahead of UTC with no clock changes, so local midnight of 1 March falls at
// 22:00Z on 28 February, two hours before the UTC month start.
TEST(StatsKeyHelpers, MonthAndDayStarts) {
    const ScopedTimeZone zone("EET-2");
    EXPECT_EQ(core::monthStartUtc("202503"), 1'740'787'200'000'000);  // 2025-03-01T00:00Z
    EXPECT_EQ(core::dayStartLocal("20250301"), 1'740'787'200'000'000 - 2 * kHour);
}

// The text from what() carries the "Invalid argument(s): " prefix ahead of the message; compare
// the bare message() checked in GetAllRefusesAMalformedToMonth.
TEST(StatsKeyHelpers, MalformedKeysAreRefused) {
    try {
        core::prevMonth("202513");
        FAIL() << "no failure";
    } catch (const core::ArgumentError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid argument(s): Invalid month format, expected YYYYMM: 202513");
    }
    // A day key of seven digits and a month with letters are refused as well, by the other two
    // helpers.
    EXPECT_THROW(core::dayStartLocal("2025030"), core::ArgumentError);
    EXPECT_THROW(core::monthStartUtc("2025ab"), core::ArgumentError);
}

// The first argument acts as the recomputed value and the second as the stored one: the difference
// is taken relative to the first, so 100 against 98 gives 2/100 = 0.02, which is not over the
// limit, while 100 against 97 gives 0.03, which is.
TEST(StatsDiscrepancy, ToleranceIsMeasuredAgainstTheRecomputedValue) {
    const auto answers = [](double value) {
        StatsCounterSet set;
        set.nAnswers = value;
        return set;
    };
    EXPECT_FALSE(app::hasStatsDiscrepancy(answers(100), answers(98)));
    EXPECT_TRUE(app::hasStatsDiscrepancy(answers(100), answers(97)));
    // With a recomputed value of zero, any difference is flagged.
    EXPECT_TRUE(app::hasStatsDiscrepancy(answers(0), answers(1)));
    // 98 against 100 is 2/98 > 0.02: the stored value is never the denominator.
    EXPECT_TRUE(app::hasStatsDiscrepancy(answers(98), answers(100)));
    // A learned-phrase quantity 0.01 away from zero is not flagged, so that field is not held to
    // the relative rule that flags 0 against 1.
    StatsCounterSet lpq;
    lpq.learnedPhraseQuantity = 0.01;
    EXPECT_FALSE(app::hasStatsDiscrepancy(lpq, StatsCounterSet{}));
}

// --- Fixture ----------------------------------------------------------------------

// Local time EET-2; now 2025-03-10 12:00 local (UTC month 202503, previous
// local month 202502).
class StatsUseCasesTest : public PhraseStatsTest {
protected:
    // The hook appends every log record to m_logs for the fixture's lifetime; the destructor
    // clears the database trace hook, since tests install trace lambdas that capture this or test
    // locals.
    StatsUseCasesTest()
        : m_logHook([this](const core::LogRecord& record) { m_logs.push_back(record); }) {}
    ~StatsUseCasesTest() override { database().setTraceHook({}); }

    // The use cases under test, built once per test on the base fixture's database and writer.
    StatsUseCases& stats() { return m_stats; }
    // The named logger each use case call receives, so its records reach the hook.
    core::AppLogger& logger() { return core::AppLogger::instance("backend"); }

    // Runs the coroutine to completion on the test loop; tests such as
    // FailureAfterTheDeletesLeavesRowsAndDurations rely on its failure reaching the caller.
    void recalculate(const std::string& deckUuid = kDeckA) {
        loop().run(m_stats.recalculate(app::StatsRecalculateInput{deckUuid}, logger()));
    }
    // Returns only the flag; the log lines that explain it are checked separately through
    // logged().
    bool detect(const std::string& deckUuid = kDeckA) {
        return loop()
            .run(m_stats.detectDiscrepancy(app::StatsDetectDiscrepancyInput{deckUuid}, logger()))
            .discrepancyDetected;
    }

    // Messages of one level in the order they were logged; info by default.
    std::vector<std::string> messages(core::LogLevel level = core::LogLevel::info) const {
        std::vector<std::string> found;
        for (const core::LogRecord& record : m_logs) {
            if (record.level == level) {
                found.push_back(record.message);
            }
        }
        return found;
    }
    // True if any record, of any level, has exactly this message.
    bool logged(const std::string& text) const {
        for (const core::LogRecord& record : m_logs) {
            if (record.message == text) {
                return true;
            }
        }
        return false;
    }

    // Day keys from 00010101 to 99991231 span every key, so this returns all daily rows of the
    // deck.
    std::vector<db::EphemeralDailyStat> allDaily(const std::string& deckUuid = kDeckA) {
        return database().statsDao().getEphemeralDailyStatsByRange(deckUuid, "00010101",
                                                                   "99991231");
    }
    // Likewise every monthly row of the deck, from 000001 to 999912.
    std::vector<db::EphemeralMonthlyStat> allMonthly(const std::string& deckUuid = kDeckA) {
        return database().statsDao().getEphemeralMonthlyStatsByRange(deckUuid, "000001", "999912");
    }

    // Writes a monthly row directly; the correct count is half the answers by integer division, so
    // 5 answers give 2 correct.
    void putMonth(const std::string& month, std::int64_t nNew, std::int64_t nAnswers, double lpq,
                  const std::string& deckUuid = kDeckA) {
        database().statsDao().upsertEphemeralMonthlyStat(
            db::EphemeralMonthlyStat{deckUuid, month, nNew, nAnswers, nAnswers / 2, lpq});
    }
    // Writes a daily row of deck A with no new phrases and every answer correct; nullopt seconds
    // stores no session duration.
    void putDay(const std::string& day, std::int64_t nAnswers, double lpq,
                std::optional<std::int64_t> seconds) {
        database().statsDao().upsertEphemeralDailyStat(
            db::EphemeralDailyStat{kDeckA, day, 0, nAnswers, nAnswers, seconds, lpq});
    }
    // A synchronised monthly record with one answer and `seconds` of session time; getAll takes
    // the month's session duration from here. Its uuid comes from the loop scheduler's clock.
    void putPersisted(const std::string& month, std::int64_t seconds) {
        db::PersistedMonthlyStat record;
        record.persistedMonthlyStatUuid = core::uuidV7(loop().scheduler().clock());
        record.deckUuid = kDeckA;
        record.month = month;
        record.nAnswers = 1;
        record.sessionDurationSeconds = seconds;
        record.createdAt = now();
        database().statsDao().createPersistedMonthlyStat(record);
    }

    // `count` phrases stored directly (no hooks), created a second apart
    // from `createdAt`.
    void storePhrases(int count, core::UtcMicros createdAt) {
        // Written through the DAO in bulk, so no hook runs and the ephemeral cache stays as it
        // was.
        std::vector<db::Phrase> phrases;
        for (int i = 0; i < count; ++i) {
            db::Phrase phrase;
            phrase.phraseUuid = core::uuidV4();
            phrase.deckUuid = kDeckA;
            phrase.content = "c" + std::to_string(i);
            phrase.cue = "q";
            phrase.createdAt = createdAt + i * kSecond;
            phrases.push_back(phrase);
        }
        database().phraseDao().bulkCreatePhrases(phrases);
    }

    // Resets the counter and replaces any trace hook; every traced statement containing `needle`
    // adds one, so call it again before each stretch to be counted.
    void countStatements(const std::string& needle) {
        m_statements = 0;
        database().setTraceHook([this, needle](std::string_view sql) {
            if (sql.find(needle) != std::string_view::npos) {
                ++m_statements;
            }
        });
    }
    // Count since the last countStatements call.
    int statements() const { return m_statements; }

private:
    // Constructed from the base fixture's database() and writer(), which therefore exist before
    // this member.
    StatsUseCases m_stats{database(), writer()};
    std::vector<core::LogRecord> m_logs;
    // Declared after m_logs, so the vector exists before the hook can push into it and outlives it
    // on destruction.
    core::ScopedLogRecordHook m_logHook;
    int m_statements = 0;
};

// --- getAll -------------------------------------------------------------------------

TEST_F(StatsUseCasesTest, GetAllOfUnknownOrDeletedDeckIsEmpty) {
    // Deck A has a March row, yet an unknown deck gets no sections; after deck A is soft-deleted,
    // its own row is hidden too.
    putMonth("202503", 1, 2, 0.5);
    EXPECT_TRUE(stats().getAll(StatsGetAllInput{kMissingPhrase, {}, {}}).sections.empty());
    database().deckDao().softDeleteDeck(kDeckA);
    EXPECT_TRUE(stats().getAll(StatsGetAllInput{kDeckA, {}, {}}).sections.empty());
}

TEST_F(StatsUseCasesTest, GetAllChainsFromTheFirstMonthAndShowsDaysOfTwoMonths) {
    putMonth("202412", 3, 4, 0.25);
    putMonth("202501", 1, 2, 0.5);
    putMonth("202502", 1, 2, -0.125);
    putMonth("202503", 2, 6, 1.0);
    putDay("20250301", 2, 0.5, 40);
    putDay("20250305", 4, 0.25, std::nullopt);
    putPersisted("202503", 900);

    // With 202503 in the second field and 202502 in the third, no sections come back.
    EXPECT_TRUE(stats().getAll(StatsGetAllInput{kDeckA, "202503", "202502"}).sections.empty());

    // Only January is given, so sections run from January to the last stored month: January,
    // February and March.
    const auto sections = stats().getAll(StatsGetAllInput{kDeckA, "202501", {}}).sections;
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].month, "202501");
    EXPECT_DOUBLE_EQ(sections[0].lpqIn, 0.25);  // December counts though not shown
    EXPECT_DOUBLE_EQ(sections[0].lpqOut, 0.75);
    // Only the last two months (February and March here) carry daily rows; January has none at
    // all.
    EXPECT_FALSE(sections[0].dailyRows.has_value());
    // No synchronised record exists for January, so its session time is zero.
    EXPECT_EQ(sections[0].sessionDurationSeconds, 0);

    // February has daily rows present but none stored, which differs from January's absent rows.
    ASSERT_TRUE(sections[1].dailyRows.has_value());  // previous month: present, empty
    EXPECT_TRUE(sections[1].dailyRows->empty());

    const app::StatsMonthSection& march = sections[2];
    EXPECT_EQ(march.sessionDurationSeconds, 900);
    // March starts where February ended: 0.75 - 0.125 = 0.625.
    EXPECT_DOUBLE_EQ(march.lpqIn, 0.625);
    ASSERT_TRUE(march.dailyRows.has_value());
    ASSERT_EQ(march.dailyRows->size(), 2u);
    // Daily rows come newest first, while the chain runs from the oldest day: 20250301 goes from
    // 0.625 to 0.625 + 0.5 = 1.125, then 20250305 from 1.125 to 1.125 + 0.25 = 1.375. The days'
    // total (0.75) need not match the month's 1.0.
    const app::StatsDayRow& newest = march.dailyRows->at(0);
    const app::StatsDayRow& oldest = march.dailyRows->at(1);
    EXPECT_EQ(newest.day, "20250305");
    EXPECT_EQ(newest.sessionDurationSeconds, 900);  // the month's, not 0
    // A day with stored seconds shows its own value; only the day with none shows the month's 900.
    EXPECT_EQ(oldest.sessionDurationSeconds, 40);
    EXPECT_DOUBLE_EQ(oldest.lpqIn, march.lpqIn);
    EXPECT_DOUBLE_EQ(oldest.lpqOut, 1.125);
    EXPECT_DOUBLE_EQ(newest.lpqIn, 1.125);
    EXPECT_DOUBLE_EQ(newest.lpqOut, 1.375);
}

// A malformed to-month fails with ArgumentError before any read.
TEST_F(StatsUseCasesTest, GetAllRefusesAMalformedToMonth) {
    try {
        stats().getAll(StatsGetAllInput{kDeckA, {}, "2025-3"});
        FAIL() << "no failure";
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Invalid month format, expected YYYYMM: 2025-3");
    }
}

// Days before the cutoff go and the cutoff day stays; keys are fixed-width YYYYMMDD, so 20250131
// sorts before 20250201.
TEST_F(StatsUseCasesTest, DeleteStaleDailyStatsKeepsTheCutoffDay) {
    putDay("20250131", 1, 0.0, 10);
    putDay("20250201", 1, 0.0, 10);
    stats().deleteStaleDailyStats(app::StatsDeleteStaleDailyInput{"20250201"});
    const auto rows = allDaily();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].day, "20250201");
}

// --- recalculate -------------------------------------------------------------------

// Phrases created and answered through the use cases, so the hooks fill the
// cache; all inside the day window (2025-02-01 to today, local).
class StatsRecalculateTest : public StatsUseCasesTest {
protected:
    // Phrases a and b are created on one day, c two days before kStart; answers fall on three
    // separate days (29, 3 and 1 days back), all after the day window's first day, through the use
    // cases so the hooks fill both caches.
    void buildHistory() {
        setNow(kStart - 30 * kDay);  // 2025-02-08
        const db::Phrase a = createPhrase(kDeckA, "a");
        const db::Phrase b = createPhrase(kDeckA, "b");
        setNow(kStart - 2 * kDay);
        const db::Phrase c = createPhrase(kDeckA, "c");
        answer(a.phraseUuid, kStart - 29 * kDay);
        answer(a.phraseUuid, kStart - 29 * kDay + 20 * kSecond, false);
        answer(b.phraseUuid, kStart - 29 * kDay + 50 * kSecond);
        answer(a.phraseUuid, kStart - 3 * kDay);
        answer(c.phraseUuid, kStart - 1 * kDay);
        answer(a.phraseUuid, kStart - 1 * kDay + 30 * kSecond);
        answer(b.phraseUuid, kStart - 1 * kDay + 5 * kMinute);
        setNow(kStart);
    }

    // Recalculates with `change` run in the rebuild's first yield, between
    // two pages (the deck needs more than one page), then drains the hooks.
    void recalculateWithChangeInTheFirstYield(const std::function<void()>& change) {
        // The trace hook sees the first keyset page query and posts `change` to the loop; the post
        // can run only when the rebuild coroutine yields, so it lands between pages, and with a
        // single page it would come after the rebuild. drain() then lets the hooks queued behind
        // the rebuild run, and ASSERT_TRUE(changed) proves the change happened.
        bool posted = false;
        bool changed = false;
        database().setTraceHook([&](std::string_view sql) {
            if (!posted && sql.find("ORDER BY created_at ASC, phrase_uuid ASC LIMIT") !=
                               std::string_view::npos) {
                posted = true;
                asio::post(loop().executor(), [&] {
                    change();
                    changed = true;
                });
            }
        });
        recalculate();
        drain();
        // Cleared before returning, since the hook captures this function's locals by reference.
        database().setTraceHook({});
        ASSERT_TRUE(changed);
    }
};

// Compares day rows field by field in order, session durations included; learned quantities only
// to 1e-12, as they are sums of doubles.
void expectSameRows(const std::vector<db::EphemeralDailyStat>& actual,
                    const std::vector<db::EphemeralDailyStat>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].day);
        EXPECT_EQ(actual[i].day, expected[i].day);
        EXPECT_EQ(actual[i].nNewPhrases, expected[i].nNewPhrases);
        EXPECT_EQ(actual[i].nAnswers, expected[i].nAnswers);
        EXPECT_EQ(actual[i].nCorrectAnswers, expected[i].nCorrectAnswers);
        EXPECT_EQ(actual[i].sessionDurationSeconds, expected[i].sessionDurationSeconds);
        EXPECT_NEAR(actual[i].learnedPhraseQuantity, expected[i].learnedPhraseQuantity, 1e-12);
    }
}

// Monthly rows have no session duration to compare.
void expectSameRows(const std::vector<db::EphemeralMonthlyStat>& actual,
                    const std::vector<db::EphemeralMonthlyStat>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].month);
        EXPECT_EQ(actual[i].month, expected[i].month);
        EXPECT_EQ(actual[i].nNewPhrases, expected[i].nNewPhrases);
        EXPECT_EQ(actual[i].nAnswers, expected[i].nAnswers);
        EXPECT_EQ(actual[i].nCorrectAnswers, expected[i].nCorrectAnswers);
        EXPECT_NEAR(actual[i].learnedPhraseQuantity, expected[i].learnedPhraseQuantity, 1e-12);
    }
}

// The cache is wrecked (7 extra answers and a learned quantity of -3.0 on each day, plus a stray
// January 2024 month); the rebuild must restore every hook-made value, drop the stray month (sizes
// must match), and keep the session durations it does not recount.
TEST_F(StatsRecalculateTest, RebuildsWhatTheHooksProduced) {
    buildHistory();
    const auto daily = allDaily();
    const auto monthly = allMonthly();
    ASSERT_GE(daily.size(), 4u);

    // Wreck the cache but keep the session times.
    for (db::EphemeralDailyStat row : daily) {
        row.nAnswers += 7;
        row.learnedPhraseQuantity = -3.0;
        database().statsDao().upsertEphemeralDailyStat(row);
    }
    putMonth("202401", 5, 5, 1.0);

    recalculate();
    expectSameRows(allDaily(), daily);
    expectSameRows(allMonthly(), monthly);
    EXPECT_TRUE(logged("statsRecalculate: starting for deck " + std::string(kDeckA)));
    // The done line reports the three phrases and as many buckets as the hooks made.
    EXPECT_TRUE(logged("statsRecalculate: deck " + std::string(kDeckA) +
                       " done phrases=3 dailyBuckets=" + std::to_string(daily.size()) +
                       " monthlyBuckets=" + std::to_string(monthly.size())));
    // After a rebuild, detection finds the stored rows matching the recomputed ones.
    EXPECT_FALSE(detect());
}

// The same across a change to daylight-saving time (9 March 2025, 02:00
// local, a day of 23 hours), with answers early and late on each local day
// around it. (Stored answer times are approximate, so none is put within an
// hour of a midnight.)
TEST_F(StatsRecalculateTest, RebuildsWhatTheHooksProducedAcrossADstChange) {
    // Eastern time with the US rules: 9 March 2025 has 23 hours.
    const ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    setNow(kStart - 5 * kDay);
    const db::Phrase a = createPhrase(kDeckA, "a");
    const db::Phrase b = createPhrase(kDeckA, "b");
    // kStart - d days - 5 hours is local midnight on 10 - d March for d >= 1
    // (EST); on 10 March midnight is an hour earlier (EDT).
    std::vector<core::UtcMicros> times;
    // For d = 1 the midnight is 05:00Z on 9 March; 22 hours later is 03:00Z on 10 March, 23:00
    // EDT, still 9 March locally because that day is an hour short. For d = 3 the same offset
    // gives 22:00 EST.
    for (const int d : {3, 2, 1}) {
        const core::UtcMicros midnight = kStart - d * kDay - 5 * kHour;
        times.push_back(midnight + 90 * kMinute);
        times.push_back(midnight + 22 * kHour);
    }
    // 10 March starts at 04:00Z under EDT; 90 minutes later is 01:30 local.
    times.push_back(kStart - 4 * kHour + 90 * kMinute);
    // At each instant a answers correctly and b wrongly a minute later, so every day has one of
    // each.
    for (const core::UtcMicros at : times) {
        answer(a.phraseUuid, at);
        answer(b.phraseUuid, at + kMinute, false);
    }
    setNow(kStart);
    const auto daily = allDaily();
    const auto monthly = allMonthly();
    ASSERT_EQ(daily.size(), 5u);  // creation day and four days of answers
    // Only the answer counts are wrecked; the rebuild must bring them back on every day, the DST
    // day included.
    for (db::EphemeralDailyStat row : daily) {
        row.nAnswers += 3;
        database().statsDao().upsertEphemeralDailyStat(row);
    }

    recalculate();
    expectSameRows(allDaily(), daily);
    expectSameRows(allMonthly(), monthly);
}

// Over a generated deck of three pages with deleted phrases among them, the
// rebuild writes the keyed count's rows of the live phrases as stored, in its
// order and to the last bit.
TEST_F(StatsRecalculateTest, WritesTheKeyedCountOfTheLivePhrases) {
    const ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // 260 generated phrases stored as from the server, with encoded histories; every fifth (i % 5
    // == 2) is soft-deleted, leaving 260 - 52 = 208 live.
    const std::vector<RebuildPhrase> generated = generateRebuildPhrases(11, 260, now());
    for (std::size_t i = 0; i < generated.size(); ++i) {
        const std::vector<core::Answer>& history = generated[i].history;
        db::Phrase phrase;
        phrase.phraseUuid = core::uuidV4();
        phrase.deckUuid = kDeckA;
        phrase.content = "content " + std::to_string(i);
        phrase.cue = "cue";
        phrase.answers = core::encodeAnswerHistory(history);
        if (!history.empty()) {
            // The last answer time is stored with the history, which decoding takes back in.
            phrase.lastAnsweredAt = history.back().timestamp;
        }
        phrase.nextRepeatAt = now();
        phrase.postponeRepeatTill = now();
        phrase.createdAt = generated[i].createdAt;
        database().phraseDao().upsertFromServer(phrase);
        if (i % 5 == 2) {
            database().phraseDao().softDeletePhrase(phrase.phraseUuid);
        }
    }
    // Live phrases are read back as stored, by keyset pages of 100, so the reference counts the
    // decoded histories in the rebuild's reading order; a short page ends the loop.
    std::vector<RebuildPhrase> live;
    app::PhraseKeysetReads reads(database().connection());
    std::optional<app::CreatedCursor> cursor;
    for (;;) {
        const std::vector<db::Phrase> page = reads.nonDeletedPhrasesBatch(kDeckA, 100, cursor);
        for (const db::Phrase& phrase : page) {
            live.push_back(
                RebuildPhrase{core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt),
                              phrase.createdAt});
        }
        if (page.size() < 100) {
            break;
        }
        cursor = app::CreatedCursor::after(page.back());
    }
    ASSERT_EQ(live.size(), 208u);
    const RebuildWindow window = rebuildWindow(now());
    const ReferenceRebuild expected = referenceRebuild(live, window.firstDay, window.today);

    // The rebuild's tables are snapshotted, then the expected rows are written over them with the
    // same replace calls; equal snapshots show the rebuild wrote exactly those rows, in that order
    // and to the bit. No hooks ran, so the expected rows carry no session time.
    recalculate();
    const std::vector<std::string> rebuilt = snapshot(kStatsTables);
    std::vector<db::EphemeralDailyStat> days;
    for (const app::StatsRebuildTally::Row& row : expected.days) {
        days.push_back(db::EphemeralDailyStat{kDeckA, row.key, row.counts.nNewPhrases,
                                              row.counts.nAnswers, row.counts.nCorrectAnswers,
                                              std::nullopt, row.counts.learnedPhraseQuantity});
    }
    std::vector<db::EphemeralMonthlyStat> months;
    for (const app::StatsRebuildTally::Row& row : expected.months) {
        months.push_back(db::EphemeralMonthlyStat{kDeckA, row.key, row.counts.nNewPhrases,
                                                  row.counts.nAnswers, row.counts.nCorrectAnswers,
                                                  row.counts.learnedPhraseQuantity});
    }
    database().statsDao().replaceEphemeralDailyStatsForDeck(kDeckA, days);
    database().statsDao().replaceEphemeralMonthlyStatsForDeck(kDeckA, months);
    EXPECT_EQ(rebuilt, snapshot(kStatsTables));
    // More than ten days show the deck reached into the day window.
    EXPECT_GT(days.size(), 10u);
}

// An answer 40 days on falls in April: it adds an April month but no day after today, while the
// creation counts in March.
TEST_F(StatsRecalculateTest, AnswerAfterTodayCountsInItsMonthOnly) {
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, kStart + 40 * kDay);  // April, after today
    recalculate();
    for (const db::EphemeralDailyStat& row : allDaily()) {
        // Fixed-width day keys compare as text in date order.
        EXPECT_LE(row.day, std::string("20250310"));
    }
    ASSERT_TRUE(monthly(kDeckA, "202504").has_value());
    EXPECT_EQ(monthly(kDeckA, "202504")->nAnswers, 1);
    EXPECT_EQ(monthly(kDeckA, "202503")->nNewPhrases, 1);
}

// The hooks wrote a 9 January day, but the rebuild writes days only from the previous local
// month's first day, so no day survives while January's month keeps its counts.
TEST_F(StatsRecalculateTest, DaysBeforeThePreviousLocalMonthAreNotRebuilt) {
    setNow(kStart - 60 * kDay);  // 2025-01-09
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, kStart - 60 * kDay);
    setNow(kStart);
    ASSERT_TRUE(daily(kDeckA, "20250109").has_value());
    recalculate();
    EXPECT_TRUE(allDaily().empty());
    EXPECT_EQ(monthly(kDeckA, "202501")->nAnswers, 1);
    EXPECT_EQ(monthly(kDeckA, "202501")->nNewPhrases, 1);
}

// Pages hold 100 phrases: 99 fit in one short page and one read, while 100 fill a page, so a
// further read is needed to find the end.
TEST_F(StatsRecalculateTest, APageOfExactlyOneHundredCostsOneMoreRead) {
    countStatements("ORDER BY created_at ASC, phrase_uuid ASC LIMIT");
    storePhrases(99, kStart - kDay);
    recalculate();
    EXPECT_EQ(statements(), 1);
    storePhrases(1, kStart - kHour);
    countStatements("ORDER BY created_at ASC, phrase_uuid ASC LIMIT");
    recalculate();
    EXPECT_EQ(statements(), 2);
    // All 100 stored phrases were created in March.
    EXPECT_EQ(monthly(kDeckA, "202503")->nNewPhrases, 100);
}

// A temporary trigger aborts any insert into the monthly table. The rebuild throws, yet both
// tables, session times included, hold exactly what the hooks wrote, so its earlier writes did not
// stay.
TEST_F(StatsRecalculateTest, FailureAfterTheDeletesLeavesRowsAndDurations) {
    buildHistory();
    const auto daily = allDaily();
    const auto monthly = allMonthly();
    database().connection().execute(
        "CREATE TEMP TRIGGER fail_monthly BEFORE INSERT ON ephemeral_monthly_stats "
        "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_ANY_THROW(recalculate());
    EXPECT_EQ(allDaily(), daily);
    EXPECT_EQ(allMonthly(), monthly);
    const auto severe = messages(core::LogLevel::severe);
    ASSERT_EQ(severe.size(), 1u);
    // Exactly one severe line, starting with the failure prefix and carrying the database's abort
    // text.
    EXPECT_EQ(severe[0].rfind("statsRecalculate: failed for deck " + std::string(kDeckA) + ": ", 0),
              0u);
    EXPECT_NE(severe[0].find("injected"), std::string::npos);
}

// 250 phrases created on one day with no answers; after the first page is read, the first 50 of
// the deck are soft-deleted, all from that page.
TEST_F(StatsRecalculateTest, DeletingReadPhrasesBetweenPagesSkipsNothingAfter) {
    storePhrases(250, kStart - kDay);
    bool posted = false;
    database().setTraceHook([&](std::string_view sql) {
        if (!posted &&
            sql.find("ORDER BY created_at ASC, phrase_uuid ASC LIMIT") != std::string_view::npos) {
            posted = true;
            asio::post(loop().executor(), [&] {
                // Fifty phrases of the page just read go before the next read.
                std::vector<std::string> uuids;
                // The DAO's offset read with offset 0 returns the deck's first 50 live phrases.
                for (const db::Phrase& phrase :
                     database().phraseDao().getNonDeletedPhrasesBatch(kDeckA, 50, 0)) {
                    uuids.push_back(phrase.phraseUuid);
                }
                database().phraseDao().bulkSoftDeletePhrases(uuids);
            });
        }
    });
    recalculate();
    // Every phrase alive at its read is counted once: 100 of the first page,
    // all 150 after it (an OFFSET would have skipped 50).
    EXPECT_EQ(monthly(kDeckA, "202503")->nNewPhrases, 250);
    // All phrases share one creation day and have no answers, so one day and one month bucket.
    EXPECT_TRUE(logged("statsRecalculate: deck " + std::string(kDeckA) +
                       " done phrases=250 dailyBuckets=1 monthlyBuckets=1"));
}

TEST_F(StatsRecalculateTest, DetectionPagesThroughLargeSlices) {
    // 250 phrases created yesterday and answered today: the answered-range
    // scan needs three pages and must meet every phrase exactly once.
    storePhrases(250, kStart - kDay);
    // A limit of -1 reads every live phrase.
    const auto phrases = database().phraseDao().getNonDeletedPhrasesBatch(kDeckA, -1, 0);
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        db::Phrase phrase = phrases[i];
        // Answers an hour before kStart, only seven distinct instants (i % 7 seconds), so many
        // phrases tie on the answer time across the three pages.
        const core::UtcMicros at = kStart - kHour + static_cast<std::int64_t>(i % 7) * kSecond;
        phrase.answers = core::encodeAnswerHistory({core::Answer(at, true)});
        phrase.lastAnsweredAt = at;
        database().phraseDao().updatePhrase(phrase);
    }
    recalculate();
    EXPECT_FALSE(detect());
    // 250 answers today, none of them new phrases; setting one new phrase there must be found.
    db::EphemeralDailyStat today = *daily(kDeckA, "20250310");
    EXPECT_EQ(today.nAnswers, 250);
    today.nNewPhrases = 1;  // the phrases were created yesterday
    database().statsDao().upsertEphemeralDailyStat(today);
    EXPECT_TRUE(detect());
}

// An unknown deck is logged and skipped without a failure.
TEST_F(StatsRecalculateTest, UnknownDeckIsSkipped) {
    recalculate(kMissingPhrase);
    EXPECT_TRUE(logged("statsRecalculate: deck " + std::string(kMissingPhrase) +
                       " not found or deleted, skipping"));
}

TEST_F(StatsRecalculateTest, HookCalledBetweenPagesRunsAfterTheRebuild) {
    // Created two days back, this phrase sorts first by creation and is read on the first page
    // before the answer lands.
    setNow(kStart - 2 * kDay);
    const db::Phrase phrase = createPhrase();  // first page, read before the answer
    setNow(kStart);
    storePhrases(250, kStart - kDay);  // three pages, a yield after each full one
    // The answer commits between pages; its hook must run after the rebuild so it adds the one
    // answer the rebuild did not see.
    recalculateWithChangeInTheFirstYield([&] {
        useCases().recordAnswer(app::RecordAnswerInput{phrase.phraseUuid, kStart, true});
    });
    // Had the hook run inside the rebuild, its update would be overwritten.
    EXPECT_EQ(monthly(kDeckA, "202503")->nAnswers, 1);
    EXPECT_EQ(daily(kDeckA, "20250310")->nAnswers, 1);
}

// Suspends until the gate completes; used below to keep the writer queue busy.
asio::awaitable<void> waitFor(core::async::OneShot<void> gate) {
    co_await gate.wait();
}

// a and b are created two days back; three answers and one creation commit while the rebuild waits
// in the writer queue.
TEST_F(StatsRecalculateTest, ChangesCommittedWhileTheRebuildWaitsCountOnce) {
    setNow(kStart - 2 * kDay);
    const db::Phrase first = createPhrase(kDeckA, "a");
    const db::Phrase second = createPhrase(kDeckA, "b");
    setNow(kStart);

    // A job ahead of the rebuild holds the queue while the changes commit, so
    // the rebuild reads them and their hooks wait behind it.
    const core::async::OneShot<void> release;
    std::function<asio::awaitable<void>()> hold = [release] { return waitFor(release); };
    bool held = false;
    bool rebuilt = false;
    // The hold job runs exclusively on the writer; the handler marks it finished whatever it
    // throws.
    asio::co_spawn(loop().executor(), writer().runExclusive(std::move(hold)),
                   [&](std::exception_ptr) { held = true; });
    // Lets the hold job start and suspend on the gate.
    loop().runUntilIdle();
    asio::co_spawn(loop().executor(),
                   stats().recalculate(app::StatsRecalculateInput{kDeckA}, logger()),
                   [&](std::exception_ptr) { rebuilt = true; });
    // The rebuild is queued behind the hold and cannot finish yet.
    loop().runUntilIdle();
    ASSERT_FALSE(rebuilt);

    useCases().recordAnswer(app::RecordAnswerInput{first.phraseUuid, kStart, true});
    useCases().recordAnswer(app::RecordAnswerInput{first.phraseUuid, kStart + kMinute, false});
    useCases().recordAnswer(app::RecordAnswerInput{second.phraseUuid, kStart + 2 * kMinute, true});
    const db::Phrase third = useCases().create(app::CreatePhraseInput{kDeckA, "c", "cue"});
    // Opens the gate: the hold ends, the rebuild reads the committed changes, then the queued
    // hooks run.
    release.complete();
    loop().runUntilIdle();
    drain();
    ASSERT_TRUE(held);
    ASSERT_TRUE(rebuilt);

    const db::EphemeralDailyStat today = *daily(kDeckA, "20250310");
    // Three answers today, two correct, and one phrase new today (c); a and b were created two
    // days earlier, yet all three count as new in March.
    EXPECT_EQ(today.nAnswers, 3);
    EXPECT_EQ(today.nCorrectAnswers, 2);
    EXPECT_EQ(today.nNewPhrases, 1);
    EXPECT_EQ(monthly(kDeckA, "202503")->nAnswers, 3);
    EXPECT_EQ(monthly(kDeckA, "202503")->nNewPhrases, 3);
    // The rebuild keeps session times: the waiting hooks still add theirs,
    // as they do to the synchronised record, which no rebuild touches.
    const db::PersistedMonthlyStat record = *persisted(kDeckA, "202503");
    EXPECT_EQ(record.nAnswers, 3);
    EXPECT_EQ(today.sessionDurationSeconds, record.sessionDurationSeconds);

    // The rows are what a rebuild of the settled phrases gives.
    const auto dailyRows = allDaily();
    const auto monthlyRows = allMonthly();
    recalculate();
    expectSameRows(allDaily(), dailyRows);
    expectSameRows(allMonthly(), monthlyRows);

    // Hooks called after the rebuild count as before.
    useCases().recordAnswer(app::RecordAnswerInput{third.phraseUuid, kStart + kHour, true});
    drain();
    EXPECT_EQ(daily(kDeckA, "20250310")->nAnswers, 4);
    EXPECT_EQ(monthly(kDeckA, "202503")->nAnswers, 4);
}

// `read` sorts first by creation; `unread`, created through the use cases at kStart after the 250
// stored phrases, lands on the last page.
TEST_F(StatsRecalculateTest, AnswersBetweenPagesCountOnceOnReadAndUnreadPhrases) {
    setNow(kStart - 2 * kDay);
    const db::Phrase read = createPhrase();  // first page, read before the answers
    setNow(kStart);
    storePhrases(250, kStart - kDay);  // three pages, a yield after each full one
    const db::Phrase unread = useCases().create(app::CreatePhraseInput{kDeckA, "last", "cue"});
    // Lets the creation hook finish before the rebuild starts.
    drain();
    // One answer on a phrase of the page just read, one on a phrase of the
    // last page.
    recalculateWithChangeInTheFirstYield([&] {
        useCases().recordAnswer(app::RecordAnswerInput{read.phraseUuid, kStart, true});
        useCases().recordAnswer(app::RecordAnswerInput{unread.phraseUuid, kStart + kMinute, false});
    });
    // Each answer counts once, whether its phrase was read before it or after it: 2 answers, 1
    // correct, and 1 + 250 + 1 = 252 new phrases.
    EXPECT_EQ(monthly(kDeckA, "202503")->nAnswers, 2);
    EXPECT_EQ(daily(kDeckA, "20250310")->nAnswers, 2);
    EXPECT_EQ(daily(kDeckA, "20250310")->nCorrectAnswers, 1);
    EXPECT_EQ(monthly(kDeckA, "202503")->nNewPhrases, 252);
}

// --- detectDiscrepancy -------------------------------------------------------------

TEST_F(StatsUseCasesTest, EmptyCachesAnswerWhetherAPhraseExists) {
    // With both caches empty, the answer is whether the deck has any phrase; storePhrases adds one
    // without filling the cache, so the result turns true. An unknown deck is false.
    EXPECT_FALSE(detect());
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) +
                       " ephemeral cache empty, hasPhrases=false, result=false"));
    storePhrases(1, kStart - kDay);
    EXPECT_TRUE(detect());
    EXPECT_FALSE(detect(kMissingPhrase));
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kMissingPhrase) +
                       " not found or deleted, result=false"));
}

// 110 answers a minute apart from 24 hours before kStart stay on 9 March; i % 3 != 0 marks 73
// correct.
TEST_F(StatsRecalculateTest, ADayOffByFivePercentIsDetected) {
    // Over 99 answers today and yesterday, so the slice is a day interval.
    const db::Phrase phrase = createPhrase();
    for (int i = 0; i < 110; ++i) {
        answer(phrase.phraseUuid, kStart - kDay + i * kMinute, i % 3 != 0);
    }
    recalculate();
    EXPECT_FALSE(detect());
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) + " result=false"));

    // 110 + 110 / 20 + 1 = 116 stored answers, 6/110 ≈ 5.5% off, well over the tolerance.
    db::EphemeralDailyStat row = *daily(kDeckA, "20250309");
    row.nAnswers += row.nAnswers / 20 + 1;
    database().statsDao().upsertEphemeralDailyStat(row);
    EXPECT_TRUE(detect());
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) + " result=true"));
}

// One phrase created an hour before kStart, answered 100 times a second apart, all in March.
TEST_F(StatsRecalculateTest, BumpedNewPhrasesOfAOneMonthDeckIsFoundByTheRandomMonth) {
    // 100 answers today make the slice a day interval, which compares the
    // daily rows only: the monthly count is left to the random month.
    setNow(kStart - kHour);
    const db::Phrase phrase = createPhrase();
    setNow(kStart);
    for (int i = 0; i < 100; ++i) {
        answer(phrase.phraseUuid, kStart - kHour + i * kSecond);
    }
    recalculate();
    EXPECT_FALSE(detect());
    db::EphemeralMonthlyStat row = *monthly(kDeckA, "202503");
    // Stored 3 against a true 1; with one month only, the sampled month can only be 202503.
    row.nNewPhrases = 3;
    database().statsDao().upsertEphemeralMonthlyStat(row);
    EXPECT_TRUE(detect());
    EXPECT_TRUE(logged("statsDetectDiscrepancy: randomMonthNNewPhrases deck=" +
                       std::string(kDeckA) + " sampledMonth=202503"));
    EXPECT_TRUE(logged("statsDetectDiscrepancy: randomMonthNNewPhrases deck=" +
                       std::string(kDeckA) + " month=202503 stored=3 true=1"));
}

// Created and answered 60 days back, in January: the slice then starts at January's UTC start, a
// month interval.
TEST_F(StatsRecalculateTest, MonthIntervalComparesMonthlyRows) {
    // Created and answered two months ago: the slice starts in January, a
    // month interval, which sees a wrong monthly new-phrase count itself.
    setNow(kStart - 60 * kDay);
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, kStart - 60 * kDay);
    setNow(kStart);
    recalculate();
    EXPECT_FALSE(detect());
    db::EphemeralMonthlyStat row = *monthly(kDeckA, "202501");
    // One true answer stored as 2, which this monthly comparison flags.
    row.nAnswers = 2;
    database().statsDao().upsertEphemeralMonthlyStat(row);
    EXPECT_TRUE(detect());
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) +
                       " utcCurrentMonth=202503 t0=2025-01-01T00:00:00.000Z isDayBucket=false"));
}

// early is answered 20 days back and 10 minutes before kStart; busy 100 times a second apart from
// 9 minutes before, all today.
TEST_F(StatsRecalculateTest, EarlierAnswerOutsideTheSliceIsNoDiscrepancy) {
    // 100 answers today make the slice start today; the phrase's answer in
    // February lies outside it.
    const db::Phrase early = createPhrase(kDeckA, "early");
    answer(early.phraseUuid, kStart - 20 * kDay);
    answer(early.phraseUuid, kStart - 10 * kMinute);
    const db::Phrase busy = createPhrase(kDeckA, "busy");
    for (int i = 0; i < 100; ++i) {
        answer(busy.phraseUuid, kStart - 9 * kMinute + i * kSecond);
    }
    recalculate();
    EXPECT_FALSE(detect());
    // t0 of 22:00Z on 9 March is local midnight of 10 March two hours ahead of UTC, so the
    // February answer lies outside the slice.
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) +
                       " utcCurrentMonth=202503 t0=2025-03-09T22:00:00.000Z isDayBucket=true"));
}

// Under EST5, 2025-03-01T00:00Z is 19:00 on 28 February locally.
TEST_F(StatsUseCasesTest, MonthStartWestOfUtcIsADayInterval) {
    const ScopedTimeZone west("EST5");
    // Only a monthly row: t0 = 2025-03-01T00:00Z, locally 28 February, which
    // is the previous local month.
    putMonth("202503", 0, 4, 0.0);
    // Only the logged interval is checked here, not the result.
    detect();
    EXPECT_TRUE(logged("statsDetectDiscrepancy: deck " + std::string(kDeckA) +
                       " utcCurrentMonth=202503 t0=2025-03-01T00:00:00.000Z isDayBucket=true"));
}

TEST_F(StatsUseCasesTest, DetectionFailureIsLoggedAndRethrown) {
    // The monthly row keeps the cache non-empty, so detection goes on to read the phrase.
    putMonth("202503", 0, 4, 0.0);
    db::Phrase phrase;
    phrase.phraseUuid = core::uuidV4();
    phrase.deckUuid = kDeckA;
    phrase.content = "x";
    phrase.cue = "y";
    phrase.createdAt = kStart - kDay;
    database().phraseDao().createPhrase(phrase);
    // An entry with exponent 31 cannot be decoded.
    database().connection().execute(
        "UPDATE phrases SET answers = x'7c00', last_answered_at = ? WHERE phrase_uuid = ?",
        {kStart - kHour, db::SqlValue::uuid(phrase.phraseUuid)});
    // Detection rethrows the decoding failure as core::Error after logging it.
    EXPECT_THROW(detect(), core::Error);
    const auto severe = messages(core::LogLevel::severe);
    // One severe line, starting with the detection failure prefix for the deck.
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_EQ(severe[0].rfind("statsDetectDiscrepancy: failed for deck " + std::string(kDeckA), 0),
              0u);
}

}  // namespace
}  // namespace mivor::test
