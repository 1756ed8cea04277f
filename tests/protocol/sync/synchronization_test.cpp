/*
 * Tests one synchronization run: a lock taken with back-off, then pull, push and pull, then the
 * lock released. A few tests drive the run in virtual time on a scripted HTTP client. Most use a
 * fixture in which two clients, m_a and m_b, share one fake service and one manual clock, m_clock.
 * Each test seeds the local outbox or the service's objects and sets faults or knobs on m_service.
 * It then runs synchronize (expects success) or syncFailure (returns the failure text). Afterwards
 * it inspects the outbox, the DAOs, notifications and the log, with every database access wrapped
 * in onLoop.
 */
#include "protocol/sync/synchronization.h"

#include "core/answer_history.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/stats_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/scripted_http_client.h"
#include "protocol/service_test_support.h"
#include "protocol/sync/sync_test_support.h"
#include "protocol/sync/synchronization_live_test.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

using test::kSyncDeck;
using test::kSyncPhrase;

// Fixed mutation UUIDs, so notification and log texts can be compared verbatim; kMutA also serves
// as a stat record's id further down.
constexpr const char* kMutA = "01890a5d-ac96-774b-bcce-b302099a8501";
constexpr const char* kMutB = "01890a5d-ac96-774b-bcce-b302099a8502";

// ---- virtual time: the lock's back-off ----

TEST(SynchronizationLock, AForeignLeaseFailsAfterSevenTriesAnd63SecondsOfWaits) {
    // The scheduler's fake clock drives every wait, so the lock's back-off advances virtual time
    // instead of sleeping, and the elapsed time can be measured exactly.
    test::TestLoop loop;
    test::TempDir dir;
    const core::Clock& clock = loop.scheduler().clock();
    std::unique_ptr<db::MivorDatabase> database = test::openSyncDatabase(dir, "mivor.db", clock);
    test::FakeAuth auth{clock};
    test::MapSettings settings;
    settings.set("apiBaseUrl", "http://127.0.0.1:9/api");
    test::InMemoryTokenStorage storage;
    const test::IssuedTokens tokens = auth.issueTokens();
    storage.setTokens(tokens.accessToken, tokens.refreshToken);
    // A fixed random value keeps the run repeatable, so the elapsed virtual time can be compared
    // to a single number.
    test::FixedRandomness randomness{0.5};
    test::ScriptedHttpClient http{clock};
    ApiClient api{storage, http, settings, clock, randomness};

    // Another holder takes the lease before the run starts, so every attempt the run makes finds
    // it taken.
    ASSERT_TRUE(database->syncLockDao().acquireLock("foreign-holder"));
    // Five minutes pass after the foreign lease was taken; the run still cannot take it.
    loop.scheduler().fakeClock().advance(5 * 60 * 1'000'000LL);
    Synchronization sync(api, *database, nullptr, clock);
    // Start of the measured span; only the back-off waits should move virtual time between here
    // and the end of the run.
    const core::UtcMicros started = loop.now();
    try {
        loop.run(sync.synchronize());
        FAIL() << "no failure";
    } catch (const SyncLockFailedException& error) {
        // The message reports ~64s, while the measured wait is 63 s; both numbers are pinned as
        // they stand.
        EXPECT_STREQ(error.what(), "SyncLockFailedException: Failed to acquire lock after 7 attempts (~64s total backoff)");
    }
    // Seven tries leave six waits between them, which together come to 63 s of virtual time.
    EXPECT_EQ(loop.now() - started, 63 * 1'000'000LL);
    // Still the foreign holder's: nothing was released.
    EXPECT_FALSE(database->syncLockDao().acquireLock("someone-else"));
    // The health check is sent before the lock is tried, and a lock that is never taken sends
    // neither pull nor push.
    ASSERT_EQ(http.sent().size(), 1U);  // the health check only
}

// Each what() begins with the class name; the status code appears only when one is given, and the
// cause follows in parentheses.
TEST(SyncExceptions, RenderTheirTextForms) {
    EXPECT_STREQ(HealthCheckFailedException("Health check failed: down", 503).what(),
                 "HealthCheckFailedException: Health check failed: down (status code: 503)");
    EXPECT_STREQ(HealthCheckFailedException("m", std::nullopt).what(), "HealthCheckFailedException: m");
    EXPECT_STREQ(SyncLockFailedException("Failed to release lock", "Bad state: x").what(),
                 "SyncLockFailedException: Failed to release lock (caused by: Bad state: x)");
    EXPECT_STREQ(SyncNotAuthorizedException("Not authorized").what(), "SyncNotAuthorizedException: Not authorized");
    EXPECT_STREQ(ServerTimeoutException("t").what(), "ServerTimeoutException: t");
    const SyncFlowFailedException flow("f");
    // SyncFlowFailedException must be catchable as SyncException.
    EXPECT_NE(dynamic_cast<const SyncException*>(&flow), nullptr);
}

