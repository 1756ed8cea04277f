/*
 * Tests the deck use cases against a real database file in a temporary directory, driven by the
 * test loop's fake clock and a fixed randomness source. The fixture builds one DeckUseCases whose
 * two callbacks only count calls: one for dictionary languages, one for changed data. Tests place
 * deck and phrase rows directly through the DAOs, call a use case, then check the stored rows, the
 * outbox items, the callback counts and the "backend" log lines. Parameterised suites derive from
 * the fixture: one overrides the dictionary callback so it can throw, and the recalculation suite
 * counts batch reads through a SQL trace hook while the coroutine runs on the loop.
 */
#include "application/usecases/deck_use_cases.h"

#include "core/app_logger.h"
#include "core/async/sleep.h"
#include "core/errors.h"
#include "core/review_scheduling.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/search_history_dao.h"
#include "database/settings_dao.h"
#include "phrase_stats_fixture.h"
#include "support/fixed_randomness.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::CreateDeckInput;
using app::DeckUseCases;
using core::Answer;
using nlohmann::json;

// A phrase UUID with a recognisable tail: index i of the test's phrases.
std::string phraseUuid(int i) {
    // The index is added to 0x100000 and written as twelve hex digits, so i = 5 gives the tail
    // 000000100005; each index gives its own UUID, and larger indices sort after smaller ones.
    return fmt::format("01890a5d-ac96-774b-bcce-{:012x}", 0x100000 + i);
}

// Members are built in declaration order, so the time zone, the loop and the temporary directory
// exist before the database and use cases made in the constructor, and they outlive them.
class DeckUseCasesTest : public testing::Test {
protected:
    DeckUseCasesTest() {
        // The database stamps rows with the loop scheduler's fake clock, so a stored createdAt or
        // queuedAt equals now(), and advance() moves it.
        const core::Clock& clock = m_loop.scheduler().clock();
        m_database = std::make_unique<db::MivorDatabase>(
            db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), clock);
        // The raw pointer is taken before ownership moves into the use cases; it stays valid for
        // as long as m_useCases lives, and it lets tests set the draws and count them.
        auto randomness = std::make_unique<FixedRandomness>(0.0);
        m_randomness = randomness.get();
        // The dictionary callback goes through the virtual onDictLanguagesChanged and is only
        // invoked later, after construction, so an override in a derived fixture is the one that
        // runs.
        m_useCases = std::make_unique<DeckUseCases>(
            *m_database, [this] { onDictLanguagesChanged(); }, [this] { ++m_dataChanged; },
            m_database->settingsDao(), DeckUseCases::UuidGenerator{}, std::move(randomness));
    }

    db::MivorDatabase& database() { return *m_database; }
    DeckUseCases& useCases() { return *m_useCases; }
    TestLoop& loop() { return m_loop; }
    core::UtcMicros now() const { return m_loop.now(); }
    // Both change the scheduler's fake clock, which is the same clock the database stamps rows
    // with.
    void setNow(core::UtcMicros at) { m_loop.scheduler().fakeClock().set(at); }
    void advance(std::int64_t micros) { m_loop.scheduler().fakeClock().advance(micros); }

    // Counts every call; DeckDictCheckTest calls this first and then may throw.
    virtual void onDictLanguagesChanged() { ++m_dictCalls; }

    // Inserts straight through the DAO with version 4 and a creation time 100 days before kStart,
    // so a later outbox base version of 4 can be told apart from the version 1 that create()
    // gives.
    void createDeckRow(const std::string& uuid = kDeckA) {
        db::Deck deck;
        deck.deckUuid = uuid;
        deck.name = "Deck";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = R"(["deu"])";
        deck.createdAt = kStart - 100 * kDay;
        deck.version = 4;
        database().deckDao().createDeck(deck);
    }

    // A phrase row with the history given, oldest first; its next review is
    // the formula's plus `skew`.
    static db::Phrase phraseRow(int i, core::UtcMicros createdAt,
                                const std::vector<Answer>& history = {}, std::int64_t skew = 0) {
        db::Phrase row;
        row.phraseUuid = phraseUuid(i);
        row.deckUuid = kDeckA;
        row.content = fmt::format("content {}", i);
        row.cue = "cue";
        row.answers = core::encodeAnswerHistory(history);
        if (!history.empty()) {
            row.lastAnsweredAt = history.back().timestamp;
        }
        // A non-zero skew makes the stored time disagree with computeNextRepeatAt; the discrepancy
        // and recalculation tests rely on this.
        row.nextRepeatAt = core::computeNextRepeatAt(history, createdAt) + skew;
        // The postponement ends at creation, which is not after now() for the callers here, so the
        // phrase is not hidden from review unless a test moves the value.
        row.postponeRepeatTill = createdAt;
        row.createdAt = createdAt;
        // Recalculation must leave this version as it is and queue it as the outbox base version.
        row.version = 3;
        return row;
    }

    void store(const std::vector<db::Phrase>& rows) {
        database().phraseDao().bulkCreatePhrases(rows);
    }

    // Callers pass literal table names, which are joined into the SQL as they stand.
    std::int64_t count(const std::string& table) {
        return database()
            .connection()
            .selectFirst("SELECT COUNT(*) AS n FROM " + table)
            ->integer("n");
    }

    int dataChanged() const { return m_dataChanged; }
    int dictCalls() const { return m_dictCalls; }
    FixedRandomness& randomness() { return *m_randomness; }

