/*
 * Tests for the stats writer, whose hooks are fired by phrase creation, answers, cancels,
 * correctness changes, moves and deletes. The hooks are queued and run by the loop's worker, which
 * updates daily and monthly local rows, a synchronised monthly record and its outbox item. Each
 * test drives use cases or the writer through the PhraseStatsTest fixture, lets queued hooks
 * finish with drain() or the answer helper, then reads rows back. Across these tests, a first
 * answer adds 10 seconds of session time and a later answer adds its gap to the deck's latest
 * answer.
 */
#include "application/stats/stats_writer.h"

#include "application/stats/stats_computations.h"
#include "core/async/spawn_guarded.h"
#include "core/period_keys.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/stats_dao.h"
#include "phrase_stats_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::CreatePhraseInput;
using app::UpdatePhraseInput;
using core::Answer;

// The day key the tests expect for now(), and its month key, which is the day key's first six
// digits.
constexpr const char* kWriterToday = "20250310";
constexpr const char* kMonth = "202503";

using StatsWriterTest = PhraseStatsTest;

// Builds the phrase directly rather than through a use case, so createdAt can be any instant.
// Offsetting the UUID by index keeps all 1000 phrases distinct.
db::Phrase phraseCreatedAt(core::UtcMicros createdAt, int index) {
    db::Phrase phrase;
    phrase.phraseUuid = core::uuidV7At(kStart + index);
    phrase.deckUuid = kDeckA;
    phrase.content = "content";
    phrase.createdAt = createdAt;
    return phrase;
}

TEST_F(StatsWriterTest, ThousandHooksRunInTurnAndARefusedKeyEndsOnlyItsOwn) {
    // Year 10000: its day key has nine digits and the storage refuses it.
    const core::UtcMicros year10000 =
        core::fromUtcCivil(core::CivilDateTime{10000, 1, 1, 12, 0, 0, 0});
    // Only hook 500 gets the year-10000 instant; the other 999 use now().
    for (int i = 0; i < 1000; ++i) {
        writer().onPhraseCreate(phraseCreatedAt(i == 500 ? year10000 : now(), i));
    }
    // onPhraseCreate only queues: none of the 1000 hooks has run yet, so no daily row exists.
    EXPECT_EQ(writer().pendingHooks(), 1000U);
    EXPECT_FALSE(daily(kDeckA, kWriterToday));

    // Something else the worker has to do meanwhile runs between two hooks,
    // not after the whole drain.
    std::size_t pendingWhenProbeRan = 0;
    // The probe is queued after all 1000 hooks. If the writer ran the whole queue in one go, the
    // probe would read 0.
    core::async::spawnGuarded(loop().executor(), [&]() -> asio::awaitable<void> {
        pendingWhenProbeRan = writer().pendingHooks();
        co_return;
    });
    drain();

    // Above 990 means the probe ran after at most a few hooks had been taken from the queue.
    EXPECT_GT(pendingWhenProbeRan, 990U);
    EXPECT_EQ(writer().pendingHooks(), 0U);
    // 999 is 1000 minus the refused hook; the hooks after it still ran.
    EXPECT_EQ(daily(kDeckA, kWriterToday)->nNewPhrases, 999);
    EXPECT_EQ(monthly(kDeckA, kMonth)->nNewPhrases, 999);
    // A single daily row: the year-10000 hook wrote no row of its own.
    EXPECT_EQ(count("ephemeral_daily_stats"), 1);
    // The refusal was not reported as fatal.
    EXPECT_TRUE(loop().fatalTexts().empty());
}

TEST_F(StatsWriterTest, AFailingStepEndsTheHookAndTheRowsWrittenBeforeItStay) {
    const db::Phrase phrase = createPhrase();
    // The synchronised record is the hook's last step but one; the storage
    // refuses it.
    database().connection().execute(
        "CREATE TEMP TRIGGER refuse_record BEFORE INSERT ON persisted_monthly_stats "
        "BEGIN SELECT RAISE(ABORT, 'record refused'); END");
    answer(phrase.phraseUuid, now());

    // The daily and monthly local rows were written before the refused step, and they stay.
    const db::EphemeralDailyStat day = *daily(kDeckA, kWriterToday);
    EXPECT_EQ(day.nAnswers, 1);
    EXPECT_EQ(day.nCorrectAnswers, 1);
    EXPECT_EQ(day.sessionDurationSeconds, 10);
    EXPECT_EQ(monthly(kDeckA, kMonth)->nAnswers, 1);
    // With the record refused, no outbox item for it is queued either.
    EXPECT_FALSE(persisted(kDeckA, kMonth));
    EXPECT_EQ(count("outboxes WHERE object_type = 'persisted_monthly_stat'"), 0);
    // The failed step leaves no transaction open, so the next hook can start its own.
    EXPECT_FALSE(database().connection().inTransaction());

    // The next hook runs as usual.
    database().connection().execute("DROP TRIGGER refuse_record");
    // The 20 s gap brings the day's session time to 10 + 20 = 30. The record now holds only this
    // answer, so its count is 1, while the daily count is 2.
    advance(20 * kSecond);
    answer(phrase.phraseUuid, now());
    EXPECT_EQ(daily(kDeckA, kWriterToday)->nAnswers, 2);
    EXPECT_EQ(persisted(kDeckA, kMonth)->nAnswers, 1);
    EXPECT_EQ(count("outboxes WHERE object_type = 'persisted_monthly_stat'"), 1);
}