// ---- against the fake service on a real worker loop ----

TEST_F(SynchronizationLiveTest, OfflineRunReturnsAndTouchesNothing) {
    // createQueued puts two items in the outbox; both must still be there after an offline run.
    createQueued(*m_a);
    // With the service not listening, synchronize must still return normally, not throw.
    m_service.setListening(false);
    synchronize(*m_syncA);
    EXPECT_EQ(outbox(*m_a).size(), 2U);
    onLoop([&] {
        EXPECT_FALSE(m_a->syncMetadataDao().getLastSyncedAt().has_value());
        // Acquiring a probe lease succeeds, so the offline run left no lease behind.
        EXPECT_TRUE(m_a->syncLockDao().acquireLock("probe"));
    });
}

// A pushes its two queued items, then B pulls them and must end with an equal phrase.
TEST_F(SynchronizationLiveTest, PushedChangesReachTheOtherClient) {
    createQueued(*m_a);
    synchronize(*m_syncA);
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_EQ(phraseOf(*m_a).version, 1);  // the version the service gave
    synchronize(*m_syncB);
    EXPECT_EQ(phraseOf(*m_b), phraseOf(*m_a));
    // Foreign-key enforcement reads 1 again once the run is over.
    EXPECT_EQ(foreignKeys(*m_b), 1);
    // A clean run raises no user notifications.
    EXPECT_THAT(notified(), testing::IsEmpty());
}

TEST_F(SynchronizationLiveTest, FailedPushStillPullsAgainAndReleasesTheLock) {
    createQueued(*m_a);
    test::EndpointFault fault;
    fault.response = test::FakeResponse{500, "boom"};
    m_service.addFault(test::Endpoint::SyncPush, fault);
    EXPECT_EQ(syncFailure(*m_syncA),
              "SyncFlowFailedException: Synchronization flow failed: push: Exception: Push request failed "
              "with status 500: boom");
    // Two pulls, one before and one after the push, run even though the push failed.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPull), 2);
    // The failed push keeps both outbox items for the next run.
    EXPECT_EQ(outbox(*m_a).size(), 2U);
    EXPECT_TRUE(leaseIsFree(*m_a));
}

// One row per combination of failing steps; PrintTo prints only the name, so gtest's output shows
// the row name.
struct FailedStepsRow {
    const char* name;
    bool pullsFail;
    bool pushFails;
    std::string expected;
    friend void PrintTo(const FailedStepsRow& row, std::ostream* os) { *os << row.name; }
};

class SynchronizationFailedStepsTest : public SynchronizationLiveTest,
                                       public testing::WithParamInterface<FailedStepsRow> {};

// Each step runs whatever the earlier ones did; the failures are listed in
// step order.
TEST_P(SynchronizationFailedStepsTest, JoinsTheFailedStepsInOrder) {
    createQueued(*m_a);
    if (GetParam().pullsFail) {
        test::EndpointFault fault;
        fault.response = test::FakeResponse{500, "pull down"};
        m_service.addFault(test::Endpoint::SyncPull, fault);
    }
    if (GetParam().pushFails) {
        test::EndpointFault fault;
        fault.response = test::FakeResponse{500, "push down"};
        m_service.addFault(test::Endpoint::SyncPush, fault);
    }
    EXPECT_EQ(syncFailure(*m_syncA), GetParam().expected);
    // Every step runs whatever the earlier ones did: two pulls and one push each time.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPull), 2);
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPush), 1);
    // A push that went through emptied the outbox even though both pulls failed.
    EXPECT_EQ(outbox(*m_a).size(), GetParam().pushFails ? 2U : 0U);
    EXPECT_TRUE(leaseIsFree(*m_a));
}

