/*
 * Tests the bulk operations of the phrase use cases on top of PhraseStatsTest, whose helpers count
 * rows, read queued outbox items and daily stats, and record callbacks with the number of pending
 * items at each. The fixture also captures "backend" log records and every SQL statement through
 * the database trace hook, so a test can check how many statements a call ran, that a refused or
 * empty call ran none, and that a failing call rolled back. Covered are bulkCreate,
 * bulkDeletePhrases, bulkCancelAnswers, bulkMovePhrasesDeck, paging of listByDeck and the
 * added-phrases options.
 */
#include "application/usecases/phrase_use_cases.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "core/uuid.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "phrase_stats_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::test {
namespace {

using app::BulkCancelAnswerItem;
using app::BulkCancelAnswersInput;
using app::BulkCreatePhrasesInput;
using app::BulkDeletePhrasesInput;
using app::BulkMovePhrasesDeckInput;
using app::BulkPhrase;
using app::ListByDeckInput;
using core::Answer;

// A third deck, created only by the move test.
constexpr const char* kDeckC = "01890a5d-ac96-774b-bcce-b302099a8059";
// Key of the daily stats row the tests read.
constexpr const char* kToday = "20250310";

// The millisecond time field of a version 7 UUID.
std::int64_t uuidMillis(const std::string& uuid) {
    const core::UuidBytes bytes = core::parseUuid(uuid);
    std::int64_t millis = 0;
    for (int i = 0; i < 6; ++i) {
        millis = (millis << 8) | bytes[static_cast<std::size_t>(i)];
    }
    return millis;
}

// Contents run from "phrase 0" to "phrase count-1", all with cue "cue", so list order can be
// checked by content.
std::vector<BulkPhrase> numbered(int count) {
    std::vector<BulkPhrase> phrases;
    for (int i = 0; i < count; ++i) {
        phrases.push_back(BulkPhrase{"phrase " + std::to_string(i), "cue"});
    }
    return phrases;
}

class PhraseBulkTest : public PhraseStatsTest {
protected:
    // Records of the "backend" logger and statements run, for the test's length.
    PhraseBulkTest()
        : m_logHook([this](const core::LogRecord& record) {
              // The lock guards m_logs, as records may arrive on a thread other than the test's.
              const std::lock_guard lock(m_mutex);
              m_logs.push_back(record);
          }) {
        database().setTraceHook([this](std::string_view sql) { m_statements.emplace_back(sql); });
    }
    // The trace hook captures this, so it is removed before the fixture's members go, while the
    // base's database still lives.
    ~PhraseBulkTest() override { database().setTraceHook({}); }

    std::vector<core::LogRecord> logs() {
        const std::lock_guard lock(m_mutex);
        return m_logs;
    }
    // rfind at position 0 is a starts-with test; the empty default prefix returns every statement.
    std::vector<std::string> statements(std::string_view prefix = "") const {
        std::vector<std::string> found;
        for (const std::string& sql : m_statements) {
            if (sql.rfind(prefix, 0) == 0) {
                found.push_back(sql);
            }
        }
        return found;
    }
    void clearStatements() { m_statements.clear(); }

    // The first page is newest first, which for bulk-created phrases is input order, so rows[i]
    // has content "phrase i".
    std::vector<db::Phrase> bulkCreated(int count) {
        useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, numbered(count)});
        drain();
        return useCases().listByDeck(ListByDeckInput{kDeckA, false, 0, false}).phrases;
    }

private:
    // Declared before m_logHook, so the mutex and vector exist when the hook is installed and
    // outlive it on destruction.
    std::mutex m_mutex;
    std::vector<core::LogRecord> m_logs;
    core::ScopedLogRecordHook m_logHook;
    std::vector<std::string> m_statements;
};

// --- bulkCreate -------------------------------------------------------------