private:
    // "EET-2" is POSIX notation for two hours ahead of UTC; local midnight in the quick-stats
    // tests is computed in this zone.
    ScopedTimeZone m_zone{"EET-2"};
    // The fake clock starts at kStart.
    TestLoop m_loop{kStart};
    TempDir m_dir;
    std::unique_ptr<db::MivorDatabase> m_database;
    std::unique_ptr<DeckUseCases> m_useCases;
    FixedRandomness* m_randomness = nullptr;
    int m_dataChanged = 0;
    int m_dictCalls = 0;
};

// Collects the "backend" logger's records while it lives.
class LogCapture {
public:
    // The mutex guards m_lines between the hook that appends and lines(), which copies.
    LogCapture()
        : m_hook([this](const core::LogRecord& record) {
              const std::lock_guard lock(m_mutex);
              m_lines.push_back(std::string(core::logLevelName(record.level)) + " " +
                                record.message);
          }) {}

    std::vector<std::string> lines() {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared last, so the hook is installed after the mutex and vector it writes into exist, and
    // removed before they are destroyed.
    core::ScopedLogRecordHook m_hook;
};

core::AppLogger& backendLogger() {
    return core::AppLogger::instance("backend");
}

// --- Changes -------------------------------------------------------------------

TEST_F(DeckUseCasesTest, CreateStoresTheNormalisedDeckAndQueuesItWithBaseZero) {
    // The name has its runs of spaces collapsed and its ends trimmed, the source language is
    // trimmed, and the targets are stored as a JSON array in the given order.
    const db::Deck created =
        useCases().create(CreateDeckInput{"  My   deck ", " eng ", {"eng", "deu"}});

    EXPECT_EQ(created.name, "My deck");
    EXPECT_EQ(created.sourceLanguage, "eng");
    EXPECT_EQ(created.targetLanguages, R"(["eng","deu"])");
    EXPECT_EQ(created.createdAt, now());
    EXPECT_EQ(created.version, 1);
    EXPECT_FALSE(created.updatedAt);
    EXPECT_EQ(database().deckDao().getDeckByUuid(created.deckUuid), created);

    const db::OutboxItem item = *database().outboxDao().getByObjectUuid(created.deckUuid);
    EXPECT_EQ(item.objectType, "deck");
    // A new deck is queued with base version 0, because the server has no version of it yet.
    EXPECT_EQ(item.baseVersion, 0);
    EXPECT_EQ(item.queuedAt, now());
    EXPECT_EQ(json::parse(item.objectData)["name"], "My deck");
    // One change gives exactly one data-changed call.
    EXPECT_EQ(dataChanged(), 1);
}

TEST_F(DeckUseCasesTest, UpdateStampsUpdatedAtKeepsVersionAndQueuesTheStoredVersion) {
    createDeckRow();
    advance(kHour);

    useCases().update(app::UpdateDeckInput{kDeckA, " New  name", "fra", {"eng"}});

    const db::Deck row = *database().deckDao().getDeckByUuid(kDeckA);
    EXPECT_EQ(row.name, "New name");
    EXPECT_EQ(row.sourceLanguage, "fra");
    EXPECT_EQ(row.targetLanguages, R"(["eng"])");
    EXPECT_EQ(row.updatedAt, now());
    // The update keeps the stored version 4 and sends it as the outbox base version.
    EXPECT_EQ(row.version, 4);
    const db::OutboxItem item = *database().outboxDao().getByObjectUuid(kDeckA);
    EXPECT_EQ(item.baseVersion, 4);
    const json payload = json::parse(item.objectData);
    // Timestamps in the payload are microseconds written as decimal strings.
    EXPECT_EQ(payload["updatedAt"], std::to_string(now()));
    EXPECT_EQ(dataChanged(), 1);
}

// Deck A was never created and deck B is soft-deleted; both must give the same StateError text,
// without a callback and without an outbox row.
TEST_F(DeckUseCasesTest, ChangingAMissingOrDeletedDeckFailsWithoutCallback) {
    createDeckRow(kDeckB);
    database().deckDao().softDeleteDeck(kDeckB);
    for (const std::string& deck : {std::string(kDeckA), std::string(kDeckB)}) {
        const std::string text = "Bad state: Deck with UUID " + deck + " does not exist";
        try {
            useCases().update(app::UpdateDeckInput{deck, "x", "eng", {}});
            ADD_FAILURE() << "update of " << deck << " succeeded";
        } catch (const core::StateError& failure) {
            EXPECT_EQ(std::string(failure.what()), text);
        }
        try {
            useCases().deleteDeck(app::DeleteDeckInput{deck});
            ADD_FAILURE() << "delete of " << deck << " succeeded";
        } catch (const core::StateError& failure) {
            EXPECT_EQ(std::string(failure.what()), text);
        }
    }
    EXPECT_EQ(dataChanged(), 0);
    EXPECT_EQ(dictCalls(), 0);
    EXPECT_EQ(count("outboxes"), 0);
}

// Only the deleted deck's search history goes; deck B's entry and deck A's phrase stay.
TEST_F(DeckUseCasesTest, DeleteClearsSearchHistoryQueuesTheDeletionAndKeepsPhrases) {
    createDeckRow();
    createDeckRow(kDeckB);
    store({phraseRow(1, kStart - kDay)});
    db::SearchHistoryDao& history = database().searchHistoryDao();
    history.record(kDeckA, "query", "deck", "sig", std::nullopt, std::nullopt, now());
    history.record(kDeckB, "query", "deck", "sig", std::nullopt, std::nullopt, now());
    advance(kMinute);

    useCases().deleteDeck(app::DeleteDeckInput{kDeckA});

    EXPECT_FALSE(history.lookupLatestRow(kDeckA));
    EXPECT_TRUE(history.lookupLatestRow(kDeckB));
    EXPECT_FALSE(database().deckDao().getDeckByUuid(kDeckA));
    const db::OutboxItem item = *database().outboxDao().getByObjectUuid(kDeckA);
    EXPECT_EQ(item.baseVersion, 4);
    // The soft delete stamps deletedAt with now(), one minute after the rows were written.
    EXPECT_EQ(json::parse(item.objectData)["deletedAt"], std::to_string(now()));
    EXPECT_TRUE(database().phraseDao().getPhraseByUuid(phraseUuid(1)));
    EXPECT_EQ(dataChanged(), 1);
}

// --- The dictionary check after create and update ---------------------------------

struct DictCheckCase {
    const char* name;
    // Stored (source, target) pairs; none when no list is stored.
    std::optional<std::vector<std::pair<std::string, std::string>>> stored;
    std::vector<std::string> targets;
    bool callbackThrows = false;
    int expectedCalls = 0;
    friend void PrintTo(const DictCheckCase& row, std::ostream* os) { *os << row.name; }
};

class DeckDictCheckTest : public DeckUseCasesTest,
                          public testing::WithParamInterface<DictCheckCase> {
protected:
    void onDictLanguagesChanged() override {
        DeckUseCasesTest::onDictLanguagesChanged();
        // The counter goes up before the throw, so a throwing callback still counts as a call.
        if (GetParam().callbackThrows) {
            throw std::runtime_error("refresh could not start");
        }
    }
};

// The stored pairs are written only when the case has a list; create and update then each call the
// callback once when a (deck source, target) pair is missing, so the count doubles across the two
// calls.
TEST_P(DeckDictCheckTest, CallsTheCallbackOnceWhenAPairIsMissing) {
    const DictCheckCase& row = GetParam();
    if (row.stored) {
        std::vector<dict::v1::Dictionary> dictionaries;
        for (const auto& [source, target] : *row.stored) {
            dict::v1::Dictionary dictionary;
            dictionary.set_source_language(source);
            dictionary.set_target_language(target);
            dictionaries.push_back(dictionary);
        }
        database().settingsDao().saveDictionaries(dictionaries);
    }

    const db::Deck created = useCases().create(CreateDeckInput{"Deck", "eng", row.targets});
    EXPECT_EQ(dictCalls(), row.expectedCalls);
    useCases().update(app::UpdateDeckInput{created.deckUuid, "Deck", "eng", row.targets});
    EXPECT_EQ(dictCalls(), 2 * row.expectedCalls);
    // This holds even for ThrowingCallback, which shows the callback's exception does not stop
    // create or update.
    EXPECT_EQ(dataChanged(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, DeckDictCheckTest,
    testing::Values(
        DictCheckCase{"AllStored", {{{"eng", "deu"}, {"eng", "fra"}}}, {"deu", "fra"}, false, 0},
        DictCheckCase{"OneMissing", {{{"eng", "deu"}}}, {"deu", "fra"}, false, 1},
        DictCheckCase{"ReversedPairOnly", {{{"deu", "eng"}}}, {"deu"}, false, 1},
        DictCheckCase{"NothingStored", std::nullopt, {"deu"}, false, 1},
        DictCheckCase{"NoTargets", std::nullopt, {}, false, 0},
        DictCheckCase{"ThrowingCallback", {{{"eng", "deu"}}}, {"fra"}, true, 1}),
    [](const testing::TestParamInfo<DictCheckCase>& row) { return row.param.name; });

// --- Review figures ------------------------------------------------------------------

TEST_F(DeckUseCasesTest, PhrasesForReviewAreTwoOfTheDueOnesShuffled) {
    createDeckRow();
    store({phraseRow(1, kStart - kDay)});
    // With a single due phrase the review holds just that one phrase.
    EXPECT_EQ(useCases().getPhrasesForReview({kDeckA}).size(), 1u);

    std::vector<db::Phrase> rows;
    for (int i = 2; i <= 6; ++i) {
        // Creation times rise with i, so phrase 6 is the newest.
        rows.push_back(phraseRow(i, kStart - kDay + i));
    }
    store(rows);
    // Newest first from storage: 6, 5, 4, 3, 2 (the last answered one is
    // none). With every draw 0, the shuffle rotates the list left.
    randomness().set(0.0);
    // Rotating 6, 5, 4, 3, 2 left by one gives 5, 4, 3, 2, 6, and the first two are kept;
    // shuffling five items takes four draws.
    const std::vector<db::Phrase> review = useCases().getPhrasesForReview({kDeckA});
    ASSERT_EQ(review.size(), 2u);
    EXPECT_EQ(review[0].phraseUuid, phraseUuid(5));
    EXPECT_EQ(review[1].phraseUuid, phraseUuid(4));
    EXPECT_EQ(randomness().draws(), 4);
}

TEST_F(DeckUseCasesTest, QuickStatsCountAnswersFromLocalMidnight) {
    createDeckRow();
    // kStart is 12:00 local (EET-2): midnight is 10 hours earlier.
    const core::UtcMicros midnight = kStart - 12 * kHour;
    ASSERT_EQ(core::localMidnight(now()), midnight);
    // Each phrase's newest answer decodes exactly (it is lastAnsweredAt), so
    // the boundary is tested on those.
    store({phraseRow(1, kStart - 3 * kDay,
                     {Answer(midnight - 2 * kHour, true), Answer(midnight, true)}),
           phraseRow(2, kStart - 3 * kDay, {Answer(midnight - 1, true)}),
           phraseRow(3, kStart - 3 * kDay, {Answer(midnight - kHour, true), Answer(now(), true)}),
           phraseRow(4, kStart - 3 * kDay,
                     {Answer(midnight + kHour, false), Answer(midnight + 2 * kHour, true)})});

    const app::QuickStatsOutput stats = useCases().getQuickStats({kDeckA});
    // Phrase 1 has its answer at midnight (inclusive), phrase 2's only answer is one microsecond
    // before midnight, phrase 3 has one answer now, and phrase 4 has two answers after midnight: 1
    // + 0 + 1 + 2 = 4.
    EXPECT_EQ(stats.answeredToday, 4);
    EXPECT_EQ(stats.dueCount, database().phraseDao().getNumberOfPhrasesDueForReview(kDeckA));
}

// The count reads only the histories of today's phrases, newest entries
// first; the full path (every row, every answer decoded) must agree on
// generated days: histories that cross midnight, end before it or lie wholly
// after it, and deleted phrases.
TEST_F(DeckUseCasesTest, QuickStatsCountTodaysAnswersAsTheFullHistoriesDo) {
    createDeckRow();
    const core::UtcMicros midnight = core::localMidnight(now());
    // A fixed seed keeps the generated histories the same on every run.
    std::mt19937_64 random(53);
    std::vector<db::Phrase> rows;
    std::vector<std::string> deleted;
    for (int i = 0; i < 120; ++i) {
        // Answers from up to four days before midnight to now, oldest first,
        // up to eight hours apart.
        const int answers = static_cast<int>(random() % 12);
        std::vector<Answer> history;
        core::UtcMicros at = midnight - static_cast<core::UtcMicros>(random() % (4 * kDay));
        // A history stops once its next time would pass now(), so no answer lies in the future.
        for (int a = 0; a < answers && at <= now(); ++a) {
            history.emplace_back(at, random() % 3 != 0);
            at += static_cast<core::UtcMicros>(random() % (8 * kHour));
        }
        rows.push_back(phraseRow(i, kStart - 50 * kDay, history));
        // Every ninth phrase, 14 of the 120, is soft-deleted and must not be counted.
        if (i % 9 == 0) {
            deleted.push_back(phraseUuid(i));
        }
    }
    store(rows);
    database().phraseDao().bulkSoftDeletePhrases(deleted);

    // The expected figure decodes each returned row in full and walks back from the newest answer
    // until it reaches one before midnight.
    std::int64_t expected = 0;
    for (const db::Phrase& phrase :
         database().phraseDao().getPhrasesAnsweredSince(kDeckA, midnight)) {
        const std::vector<Answer> history =
            core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt);
        for (auto it = history.rbegin(); it != history.rend() && it->timestamp >= midnight; ++it) {
            ++expected;
        }
    }
    // Guards against generated data that would leave the comparison with little to check.
    ASSERT_GT(expected, 20);
    EXPECT_EQ(useCases().getQuickStats({kDeckA}).answeredToday, expected);
}

// The phrases handed with the latest answers are the rows the answers were
// read from; they must be what a read by UUID gives, deleted phrases left
// out.
TEST_F(DeckUseCasesTest, LatestAnswersCarryThePhrasesAReadByUuidGives) {
    createDeckRow();
    std::vector<db::Phrase> rows;
    for (int i = 0; i < 130; ++i) {
        std::vector<Answer> history;
        for (int a = 0; a <= i % 4; ++a) {
            // Phrase i gets i % 4 + 1 answers one microsecond apart, and later phrases have later
            // answers, so phrase 129 holds the newest ones.
            history.emplace_back(kStart - kDay + i * kMinute + a, a % 2 == 0);
        }
        rows.push_back(phraseRow(i, kStart - 2 * kDay, history));
    }
    store(rows);
    // The newest phrase, 129, is deleted, so its answers would lead the list if deleted rows were
    // read.
    database().phraseDao().bulkSoftDeletePhrases({phraseUuid(129), phraseUuid(120), phraseUuid(7)});

    const app::GetLatestAnswersOutput output = useCases().getLatestAnswers({kDeckA, 100});

    std::set<std::string> uuids;
    for (const Answer& answer : output.answers) {
        uuids.insert(answer.phraseUuid.value_or(""));
    }
    ASSERT_FALSE(uuids.contains(phraseUuid(129)));
    // Every UUID found among the answers must be a key of the returned phrases, and each row must
    // equal a fresh read.
    EXPECT_EQ(output.phrases,
              database().phraseDao().getPhrasesByUuids({uuids.begin(), uuids.end()}));
}

TEST_F(DeckUseCasesTest, LatestAnswersAreTheHundredNewestOfBothPhrases) {
    createDeckRow();
    std::vector<Answer> first;
    std::vector<Answer> second;
    // Interleaved in time, so the newest 100 take answers from both.
    for (int i = 0; i < 70; ++i) {
        const core::UtcMicros at = kStart - kDay + i * 2 * kMinute;
        second.emplace_back(at, true);
        if (i < 60) {
            first.emplace_back(at + kMinute, i % 2 == 0);
        }
    }
    store({phraseRow(1, kStart - 2 * kDay, first), phraseRow(2, kStart - 2 * kDay, second)});

    const app::GetLatestAnswersOutput output = useCases().getLatestAnswers({kDeckA, 100});

    // The expected list from both histories decoded in full (times survive
    // the two-byte encoding only roughly, so decoded times are compared).
    std::vector<core::UtcMicros> expected;
    for (const auto& [uuid, phrase] :
         database().phraseDao().getPhrasesByUuids({phraseUuid(1), phraseUuid(2)})) {
        for (const Answer& answer :
             core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt)) {
            expected.push_back(answer.timestamp);
        }
    }
    // Reverse iterators sort the times newest first, so the resize keeps the 100 newest.
    std::sort(expected.rbegin(), expected.rend());
    expected.resize(100);
    std::vector<core::UtcMicros> times;
    std::set<std::string> uuids;
    for (const Answer& answer : output.answers) {
        times.push_back(answer.timestamp);
        uuids.insert(answer.phraseUuid.value_or(""));
    }
    EXPECT_EQ(times, expected);
    EXPECT_EQ(uuids, (std::set<std::string>{phraseUuid(1), phraseUuid(2)}));
    EXPECT_EQ(output.phrases.size(), 2u);
    EXPECT_TRUE(output.phrases.contains(phraseUuid(1)));
}

// Phrases whose index is a multiple of three, 84 of the 250 (0, 3, ..., 249), are postponed past
// now, which leaves 166 due.
TEST_F(DeckUseCasesTest, HorizonZeroPredictsTheNumberDueNow) {
    createDeckRow();
    std::vector<db::Phrase> rows;
    for (int i = 0; i < 250; ++i) {
        db::Phrase row = phraseRow(i, kStart - kDay + i);
        if (i % 3 == 0) {
            row.postponeRepeatTill = now() + kHour;  // hidden from review
        }
        rows.push_back(row);
    }
    store(rows);
    EXPECT_EQ(useCases().predictMinRepsForDeck({kDeckA, 0.0}),
              database().phraseDao().getNumberOfPhrasesDueForReview(kDeckA));
    EXPECT_EQ(useCases().predictMinRepsForDeck({kDeckA, 0.0}), 250 - 84);
}

// --- Discrepancy detection --------------------------------------------------------------

struct SkewCase {
    const char* name;
    std::int64_t skew;
    bool expected;
    friend void PrintTo(const SkewCase& row, std::ostream* os) { *os << row.name; }
};

class DeckDiscrepancyTest : public DeckUseCasesTest,
                            public testing::WithParamInterface<SkewCase> {};

// Phrase 2's next review lies skew microseconds before the formula's; a gap of up to 1000 µs is
// tolerated, and 1001 is flagged.
TEST_P(DeckDiscrepancyTest, ToleratesOneMillisecond) {
    createDeckRow();
    const Answer answer(kStart - kHour, true);
    store({phraseRow(1, kStart - 3 * kDay, {answer}),
           phraseRow(2, kStart - 2 * kDay, {answer}, -GetParam().skew),
           phraseRow(3, kStart - kDay, {answer})});
    // Created after the rows are stored, so only the detection's own log lines are captured.
    LogCapture log;

    EXPECT_EQ(useCases().detectNextRepeatAtDiscrepancy({kDeckA}, backendLogger()),
              GetParam().expected);

    const std::string deck = kDeckA;
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "INFO detectNextRepeatAtDiscrepancy: starting for deck " + deck,
                  "INFO detectNextRepeatAtDiscrepancy: sampled 3 phrases for deck " + deck,
                  "INFO detectNextRepeatAtDiscrepancy: deck " + deck +
                      " maxDiscrepancy=" + std::to_string(GetParam().skew) +
                      "\xC2\xB5s result=" + (GetParam().expected ? "true" : "false")}));
}