// The rows join failures with "; " in the order pull, push, pull; the push-only case is covered by
// FailedStepsRow's neighbour test above.
INSTANTIATE_TEST_SUITE_P(
    Rows, SynchronizationFailedStepsTest,
    testing::Values(FailedStepsRow{"pullsOnly", true, false,
                                   "SyncFlowFailedException: Synchronization flow failed: "
                                   "pull: Exception: Pull request failed with status 500: pull down; "
                                   "pull: Exception: Pull request failed with status 500: pull down"},
                    FailedStepsRow{"allThree", true, true,
                                   "SyncFlowFailedException: Synchronization flow failed: "
                                   "pull: Exception: Pull request failed with status 500: pull down; "
                                   "push: Exception: Push request failed with status 500: push down; "
                                   "pull: Exception: Pull request failed with status 500: pull down"}),
    [](const auto& row) { return std::string(row.param.name); });

// The start of a run of failed pulls: the first failure when none had
// succeeded, otherwise the last success; a pull that succeeds ends it.
TEST_F(SynchronizationLiveTest, PullsFailingSinceCountsFromTheLastSuccessOrTheFirstFailure) {
    constexpr std::int64_t kTenMinutes = 600 * 1'000'000LL;
    // pullsFailingSince is read on the loop, like any other state of the synchronization.
    const auto failingSince = [this] {
        std::optional<core::UtcMicros> since;
        onLoop([&] { since = m_syncA->pullsFailingSince(); });
        return since;
    };
    test::EndpointFault unreadable;
    unreadable.malformedBody = true;
    // The malformed-body fault stays in place until cleared, so each run in the first half fails
    // its pulls.
    m_service.addFault(test::Endpoint::SyncPull, unreadable);
    // Before any run, no failure has been seen yet.
    EXPECT_EQ(failingSince(), std::nullopt);

    // m_clock moves only when advanced, so the run happens at exactly this time.
    const core::UtcMicros firstFailure = m_clock.now();
    EXPECT_THAT(syncFailure(*m_syncA), testing::HasSubstr("pull: FormatException: "));
    EXPECT_EQ(failingSince(), firstFailure);
    m_clock.advance(kTenMinutes);
    syncFailure(*m_syncA);
    // A second failure ten minutes later keeps the first failure's time as the start.
    EXPECT_EQ(failingSince(), firstFailure);

    m_service.clearFaults(test::Endpoint::SyncPull);
    m_clock.advance(kTenMinutes);
    const core::UtcMicros lastSuccess = m_clock.now();
    synchronize(*m_syncA);
    // A successful pull ends the run of failures.
    EXPECT_EQ(failingSince(), std::nullopt);

    m_service.addFault(test::Endpoint::SyncPull, unreadable);
    m_clock.advance(kTenMinutes);
    syncFailure(*m_syncA);
    // The failure comes ten minutes after lastSuccess, yet the start reported is the success's
    // time, not the failure's.
    EXPECT_EQ(failingSince(), lastSuccess);
}

TEST_F(SynchronizationLiveTest, APageWithoutNextUpdatedAfterLeavesTheCursor) {
    // The cursor starts at 0, so any advance would be visible.
    onLoop([&] { m_a->syncMetadataDao().upsertLastSyncedAt(0); });
    m_service.sync().put(test::SyncKind::Deck,
                         nlohmann::ordered_json::parse(serializeDeckToProto3Json(test::syncDeckRow(1))));
    test::PullKnobs knobs;
    // The page comes without nextUpdatedAfter: its deck is still applied, but the cursor stays at
    // 0.
    knobs.omitCursor = true;
    m_service.sync().setPullKnobs(knobs);
    synchronize(*m_syncA);
    onLoop([&] {
        EXPECT_TRUE(m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck).has_value());
        EXPECT_EQ(m_a->syncMetadataDao().getLastSyncedAt(), 0);
    });
}

// A pull answer beyond the HTTP client's 64 MiB is refused while it streams,
// like a broken connection: the run fails, keeps nothing and the next one
// tries again. A large answer within the maximum is read as any other.
// The fake takes seconds to build a 65 MiB answer under the sanitizers on a
// busy machine: the exchange gets more time than the usual 10 s.
class SynchronizationLargeAnswerTest : public SynchronizationLiveTest {
protected:
    SynchronizationLargeAnswerTest() : SynchronizationLiveTest(generousLimits()) {}

    static ApiTimeLimits generousLimits() {
        ApiTimeLimits limits;
        // Only the standard limit is raised, to 90 s.
        limits.standard = std::chrono::seconds(90);
        return limits;
    }
};

