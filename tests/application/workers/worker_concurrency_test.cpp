// Requests interleave on the worker's one thread: a request waiting for the
// service, a search that yields between its chunks, a pattern too complex to
// search and a recalculation that yields between its pages never hold up the
// requests behind them, a spent budget answers once, and a request's outcome
// leaves before the request behind it starts.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/dto/dict_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "core/app_logger.h"
#include "database/database_connection.h"
#include "database/lock_wait.h"
#include "database/rows/search_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Where a response with this id stands among the messages received; none
// when it has not come.
std::optional<std::size_t> positionOf(const std::vector<app::FromWorker>& messages,
                                      const std::string& requestId) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const bool matches = visit(
            [&](const auto& message) {
                if constexpr (requires {
                                  message.requestId;
                                  message.success;
                              }) {
                    return message.requestId == requestId;
                } else {
                    return false;
                }
            },
            messages[i]);
        if (matches) {
            return i;
        }
    }
    return std::nullopt;
}

// Looks at `done` every 10 ms until it holds; whether it did within `wait`.
// For conditions that no message announces.
template <typename Condition>
bool pollUntil(Condition done, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::size_t countWithId(const std::vector<app::FromWorker>& messages, const std::string& requestId) {
    std::size_t count = 0;
    for (const app::FromWorker& message : messages) {
        if (const auto* lookup = message.getIf<app::DictLookupResponse>();
            lookup != nullptr && lookup->requestId == requestId) {
            ++count;
        }
    }
    return count;
}

class WorkerConcurrencyTest : public WorkerE2eTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWorker()); }

    // A lookup the service answers only after `delay` (its long task ends
    // at once; the start call itself is held).
    app::DictLookupRequest slowLookup(std::chrono::milliseconds delay) {
        service().dictionary().setLongTaskKnobs(LongTaskKnobs{.pollsUntilDone = 0});
        service().addFault(Endpoint::DictLookup, EndpointFault{.delay = delay, .times = 1});
        return app::DictLookupRequest{.dictionaryUuid = FakeDictionary::kDictionaryUuid,
                                      .content = "house"};
    }

    bool waitForResponse(const std::string& requestId) {
        return client().waitFor(
            [&](const auto& messages) { return positionOf(messages, requestId).has_value(); });
    }

    void bulkCreate(const std::string& deck, int count, const std::string& content,
                    const std::string& cue) {
        std::vector<app::BulkPhrase> phrases(static_cast<std::size_t>(count), {content, cue});
        const auto created =
            send(app::PhraseBulkCreateRequest{.deckUuid = deck, .phrases = phrases});
        ASSERT_TRUE(created.success) << created.error.value_or("");
    }
};

TEST_F(WorkerConcurrencyTest, ASettingsReadOvertakesALookupTheServiceHolds) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    const app::DictLookupRequest lookup = slowLookup(2s);
    const app::SettingsGetNightModeRequest read{};

    client().post(lookup);
    client().post(read);

    ASSERT_TRUE(waitForResponse(lookup.requestId));
    const std::vector<app::FromWorker> messages = client().messages();
    const std::optional<std::size_t> readAt = positionOf(messages, read.requestId);
    ASSERT_TRUE(readAt.has_value());
    EXPECT_LT(*readAt, *positionOf(messages, lookup.requestId));
    EXPECT_EQ(service().requestCount(Endpoint::DictLookup), 1);
}

TEST_F(WorkerConcurrencyTest, ASpentBudgetAnswersOnceAndTheLateResultIsDropped) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    app::DictLookupRequest lookup = slowLookup(1s);
    lookup.timeoutMs = 200;

    const auto response = send(lookup);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, std::optional<std::string>("timeout: Request " + lookup.requestId +
                                                         " timed out after 200ms"));
    // Give the held call time to end and its outcome time to be dropped.
    pollUntil([] { return false; }, 1500ms);
    EXPECT_EQ(countWithId(client().messages(), lookup.requestId), 1u);
}

