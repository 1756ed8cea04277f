// A few checks that the shared fake of the service answers the way the API
// client's tests rely on; those tests exercise it in full.

#include "core/crypto.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_service.h"
#include "support/fake_service/raw_http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;

// One second on the fake clock, which counts in microseconds: advancing 3600 of these expires a
// token whose expires_in is 3600.
constexpr std::int64_t kSecond = 1'000'000;

class FakeServiceSmokeTest : public ::testing::Test {
protected:
    // Sends through a real socket to the fake's port, prefixing /api to the target and adding a
    // bearer header only for a non-empty token; timeout is the client's patience.
    RawHttpResponse get(const std::string& target, const std::string& token = {},
                        std::chrono::milliseconds timeout = 30s) {
        return rawHttpRequest(m_fake.port(), "GET", "/api" + target, bearer(token), {}, timeout);
    }

    RawHttpResponse post(const std::string& target, const std::string& body,
                         const std::string& token = {},
                         const std::string& contentType = "application/json") {
        // The Content-Type header follows any Authorization header; the token endpoint needs form
        // encoding, so callers override the JSON default there.
        HeaderList headers = bearer(token);
        headers.emplace_back("Content-Type", contentType);
        return rawHttpRequest(m_fake.port(), "POST", "/api" + target, headers, body);
    }

    static FakeJson json(const RawHttpResponse& response) { return FakeJson::parse(response.body); }

    // An empty token sends no Authorization header at all, which is how the unauthenticated 401 is
    // provoked.
    static HeaderList bearer(const std::string& token) {
        return token.empty() ? HeaderList{} : HeaderList{{"Authorization", "Bearer " + token}};
    }

    // The fake is built from the clock, so m_clock must stay declared first, since members are
    // constructed in declaration order. The clock starts at 1000 seconds rather than zero.
    FakeClock m_clock{1'000 * kSecond};
    FakeService m_fake{m_clock};
};

TEST_F(FakeServiceSmokeTest, LoginIssuesTokensThatLiveUntilTheirExpiryOnTheTestClock) {
    const std::string verifier = "verifier-of-at-least-forty-three-characters-long";
    // PKCE with S256: the challenge is the base64url SHA-256 of the verifier, and the token
    // exchange later must present the verifier itself.
    const std::string challenge = core::base64UrlEncode(core::sha256(verifier));
    const auto session = json(post("/v1/auth/magic/code",
                                   FakeJson{{"email", "a@b.c"},
                                            {"code_challenge", challenge},
                                            {"code_challenge_method", "S256"}}
                                       .dump()))["session_id"]
                             .get<std::string>();
    // A wrong one-time code is rejected with 400, and the session still accepts the right code
    // just after.
    EXPECT_EQ(post("/v1/auth/magic/verify", FakeJson{{"session_id", session}, {"otc", "999"}}.dump()).status,
              400);
    const auto code = json(post("/v1/auth/magic/verify",
                                FakeJson{{"session_id", session}, {"otc", FakeAuth::kDefaultMagicCode}}.dump()))
                          ["code"]
                              .get<std::string>();

    const std::string form = "grant_type=authorization_code&code=" + code + "&code_verifier=";
    // The same code with a wrong verifier fails; the next line still succeeds with that code, so a
    // failed verifier check does not use up the code.
    EXPECT_EQ(post("/v1/auth/token", form + "wrong", {}, "application/x-www-form-urlencoded").status, 400);
    const auto tokens = post("/v1/auth/token", form + verifier, {}, "application/x-www-form-urlencoded");
    ASSERT_EQ(tokens.status, 200) << tokens.body;
    const std::string access = json(tokens)["access_token"];
    EXPECT_EQ(json(tokens)["expires_in"], 3600);

    EXPECT_EQ(get("/v1/health").status, 401);
    EXPECT_EQ(get("/v1/health", access).status, 200);
    // 3599 s after issue the token still works; one more second reaches exactly 3600 s, and then
    // it is refused, so expiry takes effect at the boundary itself.
    m_clock.advance(3599 * kSecond);
    EXPECT_EQ(get("/v1/health", access).status, 200);
    m_clock.advance(1 * kSecond);
    EXPECT_EQ(get("/v1/health", access).status, 401);

    // A refresh rotates: the old refresh token no longer works.
    const std::string refresh = json(tokens)["refresh_token"];
    const auto refreshed = post("/v1/auth/token", "grant_type=refresh_token&refresh_token=" + refresh, {},
                                "application/x-www-form-urlencoded");
    ASSERT_EQ(refreshed.status, 200);
    // The rotated access token works, and /v1/info answers with the fake's permission list.
    EXPECT_EQ(get("/v1/info", json(refreshed)["access_token"]).body, R"({"permissions":["llm"]})");
    EXPECT_EQ(post("/v1/auth/token", "grant_type=refresh_token&refresh_token=" + refresh, {},
                   "application/x-www-form-urlencoded")
                  .status,
              400);
}

TEST_F(FakeServiceSmokeTest, PullPagesByChangeSequenceAndPushChecksVersions) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    for (const char* id : {"d1", "d2", "d3"}) {
        // Each put is a change: d1, d2 and d3 take change sequences 1, 2 and 3 and start at
        // version 1.
        m_fake.sync().put(SyncKind::Deck, FakeJson{{"deckUuid", id}, {"name", id}});
    }
    const auto first = get("/v1/sync/pull?limit=2", token);
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    // nextUpdatedAfter is the sequence of the last object returned, 2 here, and hasNext says a
    // third change remains; versions travel as strings.
    EXPECT_EQ(first.body,
              R"({"objects":[{"deck":{"deckUuid":"d1","name":"d1","version":"1"}},)"
              R"({"deck":{"deckUuid":"d2","name":"d2","version":"1"}}],"nextUpdatedAfter":"2","hasNext":true})");
    EXPECT_EQ(json(get("/v1/sync/pull?limit=2&updated_after=2", token))["objects"].size(), 1u);

