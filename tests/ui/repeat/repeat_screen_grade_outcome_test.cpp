// A grade shows the worker's own outcome and nothing else: an answer the
// worker stores moves the review on however long it waited its turn, and
// one the worker failed (or a stuck worker never answered) leaves the phrase
// to be graded again, with nothing counted as stored. The requests wait
// under the client's own limit, as in the program; only the worker is
// scripted, and the test sends its signs of progress.

#include "repeat_screen_fixture.h"

#include "core/answer_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui::repeat_test {
namespace {

// How the worker answers the record of the grade.
enum class Worker {
    // At once.
    answers,
    // Busy but making progress: the record waits its turn, then for the
    // database's lock, 72 s in all (past the record's limit of 62 s, once
    // counted from the send alone), then is stored.
    answersLate,
    // As answersLate, with a later answer of the phrase (another device's,
    // pulled by a sync) already stored when the record runs.
    answersLateBehindALaterAnswer,
    // With a failure of its own.
    fails,
    // Stuck: neither the record nor any read behind it is ever answered, so
    // each fails at its limit.
    stuck,
    // Gone: the client fails every request at once.
    ended,
};

struct OutcomeRow {
    const char* name;
    Worker worker;
    // What the red bar starts with; empty: no failure is shown.
    const char* failure;
    friend void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenGradeOutcomeTest : public RepeatScreenTest, public testing::WithParamInterface<OutcomeRow> {
protected:
    RepeatScreenGradeOutcomeTest() {
        m_world.due[kD1] = {kP1, kP2, kP4};
        m_client.playTheWorker();
        settle();
    }

    // The worker busy with the record for 72 s, never silent for long: 60 s
    // on the work queued ahead of it, which waits for another connection's
    // lock on the database with a beat each second; then it takes the
    // record up, whose write waits 9 s for the lock in turn, and writes for
    // 3 s more. Each step moves the client's clock on by a second.
    void workBusilyOn(const std::string& recordId) {
        const auto beatFor = [this](int seconds) {
            for (int second = 0; second < seconds; ++second) {
                m_timers.advance(1s);
                m_client.workerSends(app::DatabaseLockWaitNotification{});
            }
        };
        beatFor(60);
        m_client.workerSends(app::RequestStartedNotification{.requestId = recordId});
        beatFor(9);
        m_timers.advance(3s);
        settle();
    }

    std::size_t answerItems() const {
        return static_cast<std::size_t>(
            std::count_if(m_world.historyItems.begin(), m_world.historyItems.end(), [](const auto& item) {
                return item.historyType == input_history::v1::HISTORY_TYPE_ANSWER;
            }));
    }

    // The answers of P1 the worker holds.
    std::size_t storedAnswersOfP1() const {
        const auto& list = m_world.answers.at(kD1);
        return static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const core::Answer& answer) { return answer.phraseUuid == kP1; }));
    }

    bool failureShown() const {
        return m_log.containsStartingWith("main", core::LogLevel::severe, "Failed to record answer");
    }
};

