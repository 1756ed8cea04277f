/*
 * Drives BackendClient against a fake worker channel that records what the client posts and lets a
 * test inject worker messages, with virtual timers and an in-memory secret store. The fixture
 * builds the client, and each helper pumps the event loop after acting so the client's reaction is
 * visible at the next assertion. Parameter tables cover how start-up ends, how a request's time
 * limit is counted against worker progress, and how worker secret-store requests are answered.
 * Plain tests cover routing replies by request id, notifications, idle wake-ups, disposal and the
 * order of queued token operations.
 */
#include "ui/common/backend_client_io.h"

#include "recording_worker_channel.h"
#include "manual_ui_timers.h"
#include "holdable_secret_store.h"
#include "qt_printers.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Keys under which the token storage keeps the two tokens in the store; the secret-store rows
// compare store entries against them before and after each request.
const QString kClientAccess = QStringLiteral("mivor_access_token");
const QString kClientRefresh = QStringLiteral("mivor_refresh_token");

// A client over a fake channel, virtual timers and a secret store in memory.
class BackendClientTest : public testing::Test {
protected:
    // Pointing the client at m_timers puts every limit it sets on virtual time, and the path
    // callback reads m_paths when called, so a test may change m_paths before starting the client.
    BackendClientTest() {
        BackendClientOptions options;
        options.timers = &m_timers;
        options.platformPaths = [this] { return m_paths; };
        // The error and info callbacks only record message text, which tests compare against the
        // expected sequences.
        m_client = std::make_unique<BackendClient>(
            std::make_unique<test::RecordingWorkerChannel>(m_channel),
            [this](const app::BackendErrorNotification& n) { m_errors.push_back(n.message); },
            [this](const app::BackendInfoNotification& n) { m_infos.push_back(n.message); },
            std::make_shared<SecretStoreTokenStorage>("mivor", m_store), std::move(options));
    }

    ~BackendClientTest() override {
        // Waits the test left open end with the client.
        m_client.reset();
        // Resetting the client first lets any wait it ends by being destroyed settle during this
        // final pump, before the probes and the fake channel go away.
        test::pumpEvents();
    }

    // Starts initialisation and pumps once so the start-up record reaches the channel; the probe
    // stays pending until the worker reports or the start-up limit passes.
    test::TaskProbe<void> startInitialize() {
        test::TaskProbe<void> probe(m_client->initialize("mivor", "/data/mivor/mivor.db", "/data/mivor"));
        test::pumpEvents();
        return probe;
    }

    // Injecting a worker message and pumping right after means the client has handled it by the
    // time the caller asserts.
    void workerSends(app::FromWorker message) {
        m_channel->workerSends(std::move(message));
        test::pumpEvents();
    }

    // Uses ASSERT, so a start that does not finish cleanly ends the calling test at this point.
    void startReady() {
        auto probe = startInitialize();
        workerSends(app::BackendReadyNotification{});
        ASSERT_TRUE(probe.done());
        ASSERT_FALSE(probe.failed()) << probe.errorText();
    }

    // The id of the n-th request the client posted.
    template <typename Request>
    std::string postedId(std::size_t index) {
        // An index past the end yields an empty id, so a test that expects a post that did not
        // happen fails on a mismatch instead of reading out of range.
        const auto requests = m_channel->postedOf<Request>();
        return index < requests.size() ? requests[index].requestId : std::string();
    }

    test::ManualUiTimers m_timers;
    // Shared because the client owns the channel object while the test still has to read what was
    // posted and inject messages.
    std::shared_ptr<test::RecordingWorkerChannelLog> m_channel = std::make_shared<test::RecordingWorkerChannelLog>();
    std::shared_ptr<test::HoldableSecretStore> m_store = std::make_shared<test::HoldableSecretStore>();
    // Field order is downloads, temporary, application support, as the start-up record test reads
    // them back.
    PlatformPaths m_paths{"/home/u/Downloads", "/tmp", "/home/u/.local/share/mivor"};
    std::vector<std::string> m_errors;
    std::vector<std::string> m_infos;
    std::unique_ptr<BackendClient> m_client;
};

// --- Start-up ----------------------------------------------------------------

struct ClientStartupRow {
    // Also names the generated test case through the generator passed to the instantiation below.
    const char* name;
    // What the worker (or the clock) does after the transport started.
    std::function<void(test::RecordingWorkerChannelLog&, test::ManualUiTimers&)> act;
    // The failure text; absent: the start succeeds.
    std::optional<std::string> failure;
    friend void PrintTo(const ClientStartupRow& row, std::ostream* os) { *os << row.name; }
};