    // Pushes a rename of d1 claiming baseVersion base and returns the single per-item result.
    const auto push = [&](const char* mutation, std::int64_t base, const char* name) {
        const FakeJson item{{"mutationUuid", mutation},
                            {"baseVersion", std::to_string(base)},
                            {"deck", FakeJson{{"deckUuid", "d1"}, {"name", name}}}};
        return json(post("/v1/sync/push", FakeJson{{"items", FakeJson::array({item})}}.dump(), token))
            ["results"][0];
    };
    // Base 1 matches d1's version, so the push is accepted, the version becomes 2 and updatedAt is
    // the fake clock's current time.
    const FakeJson accepted = push("m1", 1, "renamed");
    EXPECT_EQ(accepted["status"], "PUSH_ITEM_STATUS_ACCEPTED");
    EXPECT_EQ(accepted["version"], "2");
    EXPECT_EQ(accepted["updatedAt"], std::to_string(m_clock.now()));
    // The same base 1 is now stale against version 2, so it conflicts and the answer carries the
    // server's copy with the first rename.
    const FakeJson conflict = push("m2", 1, "stale");
    EXPECT_EQ(conflict["status"], "PUSH_ITEM_STATUS_CONFLICT");
    EXPECT_EQ(conflict["currentServerObject"]["deck"]["name"], "renamed");

    // The renamed deck is the newest change now.
    const auto after = json(get("/v1/sync/pull?limit=100&updated_after=3", token));
    // The accepted rename became change 4, beyond updated_after=3, so it is the first object and
    // the next cursor is 4.
    EXPECT_EQ(after["objects"][0]["deck"]["name"], "renamed");
    EXPECT_EQ(after["nextUpdatedAfter"], "4");
}

TEST_F(FakeServiceSmokeTest, MonthlyStatOfAHeldDeckAndMonthConflictsWithTheHeldRow) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    m_fake.sync().put(SyncKind::MonthlyStat, FakeJson{{"persistedMonthlyStatUuid", "s-server"},
                                                      {"deckUuid", "d"},
                                                      {"month", "202401"},
                                                      {"nAnswers", 3}});
    const FakeJson item{{"mutationUuid", "m"},
                        {"baseVersion", "0"},
                        {"persistedMonthlyStat", FakeJson{{"persistedMonthlyStatUuid", "s-local"},
                                                          {"deckUuid", "d"},
                                                          {"month", "202401"}}}};
    // The server row and the pushed one have different uuids but the same deck and month, so the
    // fake treats them as one stat and reports a conflict carrying the server row.
    const auto result =
        json(post("/v1/sync/push", FakeJson{{"items", FakeJson::array({item})}}.dump(), token))["results"][0];
    EXPECT_EQ(result["status"], "PUSH_ITEM_STATUS_CONFLICT");
    EXPECT_EQ(result["currentServerObject"]["persistedMonthlyStat"]["persistedMonthlyStatUuid"], "s-server");
    // The conflicting row is not stored under its own uuid.
    EXPECT_FALSE(m_fake.sync().get(SyncKind::MonthlyStat, "s-local"));
}