TEST_F(SynchronizationLargeAnswerTest, APullAnswerBeyond64MebibytesStoresNothing) {
    m_service.sync().put(test::SyncKind::Deck,
                         nlohmann::ordered_json::parse(serializeDeckToProto3Json(test::syncDeckRow(1))));
    // A well-formed JSON page padded past the limit: 65 << 20 is 68,157,440 bytes, above 64 MiB
    // (67,108,864 bytes).
    std::string huge = R"({"objects":[],"nextUpdatedAfter":"1","hasNext":false,"pad":")";
    huge.append(std::size_t{65} << 20, 'x').append("\"}");
    // times = 2 covers both pulls of one run; afterwards the fault is used up, and the next run
    // reads the service normally.
    m_service.addFault(test::Endpoint::SyncPull, test::EndpointFault{.response = test::FakeResponse{200, std::move(huge)},
                                                         .times = 2});
    // The transport error names the request URL, including its limit=100 query.
    const std::string url = m_service.baseUrl() + "/v1/sync/pull?limit=100";
    EXPECT_THAT(syncFailure(*m_syncA),
                testing::HasSubstr("pull: HttpTransportException: Response body exceeds 64 MiB (" + url + ")"));
    onLoop([&] {
        EXPECT_FALSE(m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck).has_value());
        // A refused answer stores neither the deck nor a cursor.
        EXPECT_FALSE(m_a->syncMetadataDao().getLastSyncedAt().has_value());
    });

    db::Deck large = test::syncDeckRow(1);
    // A 1 MiB name (1,048,576 bytes) is large but stays well within the 64 MiB maximum.
    large.name = std::string(std::size_t{1} << 20, 'n');
    m_service.sync().put(test::SyncKind::Deck, nlohmann::ordered_json::parse(serializeDeckToProto3Json(large)));
    // The fault is exhausted, so this run reads the real page and stores the large deck.
    synchronize(*m_syncA);
    onLoop([&] {
        const auto stored = m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->name, large.name);
    });
}

// emptyCase makes the service send an object with no case set; phraseContentMimeType overrides one
// field of the page's phrase.
struct BadPageRow {
    const char* name;
    bool emptyCase;
    const char* phraseContentMimeType;  // nullptr: no phrase on the page
    std::string failure;
    friend void PrintTo(const BadPageRow& row, std::ostream* os) { *os << row.name; }
};

class SynchronizationBadPageTest : public SynchronizationLiveTest,
                                   public testing::WithParamInterface<BadPageRow> {};

// The page's deck comes first in the page's transaction, so finding it
// missing shows that the whole page was rolled back.
TEST_P(SynchronizationBadPageTest, StoresNothingOfThePageAndRestoresForeignKeys) {
    m_service.sync().put(test::SyncKind::Deck,
                         nlohmann::ordered_json::parse(serializeDeckToProto3Json(test::syncDeckRow(1))));
    if (GetParam().phraseContentMimeType != nullptr) {
        nlohmann::ordered_json phrase = nlohmann::ordered_json::parse(serializePhraseToProto3Json(test::syncPhraseRow(1)));
        phrase["contentMimeType"] = GetParam().phraseContentMimeType;
        m_service.sync().put(test::SyncKind::Phrase, phrase);
    }
    test::PullKnobs knobs;
    knobs.emptyCase = GetParam().emptyCase;
    m_service.sync().setPullKnobs(knobs);
    // Both pulls hit the same bad page, so the failure text appears once per pull, separated by ";
    // ".
    EXPECT_THAT(syncFailure(*m_syncA), testing::HasSubstr("pull: " + GetParam().failure + "; pull: "));
    // Foreign-key enforcement is back on even after the page was rolled back.
    EXPECT_EQ(foreignKeys(*m_a), 1);
    onLoop([&] {
        EXPECT_FALSE(m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck).has_value());
        EXPECT_FALSE(m_a->phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase).has_value());
        EXPECT_FALSE(m_a->syncMetadataDao().getLastSyncedAt().has_value());
    });
    EXPECT_TRUE(m_log.contains("Error during pull: " + GetParam().failure));
}

// One row sends an object with no case and no phrase; the other sends a phrase with an unspecified
// MIME type.
INSTANTIATE_TEST_SUITE_P(
    Rows, SynchronizationBadPageTest,
    testing::Values(BadPageRow{"emptyObjectCase", true, nullptr,
                               "Bad state: Unknown SyncObject type: SyncObject_Object.notSet"},
                    BadPageRow{"unspecifiedContentMimeType", false, "MIME_TYPE_UNSPECIFIED",
                               "Exception: Failed to apply phrase: Invalid argument(s): Unrecognised proto "
                               "MimeType: MIME_TYPE_UNSPECIFIED"}),
    [](const auto& row) { return std::string(row.param.name); });

