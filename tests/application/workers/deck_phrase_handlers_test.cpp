// The deck and phrase handlers end to end: the failure texts the senders
// match on, and what a phrase request leaves behind (outbox rows, a push).

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;

// Used as the UUID of a phrase or deck the tests never create; the expected failure texts embed it
// verbatim.
constexpr const char* kUnknownUuid = "01890a5d-ac96-774b-bcce-b302099a8057";
// UtcMicros counts microseconds, so one second is 1 000 000 and a day is 86 400 of them.
constexpr core::UtcMicros kSecond = 1'000'000;
constexpr core::UtcMicros kHandlerDay = 86'400 * kSecond;

// Builds `count` distinct non-empty pairs, e.g. 1001 gives "phrase 0" to "phrase 1000", all with
// cue "cue", so only the count can make a bulk request fail.
std::vector<app::BulkPhrase> numberedPhrases(int count) {
    std::vector<app::BulkPhrase> phrases;
    for (int i = 0; i < count; ++i) {
        phrases.push_back({"phrase " + std::to_string(i), "cue"});
    }
    return phrases;
}

// --- Texts --------------------------------------------------------------------

// A deck with one phrase answered once, at `answeredAt`.
struct TextsContext {
    std::string deckUuid;
    std::string phraseUuid;
    core::UtcMicros answeredAt = 0;
};

// One failure case: `act` gets the actual text through the running worker, `expected` builds the
// wanted text, possibly from the context's UUIDs, and `name` becomes the test's suffix and what
// PrintTo shows.
struct TextRow {
    std::string name;
    // Sends the failing request and returns its error text.
    std::function<std::string(WorkerE2eTest& test, const TextsContext& context)> act;
    std::function<std::string(const TextsContext& context)> expected;
    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class DeckPhraseTextsTest : public WorkerE2eTest, public ::testing::WithParamInterface<TextRow> {
protected:
    // Each row runs on a fresh worker with one deck, one phrase and one correct answer a minute in
    // the past, which the answer-correctness and cancel rows need in the history.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWorker());
        m_context.deckUuid = createDeck().deckUuid;
        m_context.phraseUuid = createPhrase(m_context.deckUuid, "hola", "hello").phraseUuid;
        m_context.answeredAt = core::systemClock().now() - 60 * kSecond;
        const auto answered =
            send(app::PhraseRecordAnswerRequest{.phraseUuid = m_context.phraseUuid,
                                                .answeredAt = m_context.answeredAt,
                                                .correct = true});
        ASSERT_TRUE(answered.success) << answered.error.value_or("");
    }

    TextsContext m_context;
};

// Also checks that the request failed; a response without an error text yields "<no error>", which
// matches no expected text, so the row fails visibly.
template <typename Response>
std::string errorOf(const Response& response) {
    EXPECT_FALSE(response.success);
    return response.error.value_or("<no error>");
}

