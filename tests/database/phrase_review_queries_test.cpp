/*
 * Tests the review-side reads of the phrase store: due lists and counts, random and learnt draws,
 * horizon and creation-range lists, samples, creation bounds, answer-time queries, and the query
 * plans these reads use. ReviewQueriesFixture pins the clock to kNow and turns Seed records, whose
 * times are relative to now, into deck-A phrases; numbers() maps returned rows back to their seed
 * numbers. ReviewQueryTest runs one query per table row. LearntDrawTest feeds FixedRandomness
 * values chosen to land on each eligible phrase. AccessPathTest replays the traced statements
 * under EXPLAIN QUERY PLAN and compares the index each one uses.
 */
#include "database/phrase_dao.h"

#include "core/randomness.h"
#include "database_test_support.h"
#include "phrase_test_rows.h"
#include "support/fixed_randomness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::Phrase;
using db::PhraseDao;

// kNow is a fixed instant in microseconds; kHour is 3600 × 1 000 000 and kDay is 24 hours.
constexpr core::UtcMicros kNow = 1'700'000'000'000'000;
constexpr core::UtcMicros kHour = 3'600'000'000;
constexpr core::UtcMicros kDay = 24 * kHour;

// One phrase of deck A. Times are relative to now.
struct Seed {
    int n;
    // With every default taken, a seed is live, never answered, has both texts, was created ten
    // days ago, and its review time and postponement both ended an hour ago. The cases treat such
    // a phrase as due.
    core::UtcMicros created = -10 * kDay;
    core::UtcMicros nextRepeat = -kHour;
    core::UtcMicros postpone = -kHour;
    std::optional<core::UtcMicros> lastAnswered = std::nullopt;
    bool deleted = false;
    const char* content = "content";
    const char* cue = "cue";
};

class ReviewQueriesFixture : public DatabaseFileTest {
protected:
    void SetUp() override {
        clock().set(kNow);
        insertDeck(kDeckA);
        insertDeck(kDeckB);
    }

    PhraseDao& phrases() { return database().phraseDao(); }

    // answered() is applied first, and nextRepeatAt is then set for every seed, so unanswered
    // phrases also get the seeded review time. A deleted seed gets deletedAt = kNow.
    void seed(const std::vector<Seed>& seeds) {
        for (const Seed& s : seeds) {
            Phrase phrase = newPhrase(s.n, kDeckA, kNow + s.created);
            phrase.content = s.content;
            phrase.cue = s.cue;
            phrase.postponeRepeatTill = kNow + s.postpone;
            if (s.lastAnswered) {
                phrase = answered(phrase, kNow + *s.lastAnswered, kNow + s.nextRepeat);
            }
            phrase.nextRepeatAt = kNow + s.nextRepeat;
            if (s.deleted) {
                phrase.deletedAt = kNow;
            }
            phrases().createPhrase(phrase);
        }
    }

    // Parses the UUID's last group, characters 24 to 35 of the 36, as hex, so a phrase whose UUID
    // ends in n in hex comes back as n.
    static std::vector<int> numbers(const std::vector<Phrase>& rows) {
        std::vector<int> found;
        for (const Phrase& row : rows) {
            found.push_back(std::stoi(row.phraseUuid.substr(24), nullptr, 16));
        }
        return found;
    }
};

// --- The review, practice and range selections as a table of cases -----------

enum class Query {
    dueList,
    dueCount,
    draw,
    drawExcluding1,
    learntDraw,
    horizon,
    rangeList,
    rangeCount
};

struct ReviewCase {
    const char* name;
    std::vector<Seed> seeds;
    Query query;
    // Lists: the numbers in order. Draws: every number a draw may give.
    std::vector<int> expected = {};
    // Counts.
    std::int64_t expectedCount = 0;
    // Horizon and range end, relative to now.
    core::UtcMicros at = 0;
    friend void PrintTo(const ReviewCase& row, std::ostream* os) { *os << row.name; }
};

class ReviewQueryTest : public ReviewQueriesFixture,
                        public testing::WithParamInterface<ReviewCase> {};