// The parameter says whether the push fails before the release is tried.
class SynchronizationReleaseTest : public SynchronizationLiveTest, public testing::WithParamInterface<bool> {};

// A release that fails is reported instead of the run's own outcome, success
// or flow failure alike; the lease then stays taken.
TEST_P(SynchronizationReleaseTest, AFailedReleaseReplacesTheRunsOutcome) {
    const bool pushFails = GetParam();
    createQueued(*m_a);
    if (pushFails) {
        test::EndpointFault fault;
        fault.response = test::FakeResponse{500, "boom"};
        m_service.addFault(test::Endpoint::SyncPush, fault);
    }
    onLoop([&] {
        // A temporary trigger aborts every DELETE on sync_locks, and that is enough to make the
        // release fail.
        m_a->connection().execute(
            "CREATE TEMP TRIGGER refuse_release BEFORE DELETE ON main.sync_locks "
            "BEGIN SELECT RAISE(ABORT, 'release refused'); END");
    });
    EXPECT_EQ(syncFailure(*m_syncA),
              "SyncLockFailedException: Failed to release lock (caused by: release refused)");
    onLoop([&] { m_a->connection().execute("DROP TRIGGER refuse_release"); });
    // The lease row the release could not delete is still there, so the lease is seen as taken.
    EXPECT_FALSE(leaseIsFree(*m_a));
    // What the push did stands even though the release failed: the outbox is emptied after a
    // successful push.
    EXPECT_EQ(outbox(*m_a).size(), pushFails ? 2U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Rows, SynchronizationReleaseTest, testing::Values(false, true),
                         [](const auto& row) { return std::string(row.param ? "afterFailedPush" : "afterSuccess"); });

TEST_F(SynchronizationLiveTest, PullStopsAfterAThousandPages) {
    test::PullKnobs knobs;
    // The service never ends its pages, so only the client's page limit stops a pull.
    knobs.endlessPages = true;
    m_service.sync().setPullKnobs(knobs);
    EXPECT_THAT(
        syncFailure(*m_syncA),
        testing::HasSubstr("pull: Bad state: Exceeded maximum page limit (1000) during pull"));
    // Pages applied before the limit was hit are kept: two pulls leave the cursor at 2000.
    onLoop([&] { EXPECT_EQ(m_a->syncMetadataDao().getLastSyncedAt(), 2000); });
    // 2002 requests, 1001 per pull, while the cursor moves 1000 per pull.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPull), 2002);
    EXPECT_EQ(foreignKeys(*m_a), 1);
}

// kept says whether the refused item stays queued, and retryDelayMicros gives its retry delay; the
// texts use <id> for the mutation.
struct StatusRow {
    const char* name;
    const char* status;
    bool kept;
    std::int64_t retryDelayMicros;
    std::string notification;  // with <id> for the mutation
    std::string severe;        // likewise
    friend void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.name; }
};

class SynchronizationStatusTest : public SynchronizationLiveTest,
                                  public testing::WithParamInterface<StatusRow> {};

TEST_P(SynchronizationStatusTest, HandlesTheRefusedItem) {
    onLoop([&] {
        // The deck exists locally, and its one outbox item is due now.
        m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
        m_a->outboxDao().insert(test::syncOutboxItem(kMutA, kSyncDeck, "deck",
                                                     serializeDeckToProto3Json(test::syncDeckRow(1)), 0,
                                                     m_clock.now()));
    });
    test::PushKnobs knobs;
    knobs.forAll = test::ForcedPushResult{GetParam().status, "msg", -1};
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    const std::vector<db::OutboxItem> items = outbox(*m_a);
    // Retryable statuses keep the item; the others drop it.
    ASSERT_EQ(items.size(), GetParam().kept ? 1U : 0U);
    if (GetParam().kept) {
        EXPECT_EQ(items[0].attemptCount, 1);
        // The retry time is measured from the run's time: 60 s for reference errors and 10 s for
        // concurrency errors.
        EXPECT_EQ(items[0].retryAfter, m_clock.now() + GetParam().retryDelayMicros);
        EXPECT_EQ(items[0].lastAttemptMessage, "msg");
        EXPECT_THAT(notified(), testing::IsEmpty());
    } else {
        // Only the first <id> is replaced; each text has exactly one.
        auto withId = [](std::string text) { return text.replace(text.find("<id>"), 4, kMutA); };
        EXPECT_THAT(notified(), testing::ElementsAre(withId(GetParam().notification)));
        EXPECT_TRUE(m_log.contains(withId(GetParam().severe)));
    }
}

