/*
 * Tests the phrase use cases against a real database, checking the stored phrase row, the queued
 * outbox item with its JSON payload, and the statistics rows after each create, update, delete,
 * answer, postpone and cancel operation. Every timestamp comes from the fixture's fake clock, so
 * now() stays fixed until advance() moves it. Two parameterised suites cover the operations as a
 * set: the success suite checks that the statistics hook is already pending when the data-changed
 * callback runs, and the failure suite checks the error text and that no table, hook or callback
 * changed.
 */
#include "application/usecases/phrase_use_cases.h"

#include "core/errors.h"
#include "core/period_keys.h"
#include "database/phrase_dao.h"
#include "phrase_stats_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::CancelAndPostponeInput;
using app::CancelAnswerInput;
using app::CreatePhraseInput;
using app::DeletePhraseInput;
using app::PostponeInput;
using app::RecordAnswerInput;
using app::SetAnswerCorrectnessInput;
using app::UnpostponeInput;
using app::UpdatePhraseInput;
using core::Answer;
using nlohmann::json;

using PhraseUseCasesTest = PhraseStatsTest;

// objectData holds the payload as JSON text; json::parse throws if it is not valid JSON.
json payloadOf(const db::OutboxItem& item) {
    return json::parse(item.objectData);
}

TEST_F(PhraseUseCasesTest, CreateStoresTheNormalisedPhraseAndQueuesIt) {
    // Content has leading, trailing and repeated spaces and the cue a tab and a newline; both come
    // back trimmed with inner runs reduced to one space.
    const db::Phrase created =
        useCases().create(CreatePhraseInput{kDeckA, "  two   words ", "\tcue\n"});

    EXPECT_EQ(created, storedPhrase(created.phraseUuid));
    EXPECT_EQ(created.content, "two words");
    EXPECT_EQ(created.cue, "cue");
    EXPECT_EQ(created.createdAt, now());
    EXPECT_EQ(created.nextRepeatAt, now());
    EXPECT_EQ(created.postponeRepeatTill, now());
    EXPECT_EQ(created.version, 1);
    // A new row has no updatedAt, yet the queued payload sets updatedAt equal to createdAt.
    EXPECT_FALSE(created.updatedAt);
    EXPECT_EQ(useCases().getByUuid({created.phraseUuid}), created);

    const db::OutboxItem item = *queued(created.phraseUuid);
    EXPECT_EQ(item.objectType, "phrase");
    // Base version 0 marks the phrase as new.
    EXPECT_EQ(item.baseVersion, 0);
    EXPECT_EQ(item.queuedAt, now());
    EXPECT_EQ(item.attemptCount, 0);
    const json payload = payloadOf(item);
    EXPECT_FALSE(payload.contains("lastAnsweredAt"));
    EXPECT_FALSE(payload.contains("deletedAt"));
    EXPECT_FALSE(payload.contains("answers"));
    EXPECT_EQ(payload["updatedAt"], payload["createdAt"]);
    EXPECT_EQ(payload["content"], "two words");
    EXPECT_EQ(item.objectData.find("MIME_TYPE_UNSPECIFIED"), std::string::npos);
    // create is called without draining, so the single callback saw one hook still pending.
    EXPECT_EQ(pendingAtCallback(), std::vector<std::size_t>{1});
}