// The parameter fixture starts every row from the same freshly built client.
class BackendClientStartupTest : public BackendClientTest, public testing::WithParamInterface<ClientStartupRow> {};

TEST_P(BackendClientStartupTest, EndsAsTheWorkerReports) {
    const ClientStartupRow& row = GetParam();
    auto probe = startInitialize();
    // Until the worker or the clock acts, initialisation stays pending.
    ASSERT_FALSE(probe.done());
    row.act(*m_channel, m_timers);
    test::pumpEvents();

    ASSERT_TRUE(probe.done());
    if (row.failure) {
        EXPECT_EQ(probe.errorText(), *row.failure);
        EXPECT_FALSE(m_client->initialized());
    } else {
        EXPECT_FALSE(probe.failed()) << probe.errorText();
        EXPECT_TRUE(m_client->initialized());
    }
    // A start-up failure is the caller's, not a runtime error.
    EXPECT_TRUE(m_errors.empty());
}

// Each row stands for one way start-up can end. Ready and ReadyJustInTime succeed; ReadyJustInTime
// arrives at 29999 ms, one millisecond inside the 30 s start-up limit. An error notification, a
// worker failure and a worker exit each fail the start with their own Bad state text, and Silence
// reaches the limit at exactly 30 s.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackendClientStartupTest,
    testing::Values(
        ClientStartupRow{"Ready", [](auto& worker, auto&) { worker.workerSends(app::BackendReadyNotification{}); }, std::nullopt},
        ClientStartupRow{"ErrorNotification",
                   [](auto& worker, auto&) { worker.workerSends(app::BackendErrorNotification{"boom"}); },
                   "Bad state: Backend error during startup: boom"},
        ClientStartupRow{"UncaughtWorkerError", [](auto& worker, auto&) { worker.workerSends(app::WorkerFailed{"x"}); },
                   "Bad state: Backend isolate failed during startup: x"},
        ClientStartupRow{"WorkerExited", [](auto& worker, auto&) { worker.workerSends(app::WorkerExited{}); },
                   "Bad state: Backend isolate exited before initialization completed"},
        ClientStartupRow{"Silence", [](auto&, auto& timers) { timers.advance(30s); },
                   "TimeoutException after 0:00:30.000000: Backend did not become ready within 30s"},
        ClientStartupRow{"ReadyJustInTime",
                   [](auto& worker, auto& timers) {
                       // One millisecond before the start-up limit the wait is still open, so this
                       // late ready notification still completes the start.
                       timers.advance(29999ms);
                       worker.workerSends(app::BackendReadyNotification{});
                   },
                   std::nullopt}),
    [](const testing::TestParamInfo<ClientStartupRow>& row) { return std::string(row.param.name); });

TEST_F(BackendClientTest, StartupRecordCarriesThePathsAndAbsentDirectories) {
    // Clearing one directory before start shows that an absent path reaches the start-up record as
    // nullopt instead of being dropped or filled in.
    m_paths.applicationSupport = std::nullopt;
    auto probe = startInitialize();
    // The recorded start-up record is read while holding the log's mutex.
    const std::lock_guard lock(m_channel->mutex);
    ASSERT_TRUE(m_channel->init.has_value());
    const app::BackendWorkerInit& init = *m_channel->init;
    EXPECT_EQ(init.databasePath, "/data/mivor/mivor.db");
    EXPECT_EQ(init.documentsPath, "/data/mivor");
    EXPECT_EQ(init.appPrefix, "mivor");
    EXPECT_EQ(init.downloadsPath, std::optional<std::string>("/home/u/Downloads"));
    EXPECT_EQ(init.temporaryPath, std::optional<std::string>("/tmp"));
    EXPECT_EQ(init.applicationSupportPath, std::nullopt);
}

// For a list, only the first element counts, so a null first element gives "unknown error" even
// with a stack trace behind it; an empty single optional gives the same text.
TEST(BackendClientWorkerErrorTest, DescribesTheFirstElementOrTheText) {
    EXPECT_EQ(BackendClient::describeWorkerError(std::vector<std::optional<std::string>>{"x", "stack"}), "x");
    EXPECT_EQ(BackendClient::describeWorkerError(std::vector<std::optional<std::string>>{std::nullopt, "stack"}),
              "unknown error");
    EXPECT_EQ(BackendClient::describeWorkerError(std::optional<std::string>("y")), "y");
    EXPECT_EQ(BackendClient::describeWorkerError(std::optional<std::string>()), "unknown error");
}

// --- Requests ----------------------------------------------------------------

