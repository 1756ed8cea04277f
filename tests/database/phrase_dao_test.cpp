/*
 * Tests the phrase store's writes, identity reads, long-list handling and paging against a real
 * database file. PhraseDaoTest creates decks A and B, builds rows with newPhrase, and reads them
 * back with stored() so each test can compare whole rows. TraceRecorder captures the SQL a call
 * runs, which lets tests assert that validation fails before any statement, or that a batch runs
 * inside one transaction. ChunkedListTest opens a second database on the same file with a ticking
 * clock and a low bound-variable limit, so UUID lists must be split across statements.
 * TiedPagingTest changes rows between page reads to check that every page reader returns each
 * phrase exactly once.
 */
#include "database/phrase_dao.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"
#include "phrase_test_rows.h"
#include "support/failure_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::Phrase;

// One minute in the microseconds that core::UtcMicros counts: 60 × 1 000 000.
constexpr core::UtcMicros kMinute = 60'000'000;

// Upper-cases byte by byte. The cast to unsigned char keeps bytes above 127 from reaching
// std::toupper as negative values. Tests use it to check which operations match an upper-cased
// UUID to its stored lower-case row and which do not.
std::string upperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

class PhraseDaoTest : public DatabaseFileTest {
protected:
    // Both decks must exist before any phrase is written, since an insert naming an unknown deck
    // fails (see the MissingDeck case).
    void SetUp() override {
        insertDeck(kDeckA);
        insertDeck(kDeckB);
    }

    db::PhraseDao& phrases() { return database().phraseDao(); }

    // Reads with the including-deleted lookup so soft-deleted rows can still be compared. A
    // missing phrase is a non-fatal failure and yields a default Phrase, so the test goes on and
    // reports the mismatch as well.
    Phrase stored(int n) {
        const auto found = phrases().getPhraseByUuidIncludingDeleted(phraseUuid(n));
        EXPECT_TRUE(found.has_value()) << "no phrase " << n;
        return found.value_or(Phrase{});
    }

    // Creates phrases 1..count in deck A, one minute apart, oldest first.
    void createPhrases(int count, int firstNumber = 1) {
        std::vector<Phrase> rows;
        for (int i = 0; i < count; ++i) {
            // Phrase firstNumber + i is created i minutes after now, so with count 3 the times are
            // now, now + 1 min and now + 2 min. Paging tests rely on these distinct times for
            // their newest-first order.
            rows.push_back(newPhrase(firstNumber + i, kDeckA, clock().now() + i * kMinute));
        }
        phrases().bulkCreatePhrases(rows);
    }

    // Runs raw SQL on the test's own connection and returns column "n" of the first row, so every
    // query passed here must alias its single value as n.
    std::int64_t integer(const std::string& sql) {
        return connection().select(sql).at(0).integer("n");
    }
};

// The exact text of the failure `run` raises.
using test::failureText;

// --- Writes ------------------------------------------------------------------

TEST_F(PhraseDaoTest, CreateStoresNormalisedTexts) {
    // Leading and trailing whitespace is dropped and inner runs collapse to one space. Because the
    // expected row starts as a copy of the input, every other field must be stored unchanged.
    Phrase phrase = newPhrase(1, kDeckA, clock().now());
    phrase.content = "  two   words  ";
    phrase.cue = "\tcue\n";
    phrases().createPhrase(phrase);

    phrase.content = "two words";
    phrase.cue = "cue";
    EXPECT_EQ(stored(1), phrase);
}

// Whitespace-only texts, including U+3000 and a newline, count as empty. blank reuses phrase 1's
// UUID so the update has a target, and blankNew uses UUID 2 so the creates would insert. All three
// calls must fail with the same text, no INSERT, UPDATE or BEGIN may appear in the trace, and
// phrase 1 must be left untouched.
TEST_F(PhraseDaoTest, WhiteSpaceOnlyTextsAreRefusedBeforeAnyWrite) {
    phrases().createPhrase(newPhrase(1, kDeckA, clock().now()));
    Phrase blank = newPhrase(1, kDeckA, clock().now());
    blank.content = " \t ";
    blank.cue = "\u3000\n";
    Phrase blankNew = blank;
    blankNew.phraseUuid = phraseUuid(2);

    TraceRecorder trace(database());
    const std::string expected = "Invalid argument(s): Both cue and content cannot be empty";
    EXPECT_EQ(failureText([&] { phrases().createPhrase(blankNew); }), expected);
    EXPECT_EQ(failureText([&] { phrases().updatePhrase(blank); }), expected);
    EXPECT_EQ(failureText([&] { phrases().bulkCreatePhrases({blankNew}); }), expected);
    EXPECT_TRUE(trace.startingWith({"INSERT", "UPDATE", "BEGIN"}).empty());
    EXPECT_EQ(stored(1).content, "content 1");
}

