/*
 * Exercises the auth, info and account use cases against a fake service, with each use case built,
 * called and destroyed on the worker loop through onLoop and run. The auth fixture records every
 * login, logout and logout-everywhere event in order. Its helpers copy pending-session, permission
 * and event state out on the loop, and it checks the warnings logged under "backend". The account
 * fixture opens a database, seeds one row of each kind that sync or deletion touches, and compares
 * row counts before and after each call.
 */
#include "application/usecases/auth_use_cases.h"

#include "application/usecases/account_use_cases.h"
#include "application/usecases/info_use_cases.h"
#include "core/async/one_shot.h"
#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/rows/deck.h"
#include "database/rows/outbox_item.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"
#include "database/stats_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"
#include "protocol/api_errors.h"
#include "protocol/input_history/virtual_service_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/this_coro.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {
namespace {

using test::Endpoint;
using test::EndpointFault;
using test::FakeResponse;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr const char* kEmail = "user@example.com";
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr const char* kPhrase = "01890a5d-ac96-774b-bcce-b302099a8101";

// Auth and info use cases on the worker loop against the fake service, with
// a listener of the test's own that records each event.
class AuthUseCasesTest : public test::VirtualServiceTest {
protected:
    // Built on the loop where the use cases run; InfoUseCases takes *m_auth, so auth must exist
    // first. The three listeners append in firing order, which later tests compare against.
    AuthUseCasesTest() {
        onLoop([this] {
            m_auth = std::make_unique<AuthUseCases>(api(), backendLogger(), api().tokenStorage());
            m_info = std::make_unique<InfoUseCases>(api(), backendLogger(), *m_auth);
            m_auth->addLoginSuccessListener([this](const auto&) { m_events.push_back("login"); });
            m_auth->addLogoutListener([this](const auto&) { m_events.push_back("logout"); });
            m_auth->addLogoutEverywhereListener(
                [this](const auto&) { m_events.push_back("logout everywhere"); });
        });
    }

    // Info is reset before auth because it was built from *m_auth and must not outlive it.
    ~AuthUseCasesTest() override {
        onLoop([this] {
            m_info.reset();
            m_auth.reset();
        });
    }

    // Runs the coroutine that `make` returns and gives back the message of an E it throws. A run
    // that succeeds, or throws some other std::exception, records a test failure and yields an
    // empty string. E is caught first, so an E deriving from std::exception takes its own branch.
    template <class E, class Make>
    std::string failureOf(Make make) {
        try {
            run(std::move(make));
            ADD_FAILURE() << "no failure";
        } catch (const E& failure) {
            return failure.what();
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another failure: " << other.what();
        }
        return {};
    }

    // Reads the pending session on the loop and hands a copy back to the test thread;
    // permissions() and events() do the same.
    std::optional<std::string> pendingSession() {
        std::optional<std::string> session;
        onLoop([&] { session = m_auth->pendingSessionId(); });
        return session;
    }

    std::vector<std::string> permissions() {
        std::vector<std::string> known;
        onLoop([&] { known = m_info->get(); });
        return known;
    }

    std::vector<std::string> events() {
        std::vector<std::string> seen;
        onLoop([&] { seen = m_events; });
        return seen;
    }

    void requestCode() {
        run([this] { return m_auth->requestMagicCode(kEmail); });
    }