TEST_F(PhraseUseCasesTest, CorrectAnswerSchedulesTwoMinutesAndReplacesTheQueuedChange) {
    const db::Phrase phrase = useCases().create(CreatePhraseInput{kDeckA, "content", "cue"});
    const db::OutboxItem created = *queued(phrase.phraseUuid);
    // Advancing the clock makes the answer time differ from the creation time.
    advance(kMinute);
    const core::UtcMicros answeredAt = now();

    useCases().recordAnswer(RecordAnswerInput{phrase.phraseUuid, answeredAt, true});

    const db::Phrase row = storedPhrase(phrase.phraseUuid);
    EXPECT_EQ(row.lastAnsweredAt, answeredAt);
    EXPECT_EQ(row.nextRepeatAt, answeredAt + 2 * kMinute);
    EXPECT_EQ(row.answers, (db::Bytes{0x00, 0x00}));
    EXPECT_EQ(row.postponeRepeatTill, now());
    EXPECT_EQ(row.updatedAt, now());
    // Local writes leave the version as read; only the base version in the outbox carries it.
    EXPECT_EQ(row.version, 1);

    const db::OutboxItem first = *queued(phrase.phraseUuid);
    advance(kMinute);
    useCases().recordAnswer(RecordAnswerInput{phrase.phraseUuid, now(), true});
    const db::OutboxItem second = *queued(phrase.phraseUuid);
    // Only one phrase item stays queued: each write replaces it with a new mutation UUID but keeps
    // the first queuedAt.
    EXPECT_EQ(count("outboxes WHERE object_type = 'phrase'"), 1);
    EXPECT_NE(first.mutationUuid, created.mutationUuid);
    EXPECT_NE(second.mutationUuid, first.mutationUuid);
    EXPECT_EQ(second.queuedAt, created.queuedAt);
    // The version read, not 0: only a new phrase is queued with base 0.
    EXPECT_EQ(second.baseVersion, 1);
}

TEST_F(PhraseUseCasesTest, BaseVersionIsTheVersionReadAndStaysUnchanged) {
    const db::Phrase phrase = createPhrase();
    // Raw SQL bypasses the use cases, so the next write reads version 5.
    database().connection().execute("UPDATE phrases SET version = 5");
    useCases().recordAnswer(RecordAnswerInput{phrase.phraseUuid, now(), true});
    EXPECT_EQ(queued(phrase.phraseUuid)->baseVersion, 5);
    EXPECT_EQ(storedPhrase(phrase.phraseUuid).version, 5);
    // The payload carries the version as a decimal string.
    EXPECT_EQ(payloadOf(*queued(phrase.phraseUuid))["version"], "5");
}

// A text pulled as received is normalised by the next local write, as the
// queued payload says, also when the write only records an answer.
TEST_F(PhraseUseCasesTest, AnswerOnATextStoredAsReceivedStoresAndQueuesItNormalised) {
    const db::Phrase phrase = createPhrase();
    // Raw SQL stores unnormalised text, as a pulled phrase would arrive.
    database().connection().execute("UPDATE phrases SET content = ' two  words ', cue = 'cue\t'");

    useCases().recordAnswer(RecordAnswerInput{phrase.phraseUuid, now(), true});

    const db::Phrase row = storedPhrase(phrase.phraseUuid);
    EXPECT_EQ(row.content, "two words");
    EXPECT_EQ(row.cue, "cue");
    const json payload = payloadOf(*queued(phrase.phraseUuid));
    EXPECT_EQ(payload["content"], "two words");
    EXPECT_EQ(payload["cue"], "cue");
}

TEST_F(PhraseUseCasesTest, LateAnswerGoesToItsPlaceAndMovesNoStoredAnswer) {
    // t is read before createPhrase; the clock does not move, so creation and the later answers
    // use the same now().
    const core::UtcMicros t = now();
    const db::Phrase phrase = createPhrase();
    answer(phrase.phraseUuid, t - kDay);
    answer(phrase.phraseUuid, t);

    answer(phrase.phraseUuid, t - 2 * kHour, false);

    const db::Phrase row = storedPhrase(phrase.phraseUuid);
    // The late answer is older than t, so lastAnsweredAt keeps t.
    EXPECT_EQ(row.lastAnsweredAt, t);
    const std::vector<Answer> history = storedHistory(phrase.phraseUuid);
    // The history is ordered oldest first, so the late answer lands between the other two.
    ASSERT_EQ(history.size(), 3U);
    EXPECT_EQ(history[0].timestamp, t - kDay);
    // Stored as a float16 age in days: exact to a few seconds here.
    EXPECT_NEAR(static_cast<double>(history[1].timestamp), static_cast<double>(t - 2 * kHour),
                5.0 * kSecond);
    EXPECT_FALSE(history[1].correct);
    EXPECT_EQ(history[2].timestamp, t);
    EXPECT_TRUE(history[2].correct);
    // The newest answer is correct, one after a mistake: 2^(1/1.06) minutes.
    EXPECT_GT(row.nextRepeatAt, t + kMinute);

    // The hook was given the same history: the wrong answer counts today.
    const db::EphemeralDailyStat today = *daily(kDeckA, core::localDayKey(t));
    // t is 12:00 local and t - 2h is 10:00 local, the same local day, so today holds both answers,
    // one of them correct.
    EXPECT_EQ(today.nAnswers, 2);
    EXPECT_EQ(today.nCorrectAnswers, 1);
    EXPECT_EQ(daily(kDeckA, core::localDayKey(t - kDay))->nAnswers, 1);
    // All three answers fall in the UTC month of t, t - kDay being the previous day of the same
    // month.
    EXPECT_EQ(persisted(kDeckA, core::utcMonthKey(t))->nAnswers, 3);
}