// One row per operation and kind of mismatch between answers and lastAnsweredAt; PrintTo makes
// gtest print the case by its name.
struct ConsistencyCase {
    const char* name;
    const char* operation;
    bool answersEmpty;
    const char* expected;
    friend void PrintTo(const ConsistencyCase& row, std::ostream* os) { *os << row.name; }
};

class AnswerConsistencyTest : public PhraseDaoTest,
                              public testing::WithParamInterface<ConsistencyCase> {};

TEST_P(AnswerConsistencyTest, RefusesTheRowBeforeAnyStatement) {
    const ConsistencyCase& row = GetParam();
    phrases().createPhrase(newPhrase(1, kDeckA, clock().now()));
    // Create gets the unused UUID 2 so it would insert; the other operations target the existing
    // phrase 1.
    Phrase phrase =
        newPhrase(std::string(row.operation) == "create" ? 2 : 1, kDeckA, clock().now());
    // Makes the row inconsistent one way or the other: a last-answer time with empty answers, or
    // two answer bytes with no time.
    if (row.answersEmpty) {
        phrase.lastAnsweredAt = clock().now();
    } else {
        phrase.answers = {0x01, 0x02};
    }

    TraceRecorder trace(database());
    const std::string operation = row.operation;
    const std::string text = failureText([&] {
        if (operation == "create") {
            phrases().createPhrase(phrase);
        } else if (operation == "update") {
            phrases().updatePhrase(phrase);
        } else if (operation == "schedule") {
            phrases().updateAnswersAndSchedule(phrase);
        } else {
            phrases().upsertFromServer(phrase);
        }
    });
    EXPECT_EQ(text, row.expected);
    // Not even a BEGIN may be traced, so the check must run before any transaction starts.
    EXPECT_TRUE(trace.statements().empty());
    // Phrase 1 still equals a freshly built copy of itself, so the refused call changed nothing.
    EXPECT_EQ(stored(1), newPhrase(1, kDeckA, clock().now()));
}

constexpr const char* kEmptyButAnswered =
    "Invalid argument(s) (phrase): Phrase has empty answers but non-null lastAnsweredAt";
constexpr const char* kAnsweredButNoTime =
    "Invalid argument(s) (phrase): Phrase has non-empty answers but null lastAnsweredAt";

INSTANTIATE_TEST_SUITE_P(
    Operations, AnswerConsistencyTest,
    testing::Values(
        ConsistencyCase{"CreateEmptyWithTime", "create", true, kEmptyButAnswered},
        ConsistencyCase{"CreateAnswersWithoutTime", "create", false, kAnsweredButNoTime},
        ConsistencyCase{"UpdateEmptyWithTime", "update", true, kEmptyButAnswered},
        ConsistencyCase{"UpdateAnswersWithoutTime", "update", false, kAnsweredButNoTime},
        ConsistencyCase{"ScheduleEmptyWithTime", "schedule", true, kEmptyButAnswered},
        ConsistencyCase{"ScheduleAnswersWithoutTime", "schedule", false, kAnsweredButNoTime},
        ConsistencyCase{"UpsertEmptyWithTime", "upsert", true, kEmptyButAnswered},
        ConsistencyCase{"UpsertAnswersWithoutTime", "upsert", false, kAnsweredButNoTime}),
    [](const testing::TestParamInfo<ConsistencyCase>& row) { return std::string(row.param.name); });

