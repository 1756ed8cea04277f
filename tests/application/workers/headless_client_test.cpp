// The token bridge of a real worker against HeadlessClient's secret store:
// the exchange across the two threads, its ordering and its failures.

#include "application/workers/headless_client.h"

#include "application/workers/backend_worker.h"
#include "core/async/spawn_guarded.h"
#include "protocol/api_client.h"
#include "support/patience.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace mivor::app {
namespace {

using namespace std::chrono_literals;
using test::HeadlessClient;

// Loopback address written into the worker database as the API base URL by startRunning before the
// client starts; the tests here only exercise the token storage bridge.
constexpr const char* kUnreachableService = "http://127.0.0.1:9";

// What a task on the worker did with the worker's token storage, as the test
// thread sees it: the read value, or the failure's text.
struct Outcome {
    // Set from the task's return value; write and clear tasks return nullopt, so only a read fills
    // it.
    std::optional<std::string> value;
    // Holds what() of any std::exception the task threw. When outcome() gives up waiting, both
    // fields stay nullopt.
    std::optional<std::string> failure;
};

// The token operation a test runs on the worker thread.
using TokenTask = std::function<asio::awaitable<std::optional<std::string>>(core::TokenStorage&)>;

// Each test calls startRunning once, then reads each task's result with outcome(index).
class HeadlessClientTest : public ::testing::Test {
protected:
    // Starts a worker that, once built, runs each task in `tasks`, in order,
    // each started as soon as the one before it has sent its request.
    void startRunning(std::vector<TokenTask> tasks, HeadlessClient::Options options = HeadlessClient::Options()) {
        // The promises must exist before the onBuilt lambda below copies m_outcomes. The copy then
        // shares the same promises as the test thread.
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            m_outcomes.emplace_back(std::make_shared<std::promise<Outcome>>());
        }
        // Runs on the worker once it is built, after startRunning has returned. For that reason
        // tasks and outcomes are captured by value.
        options.host.onBuilt = [tasks, outcomes = m_outcomes](BackendWorker& worker) {
            // Captured by reference in every spawned coroutine, so the worker must outlive the
            // tasks. The client is only destroyed with the fixture.
            core::TokenStorage& tokens = worker.apiClient().tokenStorage();
            for (std::size_t i = 0; i < tasks.size(); ++i) {
                auto run = [task = tasks[i], outcome = outcomes[i], &tokens]() -> asio::awaitable<void> {
                    Outcome result;
                    try {
                        // A failure thrown by the bridge is turned into text here, so it reaches
                        // the test thread instead of ending the coroutine.
                        result.value = co_await task(tokens);
                    } catch (const std::exception& failure) {
                        result.failure = failure.what();
                    }
                    // Each promise is set exactly once, by its own task. outcome() on the test
                    // thread waits for it.
                    outcome->set_value(result);
                };
                core::async::spawnGuarded(worker.executor(), std::move(run));
            }
        };
        // Seeded before start, so that the worker start builds reads this URL from the database.
        HeadlessClient::seedApiBaseUrl(m_init.databasePath, kUnreachableService);
        m_client = std::make_unique<HeadlessClient>(std::move(options));
        m_client->start(m_init);
    }