TEST_F(BackendClientTest, RefusesRequestsBeforeReadyAndAfterMarkDisposing) {
    // Before ready, send fails at once with a Bad state error and posts nothing.
    test::TaskProbe<app::DeckGetAllResponse> early(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();
    ASSERT_TRUE(early.done());
    EXPECT_EQ(early.errorText(), "Bad state: BackendClient.send() called before initialization");

    startReady();
    // After markDisposing, sending is refused even though the client is fully started.
    m_client->markDisposing();
    test::TaskProbe<app::DeckGetAllResponse> late(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();
    ASSERT_TRUE(late.done());
    EXPECT_EQ(late.errorText(), "Bad state: BackendClient.send() called after dispose");
    // Neither refused request got as far as the channel.
    EXPECT_TRUE(m_channel->postedOf<app::DeckGetAllRequest>().empty());
}

TEST_F(BackendClientTest, ResponsesInReverseOrderReachTheirOwnCallers) {
    startReady();
    test::TaskProbe<app::SettingsGetNightModeResponse> first(m_client->send(app::SettingsGetNightModeRequest{}));
    test::TaskProbe<app::SettingsGetNightModeResponse> second(m_client->send(app::SettingsGetNightModeRequest{}));
    test::pumpEvents();
    const std::string firstId = postedId<app::SettingsGetNightModeRequest>(0);
    const std::string secondId = postedId<app::SettingsGetNightModeRequest>(1);
    // Two identical requests still get distinct ids, and both count as pending until answered.
    ASSERT_NE(firstId, secondId);
    EXPECT_EQ(m_client->pendingCount(), 2u);

    // Fields in order: requestId, success, error, nightMode; answering the second first shows
    // routing goes by id, not by the order sent.
    workerSends(app::SettingsGetNightModeResponse{secondId, true, std::nullopt, false});
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(first.done());
    // A failed response is a response: the caller reads its flag.
    workerSends(app::SettingsGetNightModeResponse{firstId, false, "E", std::nullopt});

    ASSERT_TRUE(first.done());
    EXPECT_EQ(first.value().requestId, firstId);
    EXPECT_FALSE(first.value().success);
    EXPECT_EQ(first.value().error, std::optional<std::string>("E"));
    EXPECT_EQ(second.value().requestId, secondId);
    EXPECT_EQ(second.value().nightMode, std::optional<bool>(false));
    // Both answers have cleared their entries, the failed one included.
    EXPECT_EQ(m_client->pendingCount(), 0u);
}

TEST_F(BackendClientTest, TimesOutAfterTheLimitInWholeSecondsAndDropsTheLateResponse) {
    startReady();
    // A limit of 1900 ms: the error text shows the exact duration, 0:00:01.900000, but the message
    // counts whole seconds, so 1900 ms reads as "after 1s".
    test::TaskProbe<app::DeckGetAllResponse> probe(m_client->send(app::DeckGetAllRequest{}, 1900ms));
    test::pumpEvents();
    const std::string id = postedId<app::DeckGetAllRequest>(0);

    // At 1899 ms the request is still waiting; the final millisecond brings it to its limit.
    m_timers.advance(1899ms);
    test::pumpEvents();
    EXPECT_FALSE(probe.done());
    m_timers.advance(1ms);
    test::pumpEvents();
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.errorText(), "TimeoutException after 0:00:01.900000: Request " + id + " timed out after 1s");
    EXPECT_EQ(m_client->pendingCount(), 0u);

    // A response arriving after its request timed out finds no pending entry and is dropped
    // without reaching the error callback.
    workerSends(app::DeckGetAllResponse{id, true, std::nullopt, std::vector<db::Deck>{}});
    EXPECT_EQ(m_client->pendingCount(), 0u);
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(BackendClientTest, WorkerExitAfterReadyFailsPendingRequestsAndLaterOnesTimeOut) {
    startReady();
    test::TaskProbe<app::DeckGetAllResponse> pending(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();

    // An exit after ready fails each pending request with Bad state, reports the exit once to the
    // error callback, and leaves the client counted as initialised.
    workerSends(app::WorkerExited{});
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.errorText(), "Bad state: Backend isolate exited unexpectedly");
    EXPECT_EQ(m_errors, std::vector<std::string>{"Backend isolate exited unexpectedly"});
    EXPECT_TRUE(m_client->initialized());

    test::TaskProbe<app::DeckGetAllResponse> later(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();
    const std::string id = postedId<app::DeckGetAllRequest>(1);
    // A later request finds no worker to answer it and runs out its default limit, which this
    // shows to be 10 s.
    m_timers.advance(10s);
    test::pumpEvents();
    ASSERT_TRUE(later.done());
    EXPECT_EQ(later.errorText(), "TimeoutException after 0:00:10.000000: Request " + id + " timed out after 10s");
}

// --- How a request's limit is counted -------------------------------------------
//
// Two requests go out at once: `other`, then `watched` (limit 10 s). The
// worker may do its work one request after another, so `watched` may wait
// its turn; the rows play what the worker sends meanwhile on virtual time
// and say when and how `watched` ends.

enum class WorkerSays {
    nothing,
    startsOther,
    answersOther,
    startsWatched,
    answersWatched,
    // Stands for the worker's DatabaseLockWaitNotification, a sign that its thread is blocked on
    // the database lock.
    waitsForTheDatabase,
    informs,
    // The worker asking the client for a stored token, itself a message arriving from the worker.
    asksTheSecretStore,
    fails,
    exits,
};

// The test advances virtual time by `after`, then has the worker send `then`.
struct LimitStep {
    std::chrono::milliseconds after;
    WorkerSays then = WorkerSays::nothing;
};

// How `watched` finished: a normal answer, its own timeout, or failure because the worker exited.
enum class WatchedEnd { answered, timedOut, exited };

struct LimitRow {
    const char* name;
    std::vector<LimitStep> steps;
    WatchedEnd end;
    // Virtual time at the step after which `watched` had ended.
    std::int64_t endsAtMs;
    friend void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.name; }
};

class BackendClientLimitTest : public BackendClientTest, public testing::WithParamInterface<LimitRow> {};

TEST_P(BackendClientLimitTest, FailsOnlyWhenTheWorkerStopsMakingProgressOnTheRequest) {
    const LimitRow& row = GetParam();
    startReady();
    // Times in the rows are counted from here, just after ready, so endsAtMs does not include the
    // start-up.
    const std::int64_t start = m_timers.nowMs();
    test::TaskProbe<app::DeckGetAllResponse> other(m_client->send(app::DeckGetAllRequest{}));
    test::TaskProbe<app::DeckGetAllResponse> watched(m_client->send(app::DeckGetAllRequest{}, 10s));
    test::pumpEvents();
    const std::string otherId = postedId<app::DeckGetAllRequest>(0);
    const std::string watchedId = postedId<app::DeckGetAllRequest>(1);
    // Builds a successful empty deck list as the answer for a given id.
    const auto answer = [](const std::string& id) {
        return app::DeckGetAllResponse{id, true, std::nullopt, std::vector<db::Deck>{}};
    };

    std::optional<std::int64_t> endedAt;
    for (const LimitStep& step : row.steps) {
        m_timers.advance(step.after);
        test::pumpEvents();
        switch (step.then) {
            case WorkerSays::nothing: break;
            case WorkerSays::startsOther: workerSends(app::RequestStartedNotification{otherId}); break;
            case WorkerSays::answersOther: workerSends(answer(otherId)); break;
            case WorkerSays::startsWatched: workerSends(app::RequestStartedNotification{watchedId}); break;
            case WorkerSays::answersWatched: workerSends(answer(watchedId)); break;
            case WorkerSays::waitsForTheDatabase: workerSends(app::DatabaseLockWaitNotification{}); break;
            case WorkerSays::informs: workerSends(app::BackendInfoNotification{"hello"}); break;
            case WorkerSays::asksTheSecretStore:
                workerSends(app::SecureStorageGetRequest{"g", app::SecureStorageKey::accessToken});
                break;
            case WorkerSays::fails: workerSends(app::WorkerFailed{"broke"}); break;
            case WorkerSays::exits: workerSends(app::WorkerExited{}); break;
        }
        // Records only the first step after which `watched` is done, as virtual milliseconds since
        // the two requests went out.
        if (watched.done() && !endedAt) {
            endedAt = m_timers.nowMs() - start;
        }
    }

    ASSERT_TRUE(watched.done()) << "still waiting";
    EXPECT_EQ(endedAt, row.endsAtMs);
    switch (row.end) {
        case WatchedEnd::answered:
            EXPECT_FALSE(watched.failed()) << watched.errorText();
            break;
        case WatchedEnd::timedOut:
            EXPECT_EQ(watched.errorText(),
                      "TimeoutException after 0:00:10.000000: Request " + watchedId + " timed out after 10s");
            break;
        case WatchedEnd::exited:
            EXPECT_EQ(watched.errorText(), "Bad state: Backend isolate exited unexpectedly");
            break;
    }
    // `other` may still be waiting in rows that never answer it, so the pending count is one or
    // zero.
    EXPECT_EQ(m_client->pendingCount(), other.done() ? 0u : 1u);
}

// Checking the arithmetic: in QueuedBehindAnotherRequest four 9 s gaps give 36000, each gap under
// the 10 s limit since the last message. In QueuedBehindALockWait three beats and 9999 ms reach
// the start at 36999, plus 9 s is 45999. StartedFailsAtItsLimitFromItsStart starts at 5 s and
// fails 10 s later, at 15000. StartedWaitsThroughALockWait starts at 1 s, beats at 10 s and 19 s,
// and is answered at 28999, 9999 ms after the last beat. WorkerFallsSilentAfterAnAnswer is
// answered at 4 s and fails at 14000. In WorkerFailureIsNoProgress the failure at 9 s does not
// stop the timeout at 10000.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackendClientLimitTest,
    testing::Values(
        // Waits its turn far beyond its limit while the worker works on the
        // other request, then gets its own answer.
        LimitRow{"QueuedBehindAnotherRequest",
                 {{9s, WorkerSays::startsOther},
                  {9s, WorkerSays::answersOther},
                  {9s, WorkerSays::startsWatched},
                  {9s, WorkerSays::answersWatched}},
                 WatchedEnd::answered,
                 36000},
        // The worker's thread waits for the database lock: beats only.
        LimitRow{"QueuedBehindALockWait",
                 {{9s, WorkerSays::waitsForTheDatabase},
                  {9s, WorkerSays::waitsForTheDatabase},
                  {9s, WorkerSays::waitsForTheDatabase},
                  {9999ms, WorkerSays::startsWatched},
                  {9s, WorkerSays::answersWatched}},
                 WatchedEnd::answered,
                 45999},
        LimitRow{"QueuedWhileTheWorkerNotifiesAndAsksTheSecretStore",
                 {{9s, WorkerSays::informs}, {9s, WorkerSays::asksTheSecretStore}, {9s, WorkerSays::answersWatched}},
                 WatchedEnd::answered,
                 27000},
        // Once started, only its own time counts: from its start.
        LimitRow{"StartedFailsAtItsLimitFromItsStart",
                 {{5s, WorkerSays::startsWatched}, {9999ms}, {1ms}},
                 WatchedEnd::timedOut,
                 15000},
        // ... and the answers to other requests do not stretch it (control).
        LimitRow{"StartedIsNotKeptByOtherRequestsProgress",
                 {{0ms, WorkerSays::startsWatched},
                  {4s, WorkerSays::startsOther},
                  {4s, WorkerSays::answersOther},
                  {1999ms},
                  {1ms}},
                 WatchedEnd::timedOut,
                 10000},
        // While the worker's thread waits for the database it can run
        // nothing, so a started request is not failed for that time.
        LimitRow{"StartedWaitsThroughALockWait",
                 {{1s, WorkerSays::startsWatched},
                  {9s, WorkerSays::waitsForTheDatabase},
                  {9s, WorkerSays::waitsForTheDatabase},
                  {9999ms, WorkerSays::answersWatched}},
                 WatchedEnd::answered,
                 28999},
        // Controls: a worker that sends nothing fails what waits at its
        // limit from the last sign of progress, ...
        LimitRow{"SilentWorker", {{9999ms}, {1ms}}, WatchedEnd::timedOut, 10000},
        LimitRow{"WorkerFallsSilentAfterAnAnswer",
                 {{4s, WorkerSays::answersOther}, {9999ms}, {1ms}},
                 WatchedEnd::timedOut,
                 14000},
        // ... a failure report of the thread is no progress, ...
        LimitRow{"WorkerFailureIsNoProgress", {{9s, WorkerSays::fails}, {999ms}, {1ms}}, WatchedEnd::timedOut, 10000},
        // ... and an ended worker fails everything at once.
        LimitRow{"WorkerExits", {{3s, WorkerSays::exits}}, WatchedEnd::exited, 3000}),
    [](const testing::TestParamInfo<LimitRow>& row) { return std::string(row.param.name); });

TEST_F(BackendClientTest, NotificationsAfterReadyReachTheCallbacksExceptErrorsWhileDisposing) {
    startReady();
    test::TaskProbe<app::DeckGetAllResponse> pending(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();

    // Both a backend error notification and a worker failure go to the error callback in arrival
    // order, and an info goes to the info callback.
    workerSends(app::BackendErrorNotification{"Sync failed"});
    workerSends(app::WorkerFailed{"worker broke"});
    workerSends(app::BackendInfoNotification{"hello"});
    EXPECT_EQ(m_errors, (std::vector<std::string>{"Sync failed", "worker broke"}));
    EXPECT_EQ(m_infos, std::vector<std::string>{"hello"});
    // A worker failure leaves requests pending.
    EXPECT_FALSE(pending.done());

    // Once disposing, errors and worker failures are no longer passed on, while infos still are.
    m_client->markDisposing();
    workerSends(app::BackendErrorNotification{"hidden"});
    workerSends(app::WorkerFailed{"hidden too"});
    workerSends(app::BackendInfoNotification{"still shown"});
    EXPECT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(m_infos, (std::vector<std::string>{"hello", "still shown"}));
}

// A wake-up is posted at once with no ready or dispose checks; before the client has started there
// is no worker to post to.
TEST_F(BackendClientTest, WakeUpIsPostedWithoutChecks) {
    m_client->sendWakeUp();  // before the start: no worker, dropped
    auto probe = startInitialize();
    // Posted even though start-up has not finished, since the initialise probe is still pending
    // here.
    m_client->sendWakeUp();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 1u);
}

// A caller that sends a second request once the first is answered, as a
// screen loads its deck list and then the deck's figures.
QCoro::Task<void> loadDecksThenCounts(BackendClient* client) {
    app::DeckGetAllRequest decks;
    // The second request is only sent after the first one's answer resumes this coroutine.
    auto listed = co_await client->send(std::move(decks));
    app::DeckGetPhraseCountsRequest counts;
    auto counted = co_await client->send(std::move(counts));
    (void)listed;
    (void)counted;
}

TEST_F(BackendClientTest, AWakeUpWhenIdleWaitsForTheAnswersAndTheRequestsTheyLeadTo) {
    startReady();
    test::TaskProbe<void> loads(loadDecksThenCounts(m_client.get()));
    test::pumpEvents();
    // Two calls while a request is pending still lead to at most one wake-up, and none is posted
    // yet.
    m_client->sendWakeUpWhenIdle();
    m_client->sendWakeUpWhenIdle();
    test::pumpEvents();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());

    // A full quiet period is not enough while the deck request is still waiting for its answer.
    m_timers.advance(kWakeUpQuiet);
    test::pumpEvents();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());

    workerSends(app::DeckGetAllResponse{postedId<app::DeckGetAllRequest>(0), true, std::nullopt,
                                        std::vector<db::Deck>{}});
    // The answer resumes the caller within the same pump, so the follow-up request is already
    // posted and keeps holding the wake-up.
    ASSERT_EQ(m_channel->postedOf<app::DeckGetPhraseCountsRequest>().size(), 1u);
    m_timers.advance(kWakeUpQuiet);
    test::pumpEvents();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());

    workerSends(app::DeckGetPhraseCountsResponse{postedId<app::DeckGetPhraseCountsRequest>(0), true, std::nullopt, {}});
    EXPECT_TRUE(loads.done());
    // The quiet period now runs from the last answer: one millisecond short there is still
    // nothing, and the wake-up goes out exactly at kWakeUpQuiet.
    m_timers.advance(kWakeUpQuiet - std::chrono::milliseconds(1));
    test::pumpEvents();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());
    m_timers.advance(std::chrono::milliseconds(1));
    test::pumpEvents();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 1u);
    // Sent, not held any more: the limit adds nothing.
    m_timers.advance(kWakeUpHoldLimit);
    test::pumpEvents();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 1u);
}

