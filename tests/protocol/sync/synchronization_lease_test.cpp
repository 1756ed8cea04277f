// The lease a run could not give up (the database refused the release, as on
// a full disk) is given up by the next run of the same engine, so that
// synchronisation resumes as soon as the database works again instead of
// after the lease's takeover age. Another holder's lease is still respected.
//
// On virtual time, so that a refused lease costs no real waiting: the engine
// reaches the fake service's synchronisation store through a scripted client,
// without a socket.

#include "protocol/sync/synchronization.h"

#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/result_row.h"
#include "database/sync_lock_dao.h"
#include "protocol/scripted_http_client.h"
#include "protocol/service_test_support.h"
#include "protocol/sync/sync_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_auth.h"
#include "support/fake_service/fake_http.h"
#include "support/fake_service/fake_sync_store.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::protocol {
namespace {

constexpr std::int64_t kLeaseMinute = 60'000'000;
constexpr const char* kOtherHolder = "other-instance";
constexpr const char* kReleaseRefused =
    "SyncLockFailedException: Failed to release lock (caused by: release refused)";
constexpr const char* kAcquireRefused =
    "SyncLockFailedException: Failed to acquire lock after 7 attempts (~64s total backoff)";

// Health answers 200; pull and push are the fake store's own endpoints.
protocol::HttpResponse answerFromStore(test::FakeSyncStore& store,
                                       const protocol::HttpRequest& request) {
    test::FakeRequest fake;
    fake.target = request.url.substr(request.url.find("/api/"));
    fake.body = request.body.value_or("");
    test::FakeResponse answer = test::FakeResponse::json(200, test::FakeJson{{"status", "ok"}});
    if (fake.path() == "/api/v1/sync/pull") {
        answer = store.pull(fake);
    } else if (fake.path() == "/api/v1/sync/push") {
        answer = store.push(fake);
    }
    return protocol::HttpResponse{
        answer.status, {{"Content-Type", answer.contentType}}, answer.body};
}

class SynchronizationLeaseFixture : public testing::Test {
protected:
    SynchronizationLeaseFixture() {
        m_settings.set("apiBaseUrl", "http://127.0.0.1:9/api");
        const test::IssuedTokens tokens = m_auth.issueTokens();
        m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
        m_http.answerWith([this](const protocol::HttpRequest& request) {
            return answerFromStore(m_store, request);
        });
        // Counts the acquisition tries: each is one upsert of the lease row.
        m_database->connection().execute("CREATE TEMP TABLE acquire_tries (holder_id TEXT)");
        m_database->connection().execute(
            "CREATE TEMP TRIGGER count_acquire_tries BEFORE INSERT ON main.sync_locks "
            "BEGIN INSERT INTO acquire_tries VALUES (NEW.holder_id); END");
    }