TEST_F(StatsWriterTest, WhenIdleWithNothingPendingCompletesAtOnce) {
    drain();
    EXPECT_EQ(writer().pendingHooks(), 0U);
}

TEST_F(StatsWriterTest, AnswersBuildTheMonthlyRecordAndQueueItOnce) {
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, now());

    const db::PersistedMonthlyStat first = *persisted(kDeckA, kMonth);
    EXPECT_EQ(first.nAnswers, 1);
    EXPECT_EQ(first.sessionDurationSeconds, 10);
    // The record is created at version 1. The outbox item queued for it carries base version 0.
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(first.createdAt, now());
    EXPECT_FALSE(first.updatedAt);
    const db::OutboxItem firstItem = *queued(first.persistedMonthlyStatUuid);
    EXPECT_EQ(firstItem.objectType, "persisted_monthly_stat");
    EXPECT_EQ(firstItem.baseVersion, 0);
    const core::UtcMicros firstQueuedAt = firstItem.queuedAt;

    // The second answer comes 20 s later, so session time goes 10 → 30.
    advance(20 * kSecond);
    answer(phrase.phraseUuid, now());

    const db::PersistedMonthlyStat second = *persisted(kDeckA, kMonth);
    EXPECT_EQ(second.persistedMonthlyStatUuid, first.persistedMonthlyStatUuid);
    EXPECT_EQ(second.nAnswers, 2);
    EXPECT_EQ(second.sessionDurationSeconds, 30);
    // The record's version stays at 1. The single outbox item is rewritten in place with base
    // version 1, its first queuedAt kept, a new mutation UUID and the new counts in its payload.
    EXPECT_EQ(second.version, 1);
    const db::OutboxItem secondItem = *queued(first.persistedMonthlyStatUuid);
    EXPECT_EQ(secondItem.baseVersion, 1);
    EXPECT_EQ(secondItem.queuedAt, firstQueuedAt);
    EXPECT_NE(secondItem.mutationUuid, firstItem.mutationUuid);
    const auto payload = nlohmann::json::parse(secondItem.objectData);
    EXPECT_EQ(payload["nAnswers"], 2);
    EXPECT_EQ(payload["sessionDurationSeconds"], 30);
    EXPECT_EQ(count("outboxes WHERE object_type = 'persisted_monthly_stat'"), 1);

    const db::EphemeralDailyStat day = *daily(kDeckA, kWriterToday);
    EXPECT_EQ(day.nAnswers, 2);
    EXPECT_EQ(day.nCorrectAnswers, 2);
    EXPECT_EQ(day.sessionDurationSeconds, 30);
    EXPECT_EQ(monthly(kDeckA, kMonth)->nAnswers, 2);
}

TEST_F(StatsWriterTest, AnswerBeforeTheDecksLatestCountsLikeAFirstAnswer) {
    const db::Phrase a = createPhrase(kDeckA, "a");
    const db::Phrase b = createPhrase(kDeckA, "b");
    answer(a.phraseUuid, now());
    // Another device's clock runs 5 s behind: the deck's latest answer is
    // later than this one.
    answer(b.phraseUuid, now() - 5 * kSecond);

    const db::PersistedMonthlyStat record = *persisted(kDeckA, kMonth);
    EXPECT_EQ(record.nAnswers, 2);
    // The answer 5 s before the latest one adds 10 s, like a first answer, not a negative gap: 10
    // + 10 = 20.
    EXPECT_EQ(record.sessionDurationSeconds, 20);
    EXPECT_EQ(
        nlohmann::json::parse(queued(record.persistedMonthlyStatUuid)->objectData)["nAnswers"], 2);
    EXPECT_EQ(daily(kDeckA, kWriterToday)->sessionDurationSeconds, 20);
    EXPECT_EQ(daily(kDeckA, kWriterToday)->nAnswers, 2);
}