TEST_P(DeckPhraseTextsTest, AnswersTheOperationsText) {
    const TextRow& row = GetParam();
    EXPECT_EQ(row.act(*this, m_context), row.expected(m_context));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DeckPhraseTextsTest,
    ::testing::Values(
        TextRow{"unknownPhrase",
                [](WorkerE2eTest& test, const TextsContext&) {
                    return errorOf(test.send(app::PhraseRecordAnswerRequest{
                        .phraseUuid = kUnknownUuid, .answeredAt = 1, .correct = true}));
                },
                [](const TextsContext&) {
                    return std::string("Bad state: Phrase with UUID ") + kUnknownUuid +
                           " does not exist";
                }},
        TextRow{"unknownDeck",
                [](WorkerE2eTest& test, const TextsContext&) {
                    return errorOf(test.send(app::DeckUpdateRequest{
                        .deckUuid = kUnknownUuid, .name = "Renamed", .sourceLanguage = "eng"}));
                },
                [](const TextsContext&) {
                    return std::string("Bad state: Deck with UUID ") + kUnknownUuid +
                           " does not exist";
                }},
        TextRow{"targetAnswerMissing",
                [](WorkerE2eTest& test, const TextsContext& context) {
                    return errorOf(test.send(app::PhraseSetAnswerCorrectnessRequest{
                        .phraseUuid = context.phraseUuid,
                        // Far enough from the one answer that no rounding
                        // of the stored history makes them one.
                        .answer = core::Answer(context.answeredAt - 100 * kHandlerDay, true),
                        .correct = false}));
                },
                [](const TextsContext&) {
                    return std::string(
                        "Invalid argument(s) (target): Target answer not found in history");
                }},
        TextRow{"answerToRemoveMissing",
                [](WorkerE2eTest& test, const TextsContext& context) {
                    // Same time as the stored answer but marked incorrect, while the stored one
                    // was correct, so no matching answer is found.
                    return errorOf(test.send(app::PhraseCancelAnswerRequest{
                        .phraseUuid = context.phraseUuid,
                        .answer = core::Answer(context.answeredAt, false),
                        .hours = 0.0}));
                },
                [](const TextsContext&) {
                    return std::string(
                        "Invalid argument(s) (answerToRemove): No matching answer found in "
                        "history");
                }},
        TextRow{"bothTextsEmpty",
                [](WorkerE2eTest& test, const TextsContext& context) {
                    // Whitespace-only content and cue both count as empty, which gives the
                    // both-empty text rather than a created phrase.
                    return errorOf(test.send(app::PhraseCreateRequest{
                        .deckUuid = context.deckUuid, .content = "  ", .cue = "\t"}));
                },
                [](const TextsContext&) {
                    return std::string("Invalid argument(s): Both cue and content cannot be empty");
                }},
        TextRow{"bulkCreateOverLimit",
                [](WorkerE2eTest& test, const TextsContext& context) {
                    // One phrase over the limit named in the expected text.
                    return errorOf(test.send(app::PhraseBulkCreateRequest{
                        .deckUuid = context.deckUuid, .phrases = numberedPhrases(1001)}));
                },
                [](const TextsContext&) {
                    return std::string(
                        "Invalid argument(s): Cannot bulk create more than 1000 phrases at once");
                }}),
    [](const ::testing::TestParamInfo<TextRow>& row) { return row.param.name; });

class DeckPhraseHandlersTest : public WorkerE2eTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWorker()); }

    // Counts the deck's phrases through the list request with includeTotalCount; -1 stands for a
    // missing total, which never equals a real count.
    std::int64_t liveCount(const std::string& deckUuid) {
        const auto listed = send(app::PhraseListByDeckRequest{
            .deckUuid = deckUuid, .page = 0, .includeTotalCount = true});
        EXPECT_TRUE(listed.success) << listed.error.value_or("");
        return listed.totalCount.value_or(-1);
    }

    // Queued phrase changes only: the statistics that an answer or a new
    // phrase updates in the background queue rows of their own.
    std::int64_t phraseOutboxRows() const {
        return queryInteger("SELECT COUNT(*) FROM outboxes WHERE object_type = 'phrase'");
    }
};

// Three pairs that are empty once whitespace is trimmed: the request succeeds, yet no phrase is
// listed and no phrase outbox row is queued.
TEST_F(DeckPhraseHandlersTest, BulkCreateOfOnlyEmptyPairsSucceedsAndWritesNothing) {
    const std::string deck = createDeck().deckUuid;
    const std::int64_t queuedBefore = phraseOutboxRows();

    const auto created = send(app::PhraseBulkCreateRequest{
        .deckUuid = deck, .phrases = {{"", ""}, {"  ", "\n"}, {"\t", " "}}});

    EXPECT_TRUE(created.success) << created.error.value_or("");
    EXPECT_EQ(liveCount(deck), 0);
    EXPECT_EQ(phraseOutboxRows(), queuedBefore);
}