INSTANTIATE_TEST_SUITE_P(Skews, DeckDiscrepancyTest,
                         testing::Values(SkewCase{"Exact", 0, false},
                                         SkewCase{"OneMillisecond", 1000, false},
                                         SkewCase{"JustOver", 1001, true}),
                         [](const testing::TestParamInfo<SkewCase>& row) {
                             return row.param.name;
                         });

// Both phrases share a creation time, so one sampled range takes both; phrase 1 is 5000 µs off,
// and the true result shows it was read, with a single query using RANDOM().
TEST_F(DeckUseCasesTest, DiscrepancyOnEqualCreationTimesSamplesOnceWithTheEndIncluded) {
    createDeckRow();
    store({phraseRow(1, kStart - kDay, {}, 5000), phraseRow(2, kStart - kDay)});
    int samples = 0;
    database().setTraceHook([&](std::string_view sql) {
        if (sql.find("RANDOM()") != std::string_view::npos ||
            sql.find("random()") != std::string_view::npos) {
            ++samples;
        }
    });
    EXPECT_TRUE(useCases().detectNextRepeatAtDiscrepancy({kDeckA}, backendLogger()));
    EXPECT_EQ(samples, 1);
}

// An empty deck ends with its own log line and a false result.
TEST_F(DeckUseCasesTest, DiscrepancyOnAnEmptyDeckIsFalse) {
    createDeckRow();
    LogCapture log;
    EXPECT_FALSE(useCases().detectNextRepeatAtDiscrepancy({kDeckA}, backendLogger()));
    EXPECT_EQ(log.lines().back(), std::string("INFO detectNextRepeatAtDiscrepancy: deck ") +
                                      kDeckA + " has 0 phrases, result=false");
}

