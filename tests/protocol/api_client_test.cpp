/*
 * Drives ApiClient against a fake service run by the LiveServiceTest fixture, and checks both what
 * reaches that service and what the caller gets back. Tests store tokens with the fixture helpers
 * and set per-endpoint faults on m_service, such as delays, held answers or canned responses. They
 * then run client calls through run, start or failureOf, and read back the recorded requests,
 * token storage writes and log lines. The groups cover the single shared refresh of an expired
 * token, the random early refresh, health reporting, headers and query encoding, the magic-code
 * login with its one-time verifier, and answers the client must refuse or not follow.
 */
#include "protocol/api_client.h"

#include "core/app_logger.h"
#include "protocol/api_errors.h"
#include "protocol/http_errors.h"
#include "protocol/login_helpers.h"
#include "protocol/messages/service_messages.h"
#include "protocol/tracked_token_storage.h"
#include "service_test_support.h"
#include "support/fake_service/fake_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mivor::protocol {
namespace {

using namespace std::chrono_literals;
using test::Endpoint;
using test::EndpointFault;
using test::FakeResponse;
using test::FakeService;
using test::IssuedTokens;
using testing::HasSubstr;
using testing::StartsWith;

// The helpers seed m_storage with tokens minted by the fake's auth, so the fake accepts them; they
// differ only in issue and expiry times.
class ApiClientTest : public test::LiveServiceTest {
protected:
    // Tokens whose access token expired an hour ago; the refresh token lives.
    IssuedTokens storeExpiredTokens() {
        const IssuedTokens tokens =
            m_service.auth().issueTokens(nowSeconds() - 7200, nowSeconds() - 3600);
        storeTokens(tokens);
        return tokens;
    }

    IssuedTokens storeLiveTokens() {
        const IssuedTokens tokens = m_service.auth().issueTokens();
        storeTokens(tokens);
        return tokens;
    }

    // A request without the header shows as "(none)" instead of vanishing, so the list keeps
    // exactly one entry per request to the endpoint.
    std::vector<std::string> bearersSentTo(Endpoint endpoint) const {
        std::vector<std::string> bearers;
        for (const test::FakeRequest& request : m_service.requestsTo(endpoint)) {
            bearers.push_back(request.header("Authorization").value_or("(none)"));
        }
        return bearers;
    }

    // Sets the clock so that tokens issued at `iat` for an hour are
    // `elapsedSeconds` old, and stores such tokens.
    IssuedTokens storeTokensAged(std::int64_t elapsedSeconds) {
        // With elapsedSeconds 1900, the token was issued 1900 s ago and expires in 1700 s, with
        // under half its lifetime left.
        const std::int64_t iat = nowSeconds() - elapsedSeconds;
        const IssuedTokens tokens = m_service.auth().issueTokens(iat, iat + 3600);
        storeTokens(tokens);
        return tokens;
    }
};

// --- the shared refresh -----------------------------------------------------

TEST_F(ApiClientTest, ConcurrentCallsWithAnExpiredTokenShareOneRefresh) {
    const IssuedTokens expired = storeExpiredTokens();
    // The 300 ms delay keeps the refresh open long enough for all ten calls to find the token
    // expired while it is still pending.
    m_service.addFault(Endpoint::Token, EndpointFault{.delay = 300ms});
    constexpr int kCalls = 10;

    // A second round shows that the shared refresh is released after the first round, and that a
    // new expiry starts a new refresh.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Clears the record so each round's request counts start at zero.
        m_service.clearRequests();
        std::vector<std::future<info::v1::GetInfoResponse>> calls;
        for (int i = 0; i < kCalls; ++i) {
            calls.push_back(start([this] { return api().getInfo(); }));
        }
        for (auto& call : calls) {
            // Each call must succeed, whether it started the refresh or waited for it.
            EXPECT_EQ(outcomeOf(call).permissions_size(), 1);
        }

        // One token request for ten calls: the other nine waited on the refresh already in flight.
        EXPECT_EQ(m_service.requestCount(Endpoint::Token), 1);
        const std::optional<std::string> fresh = m_storage.accessToken();
        ASSERT_TRUE(fresh.has_value());
        EXPECT_NE(*fresh, expired.accessToken);
        // Every info request carries the refreshed token; none goes out with the expired one.
        EXPECT_THAT(bearersSentTo(Endpoint::Info),
                    testing::AllOf(testing::SizeIs(kCalls), testing::Each("Bearer " + *fresh)));
        // The new token expires too: the next round needs a refresh of its own.
        m_clock.advance(3601 * 1'000'000LL);
    }
    // One stored pair per round, each written by that round's refresh.
    EXPECT_EQ(m_storage.writes().size(), 2U);
}

