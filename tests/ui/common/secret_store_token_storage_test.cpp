/*
 * Tests SecretStoreTokenStorage against a HoldableSecretStore fake that logs each operation it
 * sees, can be made to fail with a given reply, and can hold operations until released. Tokens
 * live under two entry names built from a prefix. Tests drive the storage three ways: through
 * task-returning calls finished with runTask, through callback overloads, and through answer(),
 * which turns worker requests into responses carrying the request's id. The held-store tests check
 * that queued operations reach the store strictly in request order, and that replies arriving
 * after the storage is destroyed are dropped. A last test touches the real desktop keyring only
 * when an environment variable opts in.
 */
#include "ui/common/secret_store_token_storage.h"

#include "ui/common/keychain_secret_store_io.h"

#include "holdable_secret_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// These are the entry names the "mivor" prefix yields. The fake's entries map is keyed by them, so
// tests can seed and inspect the store directly.
const QString kAccess = QStringLiteral("mivor_access_token");
const QString kRefresh = QStringLiteral("mivor_refresh_token");

class SecretStoreTokenStorageTest : public testing::Test {
protected:
    // The store is shared with the storage, so tests can seed entries, set failure or hold, and
    // read the log after the storage acts.
    std::shared_ptr<test::HoldableSecretStore> m_store = std::make_shared<test::HoldableSecretStore>();
    // It must be declared after m_store, because members initialise in declaration order and the
    // storage copies m_store in its initialiser.
    SecretStoreTokenStorage m_storage{"mivor", m_store};
};

TEST_F(SecretStoreTokenStorageTest, EntriesAreNamedAfterThePrefix) {
    EXPECT_EQ(m_storage.accessTokenEntry(), "mivor_access_token");
    EXPECT_EQ(m_storage.refreshTokenEntry(), "mivor_refresh_token");
}

TEST_F(SecretStoreTokenStorageTest, ReadsStoredTokensAndMissingEntriesAsAbsent) {
    m_store->entries[kAccess] = QStringLiteral("a1");
    // A seeded entry comes back as a value, and an entry absent from the map reads as nullopt
    // rather than as an error.
    EXPECT_EQ(test::runTask(m_storage.readAccessToken()), std::optional<std::string>("a1"));
    EXPECT_EQ(test::runTask(m_storage.readRefreshToken()), std::nullopt);
}

TEST_F(SecretStoreTokenStorageTest, WriteWithoutRefreshTokenKeepsTheStoredOne) {
    test::runTask(m_storage.writeTokens("a1", std::string("r1")));
    test::runTask(m_storage.writeTokens("a2", std::nullopt));
    EXPECT_EQ(m_store->entries, (std::map<QString, QString>{{kAccess, "a2"}, {kRefresh, "r1"}}));
    // There are only three writes, so a nullopt refresh token skips the refresh entry entirely,
    // and "r1" survives from the first call.
    EXPECT_EQ(m_store->log, (std::vector<std::string>{"write mivor_access_token", "write mivor_refresh_token",
                                                      "write mivor_access_token"}));
}

TEST_F(SecretStoreTokenStorageTest, ClearDeletesBothAndSucceedsOnAnEmptyStore) {
    test::runTask(m_storage.writeTokens("a1", std::string("r1")));
    test::runTask(m_storage.clearTokens());
    EXPECT_TRUE(m_store->entries.empty());
    // Clearing an empty store must not throw. The last log entry shows the second clear still
    // issued its deletes, so a missing entry counts as success.
    EXPECT_NO_THROW(test::runTask(m_storage.clearTokens()));
    EXPECT_EQ(m_store->log.back(), "delete mivor_refresh_token");
}