// The stored row starts soft-deleted. The update writes every field of changed, including a new
// deck, the answers and the version, but keeps the original createdAt. Since changed carries no
// deletion time, the phrase becomes live again, which is why getPhraseByUuid finds it afterwards.
TEST_F(PhraseDaoTest, UpdateRewritesAllButCreationTimeAndRestoresADeletedPhrase) {
    Phrase phrase = newPhrase(1, kDeckA, clock().now());
    phrase.deletedAt = clock().now() + 1;
    phrases().createPhrase(phrase);

    Phrase changed = answered(newPhrase(1, kDeckB, clock().now() + 5 * kMinute),
                              clock().now() + kMinute, clock().now() + 9 * kMinute);
    changed.content = " new  content ";
    changed.postponeRepeatTill = clock().now() + 2 * kMinute;
    changed.updatedAt = clock().now() + 3 * kMinute;
    changed.version = 4;
    phrases().updatePhrase(changed);

    Phrase expected = changed;
    expected.content = "new content";
    expected.createdAt = phrase.createdAt;
    EXPECT_EQ(stored(1), expected);
    EXPECT_TRUE(phrases().getPhraseByUuid(phraseUuid(1)).has_value());
}

// Both the full update and the schedule update report a missing UUID as a bad state, and neither
// creates the row.
TEST_F(PhraseDaoTest, UpdateOfAnUnknownPhraseIsABadState) {
    const Phrase phrase = newPhrase(7, kDeckA, clock().now());
    EXPECT_EQ(failureText([&] { phrases().updatePhrase(phrase); }),
              "Bad state: Phrase with UUID " + phraseUuid(7) + " does not exist");
    EXPECT_EQ(failureText([&] { phrases().updateAnswersAndSchedule(phrase); }),
              "Bad state: Phrase with UUID " + phraseUuid(7) + " does not exist");
    EXPECT_EQ(count("phrases"), 0);
}

// upsertFromServer stores the text as received, spaces included. The schedule update then changes
// only answers, lastAnsweredAt, nextRepeatAt, postponeRepeatTill and updatedAt, and it does so
// even though the row is deleted. Deck, texts, version, createdAt and deletedAt keep their first
// values.
TEST_F(PhraseDaoTest, ScheduleUpdateWritesTheAnswersAndTheirTimesOnlyAlsoOnADeletedPhrase) {
    Phrase phrase = newPhrase(1, kDeckA, clock().now());
    phrase.content = "  as  received ";
    phrase.deletedAt = clock().now() + 1;
    phrases().upsertFromServer(phrase);

    // Every column differs, so a column written by mistake shows.
    Phrase changed = answered(newPhrase(1, kDeckB, clock().now() + 5 * kMinute),
                              clock().now() + kMinute, clock().now() + 9 * kMinute);
    changed.content = "other";
    changed.cue = "other cue";
    changed.postponeRepeatTill = clock().now() + 2 * kMinute;
    changed.updatedAt = clock().now() + 3 * kMinute;
    changed.version = 4;
    phrases().updateAnswersAndSchedule(changed);

    Phrase expected = phrase;
    expected.answers = changed.answers;
    expected.lastAnsweredAt = changed.lastAnsweredAt;
    expected.nextRepeatAt = changed.nextRepeatAt;
    expected.postponeRepeatTill = changed.postponeRepeatTill;
    expected.updatedAt = changed.updatedAt;
    EXPECT_EQ(stored(1), expected);
}

// The first upsert is stored exactly as given, including an empty cue and unnormalised content.
TEST_F(PhraseDaoTest, SecondUpsertOverwritesEveryColumnButTheUuidAsReceived) {
    Phrase first = newPhrase(1, kDeckA, clock().now());
    first.content = "  as  received ";
    first.cue = "";
    phrases().upsertFromServer(first);
    EXPECT_EQ(stored(1), first);

    // Distinct values in every column, update and deletion time apart, so a
    // swapped parameter shows.
    Phrase second = answered(newPhrase(1, kDeckB, clock().now() - kMinute), clock().now() + 1,
                             clock().now() + 2);
    // The upper-cased UUID still matches the stored row, so the second upsert overwrites it rather
    // than inserting: the row count stays 1 and the stored UUID keeps its lower-case form. Its
    // texts are again kept raw, and its earlier createdAt replaces the first one.
    second.phraseUuid = upperCase(phraseUuid(1));
    second.content = "\tother ";
    second.cue = " cue  two";
    second.postponeRepeatTill = clock().now() + 3;
    second.updatedAt = clock().now() + 4;
    second.deletedAt = clock().now() + 5;
    second.version = 9;
    phrases().upsertFromServer(second);

    Phrase expected = second;
    expected.phraseUuid = phraseUuid(1);
    EXPECT_EQ(stored(1), expected);
    EXPECT_EQ(count("phrases"), 1);
}

