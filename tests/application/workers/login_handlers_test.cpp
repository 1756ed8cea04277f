// The login and logout handlers end to end against the fake service: the
// submission's own failure mapping, and what logout and logout everywhere
// leave of the tokens and of a deck's armed input-history timer.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/history_dto.h"
#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "protocol/messages/input_history.pb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;

class LoginHandlersTest : public WorkerE2eTest {
protected:
    // Counts both directions of the input-history exchange, so either one shows that an exchange
    // ran.
    int inputHistoryRequests() {
        return service().requestCount(Endpoint::InputHistorySubmit) +
               service().requestCount(Endpoint::InputHistoryRetrieve);
    }

    // Records one entry for the deck and arms its 30-second exchange timer.
    void armInputHistoryTimer(const std::string& deckUuid) {
        // Stamped with the current time so the entry counts as pending for the deck.
        const auto recorded = send(app::RecordHistoryItemRequest{
            .deckUuid = deckUuid,
            .historyType = input_history::v1::HISTORY_TYPE_SEARCH_QUERY,
            .content = "hola",
            .time = core::systemClock().now()});
        ASSERT_TRUE(recorded.success) << recorded.error.value_or("");
        // Without immediate, the sync only arms the deck's timer and sends nothing yet.
        const auto armed = send(app::SyncInputHistoryRequest{.deckUuid = deckUuid});
        ASSERT_TRUE(armed.success) << armed.error.value_or("");
    }

    // Runs the deck's exchange now if, and only if, its timer is still armed;
    // returns how many requests that made to the service.
    int exchangeIfArmed(const std::string& deckUuid) {
        const int before = inputHistoryRequests();
        // immediate together with onlyIfPending exchanges now only if a timer is still armed. A
        // difference of 0 means the timer was cleared.
        const auto flushed = send(app::SyncInputHistoryRequest{
            .deckUuid = deckUuid, .immediate = true, .onlyIfPending = true});
        EXPECT_TRUE(flushed.success) << flushed.error.value_or("");
        return inputHistoryRequests() - before;
    }

    // Polls every 10ms until the deadline, because the login completes on the worker thread behind
    // the test's back.
    bool waitForAccessToken(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (client().accessToken()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(LoginHandlersTest, ARejectedCodeIsFlaggedAndTheLoginStaysOpenForAnotherCode) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    // The fake now accepts only "654321", so "000000" below is rejected as an invalid code.
    service().auth().setMagicCode("654321");
    ASSERT_TRUE(send(app::AuthRequestMagicCodeRequest{.email = "user@example.com"}).success);

    const auto rejected = send(app::AuthSubmitMagicCodeRequest{.code = "000000"});
    EXPECT_FALSE(rejected.success);
    EXPECT_EQ(rejected.error, std::optional<std::string>("Invalid magic code"));
    // invalidCode sets a wrong code apart from other failures.
    EXPECT_TRUE(rejected.invalidCode);

    // The same pending login accepts a second, correct code; MagicVerify therefore sees two
    // requests.
    const auto accepted = send(app::AuthSubmitMagicCodeRequest{.code = "654321"});
    EXPECT_TRUE(accepted.success) << accepted.error.value_or("");
    EXPECT_FALSE(accepted.invalidCode);
    EXPECT_EQ(service().requestCount(Endpoint::MagicVerify), 2);
    EXPECT_TRUE(client().accessToken().has_value());
}

TEST_F(LoginHandlersTest, NeitherTheCodeNorTheTokensReachAnyLog) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Installed before startWorker so that records from startup are captured too. The mutex is
    // needed because records arrive from the worker thread.
    const core::ScopedLogRecordHook hook([&](const core::LogRecord& record) {
        const std::lock_guard lock(mutex);
        lines.push_back(record.loggerName + ": " + record.message);
    });
    const std::string code = "K7Q-CODE-93";
    service().auth().setMagicCode(code);
    ASSERT_NO_FATAL_FAILURE(startWorker());
    // Stops the worker if an ASSERT below returns early, so no hook callback outlives the local
    // lines vector.
    const StopWorkerOnExit stopFirst(client());
    ASSERT_TRUE(send(app::AuthRequestMagicCodeRequest{.email = "user@example.com"}).success);
    // Both the wrong and the right code pass through the login path, so neither may appear in any
    // record.
    ASSERT_FALSE(send(app::AuthSubmitMagicCodeRequest{.code = code + "-wrong"}).success);
    ASSERT_TRUE(send(app::AuthSubmitMagicCodeRequest{.code = code}).success);
    const std::string access = client().accessToken().value_or("<none>");
    const std::string refresh = client().refreshToken().value_or("<none>");
    ASSERT_TRUE(send(app::AuthLogoutRequest{}).success);
    // Stopping first means no more records can arrive while the lines are checked.
    client().stop();

    const std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(code), std::string::npos) << line;
        EXPECT_EQ(line.find(access), std::string::npos) << line;
        EXPECT_EQ(line.find(refresh), std::string::npos) << line;
    }
}