TEST_F(WorkerConcurrencyTest, ACatastrophicPatternFailsAsTooComplexAndFreesTheWorker) {
    const std::string deck = createDeck().deckUuid;
    const std::string catastrophic = std::string(30, 'a') + "!";
    ASSERT_NO_FATAL_FAILURE(bulkCreate(deck, 1000, catastrophic, catastrophic));
    ASSERT_NO_FATAL_FAILURE(bulkCreate(deck, 1000, catastrophic, catastrophic));
    const app::SearchPhrasesRequest search{
        .deckUuid = deck,
        .query = "(a+)+$",
        .options = db::SearchOptions{.mode = db::SearchMode::regex},
        .includeTotalCount = true,
        .queryTag = "catastrophic"};
    const app::SettingsGetNightModeRequest read{};

    client().post(search);
    client().post(read);

    ASSERT_TRUE(waitForResponse(read.requestId));
    const std::optional<app::SearchPhrasesResponse> searched =
        client().awaitResponse<app::SearchPhrasesResponse>(search.requestId);
    ASSERT_TRUE(searched.has_value());
    EXPECT_FALSE(searched->success);
    // The pattern gives up on every value: the search stops at the limit's
    // value instead of crawling through the deck.
    EXPECT_EQ(searched->error,
              std::optional<std::string>("Exception: Regular expression too complex"));
    EXPECT_EQ(searched->queryTag, "catastrophic");
    // An ordinary pattern over the same deck still matches.
    app::SearchPhrasesRequest ordinary = search;
    ordinary.requestId = app::newRequestId();
    ordinary.query = "a!$";
    const auto found = send(ordinary);
    ASSERT_TRUE(found.success) << found.error.value_or("");
    EXPECT_EQ(found.totalCount, 2000);
}

TEST_F(WorkerConcurrencyTest, ASettingsReadIsAnsweredWhileALongSearchRuns) {
    const std::string deck = createDeck().deckUuid;
    // Five chunks' worth of phrases: the search yields to the worker between
    // them.
    for (int i = 0; i < 10; ++i) {
        ASSERT_NO_FATAL_FAILURE(bulkCreate(deck, 1000, "content", "cue"));
    }
    const app::SearchPhrasesRequest search{
        .deckUuid = deck,
        .query = "zz",
        .options = db::SearchOptions{.mode = db::SearchMode::substr},
        .includeTotalCount = true};
    const app::SettingsGetNightModeRequest read{};

    client().post(search);
    client().post(read);

    ASSERT_TRUE(waitForResponse(search.requestId));
    const std::vector<app::FromWorker> messages = client().messages();
    const std::optional<std::size_t> readAt = positionOf(messages, read.requestId);
    ASSERT_TRUE(readAt.has_value());
    EXPECT_LT(*readAt, *positionOf(messages, search.requestId));
    const auto* searched =
        messages[*positionOf(messages, search.requestId)].getIf<app::SearchPhrasesResponse>();
    ASSERT_NE(searched, nullptr);
    EXPECT_TRUE(searched->success) << searched->error.value_or("");
    EXPECT_EQ(searched->totalCount, 0);
}

// Records when the recalculation logs its result, as the number of messages
// the client had received by then.
class RecalculationEnd {
public:
    explicit RecalculationEnd(HeadlessClient& client)
        : m_hook([this, &client](const core::LogRecord& record) {
              if (record.loggerName == "backend" &&
                  record.message.find("recalculateNextRepeatAt: deck") != std::string::npos &&
                  record.message.find("updated=") != std::string::npos) {
                  const std::size_t received = client.messages().size();
                  const std::lock_guard lock(m_mutex);
                  m_line = record.message;
                  m_receivedBefore = received;
              }
          }) {}