TEST_F(BackendClientTest, AWakeUpWhenIdleGoesAfterTheQuietTimeOrAtTheLimit) {
    startReady();
    // With nothing pending, the wake-up waits only for the quiet period.
    m_client->sendWakeUpWhenIdle();
    test::pumpEvents();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());
    m_timers.advance(kWakeUpQuiet);
    test::pumpEvents();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 1u);

    // A request that stays unanswered holds the next one only until the limit.
    test::TaskProbe<app::DeckGetAllResponse> silent(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();
    m_client->sendWakeUpWhenIdle();
    // An unanswered request holds the wake-up until kWakeUpHoldLimit, here counted from the moment
    // both were issued: one millisecond short it is still held, and at the limit it goes.
    m_timers.advance(kWakeUpHoldLimit - std::chrono::milliseconds(1));
    test::pumpEvents();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 1u);
    m_timers.advance(std::chrono::milliseconds(1));
    test::pumpEvents();
    EXPECT_EQ(m_channel->postedOf<app::WakeUpRequest>().size(), 2u);
    // Sending the wake-up does not affect the silent request, which is still waiting.
    EXPECT_FALSE(silent.done());
}

// --- Dispose -------------------------------------------------------------------

TEST_F(BackendClientTest, DisposeFailsASilentRequestAfterFiveSecondsAndStopsTheWorker) {
    startReady();
    // A 60 s limit keeps the request's own timeout out of reach, so only dispose can end it.
    test::TaskProbe<app::DeckGetAllResponse> silent(m_client->send(app::DeckGetAllRequest{}, 60s));
    test::pumpEvents();

    test::TaskProbe<void> dispose(m_client->dispose());
    test::pumpEvents();
    // For up to five seconds dispose waits for pending answers and does not stop the worker yet.
    m_timers.advance(4999ms);
    test::pumpEvents();
    EXPECT_FALSE(dispose.done());
    EXPECT_FALSE(silent.done());
    EXPECT_EQ(m_channel->stopCount, 0);

    // At five seconds the silent request fails with "BackendClient disposed", dispose completes
    // normally, and the worker is stopped exactly once.
    m_timers.advance(1ms);
    test::pumpEvents();
    ASSERT_TRUE(silent.done());
    EXPECT_EQ(silent.errorText(), "Bad state: BackendClient disposed");
    ASSERT_TRUE(dispose.done());
    EXPECT_FALSE(dispose.failed());
    EXPECT_EQ(m_channel->stopCount, 1);
    EXPECT_EQ(m_client->pendingCount(), 0u);
}