// spoil turns four valid rows into a batch in which one row fails.
struct BulkCreateCase {
    const char* name;
    std::function<void(std::vector<Phrase>&)> spoil;
    friend void PrintTo(const BulkCreateCase& row, std::ostream* os) { *os << row.name; }
};

class BulkCreateTest : public PhraseDaoTest, public testing::WithParamInterface<BulkCreateCase> {};

// Whichever row fails, and whether it fails in validation or at insert time, the batch leaves no
// rows behind.
TEST_P(BulkCreateTest, AFailingRowStoresNone) {
    std::vector<Phrase> rows;
    for (int n = 1; n <= 4; ++n) {
        rows.push_back(newPhrase(n, kDeckA, clock().now()));
    }
    GetParam().spoil(rows);
    EXPECT_ANY_THROW(phrases().bulkCreatePhrases(rows));
    EXPECT_EQ(count("phrases"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BulkCreateTest,
    testing::Values(BulkCreateCase{"ThirdRowBlank",
                                   [](std::vector<Phrase>& rows) {
                                       // A blank third row is caught by text validation.
                                       rows[2].content = "  ";
                                       rows[2].cue = "";
                                   }},
                    BulkCreateCase{"DuplicateUuid",
                                   [](std::vector<Phrase>& rows) {
                                       // This UUID differs from row 0 only in case, so it
                                       // conflicts with row 0.
                                       rows[3].phraseUuid = upperCase(rows[0].phraseUuid);
                                   }},
                    BulkCreateCase{"MissingDeck",
                                   [](std::vector<Phrase>& rows) {
                                       // This deck was never inserted, so the insert fails after
                                       // the three earlier rows were written, and those rows must
                                       // be rolled back.
                                       rows[3].deckUuid = "01890a5d-0000-7000-8000-ffffffffffff";
                                   }}),
    [](const testing::TestParamInfo<BulkCreateCase>& row) { return std::string(row.param.name); });

TEST_F(PhraseDaoTest, BulkCreateNormalisesAndInsertsInOneTransaction) {
    Phrase spaced = newPhrase(2, kDeckA, clock().now());
    spaced.cue = " a\u00a0 b ";
    TraceRecorder trace(database());
    phrases().bulkCreatePhrases({newPhrase(1, kDeckA, clock().now()), spaced});
    EXPECT_EQ(trace.startingWith({"BEGIN", "INSERT", "COMMIT"}).size(), 4U);
    EXPECT_EQ(stored(2).cue, "a b");
}

// A repeated single soft delete moves deletedAt to the later time (first + 1 min). The bulk delete
// at first + 2 min leaves the already-deleted phrase 1 at its old time, matches phrase 2 through
// its upper-cased UUID, does not set updatedAt, and leaves the unlisted phrase 3 live.
TEST_F(PhraseDaoTest, SoftDeletionTimes) {
    createPhrases(3);
    const core::UtcMicros first = clock().now();
    phrases().softDeletePhrase(phraseUuid(1));
    clock().advance(kMinute);
    phrases().softDeletePhrase(phraseUuid(1));
    EXPECT_EQ(stored(1).deletedAt, first + kMinute);

    clock().advance(kMinute);
    phrases().bulkSoftDeletePhrases({phraseUuid(1), upperCase(phraseUuid(2))});
    EXPECT_EQ(stored(1).deletedAt, first + kMinute);
    EXPECT_EQ(stored(2).deletedAt, first + 2 * kMinute);
    EXPECT_FALSE(stored(2).updatedAt.has_value());
    EXPECT_FALSE(stored(3).deletedAt.has_value());
}

// Listed phrases move even when soft-deleted. updatedAt takes the given 42 and version stays at
// the value 1 that expected rows here carry; the unlisted phrase 3 stays in deck A.
TEST_F(PhraseDaoTest, BulkMoveTakesDeletedPhrasesAlongAndKeepsTheVersion) {
    createPhrases(3);
    phrases().softDeletePhrase(phraseUuid(2));
    phrases().bulkMovePhrasesDeck(kDeckB, {phraseUuid(1), phraseUuid(2)}, 42);
    for (int n : {1, 2}) {
        EXPECT_EQ(stored(n).deckUuid, kDeckB);
        EXPECT_EQ(stored(n).updatedAt, 42);
        EXPECT_EQ(stored(n).version, 1);
    }
    EXPECT_EQ(stored(3).deckUuid, kDeckA);
}

// The unknown phrase 9 is skipped without an error. For phrase 1 the bulk update writes the
// answers, times, raw content, deletedAt, updatedAt and version as given, but keeps the deck and
// createdAt. Both rows go through a single BEGIN/COMMIT pair.
TEST_F(PhraseDaoTest, BulkUpdateWritesTheSchedulingColumnsAsGivenAndSkipsUnknownRows) {
    createPhrases(1);
    Phrase changed = answered(stored(1), 5, 6);
    changed.deckUuid = kDeckB;
    changed.createdAt = 1;
    changed.content = " raw ";
    changed.deletedAt = 7;
    changed.updatedAt = 8;
    changed.version = 3;
    TraceRecorder trace(database());
    phrases().bulkUpdatePhrases({newPhrase(9, kDeckA, 0), changed});

    Phrase expected = changed;
    expected.deckUuid = kDeckA;
    expected.createdAt = stored(1).createdAt;
    EXPECT_EQ(stored(1), expected);
    EXPECT_EQ(trace.startingWith({"BEGIN", "COMMIT"}).size(), 2U);
    EXPECT_EQ(count("phrases"), 1);
}

// --- Reads by identity ---------------------------------------------------------

TEST_F(PhraseDaoTest, MapsAreKeyedByTheStoredUuidAndHonourDeletion) {
    // Map keys are the stored lower-case UUIDs even when the request was upper-cased. The live map
    // drops the soft-deleted phrase 2, both maps drop the unknown 99, and phrase 2's deletedAt
    // equals now because this fixture's clock does not move by itself.
    createPhrases(3);
    phrases().softDeletePhrase(phraseUuid(2));
    const std::vector<std::string> asked{upperCase(phraseUuid(1)), phraseUuid(2), phraseUuid(99)};

    const auto live = phrases().getPhrasesByUuids(asked);
    EXPECT_EQ(live.size(), 1U);
    EXPECT_EQ(live.count(phraseUuid(1)), 1U);

    const auto all = phrases().getPhrasesByUuidsIncludingDeleted(asked);
    EXPECT_EQ(all.size(), 2U);
    EXPECT_EQ(all.at(phraseUuid(2)).deletedAt, clock().now());

    // An empty UUID list returns an empty map without running any statement.
    TraceRecorder trace(database());
    EXPECT_TRUE(phrases().getPhrasesByUuids({}).empty());
    EXPECT_TRUE(phrases().getPhrasesByUuidsIncludingDeleted({}).empty());
    EXPECT_TRUE(trace.statements().empty());

    EXPECT_FALSE(phrases().getPhraseByUuid(phraseUuid(2)).has_value());
    EXPECT_TRUE(phrases().getPhraseByUuidIncludingDeleted(phraseUuid(2)).has_value());
}

// Keys are the requested strings with duplicates merged, and matching is exact, so the upper-cased
// deck A counts 0. Deck B's only phrase is deleted and also counts 0, and deck C, though it
// exists, is absent because it was not asked for.
TEST_F(PhraseDaoTest, CountsPerListedDeckByExactLowerCaseText) {
    const std::string deckC = "01890a5d-ac96-774b-bcce-b302099a8059";
    insertDeck(deckC);
    createPhrases(3);
    Phrase deletedInB = newPhrase(10, kDeckB, clock().now());
    deletedInB.deletedAt = clock().now();
    phrases().createPhrase(deletedInB);

    const auto counts =
        phrases().countPhrasesByDeckUuids({kDeckB, kDeckA, upperCase(kDeckA), kDeckB});
    EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{
                          {kDeckA, 3}, {upperCase(kDeckA), 0}, {kDeckB, 0}}));

    TraceRecorder trace(database());
    EXPECT_TRUE(phrases().countPhrasesByDeckUuids({}).empty());
    EXPECT_TRUE(trace.statements().empty());
}