TEST_F(ApiClientTest, A401AfterARefreshIsFinal) {
    storeLiveTokens();
    // Every info answer is 401, so the retry made after the refresh fails as well.
    m_service.addFault(Endpoint::Info, EndpointFault{.response = FakeResponse::json(401, {})});

    EXPECT_EQ(failureOf<AuthException>([this] { return api().getInfo(); }),
              "AuthException: Authentication failed: 401 even after token refresh");
    // The first call and a single retry, with exactly one refresh between them; the second 401
    // starts no further refresh.
    EXPECT_EQ(m_service.requestCount(Endpoint::Info), 2);
    EXPECT_EQ(m_service.requestCount(Endpoint::Token), 1);
}

TEST_F(ApiClientTest, WithoutTokensNothingIsSentAndHealthSaysUnauthorized) {
    // Without a refresh token the call fails before anything is sent.
    EXPECT_EQ(failureOf<AuthException>([this] { return api().getInfo(); }),
              "AuthException: No refresh token available");
    // checkHealth does not throw here; it reports the missing login as a status.
    const HealthStatusResponse health = run([this] { return api().checkHealth(); });
    EXPECT_EQ(toString(health),
              "HealthStatusResponse(healthStatus: HealthStatusType.unauthorized)");
    EXPECT_THAT(m_service.requests(), testing::IsEmpty());
}

TEST_F(ApiClientTest, ARequiredRefreshAnsweredWithAnErrorFailsTheCallAndKeepsTheTokens) {
    const IssuedTokens expired = storeExpiredTokens();
    m_service.addFault(Endpoint::Token,
                       EndpointFault{.response = FakeResponse::text(400, "invalid_grant")});

    // The required refresh fails, so the call fails with the server's status and body in its
    // message.
    EXPECT_EQ(failureOf<AuthException>([this] { return api().getInfo(); }),
              "AuthException: Authentication failed: Exception: refreshToken failed with status "
              "400: invalid_grant");
    // A refused refresh must not clear or replace the stored pair.
    EXPECT_EQ(m_storage.accessToken(), expired.accessToken);
    EXPECT_EQ(m_storage.refreshToken(), expired.refreshToken);
    // The info request is never sent with the expired token.
    EXPECT_EQ(m_service.requestCount(Endpoint::Info), 0);
}

TEST_F(ApiClientTest, ARefreshAnsweredAfterTheTokensWereClearedWritesNothing) {
    storeExpiredTokens();
    // A held answer waits until releaseHeld, so the test can act while the refresh is still
    // pending.
    m_service.addFault(Endpoint::Token, EndpointFault{.held = true});

    auto call = start([this] { return api().getInfo(); });
    // Polls until the token request has reached the fake, so the logout below lands while the
    // refresh is in flight.
    while (m_service.requestCount(Endpoint::Token) == 0) {
        std::this_thread::sleep_for(5ms);
    }
    // A logout while the refresh is on its way.
    run([this] { return api().tokenStorage().clearTokens(); });
    m_service.releaseHeld();

    // The waiting call still goes out with the new token...
    EXPECT_EQ(outcomeOf(call).permissions_size(), 1);
    // ...but the logout is not undone.
    EXPECT_EQ(m_storage.accessToken(), std::nullopt);
    EXPECT_EQ(m_storage.refreshToken(), std::nullopt);
    // The refreshed pair is not written back over the cleared storage.
    EXPECT_THAT(m_storage.writes(), testing::IsEmpty());
}

// --- the early refresh ------------------------------------------------------

struct EarlyRefreshRow {
    const char* name;
    std::int64_t tokenAgeSeconds;  // of a token living 3600 s
    // The value m_randomness returns for this call.
    double draw;
    bool refreshes;
    friend void PrintTo(const EarlyRefreshRow& row, std::ostream* os) { *os << row.name; }
};

