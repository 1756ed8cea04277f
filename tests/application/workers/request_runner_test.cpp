#include "application/workers/request_runner.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/request_dispatcher.h"
#include "core/async/sleep.h"
#include "core/async/worker_loop.h"
#include "core/errors.h"
#include "protocol/api_errors.h"
#include "support/fake_clock.h"
#include "support/patience.h"
#include "support/test_scheduler.h"

#include <gtest/gtest.h>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using app::ArticleMap;
using app::DictLookupRequest;
using app::DictLookupResponse;
using app::FromWorker;
using app::PhraseRecordAnswerRequest;
using app::PhraseRecordAnswerResponse;
using app::RequestRunner;
using app::ResponseSender;

// A worker loop on its own thread, as in production, but on virtual time: a
// timer fires as soon as the loop has nothing else to do, so a 60 ms
// operation takes no real time and timers fire in due order. The responses
// the runner sends land in `sent`, in order; `log` names every message, the
// start notices too, in the order sent.
class RequestRunnerTest : public ::testing::Test {
protected:
    RequestRunnerTest()
        : m_loop(std::make_unique<core::async::WorkerLoop>(
              m_scheduler, [this](std::exception_ptr failure) { recordFatal(failure); })) {}

    ~RequestRunnerTest() override { m_loop.reset(); }

    // Sends through the shared record; `failSends` makes that many sends of
    // responses throw first.
    RequestRunner runner() {
        auto sink = [this](FromWorker message) {
            std::lock_guard lock(m_mutex);
            if (const auto* started = message.getIf<app::RequestStartedNotification>()) {
                m_log.push_back("started " + started->requestId);
                m_changed.notify_all();
                return;
            }
            if (m_failSends > 0) {
                --m_failSends;
                throw core::PlainException("port closed");
            }
            m_log.push_back("response " + responseIdOf(message));
            m_sent.push_back(std::move(message));
            m_changed.notify_all();
        };
        return RequestRunner(m_loop->executor(), ResponseSender(sink));
    }

    // Runs `work` on the loop thread, as the dispatcher would.
    void onLoop(std::function<void()> work) { asio::post(m_loop->executor(), std::move(work)); }

    // Waits until `count` messages were sent; false after kPatience.
    bool waitForSent(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_sent.size() >= count; });
    }

    // Waits until the loop has run everything posted before this call.
    void drainLoop() {
        // Shared, so a late run after a failed wait writes nothing freed.
        auto drained = std::make_shared<bool>(false);
        onLoop([this, drained] { setUnderLock(*drained); });
        ASSERT_TRUE(waitFor(*drained));
    }

    // Waits until `flag` (set on the loop thread) is true.
    bool waitFor(const bool& flag) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return flag; });
    }

    void setUnderLock(bool& flag) {
        std::lock_guard lock(m_mutex);
        flag = true;
        m_changed.notify_all();
    }

    template <typename Response>
    Response sentAt(std::size_t index) {
        std::lock_guard lock(m_mutex);
        return m_sent.at(index).get<Response>();
    }

    std::size_t sentCount() {
        std::lock_guard lock(m_mutex);
        return m_sent.size();
    }

    std::vector<std::string> log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

    // The loop's virtual clock; a synchronous step that moves it blocks the
    // loop's thread for that long, as a database step does.
    FakeClock& clock() { return m_scheduler.fakeClock(); }

    std::vector<std::string> fatalTexts() {
        std::lock_guard lock(m_mutex);
        return m_fatalTexts;
    }

    void failNextSends(int count) {
        std::lock_guard lock(m_mutex);
        m_failSends = count;
    }

private:
    static std::string responseIdOf(const FromWorker& message) {
        return visit(
            [](const auto& held) -> std::string {
                if constexpr (requires { held.requestId; }) {
                    return held.requestId;
                } else {
                    return {};
                }
            },
            message);
    }

    void recordFatal(const std::exception_ptr& failure) {
        std::lock_guard lock(m_mutex);
        m_fatalTexts.push_back(app::responseErrorText(failure));
    }

    TestScheduler m_scheduler;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FromWorker> m_sent;
    std::vector<std::string> m_log;
    std::vector<std::string> m_fatalTexts;
    int m_failSends = 0;
    // Last: its thread uses everything above.
    std::unique_ptr<core::async::WorkerLoop> m_loop;
};

// An operation that takes `duration` of loop time and then succeeds.
auto taking(std::chrono::microseconds duration) {
    return [duration](const PhraseRecordAnswerRequest&) -> asio::awaitable<void> {
        co_await core::async::sleepFor(duration);
    };
}