TEST_P(ReviewQueryTest, GivesTheExpectedPhrases) {
    const ReviewCase& row = GetParam();
    seed(row.seeds);
    // Runs 20 draws. Each must return a phrase exactly when the case lists any, and every number
    // drawn must be among those listed; a listed number that is never drawn does not fail.
    const auto drawn = [&](const std::function<std::optional<Phrase>()>& draw) {
        // Every draw must be allowed; with candidates, none may come back empty.
        std::set<int> seen;
        for (int i = 0; i < 20; ++i) {
            const std::optional<Phrase> phrase = draw();
            EXPECT_EQ(phrase.has_value(), !row.expected.empty());
            if (phrase) {
                seen.insert(numbers({*phrase}).at(0));
            }
        }
        for (int n : seen) {
            EXPECT_TRUE(std::count(row.expected.begin(), row.expected.end(), n)) << n;
        }
    };
    switch (row.query) {
        case Query::dueList:
            EXPECT_EQ(numbers(phrases().getPhrasesDueForReview(kDeckA)), row.expected);
            break;
        case Query::dueCount:
            EXPECT_EQ(phrases().getNumberOfPhrasesDueForReview(kDeckA), row.expectedCount);
            break;
        case Query::draw:
            drawn([&] { return phrases().drawRandomPhrase(kDeckA); });
            break;
        case Query::drawExcluding1:
            drawn([&] { return phrases().drawRandomPhrase(kDeckA, phraseUuid(1)); });
            break;
        case Query::learntDraw:
            drawn([&] {
                // A fresh DefaultRandomness is created for each draw, so this case checks only
                // which phrases are allowed, not the share each gets.
                core::DefaultRandomness chance;
                return phrases().drawRandomLearntPhrase(kDeckA, kDay, {}, chance);
            });
            break;
        case Query::horizon:
            EXPECT_EQ(numbers(phrases().getPhrasesToShowWithinHorizon(kDeckA, kNow + row.at, 0)),
                      row.expected);
            break;
        case Query::rangeList:
            // The range starts 20 days back, before the default creation time of 10 days ago.
            EXPECT_EQ(numbers(phrases().getNonDeletedPhrasesCreatedInRange(kDeckA, kNow - 20 * kDay,
                                                                           kNow + row.at, 0)),
                      row.expected);
            break;
        case Query::rangeCount:
            EXPECT_EQ(phrases().countNonDeletedPhrasesCreatedInUtcRange(kDeckA, kNow - 20 * kDay,
                                                                        kNow + row.at),
                      row.expectedCount);
            break;
    }
}

// Phrase 1 is due and the deck's last answer; phrase 2 is due too.
const std::vector<Seed> kLastAnsweredAndAnother = {
    {.n = 1, .created = -9 * kDay, .lastAnswered = -1}, {.n = 2, .created = -10 * kDay}};

// Phrase 1 has empty content and phrase 2 an empty cue; only phrase 3, with both texts, is
// eligible.
const std::vector<Seed> kEmptyTexts = {{.n = 1, .created = -3 * kDay, .content = ""},
                                       {.n = 2, .created = -2 * kDay, .cue = ""},
                                       {.n = 3, .created = -1 * kDay}};

// Next review passed, postponed for another hour.
const std::vector<Seed> kPostponed = {{.n = 1, .postpone = kHour}};

// With kDay as the minimum interval, only phrase 2 counts as learnt: phrase 1 was never answered,
// phrase 3's interval is two hours, and phrase 4 is deleted.
const std::vector<Seed> kLearnt = {
    {.n = 1, .nextRepeat = 10 * kDay},                                    // never answered
    {.n = 2, .nextRepeat = 2 * kDay, .lastAnswered = 0},                  // two days' interval
    {.n = 3, .nextRepeat = kHour, .lastAnswered = -kHour},                // two hours' interval
    {.n = 4, .nextRepeat = 3 * kDay, .lastAnswered = 0, .deleted = true}  // deleted
};

// Phrase 1 created exactly at the range end (now), phrase 2 a day earlier.
const std::vector<Seed> kAtRangeEnd = {{.n = 1, .created = 0}, {.n = 2, .created = -kDay}};