TEST_F(PhraseBulkTest, CreatesAThousandAndDropsBlankEntries) {
    // The whitespace entry at index 1 and the empty one at the end must be dropped, leaving
    // exactly 1000, the limit itself.
    std::vector<BulkPhrase> phrases = numbered(1000);
    phrases.insert(phrases.begin() + 1, BulkPhrase{"  ", "\t"});
    phrases.push_back(BulkPhrase{"", ""});
    const core::UtcMicros t = now();

    useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, phrases});

    EXPECT_EQ(count("phrases"), 1000);
    EXPECT_EQ(count("outboxes"), 1000);
    // All 1000 queued changes are reported in one callback, not one per phrase.
    EXPECT_EQ(pendingAtCallback(), std::vector<std::size_t>{1000});
    const auto page = useCases().listByDeck(ListByDeckInput{kDeckA, false, 0, false}).phrases;
    ASSERT_EQ(page.size(), 50U);
    for (std::size_t i = 0; i < 3; ++i) {
        const db::Phrase& row = page[i];
        // Each phrase is stamped one millisecond before the previous one, so newest first keeps
        // input order; for i = 2 the row has createdAt t - 2000 and UUID time (t - 2000) / 1000.
        const core::UtcMicros at = t - static_cast<core::UtcMicros>(i) * 1000;
        EXPECT_EQ(row.content, "phrase " + std::to_string(i));
        EXPECT_EQ(row.createdAt, at);
        EXPECT_EQ(row.nextRepeatAt, at);
        EXPECT_EQ(row.postponeRepeatTill, at);
        EXPECT_EQ(uuidMillis(row.phraseUuid), at / 1000);
        const db::OutboxItem item = *queued(row.phraseUuid);
        EXPECT_EQ(item.baseVersion, 0);
        // The queue time is the call's time for all, unlike the staggered creation times.
        EXPECT_EQ(item.queuedAt, t);
    }
    // One INSERT per phrase, counted through the trace hook.
    EXPECT_EQ(statements("INSERT INTO phrases").size(), 1000U);

    drain();
    // After drain the daily stats count all 1000 as new, still with a single callback.
    EXPECT_EQ(daily(kDeckA, kToday)->nNewPhrases, 1000);
    EXPECT_EQ(callbacks(), 1U);
}

// The limit is checked before any write, so no row, queued change, callback or pending hook
// remains.
TEST_F(PhraseBulkTest, RefusesMoreThanAThousandAndWritesNothing) {
    try {
        useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, numbered(1001)});
        ADD_FAILURE() << "no failure";
    } catch (const core::ArgumentError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid argument(s): Cannot bulk create more than 1000 phrases at once");
    }
    EXPECT_EQ(count("phrases"), 0);
    EXPECT_EQ(count("outboxes"), 0);
    EXPECT_EQ(callbacks(), 0U);
    EXPECT_EQ(writer().pendingHooks(), 0U);
}

// Inputs that are empty or only whitespace must not even start a statement.
TEST_F(PhraseBulkTest, EmptyListsDoNothingAtAll) {
    useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, {BulkPhrase{" ", "\n"}}});
    useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, {}});
    useCases().bulkDeletePhrases(BulkDeletePhrasesInput{});
    useCases().bulkCancelAnswers(BulkCancelAnswersInput{});
    EXPECT_EQ(useCases().bulkMovePhrasesDeck(BulkMovePhrasesDeckInput{{}, kDeckB}).movedCount, 0);
    EXPECT_TRUE(statements().empty());
    EXPECT_EQ(callbacks(), 0U);
    EXPECT_EQ(writer().pendingHooks(), 0U);
}

// --- bulkDeletePhrases ----------------------------------------------------------