TEST_F(RequestRunnerTest, ALongOperationDoesNotHoldBackAShortOneSentAfterIt) {
    const PhraseRecordAnswerRequest slow;
    const PhraseRecordAnswerRequest fast;
    onLoop([this, slow, fast] {
        runner().run(slow, taking(50ms));
        runner().run(fast, taking(10ms));
    });

    ASSERT_TRUE(waitForSent(2));
    const auto first = sentAt<PhraseRecordAnswerResponse>(0);
    const auto second = sentAt<PhraseRecordAnswerResponse>(1);
    EXPECT_EQ(first.requestId, fast.requestId);
    EXPECT_EQ(second.requestId, slow.requestId);
    EXPECT_TRUE(first.success);
    EXPECT_TRUE(second.success);
    EXPECT_EQ(first.error, std::nullopt);
}

TEST_F(RequestRunnerTest, AnOverrunIsAnsweredOnceWhileTheOperationRunsToItsEnd) {
    PhraseRecordAnswerRequest request;
    request.timeoutMs = 20;
    auto sideEffectDone = std::make_shared<bool>(false);
    auto operation = [this,
                      sideEffectDone](const PhraseRecordAnswerRequest&) -> asio::awaitable<void> {
        co_await core::async::sleepFor(60ms);
        setUnderLock(*sideEffectDone);
    };
    onLoop([this, request, operation] { runner().run(request, operation); });

    ASSERT_TRUE(waitForSent(1));
    ASSERT_TRUE(waitFor(*sideEffectDone));
    drainLoop();

    ASSERT_EQ(sentCount(), 1u);
    const auto response = sentAt<PhraseRecordAnswerResponse>(0);
    EXPECT_EQ(response.requestId, request.requestId);
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, "timeout: Request " + request.requestId + " timed out after 20ms");
    EXPECT_TRUE(fatalTexts().empty());
}

// Two requests handed over in one turn, as the dispatcher hands over what
// its inbox holds: the first one's operation is synchronous and blocks the
// loop's thread longer than any budget (a write waiting for the database),
// the second one's suspends after it. Each request's budget counts from its
// own start, so the second one is answered by its operation, not by a
// time-out for the time it waited; and each start is announced once, before
// its response.
TEST_F(RequestRunnerTest, ARequestQueuedBehindABlockingOneGetsItsWholeBudgetFromItsStart) {
    const PhraseRecordAnswerRequest blocking;
    const PhraseRecordAnswerRequest queued;
    ASSERT_EQ(queued.timeoutMs, 60000);
    auto blockFor70s = [this](const PhraseRecordAnswerRequest&) {
        clock().advance(70'000'000);
    };
    onLoop([this, blocking, queued, blockFor70s] {
        runner().run(blocking, blockFor70s);
        runner().run(queued, taking(1s));
    });

    ASSERT_TRUE(waitForSent(2));
    drainLoop();
    const std::vector<std::string> sent = log();
    for (const PhraseRecordAnswerRequest* request : {&blocking, &queued}) {
        const auto started = std::find(sent.begin(), sent.end(), "started " + request->requestId);
        const auto answered = std::find(sent.begin(), sent.end(), "response " + request->requestId);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "started " + request->requestId), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "response " + request->requestId), 1);
        EXPECT_LT(started, answered) << "the start is announced before the response";
    }
    EXPECT_EQ(sent.size(), 4u);
    const auto first = sentAt<PhraseRecordAnswerResponse>(0);
    const auto second = sentAt<PhraseRecordAnswerResponse>(1);
    EXPECT_TRUE(first.success) << first.error.value_or("");
    EXPECT_TRUE(second.success) << second.error.value_or("");
    EXPECT_TRUE(fatalTexts().empty());
}