// The due list leaves out the deck's most recently answered phrase while another phrase is due,
// yet still counts it. A deleted phrase never becomes that last answer. The list holds at most
// five, newest created first. The horizon includes a phrase exactly at its postponement time but
// not 1 µs before it. The range list includes its end, while the range count excludes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewQueryTest,
    testing::Values(
        ReviewCase{"OnlyDueIsTheLastAnswered",
                   {{.n = 1, .lastAnswered = -1}, {.n = 2, .nextRepeat = kHour}},
                   Query::dueList,
                   {1}},
        ReviewCase{"SecondDueHidesTheLastAnswered", kLastAnsweredAndAnother, Query::dueList, {2}},
        ReviewCase{"CountIncludesTheLastAnswered", kLastAnsweredAndAnother, Query::dueCount, {}, 2},
        ReviewCase{"DeletedLastAnsweredExcludesNothing",
                   {{.n = 1, .created = -3 * kDay, .lastAnswered = -kHour},
                    {.n = 2, .created = -2 * kDay},
                    {.n = 3, .created = -1 * kDay, .lastAnswered = -1, .deleted = true}},
                   Query::dueList,
                   {2, 1}},
        ReviewCase{"SixDueGiveTheFiveNewest",
                   {{.n = 1, .created = -6 * kDay},
                    {.n = 2, .created = -5 * kDay},
                    {.n = 3, .created = -4 * kDay},
                    {.n = 4, .created = -3 * kDay},
                    {.n = 5, .created = -2 * kDay},
                    {.n = 6, .created = -1 * kDay}},
                   Query::dueList,
                   {6, 5, 4, 3, 2}},
        ReviewCase{"EmptyTextIsNeverDue", kEmptyTexts, Query::dueList, {3}},
        ReviewCase{"EmptyTextIsNeverCounted", kEmptyTexts, Query::dueCount, {}, 1},
        ReviewCase{"EmptyTextIsNeverDrawn", kEmptyTexts, Query::draw, {3}},
        ReviewCase{"PostponedIsNotDue", kPostponed, Query::dueList, {}},
        ReviewCase{"PostponedIsNotCounted", kPostponed, Query::dueCount, {}, 0},
        ReviewCase{"HorizonBeforePostponeTime", kPostponed, Query::horizon, {}, 0, kHour - 1},
        ReviewCase{"HorizonAtPostponeTime", kPostponed, Query::horizon, {1}, 0, kHour},
        ReviewCase{"LearntDrawNeverGivesUnanswered", kLearnt, Query::learntDraw, {2}},
        ReviewCase{"PlainDrawGivesAnyLive", kLearnt, Query::draw, {1, 2, 3}},
        ReviewCase{"ExcludingTheOnlyEligibleGivesNone",
                   {{.n = 1}, {.n = 2, .cue = ""}, {.n = 3, .deleted = true}},
                   Query::drawExcluding1,
                   {}},
        ReviewCase{"RangeListIncludesItsEnd", kAtRangeEnd, Query::rangeList, {2, 1}},
        ReviewCase{"RangeCountExcludesItsEnd", kAtRangeEnd, Query::rangeCount, {}, 1}),
    [](const testing::TestParamInfo<ReviewCase>& row) { return std::string(row.param.name); });

// --- The learnt draw's chance -------------------------------------------------------

// Deck A's learnt phrases (a day's interval or more) are 2, 4, 5, 8, 9 and 11,
// stored among phrases that are not (never answered, a shorter interval,
// deleted, an empty cue) and deck B's learnt phrases. A draw of k/N + 1/(2N)
// gives the k-th of the N eligible phrases: each takes an equal share of
// [0, 1), however the others lie around it, and the excluded one none.
class LearntDrawTest : public ReviewQueriesFixture {
protected:
    // After each deck-A seed, a learnt deck-B phrase numbered 100 + n is created, so rows of the
    // other deck lie between deck A's rows.
    void SetUp() override {
        ReviewQueriesFixture::SetUp();
        const std::vector<Seed> seeds = {
            {.n = 1, .nextRepeat = 10 * kDay},
            {.n = 2, .nextRepeat = 2 * kDay, .lastAnswered = 0},
            {.n = 3, .nextRepeat = kHour, .lastAnswered = -kHour},
            {.n = 4, .nextRepeat = kDay, .lastAnswered = 0},
            {.n = 5, .nextRepeat = 40 * kDay, .lastAnswered = -kHour},
            {.n = 6, .nextRepeat = 3 * kDay, .lastAnswered = 0, .deleted = true},
            {.n = 7, .nextRepeat = 3 * kDay, .lastAnswered = 0, .cue = ""},
            {.n = 8, .nextRepeat = 2 * kDay, .lastAnswered = -kDay},
            {.n = 9, .nextRepeat = 5 * kDay, .lastAnswered = -kHour},
            {.n = 11, .nextRepeat = 9 * kDay, .lastAnswered = -kDay}};
        for (const Seed& one : seeds) {
            seed({one});
            // A learnt phrase of the other deck after each.
            phrases().createPhrase(
                answered(newPhrase(100 + one.n, kDeckB, kNow), kNow, kNow + 5 * kDay));
        }
    }