// The reference and concurrency statuses are retried; forbidden, validation, error and unspecified
// drop the item with a notification and a severe log line.
INSTANTIATE_TEST_SUITE_P(
    Rows, SynchronizationStatusTest,
    testing::Values(StatusRow{"reference", "PUSH_ITEM_STATUS_REFERENCE_ERROR", true, 60'000'000, "", ""},
                    StatusRow{"concurrency", "PUSH_ITEM_STATUS_CONCURRENCY_ERROR", true, 10'000'000, "", ""},
                    StatusRow{"forbidden", "PUSH_ITEM_STATUS_FORBIDDEN", false, 0,
                              "Permission denied for mutation <id>: msg", "FORBIDDEN for mutation <id>: msg"},
                    StatusRow{"validation", "PUSH_ITEM_STATUS_VALIDATION_ERROR", false, 0,
                              "Validation error for mutation <id>: msg", "VALIDATION_ERROR for mutation <id>: msg"},
                    StatusRow{"error", "PUSH_ITEM_STATUS_ERROR", false, 0, "Server error for mutation <id>: msg",
                              "ERROR for mutation <id>: msg"},
                    StatusRow{"unspecified", "PUSH_ITEM_STATUS_UNSPECIFIED", false, 0,
                              "Server returned UNSPECIFIED status for mutation <id>",
                              "Server returned UNSPECIFIED status for mutation <id>"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SynchronizationLiveTest, ConflictWithoutServerObjectFailsThePushAndKeepsTheItem) {
    createQueued(*m_a);
    test::PushKnobs knobs;
    // A conflict without a server object cannot be resolved, so the push fails as a step.
    knobs.forAll = test::ForcedPushResult{"PUSH_ITEM_STATUS_CONFLICT", std::nullopt, -1};
    knobs.conflictWithoutObject = true;
    m_service.sync().setPushKnobs(knobs);
    EXPECT_THAT(syncFailure(*m_syncA),
                testing::HasSubstr("push: Bad state: CONFLICT status requires current_server_object, but it is "
                                   "missing for mutation "));
    // Both items stay queued for a later run.
    EXPECT_EQ(outbox(*m_a).size(), 2U);
}

// The refusal that makes the tenth attempt only schedules a retry; the next
// push gives the item up before sending anything.
TEST_F(SynchronizationLiveTest, TheTenthRefusalIsGivenUpAtTheNextPush) {
    onLoop([&] {
        m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
        db::OutboxItem item = test::syncOutboxItem(kMutB, kSyncDeck, "deck",
                                                   serializeDeckToProto3Json(test::syncDeckRow(1)), 0, m_clock.now());
        // Starting at nine, the single refusal in this run makes the tenth attempt.
        item.attemptCount = 9;
        m_a->outboxDao().insert(item);
    });
    test::PushKnobs knobs;
    knobs.forAll = test::ForcedPushResult{"PUSH_ITEM_STATUS_REFERENCE_ERROR", "missing deck", -1};
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    // Not sent again within the push: its retry time lies 60 s ahead.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPush), 1);
    onLoop([&] {
        const std::optional<db::OutboxItem> item = m_a->outboxDao().getByObjectUuid(kSyncDeck);
        ASSERT_TRUE(item.has_value());
        // The tenth refusal is counted and only schedules a retry.
        EXPECT_EQ(item->attemptCount, 10);
    });
    EXPECT_THAT(notified(), testing::IsEmpty());

    // 61 s lies past the 60 s retry delay of a reference error, so the item is due again.
    m_clock.advance(61 * 1'000'000LL);
    synchronize(*m_syncA);
    // The push count stays at 1: the item is given up before any request is sent.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPush), 1);
    onLoop([&] { EXPECT_FALSE(m_a->outboxDao().getByObjectUuid(kSyncDeck).has_value()); });
    EXPECT_THAT(notified(), testing::ElementsAre("Failed to sync mutation " + std::string(kMutB) + " after 10 attempts"));
    EXPECT_TRUE(m_log.contains("Outbox item mutation=" + std::string(kMutB) + " exceeded max attempts (10). Deleting."));
}

TEST_F(SynchronizationLiveTest, StaleCleanUpRemovesOnlyRefusedItems) {
    // Both items were queued 25 hours ago.
    const core::UtcMicros longAgo = m_clock.now() - 25 * 3600 * 1'000'000LL;
    onLoop([&] {
        m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
        m_a->phraseDao().upsertFromServer(test::syncPhraseRow(1));
        m_a->outboxDao().insert(test::syncOutboxItem(kMutA, kSyncPhrase, "phrase",
                                                     serializePhraseToProto3Json(test::syncPhraseRow(1)), 0,
                                                     longAgo));
        // Queued as long ago but waiting for its retry time: never refused.
        db::OutboxItem waiting = test::syncOutboxItem(kMutB, kSyncDeck, "deck",
                                                      serializeDeckToProto3Json(test::syncDeckRow(1)), 0, longAgo);
        waiting.retryAfter = m_clock.now() + 3600 * 1'000'000LL;
        m_a->outboxDao().insert(waiting);
    });
    test::PushKnobs knobs;
    // Every item sent is refused with a retryable status, so only the phrase item, which is due,
    // gets refused.
    knobs.forAll = test::ForcedPushResult{"PUSH_ITEM_STATUS_REFERENCE_ERROR", "later", -1};
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    // The notification counts removed items per object type.
    EXPECT_THAT(notified(), testing::ElementsAre("Warning: 1 stale unsynced item(s) were removed (1 phrase(s))"));
    onLoop([&] {
        const auto kept = m_a->outboxDao().getByObjectUuid(kSyncDeck);
        ASSERT_TRUE(kept.has_value());
        // The waiting deck item, never sent and so never refused, survives despite its age.
        EXPECT_EQ(kept->mutationUuid, kMutB);
        EXPECT_FALSE(m_a->outboxDao().getByObjectUuid(kSyncPhrase).has_value());
    });
    EXPECT_TRUE(m_log.contains("Deleting stale outbox item: mutationUuid=" + std::string(kMutA) +
                               ", objectType=phrase, objectUuid=" + kSyncPhrase));
}

// A pulled newer version meets an offline edit queued on the other client:
// both edits and both answers survive, and both clients end equal.
TEST_F(SynchronizationLiveTest, ConcurrentOfflinePhraseEditsConverge) {
    createQueued(*m_a);
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    const core::UtcMicros now = m_clock.now();
    // A edits to "x" and B to "y", one second apart, both after the shared version was synced.
    editPhraseOffline(*m_a, "x", now - 2'000'000);
    editPhraseOffline(*m_b, "y", now - 1'000'000);
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    synchronize(*m_syncA);
    const db::Phrase a = phraseOf(*m_a);
    const db::Phrase b = phraseOf(*m_b);
    // The merged content keeps both texts as "y | x", and both clients end with it.
    EXPECT_EQ(a.content, "y | x");
    EXPECT_EQ(a, b);
    // Both answers survive the merge.
    EXPECT_EQ(core::decodeAnswerHistory(a.answers, a.lastAnsweredAt).size(), 2U);
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
    EXPECT_THAT(notified(), testing::IsEmpty());
}

TEST_F(SynchronizationLiveTest, ConcurrentOfflineDeckRenamesConverge) {
    createQueued(*m_a);
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    // Renames the deck locally and queues it with its current version, as an offline edit would.
    auto rename = [&](db::MivorDatabase& database, const std::string& name) {
        onLoop([&] {
            db::Deck deck = *database.deckDao().getDeckByUuidIncludingDeleted(kSyncDeck);
            deck.name = name;
            database.deckDao().upsertFromServer(deck);
            db::insertOrReplace(database, test::syncOutboxItem(core::uuidV7(m_clock), kSyncDeck, "deck",
                                                               serializeDeckToProto3Json(deck), deck.version,
                                                               m_clock.now()));
        });
    };
    rename(*m_a, "A");
    rename(*m_b, "B");
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    synchronize(*m_syncA);
    db::Deck a;
    db::Deck b;
    onLoop([&] {
        a = *m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck);
        b = *m_b->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck);
    });
    // As with the phrases, both names survive in the order "B | A".
    EXPECT_EQ(a.name, "B | A");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
}