TEST_F(BackendClientTest, DisposeWaitsOnlyUntilPendingRequestsAreAnswered) {
    startReady();
    test::TaskProbe<app::DeckGetAllResponse> request(m_client->send(app::DeckGetAllRequest{}));
    test::pumpEvents();
    test::TaskProbe<void> dispose(m_client->dispose());
    test::pumpEvents();
    EXPECT_FALSE(dispose.done());

    // Once the last pending answer arrives, dispose completes at once and stops the worker,
    // without waiting out the five seconds.
    workerSends(app::DeckGetAllResponse{postedId<app::DeckGetAllRequest>(0), true, std::nullopt, std::vector<db::Deck>{}});
    ASSERT_TRUE(request.done());
    EXPECT_TRUE(request.value().success);
    EXPECT_TRUE(dispose.done());
    EXPECT_EQ(m_channel->stopCount, 1);
}

TEST_F(BackendClientTest, DisposeWithNothingPendingStopsAtOnceAndLaterMessagesReachNobody) {
    startReady();
    // With nothing pending, dispose finishes within one pump and stops the worker.
    test::TaskProbe<void> dispose(m_client->dispose());
    test::pumpEvents();
    ASSERT_TRUE(dispose.done());
    EXPECT_EQ(m_channel->stopCount, 1);

    // After dispose, a wake-up reaches no worker and is not posted.
    m_client->sendWakeUp();
    EXPECT_TRUE(m_channel->postedOf<app::WakeUpRequest>().empty());
}