class RequestRunnerBudgetTest : public RequestRunnerTest,
                                public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(RequestRunnerBudgetTest, ABudgetBelowOneMeansNoLimit) {
    PhraseRecordAnswerRequest request;
    request.timeoutMs = GetParam();
    onLoop([this, request] { runner().run(request, taking(10min)); });

    ASSERT_TRUE(waitForSent(1));
    const auto response = sentAt<PhraseRecordAnswerResponse>(0);
    EXPECT_TRUE(response.success);
    EXPECT_EQ(response.error, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Budgets, RequestRunnerBudgetTest, ::testing::Values(0, -1),
                         [](const ::testing::TestParamInfo<std::int64_t>& row) {
                             return row.param == 0 ? std::string("zero") : std::string("negative");
                         });

// How a lookup operation ends, and the error text its response must carry.
struct FailureRow {
    const char* name;
    std::function<std::optional<ArticleMap>()> outcome;
    std::string expectedError;
    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class RequestRunnerFailureTest : public RequestRunnerTest,
                                 public ::testing::WithParamInterface<FailureRow> {};

TEST_P(RequestRunnerFailureTest, EveryFailureBecomesOneErrorResponseWithItsText) {
    const DictLookupRequest request;
    const auto outcome = GetParam().outcome;
    auto operation =
        [outcome](const DictLookupRequest&) -> asio::awaitable<std::optional<ArticleMap>> {
        co_await core::async::sleepFor(1ms);
        co_return outcome();
    };
    auto fill = [](DictLookupResponse& response, std::optional<ArticleMap> articles) {
        response.articles = std::move(articles);
    };
    onLoop([this, request, operation, fill] { runner().run(request, operation, fill); });

    ASSERT_TRUE(waitForSent(1));
    drainLoop();
    ASSERT_EQ(sentCount(), 1u);
    const auto response = sentAt<DictLookupResponse>(0);
    EXPECT_EQ(response.requestId, request.requestId);
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, GetParam().expectedError);
    EXPECT_EQ(response.articles, std::nullopt);
    EXPECT_TRUE(fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RequestRunnerFailureTest,
    ::testing::Values(
        FailureRow{"refusedPayload", [] { return std::optional<ArticleMap>(); },
                   "Invalid argument(s): articles must be non-null when success=true"},
        FailureRow{"serviceTimeoutKeepsItsText",
                   []() -> std::optional<ArticleMap> {
                       throw protocol::ApiTimeoutException("Request timed out", 10s);
                   },
                   "ApiTimeoutException: Request timed out (timeout: 0:00:10.000000)"},
        FailureRow{"innerTimeoutGetsThePrefix",
                   []() -> std::optional<ArticleMap> {
                       throw core::TimeoutException(10'000'000,
                                                    "Request bridge-1 timed out after 10s");
                   },
                   "timeout: Request bridge-1 timed out after 10s"},
        FailureRow{"stateFailure",
                   []() -> std::optional<ArticleMap> {
                       throw core::StateError("Phrase with UUID p does not exist");
                   },
                   "Bad state: Phrase with UUID p does not exist"}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

TEST_F(RequestRunnerTest, ASynchronousOperationMayReportItsFailureInsideItsValue) {
    // As the grep and speech handlers do: the use case returns a failure
    // message instead of throwing, and the success builder turns it into an
    // error response.
    const DictLookupRequest request;
    auto operation = [](const DictLookupRequest& current) {
        return current.content.empty() ? std::string("Task expired. Please try again.")
                                       : std::string();
    };
    auto fill = [](DictLookupResponse& response, std::string failure,
                   const DictLookupRequest& current) {
        EXPECT_EQ(current.dictionaryUuid, "");
        response.success = false;
        response.error = std::move(failure);
    };
    onLoop([this, request, operation, fill] { runner().run(request, operation, fill); });

    ASSERT_TRUE(waitForSent(1));
    const auto response = sentAt<DictLookupResponse>(0);
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, "Task expired. Please try again.");
}

TEST_F(RequestRunnerTest, AFailedSendIsAnsweredWithItsTextAndTheErrorBuilderRuns) {
    app::SearchPhrasesRequest request;
    request.queryTag = "tag-7";
    auto operation = [](const app::SearchPhrasesRequest&) { return std::vector<db::Phrase>{}; };
    auto fill = [](app::SearchPhrasesResponse& response, std::vector<db::Phrase> phrases) {
        response.phrases = std::move(phrases);
    };
    auto fillError = [](app::SearchPhrasesResponse& response,
                        const app::SearchPhrasesRequest& current) {
        response.queryTag = current.queryTag;
    };
    failNextSends(1);
    onLoop([this, request, operation, fill, fillError] {
        runner().run(request, operation, fill, fillError);
    });

    ASSERT_TRUE(waitForSent(1));
    drainLoop();
    ASSERT_EQ(sentCount(), 1u);
    const auto response = sentAt<app::SearchPhrasesResponse>(0);
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, "Exception: port closed");
    EXPECT_EQ(response.phrases, std::nullopt);
    EXPECT_EQ(response.queryTag, "tag-7");
}

// Records the type of every message it receives, by one generic handler.
struct RecordingTarget {
    std::vector<std::string> received;

    template <typename Message>
    void handle(Message message) {
        if constexpr (app::WorkerRequest<Message>) {
            received.push_back("request " + message.requestId);
        } else if constexpr (std::is_same_v<Message, app::WakeUpRequest>) {
            received.push_back("wake-up");
        } else {
            received.push_back("secret store " + message.requestId);
        }
    }
};

TEST(RequestDispatcherTest, EachMessageReachesTheHandlerOfItsType) {
    RecordingTarget target;
    const app::TtsPlayRequest request;
    app::dispatchToWorker(target, request);
    app::dispatchToWorker(target, app::WakeUpRequest{});
    app::SecureStorageClearResponse cleared;
    cleared.requestId = "s-1";
    app::dispatchToWorker(target, cleared);

    EXPECT_EQ(target.received, (std::vector<std::string>{"request " + request.requestId, "wake-up",
                                                         "secret store s-1"}));
}

}  // namespace
}  // namespace mivor::test
