// How the push step treats the service's results beyond the plain status
// table: results for mutations it did not send, results it never gets, a
// status it cannot read, repeated results, a conflict no merge resolves, and
// a response whose handling fails or is cut off half-way.

#include "protocol/sync/synchronization.h"

#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/sync_test_support.h"
#include "protocol/sync/synchronization_live_test.h"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

using test::kSyncDeck;
using test::kSyncPhrase;

constexpr const char* kMutSent = "01890a5d-ac96-774b-bcce-b302099a8601";
constexpr const char* kMutWaiting = "01890a5d-ac96-774b-bcce-b302099a8602";
constexpr const char* kWaitingObject = "01890a5d-ac96-774b-bcce-b302099a8699";

class SyncPushResultsTest : public SynchronizationLiveTest {
protected:
    // The deck, queued and due, and a second item that waits for its retry
    // time, so no batch of this run carries it.
    void queueSentAndWaiting() {
        onLoop([&] {
            m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
            m_a->outboxDao().insert(test::syncOutboxItem(kMutSent, kSyncDeck, "deck",
                                                         serializeDeckToProto3Json(test::syncDeckRow(1)), 0,
                                                         m_clock.now()));
            db::OutboxItem waiting =
                test::syncOutboxItem(kMutWaiting, kWaitingObject, "deck", "{}", 0, m_clock.now());
            waiting.retryAfter = m_clock.now() + 3600 * 1'000'000LL;
            waiting.attemptCount = 2;
            m_a->outboxDao().insert(waiting);
        });
    }

    // Five phrases, each queued as its own change, oldest first (the order
    // of the request and of the results). Returns the mutation ids in that
    // order.
    std::vector<std::string> queueFivePhrases() {
        std::vector<std::string> mutations;
        onLoop([&] {
            m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
            for (int i = 1; i <= 5; ++i) {
                db::Phrase phrase = test::syncPhraseRow(1);
                phrase.phraseUuid = "01890a5d-ac96-774b-bcce-b302099a810" + std::to_string(i);
                m_a->phraseDao().upsertFromServer(phrase);
                mutations.push_back("01890a5d-ac96-774b-bcce-b302099a861" + std::to_string(i));
                m_a->outboxDao().insert(test::syncOutboxItem(mutations.back(), phrase.phraseUuid, "phrase",
                                                             serializePhraseToProto3Json(phrase), 0,
                                                             m_clock.now() + i));
            }
        });
        return mutations;
    }

    std::optional<db::OutboxItem> waitingItem() {
        std::optional<db::OutboxItem> item;
        onLoop([&] { item = m_a->outboxDao().getByObjectUuid(kWaitingObject); });
        return item;
    }
};

std::vector<std::string> mutationsOf(const std::vector<db::OutboxItem>& items) {
    std::vector<std::string> mutations;
    for (const db::OutboxItem& item : items) {
        mutations.push_back(item.mutationUuid);
    }
    std::sort(mutations.begin(), mutations.end());
    return mutations;
}

struct SquashedRow {
    const char* name;
    const char* status;
    // Either a warning (the item stays as it was) or a notification (the
    // item is deleted by the result's id, sent or not).
    std::string warning;
    std::string notification;
    friend void PrintTo(const SquashedRow& row, std::ostream* os) { *os << row.name; }
};

class SyncSquashedResultTest : public SyncPushResultsTest, public testing::WithParamInterface<SquashedRow> {};