// --- Recalculation ---------------------------------------------------------------------

class DeckRecalculateTest : public DeckUseCasesTest {
protected:
    static constexpr int kPhrases = 2500;

    // kPhrases phrases created a second apart (pairs share a time, so the
    // tie key matters); those whose index is in `stale` are off by 5 s.
    void storeDeck(const std::set<int>& stale) {
        createDeckRow();
        std::vector<db::Phrase> rows;
        for (int i = 0; i < kPhrases; ++i) {
            const std::vector<Answer> history =
                i % 2 == 0 ? std::vector<Answer>{Answer(kStart - kHour, true)}
                           : std::vector<Answer>{};
            // Index i is created at (i / 2) seconds, so phrases 0 and 1 share a time and their
            // order depends on phrase_uuid.
            db::Phrase row = phraseRow(i, kStart - 10 * kDay + (i / 2) * kSecond, history,
                                       stale.contains(i) ? 5 * kSecond : 0);
            // A postponement a week ahead must survive the rewrite unchanged.
            row.postponeRepeatTill = kStart + 7 * kDay;
            rows.push_back(row);
        }
        store(rows);
        // Counts only the batch reads, which are recognised by their ordering clause and limit.
        database().setTraceHook([this](std::string_view sql) {
            if (sql.find("ORDER BY created_at ASC, phrase_uuid ASC LIMIT") !=
                std::string_view::npos) {
                ++m_batchReads;
            }
        });
    }