TEST_F(StatsWriterTest, DeletingAPhraseTakesItsCountsAwayNeverBelowZero) {
    const db::Phrase kept = createPhrase(kDeckA, "kept");
    const db::Phrase phrase = createPhrase(kDeckA, "gone");
    answer(phrase.phraseUuid, now());
    advance(10 * kSecond);
    answer(phrase.phraseUuid, now());
    // Field order is new phrases, answers, correct answers, session seconds: 2 phrases, 2 answers
    // 10 s apart = 10 + 10 = 20 s.
    ASSERT_EQ(*daily(kDeckA, kWriterToday),
              (db::EphemeralDailyStat{kDeckA, kWriterToday, 2, 2, 2, 20,
                                      daily(kDeckA, kWriterToday)->learnedPhraseQuantity}));

    // The deleted phrase's share is 1 new phrase, 2 answers, 2 correct and 20 s. Taking it away
    // leaves 1, 0, 0 and 0.
    useCases().deletePhrase(app::DeletePhraseInput{phrase.phraseUuid});
    drain();

    const db::EphemeralDailyStat day = *daily(kDeckA, kWriterToday);
    EXPECT_EQ(day.nNewPhrases, 1);
    EXPECT_EQ(day.nAnswers, 0);
    EXPECT_EQ(day.nCorrectAnswers, 0);
    EXPECT_EQ(day.sessionDurationSeconds, 0);
    EXPECT_NEAR(day.learnedPhraseQuantity, 0.0, 1e-18);
    EXPECT_EQ(monthly(kDeckA, kMonth)->nAnswers, 0);
    // The synchronised record keeps what was studied.
    EXPECT_EQ(persisted(kDeckA, kMonth)->nAnswers, 2);

    // Rows already lower than the phrase's share stop at 0.
    const db::Phrase other = createPhrase(kDeckA, "other");
    answer(other.phraseUuid, now());
    advance(10 * kSecond);
    answer(other.phraseUuid, now());
    // Overwrites today's row with less than the phrase's share: 0 new, 1 answer, 1 correct, 5 s
    // against 1, 2, 2, 20. Each count is clamped to 0 rather than going negative.
    database().statsDao().upsertEphemeralDailyStat(
        db::EphemeralDailyStat{kDeckA, kWriterToday, 0, 1, 1, 5, 0.0});
    useCases().deletePhrase(app::DeletePhraseInput{other.phraseUuid});
    drain();
    EXPECT_EQ(*daily(kDeckA, kWriterToday),
              (db::EphemeralDailyStat{kDeckA, kWriterToday, 0, 0, 0, 0,
                                      daily(kDeckA, kWriterToday)->learnedPhraseQuantity}));
}

TEST_F(StatsWriterTest, MovingAPhraseMovesItsCountsBetweenDecks) {
    const db::Phrase phrase = createPhrase(kDeckA);
    answer(phrase.phraseUuid, now());
    advance(30 * kSecond);
    // One correct answer, then an incorrect one 30 s later: 1 phrase, 2 answers, 1 correct, 10 +
    // 30 = 40 s.
    answer(phrase.phraseUuid, now(), false);

    // An edit that keeps the deck changes nothing.
    const auto before = snapshot(kStatsTables);
    useCases().update(UpdatePhraseInput{phrase.phraseUuid, kDeckA, "edited", "cue"});
    drain();
    EXPECT_EQ(snapshot(kStatsTables), before);
    EXPECT_EQ(*daily(kDeckA, kWriterToday), (db::EphemeralDailyStat{kDeckA, kWriterToday, 1, 2, 1, 40, 0.0}));

    // The move takes the whole share from deck A to deck B, daily and monthly alike.
    useCases().update(UpdatePhraseInput{phrase.phraseUuid, kDeckB, "edited", "cue"});
    drain();
    EXPECT_EQ(*daily(kDeckA, kWriterToday), (db::EphemeralDailyStat{kDeckA, kWriterToday, 0, 0, 0, 0, 0.0}));
    EXPECT_EQ(*daily(kDeckB, kWriterToday), (db::EphemeralDailyStat{kDeckB, kWriterToday, 1, 2, 1, 40, 0.0}));
    EXPECT_EQ(*monthly(kDeckB, kMonth), (db::EphemeralMonthlyStat{kDeckB, kMonth, 1, 2, 1, 0.0}));

    // Into a deck marked deleted: only taken away from the old one.
    database().deckDao().softDeleteDeck(kDeckA);
    useCases().update(UpdatePhraseInput{phrase.phraseUuid, kDeckA, "edited", "cue"});
    drain();
    EXPECT_EQ(*daily(kDeckB, kWriterToday), (db::EphemeralDailyStat{kDeckB, kWriterToday, 0, 0, 0, 0, 0.0}));
    EXPECT_EQ(*daily(kDeckA, kWriterToday), (db::EphemeralDailyStat{kDeckA, kWriterToday, 0, 0, 0, 0, 0.0}));
}