TEST_F(PhraseBulkTest, DeletesLivePhrasesOnceAndSkipsTheRest) {
    // Phrase 3 is deleted singly, phrase 1's stored version is forced to 4, and the clock moves so
    // the bulk deletion gets a different time.
    const std::vector<db::Phrase> rows = bulkCreated(4);
    useCases().deletePhrase(app::DeletePhraseInput{rows[3].phraseUuid});
    drain();
    const db::OutboxItem alreadyDeleted = *queued(rows[3].phraseUuid);
    database().connection().execute("UPDATE phrases SET version = 4 WHERE content = 'phrase 1'");
    ASSERT_EQ(daily(kDeckA, kToday)->nNewPhrases, 3);
    const std::size_t callbacksBefore = callbacks();
    advance(kMinute);

    // The list repeats phrase 0 and holds an already deleted phrase and a missing one; only the
    // three live phrases are deleted, once each, with one callback.
    useCases().bulkDeletePhrases(
        BulkDeletePhrasesInput{{rows[0].phraseUuid, rows[3].phraseUuid, kMissingPhrase,
                                rows[1].phraseUuid, rows[2].phraseUuid, rows[0].phraseUuid}});

    EXPECT_EQ(callbacks(), callbacksBefore + 1);
    EXPECT_EQ(pendingAtCallback().back(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(storedPhrase(rows[static_cast<std::size_t>(i)].phraseUuid).deletedAt, now());
        const db::OutboxItem item = *queued(rows[static_cast<std::size_t>(i)].phraseUuid);
        EXPECT_EQ(nlohmann::json::parse(item.objectData)["deletedAt"], std::to_string(now()));
        // baseVersion follows the stored version, so the row set to version 4 queues with 4.
        EXPECT_EQ(item.baseVersion, i == 1 ? 4 : 1);
    }
    // The earlier deletion's queued change stays untouched, time included.
    EXPECT_EQ(*queued(rows[3].phraseUuid), alreadyDeleted);
    drain();
    // The three deletions take the daily new-phrase count from 3 to 0.
    EXPECT_EQ(daily(kDeckA, kToday)->nNewPhrases, 0);
}

// --- bulkCancelAnswers ------------------------------------------------------------

TEST_F(PhraseBulkTest, CancelsSeveralAnswersOfOnePhraseInOneWrite) {
    // One phrase gets two answers ten seconds apart, the second wrong, another gets one, and a
    // third is deleted; statements are cleared later so only those of the cancel call count.
    const db::Phrase phrase = createPhrase(kDeckA, "two answers");
    const db::Phrase other = createPhrase(kDeckA, "one answer");
    const core::UtcMicros first = now();
    answer(phrase.phraseUuid, first);
    answer(other.phraseUuid, first + kSecond);
    advance(10 * kSecond);
    const core::UtcMicros second = now();
    answer(phrase.phraseUuid, second, false);
    const std::string deletedUuid = createPhrase(kDeckA, "deleted").phraseUuid;
    useCases().deletePhrase(app::DeletePhraseInput{deletedUuid});
    drain();
    advance(kMinute);
    const core::UtcMicros queuedFirst = queued(phrase.phraseUuid)->queuedAt;
    clearStatements();
    const std::size_t callbacksBefore = callbacks();

    // The list names the deleted phrase, which is logged and skipped, and gives both answers of
    // one phrase as separate items.
    useCases().bulkCancelAnswers(BulkCancelAnswersInput{{
        BulkCancelAnswerItem{Answer(second, false), phrase.phraseUuid},
        BulkCancelAnswerItem{Answer(first, true), deletedUuid},
        BulkCancelAnswerItem{Answer(first, true), phrase.phraseUuid},
        BulkCancelAnswerItem{Answer(first + kSecond, true), other.phraseUuid},
    }});

    EXPECT_EQ(callbacks(), callbacksBefore + 1);
    // Three pending, matching the three queued phrase changes counted below, the deleted phrase's
    // earlier one included.
    EXPECT_EQ(pendingAtCallback().back(), 3U);
    // One row update and one queued change per phrase.
    EXPECT_EQ(statements("UPDATE phrases").size(), 2U);
    EXPECT_EQ(count("outboxes WHERE object_type = 'phrase'"), 3);
    for (const std::string& uuid : {phrase.phraseUuid, other.phraseUuid}) {
        const db::Phrase row = storedPhrase(uuid);
        EXPECT_TRUE(row.answers.empty());
        EXPECT_FALSE(row.lastAnsweredAt);
        // With no answers left, postponeRepeatTill becomes the cancel time and lastAnsweredAt is
        // cleared.
        EXPECT_EQ(row.postponeRepeatTill, now());
        EXPECT_EQ(nlohmann::json::parse(queued(uuid)->objectData)["updatedAt"],
                  std::to_string(now()));
    }
    // Updating an already queued change keeps its original queue time.
    EXPECT_EQ(queued(phrase.phraseUuid)->queuedAt, queuedFirst);
    const std::vector<core::LogRecord> records = logs();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].loggerName, "backend");
    EXPECT_EQ(records[0].level, core::LogLevel::warning);
    EXPECT_EQ(records[0].message,
              "bulkCancelAnswers: phrase " + deletedUuid + " not found, skipping");

    drain();
    const db::EphemeralDailyStat today = *daily(kDeckA, kToday);
    // Removing the answers also takes them out of today's counts.
    EXPECT_EQ(today.nAnswers, 0);
    EXPECT_EQ(today.nCorrectAnswers, 0);
    // Cancelling never lowers study time.
    EXPECT_EQ(today.sessionDurationSeconds, 20);
}

// Cancelling the same answer twice leaves nothing for the second item to remove, so the call
// throws ArgumentError and even the first cancellation is undone: snapshot unchanged, no callback
// and no pending hook.
TEST_F(PhraseBulkTest, AnAnswerNotFoundRollsEverythingBack) {
    const db::Phrase phrase = createPhrase();
    const core::UtcMicros answeredAt = now();
    answer(phrase.phraseUuid, answeredAt);
    const std::vector<std::string> before = snapshot();
    const std::size_t callbacksBefore = callbacks();

    try {
        useCases().bulkCancelAnswers(BulkCancelAnswersInput{{
            BulkCancelAnswerItem{Answer(answeredAt, true), phrase.phraseUuid},
            BulkCancelAnswerItem{Answer(answeredAt, true), phrase.phraseUuid},
        }});
        ADD_FAILURE() << "no failure";
    } catch (const core::ArgumentError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid argument(s) (answers): Answer history must not be empty");
    }
    EXPECT_EQ(writer().pendingHooks(), 0U);
    EXPECT_EQ(callbacks(), callbacksBefore);
    EXPECT_EQ(snapshot(), before);
}