    // Collects the warning lines logged under "backend"; several tests require it to hold an exact
    // list or to stay empty.
    test::WarningCapture m_warnings{"backend"};
    std::unique_ptr<AuthUseCases> m_auth;
    std::unique_ptr<InfoUseCases> m_info;
    std::vector<std::string> m_events;
};

// A wrong code fails with its own exception and leaves the pending session and the stored tokens
// untouched. The default code then stores tokens the service still holds live, ends the session
// and fires exactly one login event.
TEST_F(AuthUseCasesTest, AWrongCodeKeepsTheLoginAndTheRightOneLogsIn) {
    requestCode();
    ASSERT_TRUE(pendingSession().has_value());
    EXPECT_EQ(m_service.auth().lastMagicCodeRequest()->email, kEmail);

    EXPECT_EQ(failureOf<protocol::InvalidMagicCodeException>(
                  [this] { return m_auth->submitMagicCode("000000"); }),
              "InvalidMagicCodeException");
    EXPECT_TRUE(pendingSession().has_value());
    EXPECT_FALSE(m_storage.accessToken().has_value());

    run([this] { return m_auth->submitMagicCode(test::FakeAuth::kDefaultMagicCode); });
    EXPECT_FALSE(pendingSession().has_value());
    ASSERT_TRUE(m_storage.accessToken().has_value());
    EXPECT_TRUE(m_service.auth().isAccessTokenLive(*m_storage.accessToken()));
    ASSERT_TRUE(m_storage.refreshToken().has_value());
    EXPECT_TRUE(m_service.auth().isRefreshTokenLive(*m_storage.refreshToken()));
    EXPECT_THAT(events(), ElementsAre("login"));
    // The listener's fetch runs on after the login answered.
    EXPECT_TRUE(eventually([&] { return permissions() == std::vector<std::string>{"llm"}; }));
}

// A 500 from the token endpoint fails the submit with the service's status and body in the
// message. It also drops the pending session, so the retry below fails on state before sending
// anything.
TEST_F(AuthUseCasesTest, AFailedTokenExchangeLeavesNoLogin) {
    requestCode();
    m_service.addFault(Endpoint::Token, EndpointFault{.response = FakeResponse::text(500, "oops")});
    EXPECT_EQ(failureOf<core::PlainException>(
                  [this] { return m_auth->submitMagicCode(test::FakeAuth::kDefaultMagicCode); }),
              "Exception: exchangeToken failed with status 500: oops");
    EXPECT_FALSE(pendingSession().has_value());
    EXPECT_FALSE(m_storage.accessToken().has_value());
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(failureOf<core::StateError>(
                  [this] { return m_auth->submitMagicCode(test::FakeAuth::kDefaultMagicCode); }),
              "Bad state: submitMagicCode called without a pending login session; call "
              "requestMagicCode first");
}

// Without requestMagicCode first, the submit fails on state and the service records no request at
// all.
TEST_F(AuthUseCasesTest, SubmittingBeforeRequestingACodeSendsNothing) {
    EXPECT_EQ(failureOf<core::StateError>([this] { return m_auth->submitMagicCode("123456"); }),
              "Bad state: submitMagicCode called without a pending login session; call "
              "requestMagicCode first");
    EXPECT_THAT(m_service.requests(), IsEmpty());
}

// Passing the fixture's storage instead of api().tokenStorage() is refused at construction with an
// ArgumentError.
TEST_F(AuthUseCasesTest, RefusesATokenStorageOtherThanTheApiClients) {
    onLoop([this] {
        EXPECT_THROW(AuthUseCases(api(), backendLogger(), m_storage), core::ArgumentError);
    });
}

// Cancelling drops both the pending session in the use case and the verifier held by the API
// client.
TEST_F(AuthUseCasesTest, CancelLoginForgetsTheSessionAndTheVerifier) {
    requestCode();
    onLoop([this] { m_auth->cancelLogin(); });
    EXPECT_FALSE(pendingSession().has_value());
    onLoop([this] { EXPECT_FALSE(api().hasPendingVerifier()); });
}

// Listeners run in the order they were added: the fixture's "logout", then the throwing one, whose
// exception becomes one warning, then "after".
TEST_F(AuthUseCasesTest, AThrowingListenerIsLoggedAndTheNextOneRuns) {
    onLoop([this] {
        m_auth->addLogoutListener([](const auto&) { throw core::StateError("listener broke"); });
        m_auth->addLogoutListener([this](const auto&) { m_events.push_back("after"); });
    });
    run([this] { return m_auth->logout(); });
    EXPECT_THAT(events(), ElementsAre("logout", "after"));
    EXPECT_THAT(m_warnings.lines(),
                ElementsAre("Event listener threw an exception: Bad state: listener broke"));
}

// With the service not listening, the logout call fails, yet both tokens are still cleared and
// exactly one warning says so.
TEST_F(AuthUseCasesTest, LogoutClearsTheTokensEvenWhenTheServiceIsDown) {
    storeTokens(m_service.auth().issueTokens());
    m_service.setListening(false);
    run([this] { return m_auth->logout(); });
    EXPECT_FALSE(m_storage.accessToken().has_value());
    EXPECT_FALSE(m_storage.refreshToken().has_value());
    ASSERT_EQ(m_warnings.lines().size(), 1U);
    EXPECT_THAT(m_warnings.lines()[0],
                HasSubstr("logout: server call failed, proceeding to clear local tokens: "));
}

// With no refresh token there is nothing to end on the service, so no request goes out, but the
// access token is still cleared.
TEST_F(AuthUseCasesTest, LogoutWithoutARefreshTokenCallsNoService) {
    m_storage.setTokens(m_service.auth().issueTokens().accessToken, std::nullopt);
    run([this] { return m_auth->logout(); });
    EXPECT_THAT(m_service.requests(), IsEmpty());
    EXPECT_FALSE(m_storage.accessToken().has_value());
}

// The single logout request makes the service treat the stored refresh token as dead.
TEST_F(AuthUseCasesTest, LogoutEndsTheSessionOnTheService) {
    const test::IssuedTokens tokens = m_service.auth().issueTokens();
    storeTokens(tokens);
    run([this] { return m_auth->logout(); });
    EXPECT_FALSE(m_service.auth().isRefreshTokenLive(tokens.refreshToken));
    EXPECT_EQ(m_service.requestCount(Endpoint::Logout), 1);
}

// An unreachable service makes logoutEverywhere throw and keep both tokens. The listener has
// already fired by then, so the event shows once even though the call failed. Once the service
// listens again, the retry clears the tokens and kills the access token on the service.
TEST_F(AuthUseCasesTest, LogoutEverywhereThatFailsKeepsTheTokens) {
    const test::IssuedTokens tokens = m_service.auth().issueTokens();
    storeTokens(tokens);
    m_service.setListening(false);
    EXPECT_THROW(run([this] { return m_auth->logoutEverywhere(); }), core::Error);
    EXPECT_EQ(m_storage.accessToken(), tokens.accessToken);
    EXPECT_EQ(m_storage.refreshToken(), tokens.refreshToken);
    EXPECT_THAT(events(), ElementsAre("logout everywhere"));

    m_service.setListening(true);
    run([this] { return m_auth->logoutEverywhere(); });
    EXPECT_FALSE(m_storage.accessToken().has_value());
    EXPECT_FALSE(m_service.auth().isAccessTokenLive(tokens.accessToken));
}

// With no tokens stored, no request is sent and the storage's ClearTokens is never called.
TEST_F(AuthUseCasesTest, LogoutEverywhereWithoutTokensDoesNothingElse) {
    run([this] { return m_auth->logoutEverywhere(); });
    EXPECT_THAT(m_service.requests(), IsEmpty());
    EXPECT_EQ(m_storage.callCount(test::InMemoryTokenStorage::Operation::ClearTokens), 0);
}

// Losing the tokens makes the next fetch empty the permissions without logging a warning.
TEST_F(AuthUseCasesTest, FetchWithoutTokensClearsThePermissionsSilently) {
    storeTokens(m_service.auth().issueTokens());
    run([this] { return m_info->fetch(); });
    EXPECT_THAT(permissions(), ElementsAre("llm"));

    m_storage.setTokens(std::nullopt, std::nullopt);
    run([this] { return m_info->fetch(); });
    EXPECT_THAT(permissions(), IsEmpty());
    EXPECT_THAT(m_warnings.lines(), IsEmpty());
}

// A 502 from the info endpoint keeps the permissions fetched before and logs the failure once. A
// later logout still empties them.
TEST_F(AuthUseCasesTest, AFailedFetchKeepsThePermissionsAndWarns) {
    storeTokens(m_service.auth().issueTokens());
    run([this] { return m_info->fetch(); });
    m_service.addFault(Endpoint::Info, EndpointFault{.response = FakeResponse::text(502, "gateway")});
    run([this] { return m_info->fetch(); });
    EXPECT_THAT(permissions(), ElementsAre("llm"));
    EXPECT_THAT(m_warnings.lines(),
                ElementsAre("Info fetch failed: Exception: getInfo failed with status 502: gateway"));

    run([this] { return m_auth->logout(); });
    EXPECT_THAT(permissions(), IsEmpty());
}

TEST_F(AuthUseCasesTest, ARefreshHeldWhileLogoutClearsTheTokensDoesNotWriteThemBack) {
    // An expired access token, so the next call must refresh; the service
    // holds that refresh while the logout runs. Its logout answer changes
    // nothing there, so the held refresh still succeeds.
    const std::int64_t nowSeconds = clock().now() / core::kMicrosPerSecond;
    // Both times passed here lie in the past, 7200 and 3600 seconds before now; now comes from
    // microseconds divided by kMicrosPerSecond.
    storeTokens(m_service.auth().issueTokens(nowSeconds - 7200, nowSeconds - 3600));
    // The 300 ms delay on the token endpoint keeps the refresh in flight long enough for the
    // logout to run during it.
    m_service.addFault(Endpoint::Token, EndpointFault{.delay = std::chrono::milliseconds(300)});
    m_service.addFault(Endpoint::Logout,
                       EndpointFault{.response = FakeResponse::json(200, test::FakeJson::object())});

    run([this]() -> asio::awaitable<void> {
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        // Completed once the spawned fetch has finished, so the coroutine below can wait for it.
        core::async::OneShot<void> fetched;
        auto fetch = [this, fetched]() -> asio::awaitable<void> {
            co_await m_info->fetch();
            fetched.complete();
        };
        // The fetch runs beside this coroutine instead of being awaited, which lets the logout
        // start while its refresh is held.
        core::async::spawnGuarded(executor, std::move(fetch));
        // The fetch first, up to its held refresh.
        co_await core::async::yieldNow();
        co_await m_auth->logout();
        // Without this wait, run could return before the held refresh ends, and the checks below
        // would not see its outcome.
        co_await fetched.wait();
    });
    // Two access tokens were issued: the stored one and the one from the held refresh. The storage
    // still ends empty, so the refresh's tokens were not stored after the logout cleared them.
    EXPECT_EQ(m_service.auth().issuedAccessTokenCount(), 2);
    EXPECT_FALSE(m_storage.accessToken().has_value());
    EXPECT_FALSE(m_storage.refreshToken().has_value());
}

// ---- account ----

class AccountUseCasesTest : public test::VirtualServiceTest {
protected:
    // Tokens are stored before the database is opened and seeded, so deleteAccount has credentials
    // on its first call.
    AccountUseCasesTest() {
        storeTokens(m_service.auth().issueTokens());
        onLoop([this] {
            m_database = openDatabase("mivor.db");
            m_account = std::make_unique<AccountUseCases>(*m_database, api());
            seed();
        });
    }