// --- Secret store ----------------------------------------------------------------

struct SecretStoreRow {
    const char* name;
    // The store's contents before the worker's request.
    std::map<QString, QString> before;
    // The secret-store message the worker sends.
    app::FromWorker request;
    // The failure the store is set to report, if any.
    std::optional<SecretStoreReply> failure;
    // Checks the one reply posted to the worker.
    std::function<void(const app::ToWorker&)> checkReply;
    // The store's contents expected once the request has been handled.
    std::map<QString, QString> after;
    friend void PrintTo(const SecretStoreRow& row, std::ostream* os) { *os << row.name; }
};

class BackendClientSecretStoreTest : public BackendClientTest, public testing::WithParamInterface<SecretStoreRow> {};

// Answered while the worker is still starting: its first synchronisation
// reads the tokens before it reports ready.
TEST_P(BackendClientSecretStoreTest, AnswersWithTheRequestsIdBeforeReady) {
    const SecretStoreRow& row = GetParam();
    // Seeds the store and sets any failure before starting, so the request runs against this
    // state.
    m_store->entries = row.before;
    m_store->failure = row.failure;
    auto probe = startInitialize();

    workerSends(row.request);
    const auto posted = m_channel->postedMessages();
    // The start-up record is kept apart in the log's init field, so the reply is the only posted
    // message.
    ASSERT_EQ(posted.size(), 1u);
    row.checkReply(posted.front());
    EXPECT_EQ(m_store->entries, row.after);
    // Replying to the store request does not by itself finish start-up.
    EXPECT_FALSE(probe.done());
}