TEST_F(SecretStoreTokenStorageTest, StoreFailuresPassOnWithTheStoresText) {
    // Every store call now fails with this reply, and its text becomes the exception's what().
    m_store->failure = SecretStoreReply{QKeychain::NoBackendAvailable, QStringLiteral("No keychain service available"), {}};
    try {
        test::runTask(m_storage.readRefreshToken());
        FAIL() << "no failure";
    } catch (const SecretStoreException& e) {
        EXPECT_STREQ(e.what(), "No keychain service available");
    }
    // A failing first write skips the second.
    m_store->log.clear();
    // The failing access write ends writeTokens at once, so the refresh write never reaches the
    // store.
    EXPECT_THROW(test::runTask(m_storage.writeTokens("a", std::string("r"))), SecretStoreException);
    EXPECT_EQ(m_store->log, std::vector<std::string>{"write mivor_access_token"});

    // A store without a text still names its error.
    m_store->failure = SecretStoreReply{QKeychain::AccessDenied, {}, {}};
    TokenWriteOutcome outcome;
    // The callback overload reports failure in the outcome's error field instead of throwing. With
    // the store unheld, the callback has already run when clearTokens returns, and the empty text
    // is replaced by a message built from the error code.
    m_storage.clearTokens([&outcome](TokenWriteOutcome o) { outcome = std::move(o); });
    EXPECT_EQ(outcome.error, std::optional<std::string>("Secret store error 4"));
}

// The worker's requests, each answered with its id and the outcome.
struct AnswerRow {
    const char* name;
    // These entries are put in the fake store before the request is answered.
    std::map<QString, QString> before;
    app::SecureStorageRequest request;
    // Every store call fails with this reply; nullopt lets calls succeed.
    std::optional<SecretStoreReply> failure;
    app::SecureStorageResponse expected;
    // These are the store entries expected once the answer has been given.
    std::map<QString, QString> after;
    // gtest uses this to print a failing row by its name alone.
    friend void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.name; }
};

class SecretStoreAnswerTest : public SecretStoreTokenStorageTest, public testing::WithParamInterface<AnswerRow> {};

TEST_P(SecretStoreAnswerTest, AnswersWithTheRequestsIdAndOutcome) {
    const AnswerRow& row = GetParam();
    m_store->entries = row.before;
    m_store->failure = row.failure;
    std::optional<app::SecureStorageResponse> response;
    // With hold off, the fake finishes at once, so the callback has fired before answer returns.
    // The ASSERT stops the test if no response came.
    m_storage.answer(row.request, [&response](app::SecureStorageResponse r) { response = std::move(r); });
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, row.expected);
    EXPECT_EQ(m_store->entries, row.after);
}

// The failing rows share this reply, and its text is what each failing response must carry as its
// error.
const SecretStoreReply kLocked{QKeychain::AccessDenied, QStringLiteral("Keyring is locked"), {}};