// --- Lists too long for one statement --------------------------------------------

// A clock that moves on by 1 µs at every reading, so a second reading shows.
class TickingClock final : public core::Clock {
public:
    // Pre-increment makes the first reading the start value + 1. The counter is mutable so that
    // the const now() can still move it.
    core::UtcMicros now() const override { return ++m_now; }

private:
    mutable core::UtcMicros m_now = 1'700'000'000'000'000;
};

// 1000 phrases are written through the fixture's connection first. A second MivorDatabase is then
// opened on the same file with the ticking clock, and only that connection gets the lowered
// variable limit.
class ChunkedListTest : public PhraseDaoTest {
protected:
    static constexpr int kCount = 1000;

    void SetUp() override {
        PhraseDaoTest::SetUp();
        createPhrases(kCount);
        m_database = std::make_unique<db::MivorDatabase>(
            db::openMivorDatabaseConnection(path().string()), m_clock);
        // Far below Debian's 250 000, so 1 000 UUIDs need several statements.
        sqlite3_limit(m_database->connection().rawHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 100);
        for (int n = 1; n <= kCount; ++n) {
            m_uuids.push_back(phraseUuid(n));
        }
    }

    db::PhraseDao& ticking() { return m_database->phraseDao(); }

    // Makes every UPDATE of the last listed phrase fail on this connection.
    void failOnLastPhrase() {
        // The TEMP trigger exists only on this connection. It compares the stored phrase_uuid blob
        // with a literal whose last twelve hex digits are kCount (1000 gives 0000000003e8), and
        // RAISE(ABORT) fails whichever UPDATE statement reaches that row.
        m_database->connection().execute(
            "CREATE TEMP TRIGGER refuse_last BEFORE UPDATE ON phrases WHEN OLD.phrase_uuid = "
            "X'01890a5d000070008000" +
            fmt::format("{:012x}", kCount) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    // Members are destroyed in reverse order, so m_database goes before m_clock and never outlives
    // the clock it was given.
    std::vector<std::string> m_uuids;
    TickingClock m_clock;
    std::unique_ptr<db::MivorDatabase> m_database;
};

// With at most 100 variables per statement, 1000 UUIDs need exactly ten SELECTs.
TEST_F(ChunkedListTest, ReadsEveryListedPhrase) {
    TraceRecorder trace(*m_database);
    EXPECT_EQ(ticking().getPhrasesByUuids(m_uuids).size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(trace.startingWith({"SELECT"}).size(), 10U);
    EXPECT_EQ(ticking().getPhrasesByUuidsIncludingDeleted(m_uuids).size(),
              static_cast<std::size_t>(kCount));
}

// More than ten UPDATEs means each statement carries fewer than 100 UUIDs. A single distinct
// deleted_at shows the ticking clock was read once for the whole call, since every reading
// differs.
TEST_F(ChunkedListTest, SoftDeletesAllAtOneTimeInOneTransaction) {
    TraceRecorder trace(*m_database);
    ticking().bulkSoftDeletePhrases(m_uuids);
    EXPECT_EQ(trace.startingWith({"BEGIN", "COMMIT"}).size(), 2U);
    EXPECT_GT(trace.startingWith({"UPDATE"}).size(), 10U);
    EXPECT_EQ(integer("SELECT COUNT(*) AS n FROM phrases WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(integer("SELECT COUNT(DISTINCT deleted_at) AS n FROM phrases"), 1);
}

TEST_F(ChunkedListTest, MovesAll) {
    ticking().bulkMovePhrasesDeck(kDeckB, m_uuids, 42);
    EXPECT_EQ(integer("SELECT COUNT(*) AS n FROM phrases WHERE deck_uuid = X'" +
                      std::string("01890a5dac96774bbcceb302099a8058") + "' AND updated_at = 42"),
              kCount);
}

// The trigger fails the statement for the last UUID after earlier chunks succeeded. The earlier
// chunks must still be undone, for both the delete and the move, and no transaction may be left
// open.
TEST_F(ChunkedListTest, AFailingLastStatementLeavesNothingApplied) {
    failOnLastPhrase();
    EXPECT_THROW(ticking().bulkSoftDeletePhrases(m_uuids), db::SqliteException);
    EXPECT_THROW(ticking().bulkMovePhrasesDeck(kDeckB, m_uuids, 42), db::SqliteException);
    EXPECT_EQ(integer("SELECT COUNT(*) AS n FROM phrases WHERE deleted_at IS NOT NULL OR "
                      "updated_at IS NOT NULL"),
              0);
    EXPECT_FALSE(m_database->connection().inTransaction());
}

// Inside the caller's transaction the bulk call opens savepoint s1 instead of its own BEGIN and
// releases it before the caller commits.
TEST_F(ChunkedListTest, NestsAsASavepointInsideTheCallersTransaction) {
    TraceRecorder trace(*m_database);
    m_database->transaction([&] { ticking().bulkSoftDeletePhrases(m_uuids); });
    EXPECT_EQ(trace.startingWith({"BEGIN", "SAVEPOINT", "RELEASE", "COMMIT"}),
              (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", "SAVEPOINT s1", "RELEASE s1",
                                        "COMMIT TRANSACTION"}));
}

// --- Paging --------------------------------------------------------------------

std::vector<std::string> uuidsOf(const std::vector<Phrase>& rows) {
    std::vector<std::string> uuids;
    for (const Phrase& row : rows) {
        uuids.push_back(row.phraseUuid);
    }
    return uuids;
}

TEST_F(PhraseDaoTest, PageOneHoldsThe51stTo100thNewest) {
    createPhrases(120);
    const db::SearchResultPage page = phrases().getPhrasesByDeckPaged(kDeckA, false, 1, false);
    std::vector<std::string> expected;
    for (int n = 70; n >= 21; --n) {
        expected.push_back(phraseUuid(n));
    }
    EXPECT_EQ(uuidsOf(page.items), expected);
    EXPECT_FALSE(page.totalCount.has_value());
    EXPECT_EQ(phrases().getPhrasesByDeckPaged(kDeckA, false, 1, true).totalCount, 120);
    EXPECT_TRUE(phrases().getPhrasesByDeckPaged(kDeckA, false, 3, true).items.empty());
}

// Phrases 3, 6, …, 120 are answered and phrase 1 is deleted, leaving 120 − 40 − 1 = 79 unanswered
// live phrases. The newest of them is 119, because 120 is answered, and page 1 holds the remaining
// 79 − 50 = 29.
TEST_F(PhraseDaoTest, UnansweredOnlyFiltersPageAndTotal) {
    createPhrases(120);
    for (int n = 3; n <= 120; n += 3) {  // 40 answered
        phrases().updatePhrase(answered(stored(n), clock().now(), clock().now()));
    }
    phrases().softDeletePhrase(phraseUuid(1));
    const db::SearchResultPage first = phrases().getPhrasesByDeckPaged(kDeckA, true, 0, true);
    EXPECT_EQ(first.totalCount, 79);
    ASSERT_EQ(first.items.size(), 50U);
    EXPECT_EQ(first.items.front().phraseUuid, phraseUuid(119));
    EXPECT_TRUE(std::none_of(first.items.begin(), first.items.end(),
                             [](const Phrase& row) { return row.lastAnsweredAt.has_value(); }));
    EXPECT_EQ(phrases().getPhrasesByDeckPaged(kDeckA, true, 1, false).items.size(), 29U);
}

// 250 phrases created in the same microsecond. Between two page statements
// some phrases are answered, which moves them among their equals inside the
// creation index; every phrase must still come back exactly once.
class TiedPagingTest : public PhraseDaoTest {
protected:
    // Every phrase shares the creation time kCreated. nextRepeatAt is kCreated + ((n × 37) mod
    // 250) minutes; since 37 and 250 share no factor, each n gets a distinct offset from 0 to 249,
    // for example n = 7 gives 259 mod 250 = 9 minutes.
    void SetUp() override {
        PhraseDaoTest::SetUp();
        std::vector<Phrase> rows;
        for (int n = 1; n <= kCount; ++n) {
            rows.push_back(newPhrase(n, kDeckA, kCreated));
            // Mixed review times, so the index order differs from the UUIDs'.
            rows.back().nextRepeatAt = kCreated + ((n * 37) % kCount) * kMinute;
        }
        phrases().bulkCreatePhrases(rows);
    }

    // Answers `seen` phrases so they sort to the unread end of the walk, and
    // three unseen ones so they sort to the read end.
    void answerBetweenPages(const std::vector<std::string>& seen, const std::set<std::string>& all,
                            bool descending) {
        // One thousand minutes from kCreated lies beyond every seeded offset, which tops out at
        // 249 minutes, in either direction.
        const core::UtcMicros late = kCreated + 1000 * kMinute;
        const core::UtcMicros early = kCreated - 1000 * kMinute;
        // Reschedules up to three phrases of the page just read.
        for (std::size_t i = 0; i < std::min<std::size_t>(seen.size(), 3); ++i) {
            reschedule(seen[i], descending ? early : late);
        }
        int moved = 0;
        // Reschedules the first three phrases, by number, that no page has returned yet.
        for (int n = 1; n <= kCount && moved < 3; ++n) {
            if (all.count(phraseUuid(n)) == 0) {
                reschedule(phraseUuid(n), descending ? late : early);
                ++moved;
            }
        }
        // Times are offset by m_round, so each round writes values no earlier round used.
        ++m_round;
    }

    void reschedule(const std::string& uuid, core::UtcMicros nextRepeatAt) {
        // Dereferences without a check: only live phrases that exist are passed here.
        const Phrase row = *phrases().getPhraseByUuid(uuid);
        phrases().updatePhrase(answered(row, kCreated + m_round, nextRepeatAt + m_round));
    }

    // Walks every page with `read`, answering between pages; the UUIDs in order read.
    std::vector<std::string> walk(std::size_t pageSize, bool descending,
                                  const std::function<std::vector<Phrase>(int)>& read) {
        // The walk stops at the first page shorter than pageSize. With 250 rows, pages of 50 need
        // a sixth, empty read, while pages of 100 end at the third read of 50.
        std::vector<std::string> order;
        std::set<std::string> seen;
        for (int page = 0;; ++page) {
            const std::vector<std::string> rows = uuidsOf(read(page));
            order.insert(order.end(), rows.begin(), rows.end());
            seen.insert(rows.begin(), rows.end());
            if (rows.size() < pageSize) {
                return order;
            }
            answerBetweenPages(rows, seen, descending);
        }
    }

    // Both a count of 250 and 250 distinct UUIDs are needed: one rules out omissions, the other
    // duplicates.
    static void expectEachOnce(const std::vector<std::string>& order) {
        EXPECT_EQ(order.size(), static_cast<std::size_t>(kCount));
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(),
                  static_cast<std::size_t>(kCount));
    }

    static constexpr int kCount = 250;
    static constexpr core::UtcMicros kCreated = 1'600'000'000'000'000;
    int m_round = 1;
};

// The only reader walked newest first, so answerBetweenPages swaps which end the early and late
// times push rows toward.
TEST_F(TiedPagingTest, PagesOf50NewestFirst) {
    expectEachOnce(walk(50, true, [&](int page) {
        return phrases().getPhrasesByDeckPaged(kDeckA, false, page, false).items;
    }));
}

TEST_F(TiedPagingTest, BatchesOf100) {
    expectEachOnce(walk(100, false, [&](int page) {
        return phrases().getNonDeletedPhrasesBatch(kDeckA, 100, page * 100);
    }));
}

TEST_F(TiedPagingTest, HorizonPages) {
    expectEachOnce(walk(100, false, [&](int page) {
        return phrases().getPhrasesToShowWithinHorizon(kDeckA, kCreated, page * 100);
    }));
}

TEST_F(TiedPagingTest, CreatedRangePages) {
    expectEachOnce(walk(100, false, [&](int page) {
        // A range from kCreated to kCreated still covers every phrase, because all were created at
        // that instant and the range list includes its end.
        return phrases().getNonDeletedPhrasesCreatedInRange(kDeckA, kCreated, kCreated, page * 100);
    }));
}

}  // namespace
}  // namespace mivor::test