// --- bulkMovePhrasesDeck -----------------------------------------------------------

TEST_F(PhraseBulkTest, MoveReplacesEachQueuedChangeWithOneQueuedNow) {
    // Phrases come from two decks, plus a missing UUID the move skips; the clock moves an hour so
    // new times differ from creation times.
    createDeck(kDeckC);
    const db::Phrase a1 = createPhrase(kDeckA, "a1");
    const db::Phrase b1 = createPhrase(kDeckB, "b1");
    const db::Phrase a2 = createPhrase(kDeckA, "a2");
    advance(kHour);
    const std::size_t callbacksBefore = callbacks();

    const app::BulkMovePhrasesDeckOutput output =
        useCases().bulkMovePhrasesDeck(BulkMovePhrasesDeckInput{
            {a1.phraseUuid, b1.phraseUuid, kMissingPhrase, a2.phraseUuid}, kDeckC});

    // movedCount counts only phrases found.
    EXPECT_EQ(output.movedCount, 3);
    // Still three queued items: each phrase's queued change is replaced rather than joined by a
    // second, requeued at the move time with baseVersion 1.
    EXPECT_EQ(count("outboxes"), 3);
    for (const db::Phrase& phrase : {a1, b1, a2}) {
        const db::Phrase row = storedPhrase(phrase.phraseUuid);
        EXPECT_EQ(row.deckUuid, kDeckC);
        EXPECT_EQ(row.updatedAt, now());
        const db::OutboxItem item = *queued(phrase.phraseUuid);
        EXPECT_EQ(item.queuedAt, now());
        EXPECT_EQ(item.baseVersion, 1);
        EXPECT_EQ(nlohmann::json::parse(item.objectData)["deckUuid"], kDeckC);
    }
    EXPECT_EQ(callbacks(), callbacksBefore + 1);
    EXPECT_EQ(pendingAtCallback().back(), 0U);
    const std::vector<core::LogRecord> records = logs();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, core::LogLevel::info);
    // The info log names the source decks in braces, here A and B, then the target.
    EXPECT_EQ(records[0].message, std::string("bulkMovePhrasesDeck: moved 3 phrases from decks {") +
                                      kDeckA + ", " + kDeckB + "} to " + kDeckC);
}

// --- listByDeck and options -------------------------------------------------------------

TEST_F(PhraseBulkTest, ListsFiftyAPageNewestFirst) {
    // 120 phrases make pages 0 and 1 full and leave 20 for page 2.
    useCases().bulkCreate(BulkCreatePhrasesInput{kDeckA, numbered(120)});
    drain();

    // The second field false lists all phrases; the fourth false leaves totalCount unset.
    const app::ListByDeckOutput second =
        useCases().listByDeck(ListByDeckInput{kDeckA, false, 1, false});
    ASSERT_EQ(second.phrases.size(), 50U);
    EXPECT_EQ(second.phrases.front().content, "phrase 50");
    EXPECT_EQ(second.phrases.back().content, "phrase 99");
    EXPECT_FALSE(second.totalCount);

    const db::Phrase newest =
        useCases().listByDeck(ListByDeckInput{kDeckA, false, 0, false}).phrases[0];
    answer(newest.phraseUuid, now());
    // With phrase 0 answered and the second field true, 119 unanswered phrases remain; page 2
    // holds items 100 to 118 of them, 19 phrases ending with phrase 119, and the fourth field true
    // fills totalCount.
    const app::ListByDeckOutput unanswered =
        useCases().listByDeck(ListByDeckInput{kDeckA, true, 2, true});
    EXPECT_EQ(unanswered.totalCount, 119);
    ASSERT_EQ(unanswered.phrases.size(), 19U);
    EXPECT_EQ(unanswered.phrases.back().content, "phrase 119");
}

// Options are stored as JSON text under addedPhrasesOptions; a value of the wrong type, like 1 for
// unansweredOnly, loads as no options instead of failing, and none of this triggers a callback.
TEST_F(PhraseBulkTest, OptionsRoundTripAndUnusableTextGivesNone) {
    EXPECT_FALSE(useCases().loadOptions().options);
    useCases().saveOptions(app::AddedPhrasesOptionsSaveInput{db::AddedPhrasesOptions{true}});
    EXPECT_EQ(database().settingsDao().getSetting(db::SettingKey::addedPhrasesOptions),
              R"({"unansweredOnly":true})");
    EXPECT_EQ(useCases().loadOptions().options, db::AddedPhrasesOptions{true});
    database().settingsDao().upsertSetting(db::SettingKey::addedPhrasesOptions,
                                           R"({"unansweredOnly":1})");
    EXPECT_FALSE(useCases().loadOptions().options);
    EXPECT_EQ(callbacks(), 0U);
}

}  // namespace
}  // namespace mivor::test