// The failing rows also fix the store's end state: SetFailing stores nothing because the first
// write already fails, and ClearFailing keeps the access entry. The lambda makes each row's name
// its test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Rows, SecretStoreAnswerTest,
    testing::Values(
        AnswerRow{"GetStored", {{kAccess, "a"}}, app::SecureStorageGetRequest{"1", app::SecureStorageKey::accessToken},
                  std::nullopt, app::SecureStorageGetResponse{"1", true, "a", std::nullopt}, {{kAccess, "a"}}},
        AnswerRow{"GetMissing", {}, app::SecureStorageGetRequest{"2", app::SecureStorageKey::refreshToken},
                  std::nullopt, app::SecureStorageGetResponse{"2", true, std::nullopt, std::nullopt}, {}},
        AnswerRow{"SetWithRefresh", {}, app::SecureStorageSetRequest{"3", "a", "r"}, std::nullopt,
                  app::SecureStorageSetResponse{"3", true, std::nullopt}, {{kAccess, "a"}, {kRefresh, "r"}}},
        AnswerRow{"SetWithoutRefresh", {{kRefresh, "old"}}, app::SecureStorageSetRequest{"4", "a", std::nullopt},
                  std::nullopt, app::SecureStorageSetResponse{"4", true, std::nullopt},
                  {{kAccess, "a"}, {kRefresh, "old"}}},
        AnswerRow{"Clear", {{kAccess, "a"}, {kRefresh, "r"}}, app::SecureStorageClearRequest{"5"}, std::nullopt,
                  app::SecureStorageClearResponse{"5", true, std::nullopt}, {}},
        AnswerRow{"GetFailing", {{kAccess, "a"}}, app::SecureStorageGetRequest{"6", app::SecureStorageKey::accessToken},
                  kLocked, app::SecureStorageGetResponse{"6", false, std::nullopt, "Keyring is locked"},
                  {{kAccess, "a"}}},
        AnswerRow{"SetFailing", {}, app::SecureStorageSetRequest{"7", "a", "r"}, kLocked,
                  app::SecureStorageSetResponse{"7", false, "Keyring is locked"}, {}},
        AnswerRow{"ClearFailing", {{kAccess, "a"}}, app::SecureStorageClearRequest{"8"}, kLocked,
                  app::SecureStorageClearResponse{"8", false, "Keyring is locked"}, {{kAccess, "a"}}}),
    [](const testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

TEST_F(SecretStoreTokenStorageTest, AHeldWriteEndsBeforeALaterClearStarts) {
    // A token refresh still writing when the logout's clear arrives.
    m_store->hold = true;
    std::vector<std::string> replies;
    m_storage.answer(app::SecureStorageSetRequest{"set", "a", "r"},
                     [&replies](const app::SecureStorageResponse& r) { replies.push_back(std::get<1>(r).requestId); });
    m_storage.answer(app::SecureStorageClearRequest{"clear"},
                     [&replies](const app::SecureStorageResponse& r) { replies.push_back(std::get<2>(r).requestId); });
    m_storage.answer(app::SecureStorageGetRequest{"get", app::SecureStorageKey::refreshToken},
                     [&replies](const app::SecureStorageResponse& r) { replies.push_back(std::get<0>(r).requestId); });
    // Only the first operation has reached the store.
    EXPECT_EQ(m_store->log, std::vector<std::string>{"write mivor_access_token"});

    // Releasing one operation can start the next queued one, which is then held in turn, so the
    // loop runs until nothing is left.
    while (!m_store->held.empty()) {
        m_store->releaseAll();
    }
    EXPECT_TRUE(m_store->entries.empty());
    // Replies come in request order, and the read runs after the clear, which is why the store
    // ends empty.
    EXPECT_EQ(replies, (std::vector<std::string>{"set", "clear", "get"}));
    EXPECT_EQ(m_store->log, (std::vector<std::string>{"write mivor_access_token", "write mivor_refresh_token",
                                                      "delete mivor_access_token", "delete mivor_refresh_token",
                                                      "read mivor_refresh_token"}));
}

TEST_F(SecretStoreTokenStorageTest, RepliesAfterTheStorageIsGoneAreDropped) {
    m_store->hold = true;
    int calls = 0;
    {
        // This storage shares the fixture's store, so its held read outlives it.
        SecretStoreTokenStorage storage("mivor", m_store);
        storage.readAccessToken([&calls](TokenReadOutcome) { ++calls; });
    }
    // The held read finishes only now, after its storage is destroyed, and its callback must not
    // run.
    m_store->releaseAll();
    EXPECT_EQ(calls, 0);
}

// The desktop keyring itself. Needs a session bus with an unlocked keyring
// (dbus-run-session, gnome-keyring-daemon --unlock) and
// MIVOR_SECRET_STORE_LIVE=1; skipped otherwise.
TEST(KeychainSecretStoreLiveTest, WritesReadsAndClearsInTheKeyring) {
    const char* live = std::getenv("MIVOR_SECRET_STORE_LIVE");
    // Only exactly "1" enables the test; an unset or other value skips it.
    if (live == nullptr || std::string(live) != "1") {
        GTEST_SKIP() << "set MIVOR_SECRET_STORE_LIVE=1 inside a keyring session";
    }
    // No store is passed here, and the prefix differs from the fake-backed tests so their entry
    // names are not touched.
    SecretStoreTokenStorage storage("mivor_test");
    // Clearing first keeps leftovers from an earlier run out of the reads that follow.
    test::runTask(storage.clearTokens());
    EXPECT_EQ(test::runTask(storage.readAccessToken()), std::nullopt);
    test::runTask(storage.writeTokens("access-1", std::string("refresh-1")));
    EXPECT_EQ(test::runTask(storage.readAccessToken()), std::optional<std::string>("access-1"));
    EXPECT_EQ(test::runTask(storage.readRefreshToken()), std::optional<std::string>("refresh-1"));
    test::runTask(storage.writeTokens("access-2", std::nullopt));
    // This is the same keep-the-refresh-token rule as the fake test, checked against the real
    // keyring.
    EXPECT_EQ(test::runTask(storage.readRefreshToken()), std::optional<std::string>("refresh-1"));
    test::runTask(storage.clearTokens());
    EXPECT_EQ(test::runTask(storage.readAccessToken()), std::nullopt);
    EXPECT_EQ(test::runTask(storage.readRefreshToken()), std::nullopt);
}

}  // namespace
}  // namespace mivor::ui