    ~AccountUseCasesTest() override {
        onLoop([this] {
            m_account.reset();
            m_database.reset();
        });
    }

    // A deck, a phrase, a statistic, a queued change, a cursor and a lease.
    void seed() {
        // Every row uses the same current time. The phrase and the statistic both point at the one
        // deck, and the outbox item refers to the phrase.
        const core::UtcMicros now = clock().now();
        db::Deck deck;
        deck.deckUuid = kDeck;
        deck.name = "Deck";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = "[]";
        deck.createdAt = now;
        m_database->deckDao().createDeck(deck);
        db::Phrase phrase;
        phrase.phraseUuid = kPhrase;
        phrase.deckUuid = kDeck;
        phrase.content = "chat";
        phrase.cue = "cat";
        phrase.nextRepeatAt = now;
        phrase.postponeRepeatTill = now;
        phrase.createdAt = now;
        m_database->phraseDao().upsertFromServer(phrase);
        db::PersistedMonthlyStat stat;
        stat.persistedMonthlyStatUuid = "01890a5d-ac96-774b-bcce-b302099a8201";
        stat.deckUuid = kDeck;
        stat.month = "202505";
        stat.nAnswers = 3;
        stat.createdAt = now;
        stat.version = 1;
        m_database->statsDao().createPersistedMonthlyStat(stat);
        db::OutboxItem item;
        item.mutationUuid = "01890a5d-ac96-774b-bcce-b302099a8301";
        item.objectUuid = kPhrase;
        item.objectType = "phrase";
        item.objectData = "{}";
        item.queuedAt = now;
        m_database->outboxDao().insert(item);
        m_database->syncMetadataDao().upsertLastSyncedAt(now);
        // Acquiring the lease is asserted, so the seed always leaves exactly one row in
        // sync_locks.
        ASSERT_TRUE(m_database->syncLockDao().acquireLock("holder"));
    }