TEST_P(RepeatScreenGradeOutcomeTest, TheScreenShowsTheWorkersOwnOutcome) {
    const OutcomeRow& row = GetParam();
    open();
    ASSERT_EQ(cue(), "Good morning");
    const std::size_t storedBefore = storedAnswersOfP1();

    switch (row.worker) {
        case Worker::answers:
            break;
        case Worker::answersLate:
        case Worker::answersLateBehindALaterAnswer:
            m_world.busy = is<app::PhraseRecordAnswerRequest>;
            break;
        case Worker::fails:
            m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
                return is<app::PhraseRecordAnswerRequest>(request) ? std::optional<std::string>(kMalformed)
                                                                   : std::nullopt;
            };
            break;
        case Worker::stuck:
            m_hold = [](const app::ToWorker&) { return true; };
            break;
        case Worker::ended:
            m_world.ownOutcome = [](const app::ToWorker&) -> std::optional<Outcome> {
                return test::clientFailure(core::StateError("Backend isolate exited unexpectedly"));
            };
            break;
    }
    clickCorrect();
    settle();
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    // The grade shows at once, before the worker has it.
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));

    if (row.worker == Worker::answersLate || row.worker == Worker::answersLateBehindALaterAnswer) {
        const auto record = std::find_if(m_client.sent.begin(), m_client.sent.end(), [](const auto& item) {
            return is<app::PhraseRecordAnswerRequest>(item.message);
        });
        ASSERT_LT(record->limit, 72s) << "the worker should be busy past the record's limit";
        const std::string recordId = record->requestId;
        workBusilyOn(recordId);
        // Still waiting, and saying nothing false meanwhile.
        EXPECT_TRUE(screen().busy());
        EXPECT_FALSE(failureShown());
        EXPECT_EQ(cue(), "Good morning");
        if (row.worker == Worker::answersLateBehindALaterAnswer) {
            const core::Answer later(kNow + 30 * kSecond, false, kP1);
            db::Phrase& phrase = m_world.phrases.at(kP1);
            phrase.answers = core::encodeAnswerHistory({later});
            phrase.lastAnsweredAt = later.timestamp;
            m_world.answers[kD1].insert(m_world.answers[kD1].begin(), later);
        }
        release(is<app::PhraseRecordAnswerRequest>);
    } else if (row.worker == Worker::stuck) {
        // The record's limit (the write's budget and a margin): the failure
        // is said then, with nothing read first.
        m_timers.advance(62s);
        settle();
    }

    const bool stored = *row.failure == '\0';
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(failureShown(), !stored);
    if (!stored) {
        EXPECT_TRUE(m_log.containsStartingWith("main", core::LogLevel::severe, row.failure))
            << "expected a bar starting " << row.failure;
    }
    EXPECT_EQ(answerItems(), stored ? 1U : 0U);
    if (stored) {
        // Stored once, and never offered again.
        EXPECT_EQ(cue(), "Thank you");
        const std::size_t later = row.worker == Worker::answersLateBehindALaterAnswer ? 1 : 0;
        EXPECT_EQ(storedAnswersOfP1(), storedBefore + 1 + later);
        EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
        ASSERT_FALSE(screen().answers().empty());
        EXPECT_EQ(screen().answers().front().phraseUuid, std::optional<std::string>(kP1));
        return;
    }
    // Not stored: the same phrase takes a grade again, recorded once more.
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(storedAnswersOfP1(), storedBefore);
    EXPECT_TRUE(screen().reviewPanel()->gradingOpen());
    m_hold = {};
    m_world.fail = {};
    m_world.ownOutcome = {};
    m_clock.advance(kSecond);
    clickWrong();
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
    EXPECT_EQ(storedAnswersOfP1(), storedBefore + 1);
    EXPECT_EQ(answerItems(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatScreenGradeOutcomeTest,
    testing::Values(OutcomeRow{"StoredAtOnce", Worker::answers, ""},
                    OutcomeRow{"StoredPastTheOldLimit", Worker::answersLate, ""},
                    OutcomeRow{"StoredPastTheOldLimitBehindALaterAnswer", Worker::answersLateBehindALaterAnswer, ""},
                    OutcomeRow{"FailedByTheWorker", Worker::fails,
                               "Failed to record answer: database disk image is malformed"},
                    OutcomeRow{"StuckWorker", Worker::stuck,
                               "Failed to record answer: TimeoutException after 0:01:02.000000: Request "},
                    OutcomeRow{"EndedWorker", Worker::ended,
                               "Failed to record answer: Bad state: Backend isolate exited unexpectedly"}),
    [](const testing::TestParamInfo<OutcomeRow>& row) { return std::string(row.param.name); });

// --- A read of the phrase overtaken by a grade ------------------------------------

// What another screen did to the kept phrase before the review came back.
enum class Meanwhile { deleted, edited };

struct OvertakenRow {
    const char* name;
    Meanwhile change;
    friend void PrintTo(const OvertakenRow& row, std::ostream* os) { *os << row.name; }
};

// Entered again, the review reads its kept phrase anew; the user grades the
// phrase before that read answers. Whatever the read finds, it neither
// redraws the phrase nor moves the review on under the grade: the grade's
// own outcome decides, and a grade refused for want of the phrase moves on
// with no red bar.
class RepeatScreenOvertakenReadTest : public RepeatScreenTest, public testing::WithParamInterface<OvertakenRow> {};

TEST_P(RepeatScreenOvertakenReadTest, AReadOvertakenByAGradeChangesNothingUnderIt) {
    const OvertakenRow& row = GetParam();
    open();
    ASSERT_EQ(cue(), "Good morning");
    m_hold = [](const app::ToWorker& request) { return is<app::PhraseGetByUuidRequest>(request); };
    reenter();
    ASSERT_EQ(cue(), "Good morning");
    ASSERT_EQ(count<app::PhraseGetByUuidRequest>(), 1U);
    if (row.change == Meanwhile::deleted) {
        m_world.phrases.erase(kP1);
        std::erase(m_world.due[kD1], kP1);
        m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
            if (is<app::PhraseRecordAnswerRequest>(request)) {
                return "Bad state: Phrase with UUID " + kP1 + " does not exist";
            }
            return std::nullopt;
        };
    } else {
        m_world.phrases.at(kP1).cue = "Good day";
    }
    m_hold = [](const app::ToWorker& request) {
        return is<app::PhraseGetByUuidRequest>(request) || is<app::PhraseRecordAnswerRequest>(request);
    };
    clickCorrect();
    settle();
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    const std::size_t dueLists = count<app::DeckGetPhrasesForReviewRequest>();

    release(is<app::PhraseGetByUuidRequest>);
    settle();
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueLists);
    EXPECT_TRUE(screen().busy());

    m_hold = {};
    release(is<app::PhraseRecordAnswerRequest>);
    settle();
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_FALSE(m_log.containsStartingWith("main", core::LogLevel::severe, "Failed to record answer"));
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenOvertakenReadTest,
                         testing::Values(OvertakenRow{"Deleted", Meanwhile::deleted},
                                         OvertakenRow{"Edited", Meanwhile::edited}),
                         [](const testing::TestParamInfo<OvertakenRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::repeat_test