TEST_F(FakeServiceSmokeTest, LongTaskSucceedsAfterItsPollsAndTaskIdsAreDecodedFromTheQuery) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    // With these knobs the first poll answers pending and the second succeeds, under the task id
    // a&b c, which needs escaping in a query.
    m_fake.dictionary().setLongTaskKnobs(LongTaskKnobs{2, TaskOutcome::Success, std::nullopt, "a&b c"});
    const auto started = post("/v1/dict/lookup",
                              FakeJson{{"dictionaryUuid", FakeDictionary::kDictionaryUuid},
                                       {"queries", FakeJson::array({"House"})}}
                                  .dump(),
                              token);
    EXPECT_EQ(started.status, 202);
    EXPECT_EQ(json(started)["status"], "TASK_STATUS_PENDING");

    // %26 and + decode to & and a space, so the query carries the task id a&b c.
    EXPECT_EQ(json(get("/v1/dict/lookup?task_id=a%26b+c", token))["status"], "TASK_STATUS_PENDING");
    const FakeJson done = json(get("/v1/dict/lookup?task_id=a%26b+c", token));
    EXPECT_EQ(done["status"], "TASK_STATUS_SUCCESS");
    EXPECT_EQ(done["lookupResponse"]["articles"]["House"]["articles"][0]["articleUuid"],
              FakeDictionary::kHouseArticleUuid);

    EXPECT_EQ(get("/v1/dict/lookup?task_id=unknown", token).status, 404);
    // Task ids are looked up per endpoint: the lookup's id is unknown to grep.
    EXPECT_EQ(get("/v1/dict/grep?task_id=a%26b+c", token).status, 404);
    // The request log keeps the target as sent, still escaped and with the /api prefix.
    EXPECT_EQ(m_fake.requestsTo(Endpoint::DictLookupPoll)[0].target, "/api/v1/dict/lookup?task_id=a%26b+c");
}

TEST_F(FakeServiceSmokeTest, FaultsApplyInOrderAndADropAfterTheEffectKeepsTheEffect) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    // Faults on one endpoint queue in the order added and each is used up after its times count:
    // first a 503 body, then a truncated body, then the normal 200.
    m_fake.addFault(Endpoint::Health,
                    EndpointFault{.response = FakeResponse::json(503, FakeJson{{"error", "maintenance"}}),
                                  .times = 1});
    m_fake.addFault(Endpoint::Health, EndpointFault{.malformedBody = true, .times = 1});
    EXPECT_EQ(get("/v1/health", token).body, R"({"error":"maintenance"})");
    EXPECT_EQ(get("/v1/health", token).body, R"({"statu)");
    EXPECT_EQ(get("/v1/health", token).status, 200);

    // AfterEffect drops the connection only after the push has been applied, so the client sees a
    // drop while the deck is stored.
    m_fake.addFault(Endpoint::SyncPush, EndpointFault{.drop = DropConnection::AfterEffect, .times = 1});
    const FakeJson item{{"mutationUuid", "m"}, {"baseVersion", "0"}, {"deck", FakeJson{{"deckUuid", "d"}}}};
    EXPECT_TRUE(post("/v1/sync/push", FakeJson{{"items", FakeJson::array({item})}}.dump(), token).dropped);
    EXPECT_TRUE(m_fake.sync().get(SyncKind::Deck, "d"));

    const auto logged = m_fake.requestsTo(Endpoint::SyncPush).at(0);
    EXPECT_EQ(logged.method, "POST");
    // Header lookup here ignores case: the request was sent with Authorization.
    EXPECT_EQ(logged.header("authorization"), "Bearer " + token);
    EXPECT_EQ(FakeJson::parse(logged.body)["items"][0]["mutationUuid"], "m");
}

TEST_F(FakeServiceSmokeTest, ListenerOffCutsPendingDelaysShortAndRefusesConnections) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    // A 60 s delay holds the request long enough for the listener to be switched off while it
    // waits.
    m_fake.addFault(Endpoint::Health, EndpointFault{.delay = 60s});
    auto pending = std::async(std::launch::async, [&] { return get("/v1/health", token); });
    // Polls until the fake has counted the request, so the cut below lands while it is pending.
    while (m_fake.requestCount(Endpoint::Health) == 0) {
        std::this_thread::sleep_for(1ms);  // the request is on its way through a real socket
    }
    m_fake.setListening(false);
    // The pending request ends as a dropped connection rather than waiting out its delay.
    EXPECT_TRUE(pending.get().dropped);
    try {
        get("/v1/health", token);
        ADD_FAILURE() << "connected to a fake that does not listen";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::connection_refused);
    }

    // Faults are cleared before listening again, or the 60 s delay would still apply to the final
    // check.
    m_fake.clearFaults();
    m_fake.setListening(true);
    EXPECT_EQ(get("/v1/health", token).status, 200);
}