class ApiClientEarlyRefreshTest : public ApiClientTest,
                                  public testing::WithParamInterface<EarlyRefreshRow> {};

// Per the table, at exactly half the lifetime left the draw decides. Within 100 s on either side,
// the age alone decides for every draw from 0.0 to 0.999.
TEST_P(ApiClientEarlyRefreshTest, RefreshesOnceAboutHalfTheLifetimeIsLeft) {
    const EarlyRefreshRow& row = GetParam();
    m_randomness.set(row.draw);
    const IssuedTokens old = storeTokensAged(row.tokenAgeSeconds);

    run([this] { return api().getInfo(); });

    EXPECT_EQ(m_service.requestCount(Endpoint::Token), row.refreshes ? 1 : 0);
    // Read after the call, so on a refresh this is the new token.
    const std::string expected = row.refreshes ? *m_storage.accessToken() : old.accessToken;
    // The left side is true exactly when the stored token was replaced.
    EXPECT_NE(*m_storage.accessToken() == old.accessToken, row.refreshes);
    EXPECT_THAT(bearersSentTo(Endpoint::Info), testing::ElementsAre("Bearer " + expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApiClientEarlyRefreshTest,
    testing::Values(EarlyRefreshRow{"HalfLeftHighDraw", 1800, 0.6, true},
                    EarlyRefreshRow{"HalfLeftLowDraw", 1800, 0.4, false},
                    EarlyRefreshRow{"BelowTheWindowLowDraw", 1900, 0.0, true},
                    EarlyRefreshRow{"BelowTheWindowHighDraw", 1900, 0.999, true},
                    EarlyRefreshRow{"AboveTheWindowLowDraw", 1700, 0.0, false},
                    EarlyRefreshRow{"AboveTheWindowHighDraw", 1700, 0.999, false}),
    [](const testing::TestParamInfo<EarlyRefreshRow>& row) { return std::string(row.param.name); });

TEST_F(ApiClientTest, AFailingEarlyRefreshStillSendsWithTheOldToken) {
    // 1900 s of age falls in the range where every draw in the table refreshes.
    const IssuedTokens old = storeTokensAged(1900);
    // Unlike the required refresh above, this failure is not fatal: the old token is still live,
    // so it is used.
    m_service.addFault(Endpoint::Token, EndpointFault{.response = FakeResponse::text(500, "down")});

    EXPECT_EQ(run([this] { return api().getInfo(); }).permissions_size(), 1);

    EXPECT_EQ(m_service.requestCount(Endpoint::Token), 1);
    EXPECT_THAT(bearersSentTo(Endpoint::Info), testing::ElementsAre("Bearer " + old.accessToken));
    // The old token also stays stored.
    EXPECT_EQ(m_storage.accessToken(), old.accessToken);
}

// --- health -----------------------------------------------------------------

struct HealthRow {
    const char* name;
    // Sets faults or state on the fake before the health call.
    std::function<void(FakeService&)> arrange;
    const char* expected;
    // Short only where a slow answer is to be a time-out.
    std::chrono::milliseconds limit = 10s;
    friend void PrintTo(const HealthRow& row, std::ostream* os) { *os << row.name; }
};

class ApiClientHealthTest : public ApiClientTest, public testing::WithParamInterface<HealthRow> {};

TEST_P(ApiClientHealthTest, NeverFailsAndSaysWhatWentWrong) {
    // Rows other than SlowAnswer keep the 10 s default, so only the held answer can run out of
    // time.
    useLimits(ApiTimeLimits{.standard = GetParam().limit});
    storeLiveTokens();
    GetParam().arrange(m_service);

    // checkHealth must return a status in every row; an exception would fail the test instead.
    EXPECT_EQ(toString(run([this] { return api().checkHealth(); })), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApiClientHealthTest,
    testing::Values(
        HealthRow{"Healthy", [](FakeService&) {},
                  "HealthStatusResponse(healthStatus: HealthStatusType.healthy)"},
        HealthRow{"ErrorMemberOfAJsonBody",
                  [](FakeService& service) {
                      // With a JSON body, the message is the body's error member.
                      service.addFault(Endpoint::Health,
                                       EndpointFault{.response = FakeResponse::json(
                                                         503, {{"error", "maintenance"}})});
                  },
                  "HealthStatusResponse(healthStatus: HealthStatusType.error, statusCode: 503, "
                  "message: maintenance)"},
        HealthRow{"WholeBodyWhenNotJson",
                  [](FakeService& service) {
                      // A body that is not JSON is used whole as the message.
                      service.addFault(Endpoint::Health,
                                       EndpointFault{.response = FakeResponse::text(503, "down")});
                  },
                  "HealthStatusResponse(healthStatus: HealthStatusType.error, statusCode: 503, "
                  "message: down)"},
        HealthRow{"SlowAnswer",
                  [](FakeService& service) {
                      // The held answer never comes within the 200 ms limit, which is reported as
                      // a server time-out.
                      service.addFault(Endpoint::Health, EndpointFault{.held = true});
                  },
                  "HealthStatusResponse(healthStatus: HealthStatusType.serverTimedOut)", 200ms},
        HealthRow{"NobodyListening", [](FakeService& service) { service.setListening(false); },
                  "HealthStatusResponse(healthStatus: HealthStatusType.deviceOffline)"}),
    [](const testing::TestParamInfo<HealthRow>& row) { return std::string(row.param.name); });

// --- what goes on the wire ----------------------------------------------------

TEST_F(ApiClientTest, EveryRequestCarriesTheHeadersOfItsEndpoint) {
    // The full login: code request, verification, exchange, and then storing the pair so later
    // calls are authorized.
    const auto login = [this]() -> asio::awaitable<void> {
        const RequestMagicCodeResponse session = co_await api().requestMagicCode("a@b.test");
        const VerifyMagicCodeResponse code =
            co_await api().verifyMagicCode(test::FakeAuth::kDefaultMagicCode, session.sessionId);
        const TokenResponse tokens = co_await api().exchangeToken(code.code);
        co_await api().tokenStorage().writeTokens(tokens.accessToken, tokens.refreshToken);
    };
    run(login);
    const auto session = [this]() -> asio::awaitable<void> {
        co_await api().getInfo();
        co_await api().checkHealth();
        co_await api().pull(std::nullopt);
        co_await api().push(sync::v1::PushRequest());
        const tts::v1::TtsRequest speech =
            proto::makeTtsRequest({.languageCode = "eng", .text = "hi"});
        co_await api().fetchTts(speech);
        input_history::v1::SubmitHistoryRequest history;
        history.set_deck_uuid("01890a5d-ac96-774b-bcce-b302099a8057");
        co_await api().submitHistory(history);
        co_await api().retrieveHistory("01890a5d-ac96-774b-bcce-b302099a8057");
        co_await api().generatePracticeTask(practice::v1::GenerateTaskRequest());
        co_await api().generatePracticeTaskMulti(practice::v1::GenerateTaskMultiRequest());
        co_await api().evaluateAnswer(practice::v1::EvaluateAnswerRequest());
        co_await api().fetch("/v1/dict/supported", HttpMethod::Post, "{}");
    };
    // Calls every listed endpoint once with the fresh token.
    run(session);
    // An expired token: the next call refreshes first.
    m_clock.advance(3601 * 1'000'000LL);
    run([this] { return api().getInfo(); });
    // deleteAccount, then the two logouts; the tokens read here are sent in the logout bodies.
    const auto logouts = [this]() -> asio::awaitable<void> {
        co_await api().deleteAccount();
        std::optional<std::string> access = co_await api().tokenStorage().readAccessToken();
        std::optional<std::string> refresh = co_await api().tokenStorage().readRefreshToken();
        co_await api().logout(std::move(access), refresh.value_or(""));
        co_await api().logoutEverywhere(std::nullopt, std::nullopt);
    };
    run(logouts);

    const std::vector<test::FakeRequest> requests = m_service.requests();
    // 3 login requests + 11 session calls + 2 for the refresh and its info call + 3 logout
    // requests = 19.
    ASSERT_EQ(requests.size(), 19U);
    for (const test::FakeRequest& request : requests) {
        SCOPED_TRACE(request.method + " " + request.target);
        // Only the token endpoint takes a form body; all the others declare JSON, even bodiless
        // GETs.
        const bool tokenEndpoint = request.path() == "/api/v1/auth/token";
        // A prefix test, so every path under /api/v1/auth/, logout included, must go without an
        // Authorization header.
        const bool authEndpoint = request.path().rfind("/api/v1/auth/", 0) == 0;
        // Every request must ask the server to close the connection.
        EXPECT_EQ(request.header("Connection"), "close");
        EXPECT_EQ(request.header("Content-Type"),
                  tokenEndpoint ? "application/x-www-form-urlencoded" : "application/json");
        EXPECT_EQ(request.header("Authorization").has_value(), !authEndpoint);
        if (request.method == "GET" || request.method == "DELETE") {
            EXPECT_EQ(request.body, "");
        }
    }
    // The code exchange during login and the refresh after the clock moved.
    EXPECT_EQ(m_service.requestCount(Endpoint::Token), 2);
}

// A call, and the exact request target it must put on the wire.
struct TargetRow {
    const char* name;
    std::function<asio::awaitable<void>(ApiClient&)> call;
    const char* target;
    friend void PrintTo(const TargetRow& row, std::ostream* os) { *os << row.name; }
};

class ApiClientTargetTest : public ApiClientTest, public testing::WithParamInterface<TargetRow> {};

TEST_P(ApiClientTargetTest, QueriesArePercentEncoded) {
    storeLiveTokens();
    run([this] { return GetParam().call(api()); });
    ASSERT_EQ(m_service.requests().size(), 1U);
    // Compares the raw target, so the encoding is checked exactly as it was sent.
    EXPECT_EQ(m_service.requests().front().target, GetParam().target);
}

// Discards pull's result so the call fits the rows' awaitable<void> signature.
asio::awaitable<void> pullFrom(ApiClient& api, std::optional<std::int64_t> cursor) {
    co_await api.pull(cursor);
}

// Without a cursor only limit is sent. A zero cursor is still sent as updated_after=0, so zero is
// not treated as absent.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiClientTargetTest,
    testing::Values(TargetRow{"PullWithoutCursor",
                              [](ApiClient& api) { return pullFrom(api, std::nullopt); },
                              "/api/v1/sync/pull?limit=100"},
                    TargetRow{"PullFromZero", [](ApiClient& api) { return pullFrom(api, 0); },
                              "/api/v1/sync/pull?limit=100&updated_after=0"},
                    TargetRow{"PullFromACursor",
                              [](ApiClient& api) { return pullFrom(api, 1'746'273'600'123'456); },
                              "/api/v1/sync/pull?limit=100&updated_after=1746273600123456"},
                    TargetRow{"RetrieveHistoryOfAnOddDeckId",
                              [](ApiClient& api) -> asio::awaitable<void> {
                                  // The space becomes plus, and &, =, / and the multibyte bytes
                                  // are percent-encoded with uppercase hex.
                                  co_await api.retrieveHistory("a b&c=d/é");
                              },
                              "/api/v1/input-history/retrieve?deck_uuid=a+b%26c%3Dd%2F%C3%A9"}),
    [](const testing::TestParamInfo<TargetRow>& row) { return std::string(row.param.name); });

TEST_F(ApiClientTest, APageSayingMoreFollowsWithoutACursorIsRefused) {
    storeLiveTokens();
    // The fake sends pages that claim more follow but leave out the cursor.
    m_service.sync().setPullKnobs(test::PullKnobs{.omitCursor = true, .endlessPages = true});

    // Refused with a FormatException rather than asking for another page.
    EXPECT_EQ(failureOf<core::FormatException>([this] { return api().pull(std::nullopt); }),
              "FormatException: Response with has_next=true must include next_updated_after");
}

TEST_F(ApiClientTest, AnUnknownMemberInAPullPageFailsTheWholePage) {
    storeLiveTokens();
    // One member the decoder does not know fails the whole page, not just that member.
    m_service.sync().setPullKnobs(test::PullKnobs{.unknownMember = true});

    EXPECT_THAT(failureOf<core::FormatException>([this] { return api().pull(std::nullopt); }),
                StartsWith("FormatException: Failed to parse pull response: FormatException: "
                           "Protobuf JSON decoding failed at: root"));
}

// --- login ------------------------------------------------------------------

TEST_F(ApiClientTest, ALoginSurvivesRejectedCodesAndUsesItsVerifierOnce) {
    const RequestMagicCodeResponse session =
        run([this] { return api().requestMagicCode("user@example.test"); });
    // The fake keeps the challenge it received, so the verifier sent later can be checked against
    // it.
    const std::optional<test::MagicCodeRequest> asked = m_service.auth().lastMagicCodeRequest();
    ASSERT_TRUE(asked.has_value());
    // The JSON body carries the email, the challenge and S256 as the method, in that order.
    EXPECT_EQ(m_service.requestsTo(Endpoint::MagicCode).front().body,
              "{\"email\":\"user@example.test\",\"code_challenge\":\"" + asked->codeChallenge +
                  "\",\"code_challenge_method\":\"S256\"}");

    // Two wrong codes are each rejected without ending the login; the verifier survives for the
    // right code below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(failureOf<InvalidMagicCodeException>(
                      [&] { return api().verifyMagicCode("000000", session.sessionId); }),
                  "InvalidMagicCodeException");
    }
    const VerifyMagicCodeResponse code = run([&] {
        return api().verifyMagicCode(test::FakeAuth::kDefaultMagicCode, session.sessionId);
    });
    EXPECT_EQ(m_service.requestsTo(Endpoint::MagicVerify).back().body,
              "{\"session_id\":\"" + session.sessionId + "\",\"otc\":\"123456\"}");

    const TokenResponse tokens = run([&] { return api().exchangeToken(code.code); });
    EXPECT_TRUE(m_service.auth().isAccessTokenLive(tokens.accessToken));
    ASSERT_TRUE(tokens.refreshToken.has_value());
    EXPECT_TRUE(m_service.auth().isRefreshTokenLive(*tokens.refreshToken));
    // The form carries the verifier of the first request, which the fake
    // checked against the challenge.
    const std::string form = m_service.requestsTo(Endpoint::Token).front().body;
    EXPECT_THAT(form,
                StartsWith("grant_type=authorization_code&code=" + code.code + "&code_verifier="));
    // 14 is the length of "code_verifier=", so the rest of the form is the verifier, and hashing
    // it must give the challenge sent first.
    EXPECT_EQ(pkceS256Challenge(form.substr(form.find("code_verifier=") + 14)),
              asked->codeChallenge);

    // The verifier is good for one use only: a second exchange fails locally.
    EXPECT_EQ(failureOf<core::StateError>([&] { return api().exchangeToken(code.code); }),
              "Bad state: exchangeToken called without a pending PKCE verifier; call "
              "requestMagicCode first");
    // The second exchange sent nothing, so the count stays at one.
    EXPECT_EQ(m_service.requestCount(Endpoint::Token), 1);
}

TEST_F(ApiClientTest, ARefusedCodeRequestForgetsTheVerifier) {
    m_service.addFault(Endpoint::MagicCode,
                       EndpointFault{.response = FakeResponse::text(429, "slow down")});

    // A 429 answer ends the login attempt, with the status and body in the message.
    EXPECT_EQ(failureOf<core::PlainException>(
                  [this] { return api().requestMagicCode("user@example.test"); }),
              "Exception: requestMagicCode failed with status 429: slow down");
    // The verifier is dropped, so no later exchange can use it.
    EXPECT_FALSE(api().hasPendingVerifier());
}

TEST_F(ApiClientTest, AVerificationFailingOtherwiseEndsTheLogin) {
    const RequestMagicCodeResponse session =
        run([this] { return api().requestMagicCode("user@example.test"); });
    m_service.addFault(Endpoint::MagicVerify,
                       EndpointFault{.response = FakeResponse::text(500, "oops")});

    EXPECT_EQ(failureOf<core::PlainException>(
                  [&] { return api().verifyMagicCode("123456", session.sessionId); }),
              "Exception: verifyMagicCode failed with status 500: oops");
    // Unlike a rejected code, a verification that fails any other way drops the verifier.
    EXPECT_FALSE(api().hasPendingVerifier());
}

TEST_F(ApiClientTest, LogoutBodiesListTheirTokensInOrder) {
    const auto logouts = [this]() -> asio::awaitable<void> {
        co_await api().logout("access-1", "refresh-1");
        co_await api().logout(std::nullopt, "refresh-2");
        co_await api().logoutEverywhere("access-3", "refresh-3");
        co_await api().logoutEverywhere("access-4", std::nullopt);
    };
    run(logouts);

    std::vector<std::string> bodies;
    for (const test::FakeRequest& request : m_service.requests()) {
        bodies.push_back(request.body);
    }
    // refresh_token comes before access_token, and an absent token leaves out its key entirely.
    EXPECT_THAT(bodies,
                testing::ElementsAre(R"({"refresh_token":"refresh-1","access_token":"access-1"})",
                                     R"({"refresh_token":"refresh-2"})",
                                     R"({"refresh_token":"refresh-3","access_token":"access-3"})",
                                     R"({"access_token":"access-4"})"));
}

// --- other endpoints ------------------------------------------------------------

TEST_F(ApiClientTest, DeleteAccountWantsExactly204) {
    storeLiveTokens();
    // A 200 with a body is not success for this endpoint.
    m_service.addFault(Endpoint::DeleteAccount,
                       EndpointFault{.response = FakeResponse::json(200, {{"ok", true}})});

    // The message holds the status and the body exactly as received.
    EXPECT_EQ(failureOf<core::PlainException>([this] { return api().deleteAccount(); }),
              "Exception: deleteAccount failed with status 200: {\"ok\":true}");
}

TEST_F(ApiClientTest, SpeechIsReadFromTheBinaryAnswer) {
    storeLiveTokens();
    const tts::v1::TtsResponse speech = run([this] {
        return api().fetchTts(proto::makeTtsRequest({.languageCode = "deu", .text = "Haus"}));
    });
    // Passes only if the binary answer body reaches audio_mp3 unchanged; here it must equal the
    // text sent.
    EXPECT_EQ(speech.audio_mp3(), "Haus");
}

TEST_F(ApiClientTest, ASpeechTimeOutIsASpeechFailureButALostLoginIsNot) {
    useLimits(ApiTimeLimits{.standard = 200ms});
    const auto fetchSpeech = [this] {
        return api().fetchTts(proto::makeTtsRequest({.languageCode = "deu", .text = "Haus"}));
    };

    // Without tokens, the failure stays an AuthException and is not wrapped as a speech failure.
    EXPECT_EQ(failureOf<AuthException>(fetchSpeech), "AuthException: No refresh token available");

    storeLiveTokens();
    m_service.addFault(Endpoint::Tts, EndpointFault{.held = true});
    // The time-out is wrapped in TtsFetchException, with the 200 ms limit printed in the message.
    EXPECT_EQ(failureOf<TtsFetchException>(fetchSpeech),
              "TtsFetchException: TTS fetch failed: ApiTimeoutException: Request timed out "
              "(timeout: 0:00:00.200000)");
}

TEST_F(ApiClientTest, PracticeStatusesBecomeHttpFailures) {
    storeLiveTokens();
    // With no permissions, the fake refuses practice calls.
    m_service.practice().setPermissions({});

    const std::string text = failureOf<ApiHttpException>(
        [this] { return api().generatePracticeTask(practice::v1::GenerateTaskRequest()); });
    // The 403 surfaces as ApiHttpException carrying the status.
    EXPECT_THAT(text, StartsWith("ApiHttpException: 403 "));
}

struct CharsetRow {
    const char* name;
    const char* contentType;
    std::string body;
    std::optional<std::string> text;  // absent: the body cannot be read
    friend void PrintTo(const CharsetRow& row, std::ostream* os) { *os << row.name; }
};

class ApiClientCharsetTest : public ApiClientTest,
                             public testing::WithParamInterface<CharsetRow> {};

// The body comes in a 500 answer, so it ends up in deleteAccount's failure message once decoded.
TEST_P(ApiClientCharsetTest, BodiesAreDecodedByTheirContentType) {
    storeLiveTokens();
    m_service.addFault(Endpoint::DeleteAccount,
                       EndpointFault{.response = FakeResponse::text(500, GetParam().body,
                                                                    GetParam().contentType)});

    const std::string failure = failureOf<core::Error>([this] { return api().deleteAccount(); });
    if (GetParam().text) {
        EXPECT_EQ(failure, "Exception: deleteAccount failed with status 500: " + *GetParam().text);
    } else {
        // Invalid UTF-8 fails in decoding itself, before any failure message is built.
        EXPECT_THAT(failure, StartsWith("FormatException: Invalid UTF-8"));
    }
}

// JSON is read as UTF-8, so its bytes pass unchanged. text/plain is read as Latin-1, so each body
// byte becomes one character re-encoded as two UTF-8 bytes: two bytes in, four out. A broken
// sequence in JSON has no text.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiClientCharsetTest,
    testing::Values(CharsetRow{"JsonIsUtf8", "application/json", "\xC3\xA9", "\xC3\xA9"},
                    CharsetRow{"PlainTextIsLatin1", "text/plain", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
                    CharsetRow{"MalformedUtf8Fails", "application/json", "\xC3\x28", std::nullopt}),
    [](const testing::TestParamInfo<CharsetRow>& row) { return std::string(row.param.name); });

// --- safety ------------------------------------------------------------------------

TEST_F(ApiClientTest, ARedirectIsAnAnswerNotAWayElsewhere) {
    storeLiveTokens();
    // A 302 pointing at the fake's own info endpoint.
    m_service.addFault(
        Endpoint::Health,
        EndpointFault{.response = FakeResponse{
                          302, "", "", {{"Location", m_service.baseUrl() + "/v1/info"}}}});

    const HttpResponse response =
        run([this] { return api().fetch("/v1/health", HttpMethod::Get); });

    // The 302 comes back as the answer; its Location is never followed.
    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(m_service.requestCount(Endpoint::Info), 0);
}

TEST_F(ApiClientTest, AServiceWithAnUntrustedCertificateIsRefusedBeforeAnyRequest) {
    // A second fake serving HTTPS with a self-signed certificate, with the client's base URL
    // pointed at it.
    FakeService tls(m_clock, FakeService::Transport::HttpsSelfSigned);
    m_settings.set("apiBaseUrl", tls.baseUrl());

    EXPECT_THAT(failureOf<core::PlainException>([this] {
                    return api().fetch("/v1/auth/logout", HttpMethod::Post, "{}", true);
                }),
                StartsWith("Exception: Request failed: "));
    // The handshake fails before the fake records any request.
    EXPECT_THAT(tls.requests(), testing::IsEmpty());
}

TEST_F(ApiClientTest, NoLogLineCarriesATokenOrACode) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Collects every line together with its logger name.
    const core::ScopedLogRecordHook hook([&](const core::LogRecord& record) {
        const std::lock_guard lock(mutex);
        lines.push_back(record.loggerName + ": " + record.message);
    });
    const auto login = [this]() -> asio::awaitable<void> {
        const RequestMagicCodeResponse session = co_await api().requestMagicCode("a@b.test");
        const VerifyMagicCodeResponse code =
            co_await api().verifyMagicCode(test::FakeAuth::kDefaultMagicCode, session.sessionId);
        const TokenResponse tokens = co_await api().exchangeToken(code.code);
        co_await api().tokenStorage().writeTokens(tokens.accessToken, tokens.refreshToken);
    };
    run(login);
    // Forces a refresh so that its log lines are checked too.
    m_clock.advance(3601 * 1'000'000LL);
    run([this] { return api().getInfo(); });

    // "Bearer " itself counts as a secret, so no line may show an Authorization value at all.
    std::vector<std::string> secrets = {test::FakeAuth::kDefaultMagicCode, "Bearer "};
    for (const test::FakeRequest& request : m_service.requests()) {
        if (const auto auth = request.header("Authorization")) {
            // Skips the 7 characters of "Bearer ", leaving each access token that was sent.
            secrets.push_back(auth->substr(7));
        }
    }
    // The refresh token stored after the refresh.
    secrets.push_back(*m_storage.refreshToken());
    // Lock held while reading, since the hook writes under the same mutex.
    const std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
        for (const std::string& secret : secrets) {
            EXPECT_THAT(line, testing::Not(HasSubstr(secret)));
        }
    }
}

}  // namespace
}  // namespace mivor::protocol