    // Field order matches the braced values in the tests: outbox, cursor, leases, decks, phrases,
    // stats.
    struct Counts {
        std::size_t outbox = 0;
        bool cursor = false;
        std::int64_t leases = 0;
        std::int64_t decks = 0;
        std::int64_t phrases = 0;
        std::int64_t stats = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    // Each table is counted with its own COUNT(*) query on the loop. The cursor is true when a
    // last-synced time is stored.
    Counts counts() {
        Counts found;
        onLoop([&] {
            auto count = [&](const std::string& table) {
                return m_database->connection()
                    .selectFirst("SELECT COUNT(*) AS n FROM " + table)
                    ->integer("n");
            };
            found.outbox = static_cast<std::size_t>(count("outboxes"));
            found.cursor = m_database->syncMetadataDao().getLastSyncedAt().has_value();
            found.leases = count("sync_locks");
            found.decks = count("decks");
            found.phrases = count("phrases");
            found.stats = count("persisted_monthly_stats");
        });
        return found;
    }

    std::unique_ptr<db::MivorDatabase> m_database;
    std::unique_ptr<AccountUseCases> m_account;
};

// A 500 from the service fails the deletion with its status and body. Every count and both tokens
// stay as they were before the call.
TEST_F(AccountUseCasesTest, AFailedDeletionChangesNothingLocally) {
    const Counts before = counts();
    ASSERT_EQ(before, (Counts{1, true, 1, 1, 1, 1}));
    const std::optional<std::string> token = m_storage.accessToken();
    m_service.addFault(Endpoint::DeleteAccount,
                       EndpointFault{.response = FakeResponse::text(500, "nope")});
    try {
        run([this] { return m_account->deleteAccount(); });
        FAIL() << "no failure";
    } catch (const core::PlainException& failure) {
        EXPECT_STREQ(failure.what(), "Exception: deleteAccount failed with status 500: nope");
    }
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(m_storage.accessToken(), token);
    EXPECT_TRUE(m_storage.refreshToken().has_value());
}

// A successful deletion sends one request and changes no local row. purgeSyncData then empties the
// outbox, the cursor and the leases while the decks, phrases and statistics stay.
TEST_F(AccountUseCasesTest, AfterADeletionThePurgeKeepsOnlyTheLocalData) {
    run([this] { return m_account->deleteAccount(); });
    EXPECT_EQ(m_service.requestCount(Endpoint::DeleteAccount), 1);
    // Deleting changed nothing here yet.
    EXPECT_EQ(counts(), (Counts{1, true, 1, 1, 1, 1}));
    onLoop([this] { m_account->purgeSyncData(); });
    EXPECT_EQ(counts(), (Counts{0, false, 0, 1, 1, 1}));
}

}  // namespace
}  // namespace mivor::app