TEST_F(PhraseUseCasesTest, CancellingTheOnlyAnswerRestoresTheNewPhrase) {
    const db::Phrase phrase = createPhrase();
    const core::UtcMicros answeredAt = now();
    answer(phrase.phraseUuid, answeredAt);
    advance(kMinute);

    useCases().cancelAnswer(CancelAnswerInput{phrase.phraseUuid, Answer(answeredAt, true)});

    const db::Phrase row = storedPhrase(phrase.phraseUuid);
    EXPECT_TRUE(row.answers.empty());
    EXPECT_FALSE(row.lastAnsweredAt);
    // With no answers left the phrase is due again at its creation time, as a new phrase is.
    EXPECT_EQ(row.nextRepeatAt, row.createdAt);
    // After the one-minute advance, the reset uses the cancel's time, not the creation time.
    EXPECT_EQ(row.postponeRepeatTill, now());
}

TEST_F(PhraseUseCasesTest, PostponementIsSetOnlyByPostponingAndClearedByOtherEdits) {
    const db::Phrase phrase = createPhrase();
    const std::string id = phrase.phraseUuid;
    const auto postponedTill = [&] { return storedPhrase(id).postponeRepeatTill; };

    // The amount is in hours: 1.5 × 3600 × 10^6 gives 5'400'000'000 microseconds.
    useCases().postpone(PostponeInput{id, 1.5});
    EXPECT_EQ(postponedTill(), now() + 5'400'000'000);
    useCases().postpone(PostponeInput{id, 0.0});
    EXPECT_EQ(postponedTill(), now());
    // Negative amounts are accepted and put the postponement in the past.
    useCases().postpone(PostponeInput{id, -1.0});
    EXPECT_EQ(postponedTill(), now() - kHour);

    useCases().postpone(PostponeInput{id, 3.0});
    // The second's advance shows the reset uses the time of the later write.
    advance(kSecond);
    useCases().update(UpdatePhraseInput{id, kDeckA, "content", "new cue"});
    EXPECT_EQ(postponedTill(), now());

    useCases().postpone(PostponeInput{id, 3.0});
    advance(kSecond);
    useCases().recordAnswer(RecordAnswerInput{id, now(), true});
    EXPECT_EQ(postponedTill(), now());

    // This cancels the answer just recorded at the same now(), leaving no answers, and postpones
    // two hours from now.
    useCases().cancelAndPostpone(CancelAndPostponeInput{id, Answer(now(), true), 2.0});
    EXPECT_EQ(postponedTill(), now() + 2 * kHour);
    EXPECT_TRUE(storedPhrase(id).answers.empty());

    useCases().unpostpone(UnpostponeInput{id});
    EXPECT_EQ(postponedTill(), now());
}

TEST_F(PhraseUseCasesTest, DeleteQueuesTheDeletionTimeAndTheOldUpdateTime) {
    const db::Phrase phrase = createPhrase();
    advance(kMinute);
    const core::UtcMicros editedAt = now();
    useCases().update(UpdatePhraseInput{phrase.phraseUuid, kDeckA, "edited", "cue"});
    advance(kMinute);

    useCases().deletePhrase(DeletePhraseInput{phrase.phraseUuid});

    const json payload = payloadOf(*queued(phrase.phraseUuid));
    // Both times are queued as decimal strings of microseconds; updatedAt keeps the edit time, not
    // the deletion time.
    EXPECT_EQ(payload["deletedAt"], std::to_string(now()));
    EXPECT_EQ(payload["updatedAt"], std::to_string(editedAt));
    EXPECT_EQ(queued(phrase.phraseUuid)->baseVersion, 1);
    // getByUuid gives nothing for a deleted phrase.
    EXPECT_FALSE(useCases().getByUuid({phrase.phraseUuid}));
}

// --- Success: hook first, then the callback -----------------------------------

struct SuccessCase {
    const char* name;
    // Gets the use cases, the UUID of a phrase with one answer, and that answer's time.
    std::function<void(app::PhraseUseCases&, const std::string& phraseUuid,
                       core::UtcMicros answeredAt)>
        run;
    // Hooks expected to be pending when the operation's callback runs.
    std::size_t hooks;
    // gtest prints a parameter through PrintTo, so failures name the case.
    friend void PrintTo(const SuccessCase& row, std::ostream* os) { *os << row.name; }
};

class PhraseSuccessTest : public PhraseStatsTest,
                          public testing::WithParamInterface<SuccessCase> {};

TEST_P(PhraseSuccessTest, StartsTheHookBeforeTheCallback) {
    const db::Phrase phrase = createPhrase();
    const core::UtcMicros answeredAt = now();
    // answer drains, so no hook from setup is still pending when the operation runs.
    answer(phrase.phraseUuid, answeredAt);
    const std::size_t callbacksBefore = callbacks();

    GetParam().run(useCases(), phrase.phraseUuid, answeredAt);

    EXPECT_EQ(callbacks(), callbacksBefore + 1);
    EXPECT_EQ(pendingAtCallback().back(), GetParam().hooks);
    // Draining lets the operation's hooks finish within the test.
    drain();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PhraseSuccessTest,
    testing::Values(
        SuccessCase{"Create",
                    [](auto& cases, const auto&, auto) {
                        // Create needs no existing phrase, so the UUID and time are ignored.
                        cases.create(CreatePhraseInput{kDeckA, "c", ""});
                    },
                    1},
        SuccessCase{"Update",
                    [](auto& cases, const auto& id, auto) {
                        // The update also moves the phrase to the second deck.
                        cases.update(UpdatePhraseInput{id, kDeckB, "c", "q"});
                    },
                    1},
        SuccessCase{
            "Delete",
            [](auto& cases, const auto& id, auto) { cases.deletePhrase(DeletePhraseInput{id}); },
            1},
        SuccessCase{"RecordAnswer",
                    [](auto& cases, const auto& id, auto at) {
                        // One second later, so this is a new answer and not the stored one.
                        cases.recordAnswer(RecordAnswerInput{id, at + kSecond, false});
                    },
                    1},
        SuccessCase{"SetAnswerCorrectness",
                    [](auto& cases, const auto& id, auto at) {
                        cases.setAnswerCorrectness(SetAnswerCorrectnessInput{id, at, true, false});
                    },
                    1},
        SuccessCase{"CancelAnswer",
                    [](auto& cases, const auto& id, auto at) {
                        cases.cancelAnswer(CancelAnswerInput{id, Answer(at, true)});
                    },
                    1},
        SuccessCase{"CancelAndPostpone",
                    [](auto& cases, const auto& id, auto at) {
                        cases.cancelAndPostpone(CancelAndPostponeInput{id, Answer(at, true), 1.0});
                    },
                    1},
        SuccessCase{"PostponeHasNoHook",
                    [](auto& cases, const auto& id, auto) {
                        // Postponing starts no hook, so none is pending at its callback.
                        cases.postpone(PostponeInput{id, 1.0});
                    },
                    0},
        SuccessCase{
            "UnpostponeHasNoHook",
            [](auto& cases, const auto& id, auto) { cases.unpostpone(UnpostponeInput{id}); }, 0}),
    [](const testing::TestParamInfo<SuccessCase>& row) { return row.param.name; });

// --- Failures: nothing written, no hook, no callback --------------------------

struct Prepared {
    // A phrase with one answer at answeredAt.
    std::string live;
    // A phrase that has been deleted, so operations on it must fail.
    std::string deleted;
    core::UtcMicros answeredAt = 0;
};

struct FailureCase {
    const char* name;
    std::function<void(app::PhraseUseCases&, const Prepared&)> run;
    // "{live}", "{deleted}" and "{missing}" stand for the UUIDs.
    std::string text;
    friend void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }
};

