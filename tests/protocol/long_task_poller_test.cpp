/*
 * Tests the long-task poller against a scripted HTTP client on a virtual clock: the start request
 * is a POST that carries the request body, and each later GET polls the task by its id. The
 * fixture builds an ApiClient over in-memory tokens, map settings and the scripted client. Each
 * test scripts the answers first, then runs a poller, then inspects the requests sent, their
 * virtual send times and the severe log lines caught meanwhile. Tables cover the pause schedule,
 * the time budget, and how each kind of answer or exception becomes either a success value or a
 * failure text. One test runs against the fake service to check how the task id is put into the
 * query.
 */
#include "protocol/long_task_poller.h"

#include "core/app_logger.h"
#include "protocol/http_errors.h"
#include "scripted_http_client.h"
#include "service_test_support.h"
#include "support/fake_service/fake_auth.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

using namespace std::chrono_literals;
using long_task::v1::Task;

// The poll URL is this path under the base URL with the task id as a query value, and the severe
// log lines name it too.
constexpr const char* kPath = "/v1/dict/lookup";
// The start POST must carry exactly this body; the pause test compares it with what was sent.
constexpr const char* kRequest = R"({"dictionaryUuid":"d","queries":["house"]})";

// Every scripted JSON answer is labelled application/json; serverError is the one plain-text
// answer, and its raw body shows up in the "HTTP 500: boom" failure text.
HttpResponse json(int status, std::string body) {
    return HttpResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

// A 202 answer with a pending status keeps the poller waiting for the next pause.
HttpResponse pending() {
    return json(202, R"({"taskId":"t-1","status":"TASK_STATUS_PENDING"})");
}
// The empty lookupResponse is enough here because the default parse reads only the task id.
HttpResponse succeeded() {
    return json(200, R"({"taskId":"t-1","status":"TASK_STATUS_SUCCESS","lookupResponse":{}})");
}

// The three failed answers differ only in errorMessage: absent, empty, or set.
HttpResponse failedWithout() {
    return json(200, R"({"taskId":"t-1","status":"TASK_STATUS_FAILED"})");
}
HttpResponse failedEmpty() {
    return json(200, R"({"taskId":"t-1","status":"TASK_STATUS_FAILED","errorMessage":""})");
}
HttpResponse failedWith() {
    return json(200,
                R"({"taskId":"t-1","status":"TASK_STATUS_FAILED","errorMessage":"No such word"})");
}
HttpResponse canceled() {
    return json(200, R"({"taskId":"t-1","status":"TASK_STATUS_CANCELED"})");
}
HttpResponse unreadable() {
    // The status is an enum name the Task message doesn't know, so reading this answer fails at
    // root["status"].
    return json(200, R"({"taskId":"t-1","status":"TASK_STATUS_EXPLODED"})");
}
HttpResponse serverError() {
    return HttpResponse{500, {{"Content-Type", "text/plain"}}, "boom"};
}
HttpResponse notFound() {
    return json(404, R"({"detail":"Not Found"})");
}
// The next three helpers never return; each throws, standing for a timeout, a refused connection
// and any other error inside the HTTP client.
HttpResponse timesOut() {
    throw HttpTimeoutException("http://127.0.0.1:9/api/v1/dict/lookup", 10s);
}
HttpResponse connectionRefused() {
    throw HttpTransportException("Couldn't connect to server", "http://127.0.0.1:9/api");
}
HttpResponse stateFailure() {
    throw core::StateError("the client was shut down");
}

// The severe lines of the "api_client" logger while it lives.
class SevereLines {
public:
    // The hook sees every log record but keeps only the severe ones from the api_client logger;
    // the mutex guards the vector between the hook and lines().
    SevereLines()
        : m_hook([this](const core::LogRecord& record) {
              if (record.loggerName == "api_client" && record.level == core::LogLevel::severe) {
                  const std::lock_guard lock(m_mutex);
                  m_lines.push_back(record.message);
              }
          }) {}

    // Returns a copy taken under the lock, so the caller can read it while the hook keeps
    // appending.
    std::vector<std::string> lines() const {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared last, so it is built after the mutex and vector its callback uses and destroyed
    // before them.
    core::ScopedLogRecordHook m_hook;
};

// A poller over an ApiClient whose exchanges the test scripts, on virtual
// time: the start call is answered by `start`, the polls in turn by `polls`
// (the last one over and over).
class LongTaskPollerTest : public testing::Test {
protected:
    // Points the client at a local base URL and stores a token pair from the fake auth, so the
    // client starts logged in; ALostLoginEndsTheRunWithItsOwnText clears these again.
    LongTaskPollerTest() {
        m_settings.set("apiBaseUrl", "http://127.0.0.1:9/api");
        const test::IssuedTokens tokens = m_auth.issueTokens();
        m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
    }

    void script(std::function<HttpResponse()> start,
                std::vector<std::function<HttpResponse()>> polls) {
        // The lambda owns both answer sources and a poll counter; a POST gets the start answer,
        // and any other method counts as a poll.
        m_http.answerWith([start = std::move(start), polls = std::move(polls),
                           next = std::size_t{0}](const HttpRequest& request) mutable {
            if (request.method == HttpMethod::Post) {
                return start();
            }
            // The index stops at the last answer: with {pending, succeeded}, the first poll gets
            // pending, and the second and every later poll get succeeded.
            const std::size_t index = std::min(next++, polls.size() - 1);
            return polls.at(index)();
        });
    }

    // Runs a poller whose success value is the task's id, with the pause
    // spread drawn as `u`.
    LongTaskResult<std::string> runPoller(
        std::chrono::microseconds budget, double u = 0.5,
        LongTaskPoller<std::string>::ParseSuccess parse = nullptr) {
        // With no parse given, the success value is the task id, so a success reads as "t-1".
        if (!parse) {
            parse = [](const Task& task) { return task.task_id(); };
        }
        // The poller gets its own FixedRandomness at u, apart from the ApiClient's m_randomness,
        // so a row can vary only the pause spread.
        const LongTaskPoller<std::string> poller(m_api, kPath, budget, std::move(parse), kRequest,
                                                 std::make_shared<test::FixedRandomness>(u));
        // The loop drives poller.run() on virtual time until it yields a result, so the pauses
        // cost no real time.
        return m_loop.run(poller.run());
    }

    // Turns a result into one comparable string, either the failure message or "(success)", so
    // both kinds fit in the same table column.
    static std::string failureText(const LongTaskResult<std::string>& result) {
        const auto* failure = std::get_if<LongTaskFailure>(&result);
        return failure != nullptr ? failure->message : "(success)";
    }

    // Only the GETs are polls; the start call is the one POST, so it is left out.
    std::vector<test::ScriptedHttpClient::Sent> polls() const {
        std::vector<test::ScriptedHttpClient::Sent> gets;
        for (const auto& sent : m_http.sent()) {
            if (sent.request.method == HttpMethod::Get) {
                gets.push_back(sent);
            }
        }
        return gets;
    }

    // Microseconds from the start call to each poll.
    std::vector<std::int64_t> pollTimes() const {
        std::vector<std::int64_t> times;
        for (const auto& poll : polls()) {
            // Times are counted from the first request sent, which is the start POST.
            times.push_back(poll.at - m_http.sent().front().at);
        }
        return times;
    }

    // Members are initialized in declaration order: the loop's clock feeds m_auth and m_http, and
    // m_api takes the storage, client, settings and randomness declared above it, so all of them
    // exist first.
    test::TestLoop m_loop;
    test::FakeAuth m_auth{m_loop.scheduler().clock()};
    test::MapSettings m_settings;
    test::InMemoryTokenStorage m_storage;
    test::FixedRandomness m_randomness{0.5};
    test::ScriptedHttpClient m_http{m_loop.scheduler().clock()};
    ApiClient m_api{m_storage, m_http, m_settings, m_loop.scheduler().clock(), m_randomness};
};

TEST_F(LongTaskPollerTest, PausesDoubleFromAHundredMilliseconds) {
    // At u 0.5 the pauses before each poll are 100, 200, 400, 800 and 1600 ms, so the polls land
    // at their running sums: 0.1, 0.3, 0.7, 1.5 and 3.1 s after the start call. The fifth poll
    // answers success.
    script(pending, {pending, pending, pending, pending, succeeded});
    const LongTaskResult<std::string> result = runPoller(60s);

    ASSERT_EQ(failureText(result), "(success)");
    EXPECT_EQ(std::get<LongTaskSuccess<std::string>>(result).value, "t-1");
    EXPECT_THAT(pollTimes(), testing::ElementsAre(100'000, 300'000, 700'000, 1'500'000, 3'100'000));
    for (const auto& poll : polls()) {
        // Each poll names the task only in the query and sends no body.
        EXPECT_EQ(poll.request.url, "http://127.0.0.1:9/api/v1/dict/lookup?task_id=t-1");
        EXPECT_EQ(poll.request.body, std::nullopt);
    }
    EXPECT_EQ(m_http.sent().front().request.body, kRequest);
}

// A row holds the spread draw u and the number of polls that fit within the budget.
struct TimeOutRow {
    const char* name;
    double u;
    std::size_t polls;
    friend void PrintTo(const TimeOutRow& row, std::ostream* os) { *os << row.name; }
};

class LongTaskPollerTimeOutTest : public LongTaskPollerTest,
                                  public testing::WithParamInterface<TimeOutRow> {};

TEST_P(LongTaskPollerTimeOutTest, ANeverEndingTaskEndsAtTheFirstCheckAfterTheBudget) {
    // At u 0.5 the polls land at 0.1, 0.3, 0.7, 1.5, 3.1, 6.3, 12.7 and 25.5 s. The next pause of
    // 12.8 s passes 30 s, and the check after it ends the run: 8 polls, the last one inside the
    // budget and the clock past it.
    script(pending, {pending});
    const core::UtcMicros started = m_loop.now();

    EXPECT_EQ(failureText(runPoller(30s, GetParam().u)), "Polling timed out after 30 s");

    const std::vector<std::int64_t> times = pollTimes();
    EXPECT_EQ(times.size(), GetParam().polls);
    EXPECT_LT(times.back(), 30'000'000);
    // The run ends only once the budget has passed, not at the last poll.
    EXPECT_GE(m_loop.now() - started, 30'000'000);
}

// The draws bracket the spread: 0.0 and 0.5 both fit eight polls, while pauses drawn near the top
// fit only seven.
INSTANTIATE_TEST_SUITE_P(Table, LongTaskPollerTimeOutTest,
                         testing::Values(TimeOutRow{"ShortestPauses", 0.0, 8},
                                         TimeOutRow{"NominalPauses", 0.5, 8},
                                         TimeOutRow{"LongestPauses", 0.9999, 7}),
                         [](const testing::TestParamInfo<TimeOutRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(LongTaskPollerTest, TheBudgetIsNamedInWholeSeconds) {
    script(pending, {pending});
    // A budget of 1500 ms is named as 1 s, so the fraction is dropped rather than rounded up.
    EXPECT_EQ(failureText(runPoller(1500ms)), "Polling timed out after 1 s");
    // Polls at 0.1, 0.3 and 0.7 s; the check after the next pause finds 1.5 s gone.
    EXPECT_EQ(polls().size(), 3U);
}

// A row pairs the scripted answers with the expected result text, the number of GETs sent, and the
// start of each expected severe log line.
struct OutcomeRow {
    const char* name;
    std::function<HttpResponse()> start;
    // The answers to the polls in turn, the last one over and over.
    std::vector<std::function<HttpResponse()>> polls;
    std::string outcome;  // "(success)" or the failure's text
    // Only GETs are counted, so 0 means the start answer alone decided the outcome.
    std::size_t pollCount;
    std::vector<std::string> severeLines;  // their beginnings
    friend void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }
};

class LongTaskPollerOutcomeTest : public LongTaskPollerTest,
                                  public testing::WithParamInterface<OutcomeRow> {};

TEST_P(LongTaskPollerOutcomeTest, EndsWithAValueWhateverHappens) {
    const OutcomeRow& row = GetParam();
    // The hook is made before the script and the run, so it catches every line they log.
    const SevereLines severe;
    script(row.start, row.polls);

    EXPECT_EQ(failureText(runPoller(30s)), row.outcome);

    EXPECT_EQ(polls().size(), row.pollCount);
    const std::vector<std::string> lines = severe.lines();
    ASSERT_EQ(lines.size(), row.severeLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only each line's start is fixed because the rest carries parser detail; each line must
        // also end with a newline.
        EXPECT_THAT(lines[i], testing::StartsWith(row.severeLines[i]));
        EXPECT_THAT(lines[i], testing::EndsWith("\n"));
    }
}

// A start that already succeeded or failed sends no poll, but a canceled start is still polled and
// the poll's answer wins. A failed task's text is its errorMessage, even an empty one, and its
// status name only when the member is absent. A 404 poll reads as an expired task. Timeouts,
// transport errors and HTTP errors log no severe line. Unreadable answers and other exceptions do
// log one.
INSTANTIATE_TEST_SUITE_P(
    Table, LongTaskPollerOutcomeTest,
    testing::Values(
        OutcomeRow{"SucceededAtOnce", succeeded, {pending}, "(success)", 0, {}},
        OutcomeRow{"SucceedsOnTheSecondPoll", pending, {pending, succeeded}, "(success)", 2, {}},
        OutcomeRow{"StartAnswered500", serverError, {pending}, "HTTP 500: boom", 0, {}},
        OutcomeRow{"FailedWithoutMessage", failedWithout, {pending}, "TASK_STATUS_FAILED", 0, {}},
        OutcomeRow{"FailedWithEmptyMessage", failedEmpty, {pending}, "", 0, {}},
        OutcomeRow{"FailsWhilePolled", pending, {failedWith}, "No such word", 1, {}},
        OutcomeRow{
            "CanceledAtStartIsPolledOnce", canceled, {canceled}, "TASK_STATUS_CANCELED", 1, {}},
        OutcomeRow{"CanceledAtStartThenSucceeds", canceled, {succeeded}, "(success)", 1, {}},
        OutcomeRow{
            "PollAnswered404", pending, {notFound}, "Task expired. Please try again.", 1, {}},
        OutcomeRow{"PollAnswered500", pending, {serverError}, "HTTP 500: boom", 1, {}},
        OutcomeRow{"UnreadableStart",
                   unreadable,
                   {pending},
                   "An unexpected error occurred. Please try again.",
                   0,
                   {"Failed to parse task response from /v1/dict/lookup: FormatException: "
                    "Protobuf JSON decoding failed at: root[\"status\"]"}},
        OutcomeRow{"UnreadablePoll",
                   pending,
                   {unreadable},
                   "An unexpected error occurred. Please try again.",
                   1,
                   {"Failed to parse task response from /v1/dict/lookup: "}},
        OutcomeRow{"StartTimesOut",
                   timesOut,
                   {pending},
                   "ApiTimeoutException: Request timed out (timeout: 0:00:10.000000)",
                   0,
                   {}},
        OutcomeRow{"PollFindsNoConnection",
                   pending,
                   {connectionRefused},
                   "HttpTransportException: Couldn't connect to server (http://127.0.0.1:9/api)",
                   1,
                   {}},
        OutcomeRow{"PollFailsOtherwise",
                   pending,
                   {stateFailure},
                   "Exception: Request failed: Bad state: the client was shut down",
                   1,
                   {"Unexpected exception during GET /v1/dict/lookup: Exception: Request failed: "
                    "Bad state: the client was shut down"}}),
    [](const testing::TestParamInfo<OutcomeRow>& row) { return std::string(row.param.name); });

TEST_F(LongTaskPollerTest, ALostLoginEndsTheRunWithItsOwnText) {
    // With no tokens stored, the run fails before anything is sent.
    m_storage.setTokens(std::nullopt, std::nullopt);
    const SevereLines severe;

    // The auth failure's own text is the result, not the generic text, yet it is still logged as
    // severe against the POST.
    EXPECT_EQ(failureText(runPoller(30s)), "AuthException: No refresh token available");
    EXPECT_THAT(m_http.sent(), testing::IsEmpty());
    EXPECT_THAT(severe.lines(),
                testing::ElementsAre(testing::StartsWith(
                    "Unexpected exception during POST /v1/dict/lookup: AuthException: ")));
}

TEST_F(LongTaskPollerTest, AFailingParseIsAnUnexpectedError) {
    // The start call already succeeded, so parse runs on the start answer.
    script(succeeded, {pending});
    const SevereLines severe;

    const auto result = runPoller(
        30s, 0.5, [](const Task&) -> std::string { throw core::FormatException("no article"); });

    // An exception thrown by parse becomes the generic text plus exactly one severe line naming
    // the path and the exception.
    EXPECT_EQ(failureText(result), "An unexpected error occurred. Please try again.");
    EXPECT_THAT(severe.lines(),
                testing::ElementsAre("parseSuccess threw for /v1/dict/lookup: FormatException: "
                                     "no article\n"));
}

// Against the fake service: the task id is a query value like any other.
class LongTaskPollerLiveTest : public test::LiveServiceTest {};

TEST_F(LongTaskPollerLiveTest, TheTaskIdIsPercentEncoded) {
    storeTokens(m_service.auth().issueTokens());
    // The fake service finishes after one poll and hands out a task id that holds an ampersand and
    // a space.
    m_service.dictionary().setLongTaskKnobs(
        test::LongTaskKnobs{.pollsUntilDone = 1, .taskId = std::string("a&b c")});
    const std::string request = std::string(R"({"dictionaryUuid":")") +
                                test::FakeDictionary::kDictionaryUuid + R"(","queries":["house"]})";
    const LongTaskPoller<int> poller(
        api(), "/v1/dict/lookup", 30s,
        [](const Task& task) { return task.lookup_response().articles_size(); }, request);

    const LongTaskResult<int> result = run([&poller] { return poller.run(); });

    ASSERT_TRUE(std::holds_alternative<LongTaskSuccess<int>>(result));
    const std::vector<test::FakeRequest> polls =
        m_service.requestsTo(test::Endpoint::DictLookupPoll);
    ASSERT_EQ(polls.size(), 1U);
    // On the wire the ampersand becomes %26 and the space becomes +, so the id stays one query
    // value; the path carries the /api prefix from the base URL.
    EXPECT_EQ(polls.front().target, "/api/v1/dict/lookup?task_id=a%26b+c");
}

}  // namespace
}  // namespace mivor::protocol