TEST_F(LoginHandlersTest, SubmittingWithoutACodeRequestNamesTheMissingLogin) {
    ASSERT_NO_FATAL_FAILURE(startWorker());

    // No magic code was requested, so there is no pending login session to submit against.
    const auto submitted = send(app::AuthSubmitMagicCodeRequest{.code = kMagicCode});

    EXPECT_FALSE(submitted.success);
    EXPECT_EQ(submitted.error,
              std::optional<std::string>(
                  "Bad state: submitMagicCode called without a pending login session; call "
                  "requestMagicCode first"));
    EXPECT_FALSE(submitted.invalidCode);
    // The state check fails before any request reaches the service.
    EXPECT_EQ(service().requestCount(Endpoint::MagicVerify), 0);
}

TEST_F(LoginHandlersTest, ASlowVerificationOutlastsItsBudgetButNotAnUnlimitedOne) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_TRUE(send(app::AuthRequestMagicCodeRequest{.email = "user@example.com"}).success);
    // Holds the next MagicVerify request unanswered until releaseHeld().
    service().addFault(Endpoint::MagicVerify, EndpointFault{.times = 1, .held = true});

    app::AuthSubmitMagicCodeRequest budgeted{.timeoutMs = 100, .code = kMagicCode};
    // Read before the move, because the expected error text contains this request's id.
    const std::string id = budgeted.requestId;
    const auto timedOut = send(std::move(budgeted));
    EXPECT_FALSE(timedOut.success);
    EXPECT_EQ(timedOut.error,
              std::optional<std::string>("timeout: Request " + id + " timed out after 100ms"));
    EXPECT_FALSE(timedOut.invalidCode);
    // The submission ran on and completed the login behind the time-out,
    // once the service answered.
    while (service().requestCount(Endpoint::MagicVerify) == 0) {
        std::this_thread::sleep_for(10ms);
    }
    service().releaseHeld();
    // The access token appears only once the login that outran its timeout has finished.
    ASSERT_TRUE(waitForAccessToken(HeadlessClient::kDefaultWait));

    ASSERT_TRUE(send(app::AuthRequestMagicCodeRequest{.email = "user@example.com"}).success);
    service().addFault(Endpoint::MagicVerify, EndpointFault{.delay = 300ms, .times = 1});
    const auto unlimited =
        send(app::AuthSubmitMagicCodeRequest{.timeoutMs = 0, .code = kMagicCode});
    EXPECT_TRUE(unlimited.success) << unlimited.error.value_or("");
}

TEST_F(LoginHandlersTest, LogoutWithoutARefreshTokenCallsNoServiceClearsTheStoreAndTheTimer) {
    const IssuedTokens tokens = service().auth().issueTokens();
    // Only an access token is seeded, so there is no refresh token to revoke at the service.
    clientOptions().accessToken = tokens.accessToken;
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(armInputHistoryTimer(deck));
    const std::size_t requestsBefore = service().requests().size();

    const auto loggedOut = send(app::AuthLogoutRequest{});

    ASSERT_TRUE(loggedOut.success) << loggedOut.error.value_or("");
    // The deck's creation may still have the synchronisation and the
    // dictionary list calling; nothing may reach the accounts side.
    const std::vector<FakeRequest> requests = service().requests();
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
        const std::string path = requests[i].path();
        // rfind with position 0 tests for a prefix: no request after the logout may start with the
        // auth path.
        EXPECT_NE(path.rfind("/api/v1/auth/", 0), 0u) << "logout called " << path;
    }
    EXPECT_EQ(client().accessToken(), std::nullopt);
    EXPECT_EQ(client().refreshToken(), std::nullopt);
    // With usable tokens again, an armed timer would exchange now.
    const IssuedTokens again = service().auth().issueTokens();
    // With fresh tokens the exchange would be allowed. Zero requests then shows that logout
    // disarmed the timer, not that the tokens were missing.
    client().setTokens(again.accessToken, again.refreshToken);
    EXPECT_EQ(exchangeIfArmed(deck), 0);
}

TEST_F(LoginHandlersTest, AFailedLogoutEverywhereKeepsTheTokensAndTheTimer) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(armInputHistoryTimer(deck));
    const std::optional<std::string> access = client().accessToken();
    const std::optional<std::string> refresh = client().refreshToken();
    // A 500 answer makes logout everywhere fail at the service.
    service().addFault(Endpoint::LogoutEverywhere,
                       EndpointFault{.response = FakeResponse::json(500, {{"detail", "down"}})});

    const auto failed = send(app::AuthLogoutEverywhereRequest{});

    EXPECT_FALSE(failed.success);
    EXPECT_EQ(service().requestCount(Endpoint::LogoutEverywhere), 1);
    EXPECT_EQ(client().accessToken(), access);
    EXPECT_EQ(client().refreshToken(), refresh);
    // The timer survived the failed logout, so the exchange runs and reaches the service.
    EXPECT_GT(exchangeIfArmed(deck), 0);
}

TEST_F(LoginHandlersTest, ASuccessfulLogoutEverywhereClearsTheTokensAndTheTimer) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(armInputHistoryTimer(deck));

    const auto loggedOut = send(app::AuthLogoutEverywhereRequest{});

    ASSERT_TRUE(loggedOut.success) << loggedOut.error.value_or("");
    EXPECT_EQ(client().accessToken(), std::nullopt);
    const IssuedTokens again = service().auth().issueTokens();
    // Fresh tokens rule out missing credentials as the reason no exchange runs.
    client().setTokens(again.accessToken, again.refreshToken);
    EXPECT_EQ(exchangeIfArmed(deck), 0);
}

}  // namespace
}  // namespace mivor::test