    // Runs the coroutine on the loop until it completes and returns the number of phrases it
    // rewrote.
    std::int64_t recalculate() {
        return loop()
            .run(useCases().recalculateNextRepeatAt({kDeckA}, backendLogger()))
            .updatedCount;
    }

    int m_batchReads = 0;
};

TEST_F(DeckRecalculateTest, RewritesOnlyStalePhrasesInBatchesAndQueuesThem) {
    // The stale phrases cover both of the first pair, both sides of the first batch boundary at
    // 1000, and the last pair.
    const std::set<int> stale = {0, 1, 999, 1000, 1001, 2498, 2499};
    storeDeck(stale);
    advance(kMinute);
    LogCapture log;

    EXPECT_EQ(recalculate(), static_cast<std::int64_t>(stale.size()));

    EXPECT_EQ(m_batchReads, 4);  // 1000, 1000, 500 and an empty one
    // Each rewritten phrase is queued once.
    EXPECT_EQ(count("outboxes"), static_cast<std::int64_t>(stale.size()));
    for (int i : stale) {
        const db::Phrase row = *database().phraseDao().getPhraseByUuid(phraseUuid(i));
        EXPECT_EQ(row.nextRepeatAt,
                  core::computeNextRepeatAt(
                      core::decodeAnswerHistory(row.answers, row.lastAnsweredAt), row.createdAt));
        EXPECT_EQ(row.updatedAt, now());
        EXPECT_EQ(row.postponeRepeatTill, kStart + 7 * kDay);
        // The version stays 3 and is the base version of the outbox item.
        EXPECT_EQ(row.version, 3);
        const db::OutboxItem item = *database().outboxDao().getByObjectUuid(phraseUuid(i));
        EXPECT_EQ(item.baseVersion, 3);
        EXPECT_EQ(item.queuedAt, now());
        EXPECT_EQ(json::parse(item.objectData)["nextRepeatAt"], std::to_string(row.nextRepeatAt));
    }
    // Phrase 2 was not stale, so it is never stamped.
    EXPECT_FALSE(database().phraseDao().getPhraseByUuid(phraseUuid(2))->updatedAt);
    // Recalculation fires neither callback.
    EXPECT_EQ(dataChanged(), 0);
    EXPECT_EQ(dictCalls(), 0);
    const std::string deck = kDeckA;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "INFO recalculateNextRepeatAt: starting for deck " + deck,
                               "INFO recalculateNextRepeatAt: deck " + deck + " totalPhrases=2500",
                               "INFO recalculateNextRepeatAt: deck " + deck + " updated=7"}));

    // A second run finds nothing stale but still reads all four batches.
    m_batchReads = 0;
    EXPECT_EQ(recalculate(), 0);
    EXPECT_EQ(m_batchReads, 4);
}