    std::optional<std::size_t> receivedBefore() const {
        const std::lock_guard lock(m_mutex);
        return m_receivedBefore;
    }
    std::string line() const {
        const std::lock_guard lock(m_mutex);
        return m_line;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::size_t> m_receivedBefore;
    std::string m_line;
    core::ScopedLogRecordHook m_hook;
};

TEST_F(WorkerConcurrencyTest, ARecalculationPastItsBudgetCommitsEveryPageAndLetsOthersIn) {
    const std::string deck = createDeck().deckUuid;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(bulkCreate(deck, 1000, "phrase", "cue"));
    }
    // Every stored next review time off by 5 s; the queue emptied, so that
    // each rewritten phrase shows as one queued change.
    {
        const auto connection = db::openMivorDatabaseConnection(databasePath().string());
        connection->transaction([&] {
            connection->execute("UPDATE phrases SET next_repeat_at = next_repeat_at + 5000000");
            connection->execute("DELETE FROM outboxes");
        });
    }
    const RecalculationEnd end(client());
    const StopWorkerOnExit stopFirst(client());
    const app::DeckRecalculateNextRepeatAtRequest recalculate{.timeoutMs = 1, .deckUuid = deck};
    const app::SettingsGetNightModeRequest read{};

    client().post(recalculate);
    client().post(read);

    ASSERT_TRUE(pollUntil([&] { return end.receivedBefore().has_value(); }, 60s));
    EXPECT_NE(end.line().find("updated=3000"), std::string::npos) << end.line();
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM outboxes"), 3000);

    const std::vector<app::FromWorker> messages = client().messages();
    const std::optional<std::size_t> timedOutAt = positionOf(messages, recalculate.requestId);
    const std::optional<std::size_t> readAt = positionOf(messages, read.requestId);
    ASSERT_TRUE(timedOutAt.has_value());
    ASSERT_TRUE(readAt.has_value());
    // The time-out answers the request although the work went on to its
    // end; the read posted with it did not wait for that end. (The time-out
    // itself may leave only with the last page: the loop sees the expired
    // timer between two pages, and waking the waiting request takes another.)
    const auto& timedOut = messages[*timedOutAt].get<app::DeckRecalculateNextRepeatAtResponse>();
    EXPECT_FALSE(timedOut.success);
    EXPECT_EQ(timedOut.error,
              std::optional<std::string>("timeout: Request " + recalculate.requestId +
                                         " timed out after 1ms"));
    EXPECT_LT(*readAt, *end.receivedBefore());
    pollUntil([] { return false; }, 200ms);
    std::size_t responses = 0;
    for (const app::FromWorker& message : client().messages()) {
        const auto* response = message.getIf<app::DeckRecalculateNextRepeatAtResponse>();
        responses += (response != nullptr && response->requestId == recalculate.requestId) ? 1 : 0;
    }
    EXPECT_EQ(responses, 1u);
}

// --- Outcomes behind another connection's write lock -------------------------

// Where the start notice of request `requestId` stands among the messages
// received; none when it has not come.
std::optional<std::size_t> startOf(const std::vector<app::FromWorker>& messages,
                                   const std::string& requestId) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (const auto* started = messages[i].getIf<app::RequestStartedNotification>();
            started != nullptr && started->requestId == requestId) {
            return i;
        }
    }
    return std::nullopt;
}

struct LockedWritesCase {
    const char* name;
    // The worker's wait for the lock: shorter than the test holds it (each
    // write gives up), or longer (each write goes through once the lock is
    // let go). The beat shows the first write waiting.
    db::LockWaitTiming lockWait;
    bool writesSucceed;
    friend void PrintTo(const LockedWritesCase& row, std::ostream* os) { *os << row.name; }
};