    // The phrase each of `draws` evenly spread values gives, in order.
    std::vector<int> drawAcross(int draws, const std::optional<std::string>& excluded) {
        std::vector<int> drawn;
        for (int k = 0; k < draws; ++k) {
            m_chance.set((k + 0.5) / draws);
            const std::optional<Phrase> phrase =
                phrases().drawRandomLearntPhrase(kDeckA, kDay, excluded, m_chance);
            drawn.push_back(phrase ? numbers({*phrase}).at(0) : 0);
        }
        return drawn;
    }

    FixedRandomness m_chance;
};

// Excluding phrase 5 leaves five eligible phrases, and five values hit each once; six values hit
// all six. A total of 11 draws means exactly one random value was consumed per draw.
TEST_F(LearntDrawTest, EachLearntPhraseButTheExcludedOneTakesAnEqualShareOfChance) {
    std::vector<int> drawn = drawAcross(5, phraseUuid(5));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{2, 4, 8, 9, 11}));

    drawn = drawAcross(6, std::nullopt);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{2, 4, 5, 8, 9, 11}));
    EXPECT_EQ(m_chance.draws(), 11) << "one value per draw";
}

TEST_F(LearntDrawTest, TheEndsOfTheRangeStayInsideAndAnUnknownExclusionExcludesNothing) {
    // 0.0 and the largest double below 1.0 must both map to a real deck-A phrase rather than run
    // past either end of the list. Excluding the unknown phrase 77 removes nothing.
    for (const double value : {0.0, std::nextafter(1.0, 0.0)}) {
        m_chance.set(value);
        const std::optional<Phrase> phrase =
            phrases().drawRandomLearntPhrase(kDeckA, kDay, phraseUuid(77), m_chance);
        ASSERT_TRUE(phrase.has_value()) << value;
        EXPECT_EQ(phrase->deckUuid, kDeckA);
    }
    std::vector<int> drawn = drawAcross(6, phraseUuid(77));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{2, 4, 5, 8, 9, 11}));
}

TEST_F(ReviewQueriesFixture, LearntDrawOfADeckWithoutLearntPhrasesDrawsNoChance) {
    // Phrase 1 was never answered and phrase 2's interval is one hour, so nothing is learnt, and
    // the draw returns empty without taking any value from chance.
    seed({{.n = 1, .nextRepeat = 10 * kDay}, {.n = 2, .nextRepeat = kHour, .lastAnswered = 0}});
    FixedRandomness chance;
    EXPECT_FALSE(phrases().drawRandomLearntPhrase(kDeckA, kDay, std::nullopt, chance));
    EXPECT_EQ(chance.draws(), 0);
}

// --- Samples, bounds and answer times --------------------------------------------

TEST_F(ReviewQueriesFixture, SampleHonoursTheEndFlagAndHoldsAtMost33) {
    // A range from kNow to kNow contains phrase 1 only when the end flag includes the end.
    seed({{.n = 1, .created = 0}});
    EXPECT_EQ(numbers(phrases().samplePhrasesInCreatedAtRange(kDeckA, kNow, kNow, true)),
              std::vector<int>{1});
    EXPECT_TRUE(phrases().samplePhrasesInCreatedAtRange(kDeckA, kNow, kNow, false).empty());

    std::vector<Seed> many;
    // Phrases 2..41 are created n µs before now, so 41 phrases fall in the range from kNow − 41 to
    // kNow. The sample must hold 33 of them, with no duplicates.
    for (int n = 2; n <= 41; ++n) {
        many.push_back({.n = n, .created = -n});
    }
    seed(many);
    const auto sample =
        numbers(phrases().samplePhrasesInCreatedAtRange(kDeckA, kNow - 41, kNow, true));
    EXPECT_EQ(sample.size(), 33U);
    EXPECT_EQ(std::set<int>(sample.begin(), sample.end()).size(), 33U);
}

// No phrases gives no bounds, and deleted phrases never count. The first field is the newest
// creation time and the second the oldest: adding a live phrase at −3 days moves only the first.
// Deleting every live phrase brings back the empty result.
TEST_F(ReviewQueriesFixture, BoundsIgnoreDeletedPhrases) {
    EXPECT_FALSE(phrases().getCreatedAtBounds(kDeckA).has_value());
    seed({{.n = 1, .created = -5 * kDay, .deleted = true},
          {.n = 2, .created = -4 * kDay},
          {.n = 3, .created = -2 * kDay, .deleted = true}});
    EXPECT_EQ(phrases().getCreatedAtBounds(kDeckA),
              (db::CreatedAtBounds{kNow - 4 * kDay, kNow - 4 * kDay}));
    seed({{.n = 4, .created = -3 * kDay}});
    EXPECT_EQ(phrases().getCreatedAtBounds(kDeckA),
              (db::CreatedAtBounds{kNow - 3 * kDay, kNow - 4 * kDay}));
    phrases().bulkSoftDeletePhrases({phraseUuid(2), phraseUuid(4)});
    EXPECT_FALSE(phrases().getCreatedAtBounds(kDeckA).has_value());
}