TEST_F(StatsWriterTest, HooksOfADeletedDeckChangeNothing) {
    // The deck is marked deleted before any hook runs. Create, answer, cancel and delete hooks
    // then write no row in any of the three tables.
    database().deckDao().softDeleteDeck(kDeckB);
    const db::Phrase phrase = createPhrase(kDeckB);
    answer(phrase.phraseUuid, now());
    advance(kMinute);
    useCases().cancelAnswer(
        app::CancelAnswerInput{phrase.phraseUuid, Answer(now() - kMinute, true)});
    useCases().deletePhrase(app::DeletePhraseInput{phrase.phraseUuid});
    drain();
    EXPECT_EQ(count("ephemeral_daily_stats"), 0);
    EXPECT_EQ(count("ephemeral_monthly_stats"), 0);
    EXPECT_EQ(count("persisted_monthly_stats"), 0);
}

TEST_F(StatsWriterTest, CorrectnessChangeMovesCountsButNotSessionTime) {
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, now());
    const core::UtcMicros answeredAt = now();
    // Turning the answer from correct to incorrect drops the correct count to 0. The answer count,
    // the 10 s of session time and the record's answer count stay.
    useCases().setAnswerCorrectness(
        app::SetAnswerCorrectnessInput{phrase.phraseUuid, answeredAt, true, false});
    drain();
    EXPECT_EQ(*daily(kDeckA, kWriterToday), (db::EphemeralDailyStat{kDeckA, kWriterToday, 1, 1, 0, 10, 0.0}));
    EXPECT_EQ(*monthly(kDeckA, kMonth), (db::EphemeralMonthlyStat{kDeckA, kMonth, 1, 1, 0, 0.0}));
    EXPECT_EQ(persisted(kDeckA, kMonth)->nAnswers, 1);
}

TEST_F(StatsWriterTest, CancelLowersTheRecordToZeroAtMostAndStillQueuesIt) {
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, now());
    const core::UtcMicros answeredAt = now();
    db::PersistedMonthlyStat record = *persisted(kDeckA, kMonth);
    // Sets the record to 0 answers and removes its outbox item, so the cancel meets a record
    // already at the floor.
    record.nAnswers = 0;
    database().statsDao().upsertPersistedMonthlyStat(record);
    database().outboxDao().deleteByObjectUuid(record.persistedMonthlyStatUuid);

    useCases().cancelAnswer(app::CancelAnswerInput{phrase.phraseUuid, Answer(answeredAt, true)});
    drain();

    // The cancel keeps the record at 0 rather than −1, leaves its session time, and queues it
    // again.
    EXPECT_EQ(persisted(kDeckA, kMonth)->nAnswers, 0);
    EXPECT_EQ(persisted(kDeckA, kMonth)->sessionDurationSeconds, 10);
    EXPECT_TRUE(queued(record.persistedMonthlyStatUuid));
    // Locally the answer count drops to 0 but the 10 s of session time stay.
    EXPECT_EQ(*daily(kDeckA, kWriterToday), (db::EphemeralDailyStat{kDeckA, kWriterToday, 1, 0, 0, 10, 0.0}));
}

TEST_F(StatsWriterTest, CancelInAMonthWithoutRecordChangesOnlyTheLocalRows) {
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, now());
    // With no record for the month, the cancel neither creates one nor queues anything; only the
    // daily row changes.
    database().connection().execute("DELETE FROM persisted_monthly_stats");
    database().outboxDao().deleteAll();

    useCases().cancelAnswer(app::CancelAnswerInput{phrase.phraseUuid, Answer(now(), true)});
    drain();

    EXPECT_EQ(count("persisted_monthly_stats"), 0);
    EXPECT_EQ(count("outboxes WHERE object_type = 'persisted_monthly_stat'"), 0);
    EXPECT_EQ(daily(kDeckA, kWriterToday)->nAnswers, 0);
}

TEST_F(StatsWriterTest, UnchangedDaysAreNeitherReadNorRecreated) {
    // A history reaching back to a day whose row was pruned at start-up.
    const db::Phrase phrase = createPhrase();
    const core::UtcMicros longAgo = now() - 40 * kDay;
    // An answer 40 days back creates a row for that day, which is then pruned.
    answer(phrase.phraseUuid, longAgo);
    const std::string oldDay = core::localDayKey(longAgo);
    ASSERT_TRUE(daily(kDeckA, oldDay));
    database().statsDao().deleteStaleDailyStats("20250301");

    // The new answer changes only today, so the pruned day is neither read nor written back.
    answer(phrase.phraseUuid, now());

    EXPECT_FALSE(daily(kDeckA, oldDay));
    const db::EphemeralDailyStat today = *daily(kDeckA, kWriterToday);
    EXPECT_EQ(today.nAnswers, 1);
    EXPECT_EQ(today.sessionDurationSeconds, 10);
}

}  // namespace
}  // namespace mivor::test