TEST_F(SynchronizationLiveTest, MonthlyStatsOfOneDeckAndMonthOnBothClientsConverge) {
    createQueued(*m_a);
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    // Each client records a stat for the same deck and month under its own id and answer count.
    auto record = [&](db::MivorDatabase& database, const char* id, std::int64_t answers) {
        onLoop([&] {
            const db::PersistedMonthlyStat stat = test::syncStatRow(id, answers);
            database.statsDao().upsertPersistedMonthlyStat(stat);
            database.outboxDao().insert(test::syncOutboxItem(core::uuidV7(m_clock), id, "persisted_monthly_stat",
                                                             serializePersistedMonthlyStatToProto3Json(stat), 0,
                                                             m_clock.now()));
        });
    };
    record(*m_a, kMutA, 12);  // any UUID serves as the record's id
    record(*m_b, kMutB, 9);
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    synchronize(*m_syncA);
    std::optional<db::PersistedMonthlyStat> a;
    std::optional<db::PersistedMonthlyStat> b;
    onLoop([&] {
        a = m_a->statsDao().getPersistedMonthlyStatByDeckAndMonth(kSyncDeck, "202501");
        b = m_b->statsDao().getPersistedMonthlyStatByDeckAndMonth(kSyncDeck, "202501");
    });
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    // A's record, pushed first, is the one both clients end with: its id and 12 answers, not B's 9
    // and not their sum.
    EXPECT_EQ(a->persistedMonthlyStatUuid, kMutA);
    EXPECT_EQ(a->nAnswers, 12);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
}