TEST_P(SyncSquashedResultTest, ResultForAMutationNotSent) {
    queueSentAndWaiting();
    test::PushKnobs knobs;
    knobs.extraResults.push_back(
        test::FakeJson{{"mutationUuid", kMutWaiting}, {"status", GetParam().status}, {"errorMessage", "msg"}});
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);

    EXPECT_TRUE(m_log.contains("Unexpected mutation_uuid in response: " + std::string(kMutWaiting)));
    const std::optional<db::OutboxItem> waiting = waitingItem();
    if (GetParam().notification.empty()) {
        EXPECT_TRUE(m_log.contains("Mutation " + std::string(kMutWaiting) + " was squashed (" + GetParam().warning));
        ASSERT_TRUE(waiting.has_value());
        EXPECT_EQ(waiting->attemptCount, 2);
        EXPECT_EQ(waiting->mutationUuid, kMutWaiting);
        EXPECT_THAT(notified(), testing::IsEmpty());
    } else {
        EXPECT_FALSE(waiting.has_value());
        EXPECT_THAT(notified(), testing::ElementsAre(GetParam().notification + kMutWaiting + ": msg"));
    }
    // The item that was sent is handled as usual.
    onLoop([&] { EXPECT_FALSE(m_a->outboxDao().getByObjectUuid(kSyncDeck).has_value()); });
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SyncSquashedResultTest,
    testing::Values(
        SquashedRow{"accepted", "PUSH_ITEM_STATUS_ACCEPTED",
                    "ACCEPTED), cannot update local DB without knowing entity type. Skipping.", ""},
        SquashedRow{"conflict", "PUSH_ITEM_STATUS_CONFLICT", "CONFLICT). Skipping conflict resolution.", ""},
        SquashedRow{"reference", "PUSH_ITEM_STATUS_REFERENCE_ERROR", "REFERENCE_ERROR). Skipping retry update.", ""},
        SquashedRow{"concurrency", "PUSH_ITEM_STATUS_CONCURRENCY_ERROR", "CONCURRENCY_ERROR). Skipping retry update.",
                    ""},
        SquashedRow{"forbidden", "PUSH_ITEM_STATUS_FORBIDDEN", "", "Permission denied for mutation "},
        SquashedRow{"validation", "PUSH_ITEM_STATUS_VALIDATION_ERROR", "", "Validation error for mutation "},
        SquashedRow{"error", "PUSH_ITEM_STATUS_ERROR", "", "Server error for mutation "}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SyncPushResultsTest, UnspecifiedResultForAMutationNotSentStillDeletesIt) {
    queueSentAndWaiting();
    test::PushKnobs knobs;
    knobs.extraResults.push_back(
        test::FakeJson{{"mutationUuid", kMutWaiting}, {"status", "PUSH_ITEM_STATUS_UNSPECIFIED"}});
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    EXPECT_FALSE(waitingItem().has_value());
    EXPECT_THAT(notified(),
                testing::ElementsAre("Server returned UNSPECIFIED status for mutation " + std::string(kMutWaiting)));
}

// A status the message does not list makes the whole response unreadable, so
// no result of it is handled and every sent item stays queued.
TEST_F(SyncPushResultsTest, AnUnknownStatusFailsThePushAndHandlesNothing) {
    createQueued(*m_a);
    test::PushKnobs knobs;
    knobs.extraResults.push_back(test::FakeJson{{"mutationUuid", kMutWaiting}, {"status", 99}});
    m_service.sync().setPushKnobs(knobs);
    EXPECT_THAT(syncFailure(*m_syncA),
                testing::MatchesRegex("SyncFlowFailedException: Synchronization flow failed: push: FormatException: "
                                      ".*Unknown enum value"));
    EXPECT_EQ(outbox(*m_a).size(), 2U);
    EXPECT_TRUE(leaseIsFree(*m_a));
}

// A result that never comes leaves its item as it was; the next repetition
// offers it again, up to the push's limit of 100 requests.
TEST_F(SyncPushResultsTest, AnItemWithoutAResultStaysAndIsOfferedAgain) {
    std::string phraseMutation;
    createQueued(*m_a);
    onLoop([&] { phraseMutation = m_a->outboxDao().getByObjectUuid(kSyncPhrase)->mutationUuid; });
    test::PushKnobs knobs;
    knobs.droppedResults.insert(phraseMutation);
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    EXPECT_TRUE(m_log.contains("Received fewer results (1) than items sent (2)"));
    EXPECT_TRUE(m_log.contains("Received fewer results (0) than items sent (1)"));
    EXPECT_EQ(m_service.requestCount(test::Endpoint::SyncPush), 100);
    const std::vector<db::OutboxItem> items = outbox(*m_a);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].mutationUuid, phraseMutation);
    EXPECT_EQ(items[0].attemptCount, 0);
    EXPECT_THAT(notified(), testing::IsEmpty());
}

// The service's object carries a cue type the client cannot hold: the queued
// change is given up and the user told, and the run still succeeds.
TEST_F(SyncPushResultsTest, AnUnresolvableConflictDeletesTheItemAndTellsTheUser) {
    onLoop([&] {
        m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
        db::Phrase local = test::syncPhraseRow(1);
        local.content = "local";
        m_a->phraseDao().upsertFromServer(local);
        m_a->outboxDao().insert(test::syncOutboxItem(kMutSent, kSyncPhrase, "phrase",
                                                     serializePhraseToProto3Json(local), 1, m_clock.now()));
    });
    test::FakeJson server = test::FakeJson::parse(serializePhraseToProto3Json(test::syncPhraseRow(1)));
    server["cueMimeType"] = "MIME_TYPE_UNSPECIFIED";
    m_service.sync().put(test::SyncKind::Phrase, server);
    test::PushKnobs knobs;
    knobs.forAll = test::ForcedPushResult{"PUSH_ITEM_STATUS_CONFLICT", std::nullopt, -1};
    m_service.sync().setPushKnobs(knobs);

    synchronize(*m_syncA);
    const std::string expected = "Unresolvable conflict for mutation " + std::string(kMutSent) +
                                 ": cueMimeType conflict for phrase " + kSyncPhrase +
                                 ": local=MIME_TYPE_TEXT_PLAIN server=MIME_TYPE_UNSPECIFIED";
    EXPECT_THAT(notified(), testing::ElementsAre(expected));
    EXPECT_TRUE(m_log.contains(expected));
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_EQ(phraseOf(*m_a).content, "local");
    EXPECT_TRUE(leaseIsFree(*m_a));
}