// --- Phrases ------------------------------------------------------------------

TEST_F(DeckPhraseHandlersTest, GettingAnUnknownOrDeletedPhraseSucceedsWithoutOne) {
    const std::string deck = createDeck().deckUuid;
    const std::string phrase = createPhrase(deck, "hola", "hello").phraseUuid;
    // A deleted phrase and a never-created UUID must answer alike: success with no phrase.
    ASSERT_TRUE(send(app::PhraseDeleteRequest{.phraseUuid = phrase}).success);

    for (const std::string& uuid : {phrase, std::string(kUnknownUuid)}) {
        const auto got = send(app::PhraseGetByUuidRequest{.phraseUuid = uuid});
        EXPECT_TRUE(got.success) << uuid << ": " << got.error.value_or("");
        EXPECT_FALSE(got.phrase.has_value()) << uuid;
    }
}

TEST_F(DeckPhraseHandlersTest, RecordingAnAnswerQueuesOneOutboxRowOnlyForAKnownPhrase) {
    const std::string deck = createDeck().deckUuid;
    const std::string phrase = createPhrase(deck, "hola", "hello").phraseUuid;
    // As after a push: nothing queued.
    executeSql("DELETE FROM outboxes");

    // An unknown phrase fails and must queue nothing, so the count checked right after stays at
    // zero.
    const auto unknown = send(app::PhraseRecordAnswerRequest{
        .phraseUuid = kUnknownUuid, .answeredAt = core::systemClock().now(), .correct = true});
    ASSERT_FALSE(unknown.success);
    EXPECT_EQ(phraseOutboxRows(), 0);

    const core::UtcMicros answeredAt = core::systemClock().now();
    // Exactly one phrase row is expected for this answer, since the outbox was emptied before.
    const auto known = send(app::PhraseRecordAnswerRequest{
        .phraseUuid = phrase, .answeredAt = answeredAt, .correct = true});
    ASSERT_TRUE(known.success) << known.error.value_or("");
    EXPECT_EQ(phraseOutboxRows(), 1);
    // The queued row carries the phrase as answered.
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM outboxes WHERE object_type = 'phrase' AND "
                           "object_data LIKE '%" +
                           std::to_string(answeredAt) + "%'"),
              1);
}

// Logging in first is what makes the worker push queued changes to the fake service.
TEST_F(DeckPhraseHandlersTest, LoggedInTheAnswerReachesTheServiceThroughTheWakeUpsPush) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string deck = createDeck().deckUuid;
    const std::string phrase = createPhrase(deck, "hola", "hello").phraseUuid;
    const core::UtcMicros answeredAt = core::systemClock().now();

    ASSERT_TRUE(send(app::PhraseRecordAnswerRequest{
                         .phraseUuid = phrase, .answeredAt = answeredAt, .correct = true})
                    .success);

    // The service stores the phrase as pushed; the answer shows in its last
    // answer time (int64 members travel as decimal texts).
    const std::string expected = std::to_string(answeredAt);
    // Polls the fake service every 20 ms until the stored phrase's lastAnsweredAt contains the
    // answer time or kPatience runs out; `seen` keeps the last value so a timeout reports what
    // arrived.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto stored = service().sync().get(SyncKind::Phrase, phrase)) {
            const FakeJson& message = stored->message;
            if (message.contains("lastAnsweredAt")) {
                seen = message["lastAnsweredAt"].dump();
                // dump() gives the JSON form with its quotes, so the match is by substring rather
                // than equality.
                if (seen.find(expected) != std::string::npos) {
                    break;
                }
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(seen.find(expected), std::string::npos) << "last seen: " << seen;
    // GE rather than EQ: the test only needs the push to have happened at least once.
    EXPECT_GE(service().requestCount(Endpoint::SyncPush), 1);
}

}  // namespace
}  // namespace mivor::test