// A store failure whose text the client passes back to the worker as the reply's error.
const SecretStoreReply kClientLocked{QKeychain::AccessDenied, QStringLiteral("Keyring is locked"), {}};

template <typename Response>
std::function<void(const app::ToWorker&)> expectReply(Response expected) {
    return [expected](const app::ToWorker& reply) {
        ASSERT_TRUE(reply.holds<Response>());
        EXPECT_EQ(reply.get<Response>(), expected);
    };
}

// In SetWithoutRefresh a missing refresh token leaves the stored one untouched; Clear removes both
// tokens; FailingStore replies with success false and the store's text, and leaves the entries as
// they were.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackendClientSecretStoreTest,
    testing::Values(
        SecretStoreRow{"GetStored", {{kClientAccess, "a"}}, app::SecureStorageGetRequest{"g1", app::SecureStorageKey::accessToken},
                       std::nullopt, expectReply(app::SecureStorageGetResponse{"g1", true, "a", std::nullopt}),
                       {{kClientAccess, "a"}}},
        SecretStoreRow{"GetMissing", {}, app::SecureStorageGetRequest{"g2", app::SecureStorageKey::refreshToken},
                       std::nullopt, expectReply(app::SecureStorageGetResponse{"g2", true, std::nullopt, std::nullopt}),
                       {}},
        SecretStoreRow{"SetWithRefresh", {}, app::SecureStorageSetRequest{"s1", "a", "r"}, std::nullopt,
                       expectReply(app::SecureStorageSetResponse{"s1", true, std::nullopt}),
                       {{kClientAccess, "a"}, {kClientRefresh, "r"}}},
        SecretStoreRow{"SetWithoutRefresh", {{kClientRefresh, "old"}}, app::SecureStorageSetRequest{"s2", "a", std::nullopt},
                       std::nullopt, expectReply(app::SecureStorageSetResponse{"s2", true, std::nullopt}),
                       {{kClientAccess, "a"}, {kClientRefresh, "old"}}},
        SecretStoreRow{"Clear", {{kClientAccess, "a"}, {kClientRefresh, "r"}}, app::SecureStorageClearRequest{"c1"}, std::nullopt,
                       expectReply(app::SecureStorageClearResponse{"c1", true, std::nullopt}), {}},
        SecretStoreRow{"FailingStore", {{kClientAccess, "a"}}, app::SecureStorageGetRequest{"g3", app::SecureStorageKey::accessToken},
                       kClientLocked, expectReply(app::SecureStorageGetResponse{"g3", false, std::nullopt, "Keyring is locked"}),
                       {{kClientAccess, "a"}}}),
    [](const testing::TestParamInfo<SecretStoreRow>& row) { return std::string(row.param.name); });