// A conflict result that comes twice is merged once: merging the merged row
// with the server's object again would repeat the server's text.
TEST_F(SyncPushResultsTest, ARepeatedConflictResultIsMergedOnce) {
    onLoop([&] {
        m_a->deckDao().upsertFromServer(test::syncDeckRow(1));
        db::Phrase local = test::syncPhraseRow(1);
        local.content = "local";
        m_a->phraseDao().upsertFromServer(local);
        m_a->outboxDao().insert(test::syncOutboxItem(kMutSent, kSyncPhrase, "phrase",
                                                     serializePhraseToProto3Json(local), 1, m_clock.now()));
    });
    // At the local version, so the pull leaves it alone and only the push
    // (forced to conflict once) meets it.
    db::Phrase server = test::syncPhraseRow(1);
    server.content = "server";
    m_service.sync().put(test::SyncKind::Phrase, test::FakeJson::parse(serializePhraseToProto3Json(server)));
    test::PushKnobs knobs;
    knobs.byMutation.emplace(kMutSent, test::ForcedPushResult{"PUSH_ITEM_STATUS_CONFLICT", std::nullopt, 1});
    knobs.duplicatedResults.insert(kMutSent);
    m_service.sync().setPushKnobs(knobs);

    synchronize(*m_syncA);
    EXPECT_TRUE(m_log.contains("Duplicate mutation_uuid in response: " + std::string(kMutSent)));
    EXPECT_EQ(phraseOf(*m_a).content, "local | server");
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_EQ(m_service.sync().get(test::SyncKind::Phrase, kSyncPhrase)->message["content"], "local | server");
}

// The results of one response are handled in one transaction, each in a
// savepoint: the third fails, is undone alone, and the step fails as when
// each result committed on its own; the two before it stay handled and the
// items whose results came after it stay queued.
TEST_F(SyncPushResultsTest, AFailingThirdResultIsUndoneAloneAndTheOnesBeforeItStay) {
    const std::vector<std::string> mutations = queueFivePhrases();
    test::PushKnobs knobs;
    knobs.byMutation[mutations[2]] = test::ForcedPushResult{"PUSH_ITEM_STATUS_CONFLICT", std::nullopt, -1};
    knobs.conflictWithoutObject = true;
    m_service.sync().setPushKnobs(knobs);

    EXPECT_EQ(syncFailure(*m_syncA),
              "SyncFlowFailedException: Synchronization flow failed: push: Bad state: CONFLICT status requires "
              "current_server_object, but it is missing for mutation " +
                  mutations[2]);
    EXPECT_EQ(mutationsOf(outbox(*m_a)),
              (std::vector<std::string>{mutations[2], mutations[3], mutations[4]}));
    EXPECT_TRUE(leaseIsFree(*m_a));
}

// Nothing of a response is kept until its transaction commits: a run cut off
// before that (here the commit itself is refused) leaves every item queued.
TEST_F(SyncPushResultsTest, AResponseCutOffBeforeItsCommitLeavesEveryItemQueued) {
    const std::vector<std::string> mutations = queueFivePhrases();
    // Refuse the first commit after the second result's deletion from the
    // outbox: had each result committed on its own, the first would stay
    // handled.
    struct CutOff {
        int deletes = 0;
        bool armed = false;
    };
    auto cutOff = std::make_shared<CutOff>();
    onLoop([&] {
        m_a->setTraceHook([cutOff](std::string_view sql) {
            if (sql.starts_with("DELETE FROM outboxes") && ++cutOff->deletes == 2) {
                cutOff->armed = true;
            }
        });
        sqlite3_commit_hook(
            m_a->connection().rawHandle(),
            [](void* state) {
                auto* cut = static_cast<CutOff*>(state);
                const bool refuse = cut->armed;
                cut->armed = false;
                return refuse ? 1 : 0;
            },
            cutOff.get());
    });

    EXPECT_THAT(syncFailure(*m_syncA),
                testing::StartsWith("SyncFlowFailedException: Synchronization flow failed: push: "));
    onLoop([&] {
        sqlite3_commit_hook(m_a->connection().rawHandle(), nullptr, nullptr);
        m_a->setTraceHook({});
    });
    std::vector<std::string> expected = mutations;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mutationsOf(outbox(*m_a)), expected);
    EXPECT_THAT(notified(), testing::IsEmpty());
}

}  // namespace
}  // namespace mivor::protocol