TEST_F(DeckRecalculateTest, PhrasesDeletedBetweenBatchesMakeItSkipNothing) {
    std::set<int> stale;
    // The stale phrases 1000 to 1099 lie at the start of the second batch.
    for (int i = 1000; i < 1100; ++i) {
        stale.insert(i);
    }
    storeDeck(stale);
    // Another request deletes 50 phrases of the first batch while the scan
    // yields after it.
    auto deleter = [this]() -> asio::awaitable<void> {
        // Yields to the loop until the scan has read its first batch, so the deletions land
        // between batches.
        while (m_batchReads < 1) {
            co_await core::async::yieldNow();
        }
        for (int i = 0; i < 50; ++i) {
            database().phraseDao().softDeletePhrase(phraseUuid(i));
        }
    };
    bool deleterDone = false;
    // The completion handler sets the flag whether or not the coroutine threw.
    asio::co_spawn(loop().executor(), deleter, [&](std::exception_ptr) { deleterDone = true; });

    // Had the second batch started at an offset of 1000, the 50 deletions would pull 50 stale
    // phrases into the first 1000 rows and they would be skipped; a count of 100 shows that none
    // is.
    EXPECT_EQ(recalculate(), 100);
    EXPECT_TRUE(deleterDone);
}

TEST_F(DeckRecalculateTest, AFailureIsLoggedAndEarlierBatchesStay) {
    // Phrase 5 is stale in batch 1 (rows 0 to 999); phrase 1500 is stale in batch 2, the same
    // batch as phrase 1200.
    storeDeck({5, 1500});
    // An entry with exponent 31 cannot be decoded: phrase 1200 fails batch 2.
    database().connection().execute(
        "UPDATE phrases SET answers = X'7C00', last_answered_at = ? WHERE phrase_uuid = ?",
        {kStart, db::SqlValue::uuid(phraseUuid(1200))});
    LogCapture log;

    EXPECT_THROW(recalculate(), core::ArgumentError);

    // Batch 1's rewrite and its one outbox item stay, while nothing from the failing batch is
    // kept.
    EXPECT_TRUE(database().phraseDao().getPhraseByUuid(phraseUuid(5))->updatedAt);
    EXPECT_FALSE(database().phraseDao().getPhraseByUuid(phraseUuid(1500))->updatedAt);
    EXPECT_EQ(count("outboxes"), 1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 returning 0 means the last log line begins with this prefix.
    EXPECT_EQ(lines.back().rfind(std::string("SEVERE recalculateNextRepeatAt: failed for deck ") +
                                     kDeckA + ": Invalid argument(s)",
                                 0),
              0u)
        << lines.back();
}

}  // namespace
}  // namespace mivor::test