// The latest answer ignores the deleted phrase 3, although it was answered later, and so gives −2
// h. The with-answers list runs newest answer first. The since query includes a phrase answered
// exactly at its bound.
TEST_F(ReviewQueriesFixture, AnswerTimeQueries) {
    seed({{.n = 1, .lastAnswered = -3 * kHour},
          {.n = 2, .lastAnswered = -2 * kHour},
          {.n = 3, .lastAnswered = -kHour, .deleted = true},
          {.n = 4}});
    EXPECT_EQ(phrases().getLatestLastAnsweredAtInDeck(kDeckA), kNow - 2 * kHour);
    EXPECT_FALSE(phrases().getLatestLastAnsweredAtInDeck(kDeckB).has_value());
    EXPECT_EQ(numbers(phrases().getPhrasesWithAnswersByDeck(kDeckA)), (std::vector<int>{2, 1}));
    EXPECT_EQ(numbers(phrases().getPhrasesAnsweredSince(kDeckA, kNow - 2 * kHour)),
              std::vector<int>{2});
    // The same phrases' histories alone.
    for (const core::UtcMicros since : {kNow - 4 * kHour, kNow - 2 * kHour, kNow}) {
        std::vector<db::AnswerHistoryOfPhrase> expected;
        for (const db::Phrase& phrase : phrases().getPhrasesAnsweredSince(kDeckA, since)) {
            expected.push_back({phrase.answers, phrase.lastAnsweredAt.value()});
        }
        auto histories = phrases().getAnswerHistoriesSince(kDeckA, since);
        const auto byTime = [](const db::AnswerHistoryOfPhrase& a,
                               const db::AnswerHistoryOfPhrase& b) {
            return a.lastAnsweredAt < b.lastAnsweredAt;
        };
        std::sort(expected.begin(), expected.end(), byTime);
        std::sort(histories.begin(), histories.end(), byTime);
        EXPECT_EQ(histories, expected);
    }
    // The answer-time range includes both of its ends and lists the oldest answer first, and the
    // last argument skips that many rows: 0 gives {1, 2}, 1 gives {2}.
    EXPECT_EQ(numbers(phrases().getNonDeletedPhrasesWithLastAnsweredAtInRange(
                  kDeckA, kNow - 3 * kHour, kNow - 2 * kHour, 0)),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(numbers(phrases().getNonDeletedPhrasesWithLastAnsweredAtInRange(
                  kDeckA, kNow - 3 * kHour, kNow - 2 * kHour, 1)),
              std::vector<int>{2});
    EXPECT_EQ(numbers(phrases().getNonDeletedPhrasesBatch(kDeckA, 1, 0)), std::vector<int>{1});
}

// --- Access paths ---------------------------------------------------------------------

// The plan of every statement an operation runs, as EXPLAIN QUERY PLAN's detail
// lines. Parameters are left NULL: Debian's SQLite keeps no per-value
// statistics (no STAT4), so its plans do not depend on them.
class AccessPathTest : public ReviewQueriesFixture {
protected:
    // The recorder's scope closes before EXPLAIN runs, so the EXPLAIN statements themselves are
    // never traced. One NULL is bound for each '?' in a statement's text.
    std::vector<std::string> plan(const std::function<void()>& operation) {
        std::vector<std::string> statements;
        {
            TraceRecorder trace(database());
            operation();
            statements = trace.statements();
        }
        std::vector<std::string> details;
        for (const std::string& sql : statements) {
            const db::SqlParams nulls(
                static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')));
            for (const db::ResultRow& row :
                 connection().select("EXPLAIN QUERY PLAN " + sql, nulls)) {
                details.push_back(row.text("detail"));
            }
        }
        return details;
    }
};

using Plan = std::vector<std::string>;

// Plan detail lines as SQLite words them for a search on the named index. The last-answered line
// shows how a bound on last_answered_at appears in such a search.
const std::string kByCreated = "SEARCH phrases USING INDEX idx_phrases_deck_created (deck_uuid=?)";
const std::string kLastAnswered =
    "SEARCH phrases USING INDEX idx_phrases_deck_last_answered (deck_uuid=? AND "
    "last_answered_at>?)";

// The partial indices are read alone: their WHERE holds the statements'
// tests on columns they lack.
const std::string kReviewable = "SEARCH phrases USING INDEX idx_phrases_reviewable_deck_due";
const std::string kLive = "idx_phrases_live_deck_answered";

// Seeds 300 phrases created an hour apart, and answers the odd-numbered ones. Each plan must stay
// the same with and without ANALYZE statistics. The learnt draw's plan starts with a lookup by
// phrase_uuid, then reads the reviewable index and fetches a row by rowid.
TEST_F(AccessPathTest, DeckWideReadsKeepTheirIndicesAlsoAfterAnalyze) {
    std::vector<Seed> seeds;
    for (int n = 1; n <= 300; ++n) {
        seeds.push_back({.n = n,
                         .created = -n * kHour,
                         .lastAnswered = (n % 2) ? -n : std::optional<core::UtcMicros>()});
    }
    seed(seeds);
    for (const bool analyzed : {false, true}) {
        SCOPED_TRACE(analyzed ? "after ANALYZE" : "without statistics");
        if (analyzed) {
            connection().execute("ANALYZE");
        }
        EXPECT_EQ(plan([&] { phrases().getPhrasesDueForReview(kDeckA); }),
                  (Plan{kByCreated, "SCALAR SUBQUERY 1", kLastAnswered, "SCALAR SUBQUERY 3",
                        kByCreated, "SCALAR SUBQUERY 2", kLastAnswered}));
        EXPECT_EQ(plan([&] { phrases().getNumberOfPhrasesDueForReview(kDeckA); }),
                  Plan{kReviewable + " (deck_uuid=? AND next_repeat_at<?)"});
        EXPECT_EQ(plan([&] { phrases().drawRandomPhrase(kDeckA, phraseUuid(1)); }),
                  (Plan{kByCreated, "USE TEMP B-TREE FOR ORDER BY"}));
        EXPECT_EQ(plan([&] {
                      core::DefaultRandomness chance;
                      // Every answered phrase is learnt for an interval below zero.
                      phrases().drawRandomLearntPhrase(kDeckA, -kDay, phraseUuid(1), chance);
                  }),
                  (Plan{"SEARCH phrases USING COVERING INDEX sqlite_autoindex_phrases_1 "
                        "(phrase_uuid=?)",
                        kReviewable + " (deck_uuid=?)",
                        "SEARCH phrases USING INTEGER PRIMARY KEY (rowid=?)", "SCALAR SUBQUERY 1",
                        kReviewable + " (deck_uuid=?)"}));
        EXPECT_EQ(plan([&] { phrases().getCreatedAtBounds(kDeckA); }),
                  (Plan{"SCAN CONSTANT ROW", "SCALAR SUBQUERY 1", kByCreated, "SCALAR SUBQUERY 2",
                        kByCreated}));
        EXPECT_EQ(plan([&] { phrases().getAnswerHistoriesSince(kDeckA, kNow); }),
                  (Plan{"SEARCH phrases USING INDEX " + kLive +
                        " (deck_uuid=? AND last_answered_at>?)"}));
        // Counting by deck scans the whole live index rather than searching it by deck.
        EXPECT_EQ(plan([&] { phrases().countPhrasesByDeckUuids({kDeckA}); }),
                  (Plan{"SCAN phrases USING INDEX " + kLive}));
        EXPECT_EQ(plan([&] { phrases().getPhrasesByDeckPaged(kDeckA, false, 0, true); }),
                  (Plan{kByCreated, "USE TEMP B-TREE FOR RIGHT PART OF ORDER BY",
                        "SEARCH phrases USING INDEX " + kLive + " (deck_uuid=?)"}));
        // The unanswered-only page search is narrowed by last_answered_at as well as the deck.
        EXPECT_EQ(plan([&] { phrases().getPhrasesByDeckPaged(kDeckA, true, 0, true); }),
                  (Plan{kByCreated, "USE TEMP B-TREE FOR RIGHT PART OF ORDER BY",
                        "SEARCH phrases USING INDEX " + kLive +
                            " (deck_uuid=? AND last_answered_at=?)"}));
    }
}

}  // namespace
}  // namespace mivor::test