// Three writes with a read between the first two, queued behind another
// connection's write lock: each one's outcome leaves the worker before the
// request behind it starts, whether it is decided by giving up on the lock
// (a failure, which used to take two more turns of the loop to leave the
// runner) or by the lock's end (a value, which took none).
class WorkerOutcomeTurnsTest : public WorkerE2eTest,
                               public ::testing::WithParamInterface<LockedWritesCase> {
protected:
    void SetUp() override {
        hostOptions().tuning.lockWait = GetParam().lockWait;
        ASSERT_NO_FATAL_FAILURE(startWorker());
        // The database opens with the first request, writing its schema,
        // and the first synchronisation attempt ends logged out: neither
        // may meet the lock.
        ASSERT_TRUE(send(app::SettingsGetNightModeRequest{}).success);
        ASSERT_TRUE(client().waitForInfos(1));
    }

    // Takes the file's write lock as another program would.
    void takeLock() {
        m_other = db::openMivorDatabaseConnection(databasePath().string());
        m_other->execute("BEGIN IMMEDIATE;");
    }

    void releaseLock() { m_other->execute("ROLLBACK;"); }

    bool waitForBeatAfterStartOf(const std::string& requestId) {
        return client().waitFor([&](const std::vector<app::FromWorker>& messages) {
            const std::optional<std::size_t> started = startOf(messages, requestId);
            if (!started) {
                return false;
            }
            for (std::size_t i = *started + 1; i < messages.size(); ++i) {
                if (messages[i].holds<app::DatabaseLockWaitNotification>()) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::unique_ptr<db::DatabaseConnection> m_other;
};

TEST_P(WorkerOutcomeTurnsTest, EachOutcomeLeavesBeforeTheNextRequestStarts) {
    const LockedWritesCase& row = GetParam();
    const app::SettingsSaveNightModeRequest first{.nightMode = true};
    const app::SettingsGetNightModeRequest read{};
    const app::SettingsSaveNightModeRequest second{.nightMode = false};
    const app::SettingsSaveNightModeRequest third{.nightMode = true};
    const std::vector<std::string> order = {first.requestId, read.requestId, second.requestId,
                                            third.requestId};

    takeLock();
    client().post(first);
    client().post(read);
    client().post(second);
    client().post(third);
    if (row.writesSucceed) {
        ASSERT_TRUE(waitForBeatAfterStartOf(first.requestId));
        releaseLock();
    }
    ASSERT_TRUE(client().waitFor([&](const std::vector<app::FromWorker>& messages) {
        return positionOf(messages, third.requestId).has_value();
    }));
    if (!row.writesSucceed) {
        releaseLock();
    }

    const std::vector<app::FromWorker> messages = client().messages();
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const std::optional<std::size_t> answered = positionOf(messages, order[i]);
        const std::optional<std::size_t> nextStarted = startOf(messages, order[i + 1]);
        ASSERT_TRUE(answered.has_value() && nextStarted.has_value()) << "request " << i;
        EXPECT_LT(*answered, *nextStarted) << "request " << i << " is answered after the next starts";
    }
    for (const auto& write : {first, second, third}) {
        const auto response = client().awaitResponse<app::SettingsSaveNightModeResponse>(write.requestId);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->success, row.writesSucceed) << response->error.value_or("");
        if (!row.writesSucceed) {
            EXPECT_THAT(response->error.value_or(""), ::testing::HasSubstr("database is locked"));
        }
    }
    EXPECT_TRUE(client().awaitResponse<app::SettingsGetNightModeResponse>(read.requestId)->success);
}

INSTANTIATE_TEST_SUITE_P(
    Lock, WorkerOutcomeTurnsTest,
    ::testing::Values(
        LockedWritesCase{.name = "WritesGiveUpWhileTheLockIsHeld",
                         .lockWait = {.total = 100ms, .beatInterval = 20ms},
                         .writesSucceed = false},
        LockedWritesCase{.name = "WritesGoThroughAtTheLocksEnd",
                         .lockWait = {.total = 10min, .beatInterval = 20ms},
                         .writesSucceed = true}),
    [](const ::testing::TestParamInfo<LockedWritesCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::test