TEST_F(SynchronizationLiveTest, UnparseableItemIsDeletedAndTheOthersAreSent) {
    createQueued(*m_a);
    // A broken payload queued alongside the two good items.
    onLoop([&] {
        m_a->outboxDao().insert(test::syncOutboxItem(kMutB, "01890a5d-ac96-774b-bcce-b302099a8999", "deck",
                                                     "not json", 0, m_clock.now() - 1));
    });
    synchronize(*m_syncA);
    EXPECT_TRUE(outbox(*m_a).empty());
    ASSERT_EQ(notified().size(), 1U);
    // The broken item is reported once and deleted, and the run goes on.
    EXPECT_THAT(notified()[0], testing::StartsWith("Failed to parse outbox item " + std::string(kMutB) + ": "));
    // The service holds only the two good objects.
    EXPECT_EQ(m_service.sync().objects().size(), 2U);
}

// More than one run can push must not be lost to the age clean-up.
TEST_F(SynchronizationLiveTest, OldUnsentItemsBeyondOneRunSurviveTheCleanUp) {
    const core::UtcMicros longAgo = m_clock.now() - 25 * 3600 * 1'000'000LL;
    onLoop([&] {
        m_a->transaction([&] {
            // 10,050 items queued 25 hours ago, one microsecond apart, so they keep a fixed order.
            for (int k = 0; k < 10'050; ++k) {
                db::Phrase phrase = test::syncPhraseRow(1);
                phrase.phraseUuid = core::uuidV4();
                m_a->outboxDao().insert(test::syncOutboxItem(core::uuidV4(), phrase.phraseUuid, "phrase",
                                                             serializePhraseToProto3Json(phrase), 0, longAgo + k));
            }
        });
    });
    synchronize(*m_syncA);
    // One run sends 100 requests, leaving 50 of the 10,050 items unsent.
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPush), 100);
    onLoop([&] { EXPECT_EQ(m_a->outboxDao().getItemsToSend(m_clock.now()).size(), 50U); });
    // The unsent old items are not removed as stale.
    EXPECT_THAT(notified(), testing::IsEmpty());
    synchronize(*m_syncA);
    EXPECT_TRUE(outbox(*m_a).empty());
    // The second run delivers the rest, and all 10,050 items arrive.
    EXPECT_EQ(m_service.sync().objects().size(), 10'050U);
    EXPECT_THAT(notified(), testing::IsEmpty());
}

TEST_F(SynchronizationLiveTest, APhraseListedBeforeItsDeckApplies) {
    // The service lists the phrase before its deck; the pull must still apply both.
    m_service.sync().put(test::SyncKind::Phrase,
                         nlohmann::ordered_json::parse(serializePhraseToProto3Json(test::syncPhraseRow(1))));
    m_service.sync().put(test::SyncKind::Deck,
                         nlohmann::ordered_json::parse(serializeDeckToProto3Json(test::syncDeckRow(1))));
    synchronize(*m_syncA);
    EXPECT_EQ(phraseOf(*m_a).deckUuid, kSyncDeck);
    EXPECT_EQ(foreignKeys(*m_a), 1);
    // The cursor ends at the service's last sequence number.
    onLoop([&] { EXPECT_EQ(m_a->syncMetadataDao().getLastSyncedAt(), m_service.sync().lastSequence()); });
}

}  // namespace
}  // namespace mivor::protocol