// Turning the listener off while a request is at one point of its way to its
// fault's wait: the wait must end at once wherever the request is, including
// when the wait has not begun yet. The times only bound a broken cut: one that
// works never waits for the delay.
constexpr auto kCutDelay = 30s;
// 60 s, twice the delay, so the client's own timeout cannot end the request before a delay would.
constexpr auto kClientPatience = 2 * kCutDelay;
// Shorter than the 30 s delay, so a cut that waits for the delay is caught here rather than
// passing late.
constexpr auto kSafetyNet = 20s;

// Names the case, the stage where the request is paused, and the delay or hold fault it meets
// there.
struct CutRow {
    const char* name;
    RequestStage stage;
    EndpointFault fault;
    friend void PrintTo(const CutRow& row, std::ostream* os) { *os << row.name; }
};

class FakeServiceCutTest : public FakeServiceSmokeTest, public testing::WithParamInterface<CutRow> {};

TEST_P(FakeServiceCutTest, ListenerOffDropsTheRequestWithoutItsWaitRunningOut) {
    const std::string token = m_fake.auth().issueTokens().accessToken;
    m_fake.addFault(Endpoint::Health, GetParam().fault);
    // The next request stops at the given stage; awaitPausedRequest blocks until it is there, so
    // the cut happens at a known point.
    m_fake.pauseNextRequestAt(GetParam().stage);
    auto pending =
        std::async(std::launch::async, [&] { return get("/v1/health", token, kClientPatience); });
    m_fake.awaitPausedRequest();

    // Switching off on another thread lets the test bound how long it takes.
    auto cut = std::async(std::launch::async, [&] { m_fake.setListening(false); });
    if (cut.wait_for(kSafetyNet) == std::future_status::timeout) {
        ADD_FAILURE() << "turning the listener off waits for the request's own wait";
        // Ends a hold so that the blocked cut, and then cut.get(), can return.
        m_fake.releaseHeld();
    }
    cut.get();
    // A delay run out in full, or a released hold, would end in the health
    // answer instead.
    EXPECT_TRUE(pending.get().dropped);
    // Exactly one health request is recorded, whichever stage it was paused at.
    EXPECT_EQ(m_fake.requestCount(Endpoint::Health), 1);
}

// Two fault kinds, a timed delay and a hold, each cut at the same three stages.
INSTANTIATE_TEST_SUITE_P(
    EachPointOfTheWay, FakeServiceCutTest,
    testing::Values(
        CutRow{"DelayBeforeItIsCounted", RequestStage::Arrived, EndpointFault{.delay = kCutDelay}},
        CutRow{"DelayCountedNotYetWaiting", RequestStage::Counted, EndpointFault{.delay = kCutDelay}},
        CutRow{"DelayWaiting", RequestStage::Waiting, EndpointFault{.delay = kCutDelay}},
        CutRow{"HoldBeforeItIsCounted", RequestStage::Arrived, EndpointFault{.held = true}},
        CutRow{"HoldCountedNotYetWaiting", RequestStage::Counted, EndpointFault{.held = true}},
        CutRow{"HoldWaiting", RequestStage::Waiting, EndpointFault{.held = true}}),
    [](const testing::TestParamInfo<CutRow>& row) { return std::string(row.param.name); });

TEST(FakeServiceHttpsTest, AnswersNothingToAPlainClientOfItsSelfSignedTls) {
    FakeClock clock;
    FakeService fake(clock, FakeService::Transport::HttpsSelfSigned);
    // The base URL uses https on the loopback address with the fake's port and the /api prefix.
    EXPECT_EQ(fake.baseUrl(), "https://127.0.0.1:" + std::to_string(fake.port()) + "/api");
    bool answeredInPlainHttp = false;
    try {
        // A plain HTTP request to the TLS port counts as answered only if it returns without a
        // drop.
        answeredInPlainHttp = !rawHttpRequest(fake.port(), "GET", "/api/v1/health").dropped;
    } catch (const std::runtime_error&) {
        // A TLS alert, or a reset: not an HTTP answer either way.
    }
    EXPECT_FALSE(answeredInPlainHttp);
    // Nothing reached the request log, so the plain request was never handled as HTTP.
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace mivor::test