class PhraseFailureTest : public PhraseStatsTest,
                          public testing::WithParamInterface<FailureCase> {};

TEST_P(PhraseFailureTest, FailsWithTheTextAndChangesNothing) {
    Prepared prepared;
    prepared.live = createPhrase(kDeckA, "live").phraseUuid;
    prepared.deleted = createPhrase(kDeckA, "deleted").phraseUuid;
    // The setup is drained and the clock then advanced a minute, so a write made by the failing
    // call would change timestamps and show in the snapshot.
    prepared.answeredAt = now();
    answer(prepared.live, prepared.answeredAt);
    useCases().deletePhrase(DeletePhraseInput{prepared.deleted});
    drain();
    advance(kMinute);
    const std::vector<std::string> before = snapshot();
    const std::size_t callbacksBefore = callbacks();

    std::string expected = GetParam().text;
    // Only the first occurrence of each mark is replaced, which is enough for the texts below.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{live}", prepared.live},
                                      {"{deleted}", prepared.deleted},
                                      {"{missing}", kMissingPhrase}}) {
        if (const auto at = expected.find(mark); at != std::string::npos) {
            expected.replace(at, mark.size(), value);
        }
    }
    try {
        GetParam().run(useCases(), prepared);
        // Returning normally is a failure; an exception other than core::Error leaves the test
        // uncaught and fails it.
        ADD_FAILURE() << "no failure";
    } catch (const core::Error& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }

    // No hook may be pending right after the failure.
    EXPECT_EQ(writer().pendingHooks(), 0U);
    EXPECT_EQ(callbacks(), callbacksBefore);
    // Draining first means a hook started by mistake would also show in the snapshot.
    drain();
    EXPECT_EQ(snapshot(), before);
}