    // get_future may be called only once per promise. Each index can therefore be read once per
    // test; a second call throws std::future_error.
    Outcome outcome(std::size_t index) {
        std::future<Outcome> future = m_outcomes.at(index)->get_future();
        if (future.wait_for(test::kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "task " << index << " did not end";
            // An empty Outcome makes the caller's later EXPECTs fail as well, rather than hanging
            // past kPatience.
            return {};
        }
        return future.get();
    }

    static TokenTask readAccess() {
        return [](core::TokenStorage& tokens) { return tokens.readAccessToken(); };
    }
    // The refresh token is optional. Passing nullopt checks that the store's existing refresh
    // token is left untouched.
    static TokenTask write(std::string access, std::optional<std::string> refresh) {
        return [access, refresh](core::TokenStorage& tokens) -> asio::awaitable<std::optional<std::string>> {
            co_await tokens.writeTokens(access, refresh);
            co_return std::nullopt;
        };
    }
    static TokenTask clear() {
        return [](core::TokenStorage& tokens) -> asio::awaitable<std::optional<std::string>> {
            co_await tokens.clearTokens();
            co_return std::nullopt;
        };
    }

    // Declared before m_init because m_init's initializer uses m_temp.path(). Members are built in
    // declaration order.
    test::TempDir m_temp;
    BackendWorkerInit m_init = HeadlessClient::initIn(m_temp.path());
    std::vector<std::shared_ptr<std::promise<Outcome>>> m_outcomes;
    // Declared last, so it is destroyed first: the client stops before the temporary directory
    // goes away.
    std::unique_ptr<HeadlessClient> m_client;
};

TEST_F(HeadlessClientTest, ReadsAndWritesTheStoreAcrossTheThreads) {
    HeadlessClient::Options options;
    options.accessToken = "stored";
    // The first read sees the seeded "stored". The third read sees "fresh" because the write
    // before it finished first.
    startRunning({readAccess(), write("fresh", std::nullopt), readAccess()}, std::move(options));

    EXPECT_EQ(outcome(0).value, std::optional<std::string>("stored"));
    EXPECT_FALSE(outcome(1).failure.has_value());
    EXPECT_EQ(outcome(2).value, std::optional<std::string>("fresh"));
    EXPECT_EQ(m_client->refreshToken(), std::nullopt) << "an absent refresh token is left as it was";
}

TEST_F(HeadlessClientTest, DelayedWriteFollowedByAClearLeavesTheStoreEmpty) {
    HeadlessClient::Options options;
    options.refreshToken = "old-refresh";
    // Every secret-store call is delayed by 200ms. If the write landed after the clear, old or new
    // tokens would survive; the test requires an empty store.
    options.secretStoreDelay = 200ms;
    startRunning({write("a", std::string("r")), clear()}, std::move(options));

    EXPECT_FALSE(outcome(0).failure.has_value());
    EXPECT_FALSE(outcome(1).failure.has_value());
    EXPECT_EQ(m_client->accessToken(), std::nullopt);
    EXPECT_EQ(m_client->refreshToken(), std::nullopt);
}

TEST_F(HeadlessClientTest, StoreFailureReachesTheWorkerAsTheBridgeFailure) {
    HeadlessClient::Options options;
    // Every store call fails with this text. The expected messages show that it arrives wrapped
    // with the bridge operation's name.
    options.secretStoreFailure = "keyring locked";
    startRunning({readAccess(), clear()}, std::move(options));

    EXPECT_EQ(outcome(0).failure,
              std::optional<std::string>("Exception: BridgeTokenStorage.readToken failed: keyring locked"));
    EXPECT_EQ(outcome(1).failure,
              std::optional<std::string>("Exception: BridgeTokenStorage.clearTokens failed: keyring locked"));
}

TEST_F(HeadlessClientTest, UnansweredExchangeTimesOutWithTheBridgesOwnId) {
    HeadlessClient::Options options;
    // The 300ms bridge timeout is far shorter than the 2s store delay, so the read must fail with
    // a timeout.
    options.host.tuning.bridgeTimeout = std::chrono::milliseconds(300);
    options.secretStoreDelay = 2s;
    startRunning({readAccess()}, std::move(options));

    const Outcome timedOut = outcome(0);
    ASSERT_TRUE(timedOut.failure.has_value());
    // [0-9a-f-]{36} matches a UUID-shaped request id, so the bridge's own id is checked by shape
    // rather than by value.
    EXPECT_THAT(*timedOut.failure, ::testing::MatchesRegex("TimeoutException after 0:00:00.300000: "
                                                           "Request [0-9a-f-]{36} timed out after 0s"));
}

}  // namespace
}  // namespace mivor::app