TEST_F(BackendClientTest, AHeldTokenWriteThenAClearLeavesTheStoreEmptyAndRepliesInOrder) {
    // A token refresh still writing when the logout's clear arrives.
    startReady();
    // With hold set, store operations wait until releaseAll, so the worker's set is still in
    // progress when its clear arrives.
    m_store->hold = true;
    workerSends(app::SecureStorageSetRequest{"set", "a", "r"});
    workerSends(app::SecureStorageClearRequest{"clear"});
    // No reply goes out while the write is held.
    EXPECT_TRUE(m_channel->postedMessages().empty());

    // Once released, the clear ran after the set, which leaves the store empty, and the replies
    // follow the order of the requests.
    m_store->releaseAll();
    test::pumpEvents();
    EXPECT_TRUE(m_store->entries.empty());
    const auto posted = m_channel->postedMessages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].get<app::SecureStorageSetResponse>().requestId, "set");
    EXPECT_EQ(posted[1].get<app::SecureStorageClearResponse>().requestId, "clear");
}

TEST_F(BackendClientTest, TokenOperationsOfTheInterfaceJoinTheSameQueue) {
    m_store->entries = {{kClientRefresh, "r"}};
    // Holding from before start-up queues the worker's set ahead of the interface's own read and
    // clear.
    m_store->hold = true;
    auto start = startInitialize();
    workerSends(app::SecureStorageSetRequest{"set", "a2", "r2"});
    test::TaskProbe<std::optional<std::string>> read(m_client->readRefreshToken());
    test::TaskProbe<void> clear(m_client->clearTokens());
    test::pumpEvents();
    m_store->releaseAll();
    test::pumpEvents();

    ASSERT_TRUE(read.done());
    // The read waited behind the worker's set and sees the new refresh token, not the seeded one,
    // and the clear then empties the store.
    EXPECT_EQ(read.value(), std::optional<std::string>("r2"));
    ASSERT_TRUE(clear.done());
    EXPECT_FALSE(clear.failed());
    EXPECT_TRUE(m_store->entries.empty());
}

}  // namespace
}  // namespace mivor::ui