const std::string kBothEmpty = "Invalid argument(s): Both cue and content cannot be empty";

INSTANTIATE_TEST_SUITE_P(
    Operations, PhraseFailureTest,
    testing::Values(
        FailureCase{"CreateBothEmpty",
                    [](auto& cases, const auto&) {
                        // Whitespace-only fields count as empty once normalised.
                        cases.create(CreatePhraseInput{kDeckA, " \t ", "\n"});
                    },
                    kBothEmpty},
        FailureCase{"UpdateBothEmpty",
                    [](auto& cases, const auto& p) {
                        cases.update(UpdatePhraseInput{p.live, kDeckA, "", "   "});
                    },
                    kBothEmpty},
        FailureCase{"UpdateMissing",
                    [](auto& cases, const auto&) {
                        cases.update(UpdatePhraseInput{kMissingPhrase, kDeckA, "c", "q"});
                    },
                    "Bad state: Phrase with UUID {missing} does not exist"},
        FailureCase{"RecordAnswerOnDeleted",
                    [](auto& cases, const auto& p) {
                        // A deleted phrase is reported as not existing.
                        cases.recordAnswer(RecordAnswerInput{p.deleted, p.answeredAt, true});
                    },
                    "Bad state: Phrase with UUID {deleted} does not exist"},
        FailureCase{
            "DeleteAgain",
            [](auto& cases, const auto& p) { cases.deletePhrase(DeletePhraseInput{p.deleted}); },
            "Bad state: Phrase with UUID {deleted} does not exist"},
        FailureCase{"PostponeMissing",
                    [](auto& cases, const auto&) {
                        cases.postpone(PostponeInput{kMissingPhrase, 1.0});
                    },
                    "Bad state: Phrase with UUID {missing} does not exist"},
        FailureCase{
            "CancelUnknownAnswer",
            [](auto& cases, const auto& p) {
                // No answer in the history is a day older than the recorded one.
                cases.cancelAnswer(CancelAnswerInput{p.live, Answer(p.answeredAt - kDay, true)});
            },
            "Invalid argument(s) (answerToRemove): No matching answer found in history"},
        FailureCase{"SetCorrectnessOfUnknownTarget",
                    [](auto& cases, const auto& p) {
                        cases.setAnswerCorrectness(
                            SetAnswerCorrectnessInput{p.live, p.answeredAt - kDay, true, false});
                    },
                    "Invalid argument(s) (target): Target answer not found in history"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

}  // namespace
}  // namespace mivor::test