    // The text of the failure the run ends with, or "" when it succeeds.
    std::string runOutcome() {
        try {
            m_loop.run(m_sync.synchronize());
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "";
    }

    void refuseRelease(bool refused) {
        m_database->connection().execute(
            refused ? "CREATE TEMP TRIGGER refuse_release BEFORE DELETE ON "
                      "main.sync_locks BEGIN SELECT RAISE(ABORT, 'release refused'); END"
                    : "DROP TRIGGER refuse_release");
    }

    std::int64_t acquireTries() {
        return m_database->connection()
            .selectFirst("SELECT COUNT(*) AS n FROM acquire_tries")
            ->integer("n");
    }

    // The lease's holder, or none when the lease is free.
    std::optional<std::string> leaseHolder() {
        const auto row = m_database->connection().selectFirst("SELECT holder_id FROM sync_locks");
        return row ? std::optional(row->text("holder_id")) : std::nullopt;
    }

    std::size_t queuedItems() {
        return m_database->outboxDao().getItemsToSend(m_clock.now() + 1'000'000'000'000LL).size();
    }

    test::TestLoop m_loop;
    test::FakeClock& m_clock = m_loop.scheduler().fakeClock();
    test::TempDir m_dir;
    std::unique_ptr<db::MivorDatabase> m_database =
        test::openSyncDatabase(m_dir, "mivor.db", m_clock);
    test::FakeAuth m_auth{m_clock};
    test::FakeSyncStore m_store{m_clock};
    test::MapSettings m_settings;
    test::InMemoryTokenStorage m_storage;
    test::FixedRandomness m_randomness{0.5};
    test::ScriptedHttpClient m_http{m_clock};
    ApiClient m_api{m_storage, m_http, m_settings, m_clock, m_randomness};
    Synchronization m_sync{m_api, *m_database, nullptr, m_clock};
};

struct LeaseRow {
    const char* name;
    // Runs whose release the database refuses, one after the other; a deck
    // and a phrase are queued after the first of them (at the start when
    // there is none).
    int refusedReleases;
    // When set: once the release works again, the clock moves on by the
    // takeover age, another holder takes the lease, and the clock moves on
    // by this age before the last run.
    std::optional<std::int64_t> otherLeaseAge;
    // Whether the last run synchronises; otherwise its lease is refused.
    bool syncs;
    friend void PrintTo(const LeaseRow& row, std::ostream* os) { *os << row.name; }
};

class SynchronizationLeaseTest : public SynchronizationLeaseFixture,
                                 public testing::WithParamInterface<LeaseRow> {};

TEST_P(SynchronizationLeaseTest, TheLastRunSyncsOrIsRefused) {
    const LeaseRow& row = GetParam();
    if (row.refusedReleases == 0) {
        test::queueNewDeckAndPhrase(*m_database, m_clock);
    } else {
        refuseRelease(true);
    }
    for (int run = 1; run <= row.refusedReleases; ++run) {
        const std::size_t requestsBefore = m_http.sent().size();
        const std::int64_t triesBefore = acquireTries();
        EXPECT_EQ(runOutcome(), kReleaseRefused) << "run " << run;
        if (run == 1) {
            test::queueNewDeckAndPhrase(*m_database, m_clock);
        } else {
            // Over before any try for the lease: the health check alone
            // went out, and the queued changes wait.
            EXPECT_EQ(acquireTries(), triesBefore);
            EXPECT_EQ(m_http.sent().size(), requestsBefore + 1);
            EXPECT_EQ(queuedItems(), 2U);
        }
    }
    if (row.refusedReleases > 0) {
        refuseRelease(false);
    }
    if (row.otherLeaseAge) {
        m_clock.advance(db::SyncLockDao::kTakeoverAgeMicros);
        ASSERT_TRUE(m_database->syncLockDao().acquireLock(kOtherHolder));
        m_clock.advance(*row.otherLeaseAge);
    }

    const std::string outcome = runOutcome();

    if (row.syncs) {
        EXPECT_EQ(outcome, "");
        EXPECT_EQ(queuedItems(), 0U);
        EXPECT_EQ(leaseHolder(), std::nullopt);
        // The service holds each change once, at the version of one accepted push.
        ASSERT_EQ(m_store.objects().size(), 2U);
        for (const test::StoredSyncObject& stored : m_store.objects()) {
            EXPECT_EQ(stored.version, 1) << stored.uuid;
        }
    } else {
        EXPECT_EQ(outcome, kAcquireRefused);
        EXPECT_EQ(queuedItems(), 2U);
        EXPECT_EQ(leaseHolder(), kOtherHolder);
        EXPECT_TRUE(m_store.objects().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SynchronizationLeaseTest,
    testing::Values(LeaseRow{"releaseRefusedOnce", 1, std::nullopt, true},
                    LeaseRow{"releaseRefusedAgainAtTheNextStart", 2, std::nullopt, true},
                    LeaseRow{"remembersALeaseTakenOverMeanwhile", 1, 0, false},
                    LeaseRow{"anotherHoldersYoungLease", 0, 5 * kLeaseMinute, false},
                    LeaseRow{"anotherHoldersTenMinuteOldLease", 0, 10 * kLeaseMinute, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::protocol
