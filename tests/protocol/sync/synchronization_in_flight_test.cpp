// Edits saved while the push of the object's previous edit is on its way (a
// slow network: the service holds the push until the test lets it answer).
// The later edit replaces the queued item and keeps its base version; once
// the first push is accepted, the later edit must be applied on top of it,
// not merged with it. Only another client's change is merged.

#include "protocol/sync/synchronization.h"

#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/sync_test_support.h"
#include "protocol/sync/synchronization_live_test.h"
#include "support/patience.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mivor::protocol {
namespace {

using test::kSyncDeck;
using test::kSyncPhrase;

enum class EditedKind { Phrase, Deck };

struct InFlightRow {
    const char* name;
    EditedKind kind;
    friend void PrintTo(const InFlightRow& row, std::ostream* os) { *os << row.name; }
};

class SyncInFlightEditTest : public SynchronizationLiveTest,
                             public testing::WithParamInterface<InFlightRow> {
protected:
    // The phrase's content or the deck's name, changed and queued as the use
    // cases do: the row keeps its version and the change is based on it.
    void edit(db::MivorDatabase& database, const std::string& text) {
        m_clock.advance(1'000'000);
        onLoop([&] {
            const core::UtcMicros now = m_clock.now();
            if (GetParam().kind == EditedKind::Phrase) {
                db::Phrase phrase =
                    *database.phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase);
                phrase.content = text;
                phrase.updatedAt = now;
                database.phraseDao().upsertFromServer(phrase);
                db::insertOrReplace(
                    database,
                    test::syncOutboxItem(core::uuidV7(m_clock), kSyncPhrase, "phrase",
                                         serializePhraseToProto3Json(phrase), phrase.version, now));
            } else {
                db::Deck deck = *database.deckDao().getDeckByUuidIncludingDeleted(kSyncDeck);
                deck.name = text;
                deck.updatedAt = now;
                database.deckDao().upsertFromServer(deck);
                db::insertOrReplace(
                    database,
                    test::syncOutboxItem(core::uuidV7(m_clock), kSyncDeck, "deck",
                                         serializeDeckToProto3Json(deck), deck.version, now));
            }
        });
    }

    std::string localText(db::MivorDatabase& database) {
        std::string text;
        onLoop([&] {
            text = GetParam().kind == EditedKind::Phrase
                       ? database.phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase)->content
                       : database.deckDao().getDeckByUuidIncludingDeleted(kSyncDeck)->name;
        });
        return text;
    }

    std::string serviceText() {
        const bool phrase = GetParam().kind == EditedKind::Phrase;
        const auto stored =
            m_service.sync().get(phrase ? test::SyncKind::Phrase : test::SyncKind::Deck,
                                 phrase ? kSyncPhrase : kSyncDeck);
        return stored ? stored->message.at(phrase ? "content" : "name").get<std::string>()
                      : "<none>";
    }

    // Both clients hold the deck and the phrase at the service's version 1.
    void startInSync() {
        createQueued(*m_a);
        synchronize(*m_syncA);
        synchronize(*m_syncB);
    }

    // The next push waits at the service until releaseHeld().
    void holdNextPush() {
        test::EndpointFault held;
        held.times = 1;
        held.held = true;
        m_service.addFault(test::Endpoint::SyncPush, held);
    }

    // Returns once the service has received `count` pushes in all.
    void awaitPushes(int count) {
        const auto giveUp = std::chrono::steady_clock::now() + test::kPatience;
        while (m_service.requestCount(test::Endpoint::SyncPush) < count) {
            if (std::chrono::steady_clock::now() > giveUp) {
                throw std::runtime_error("the push did not arrive");
            }
            // Paces the poll only; the order of events is fixed by the hold.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Starts a run of A whose push waits at the service; returns once that
    // push has arrived there.
    std::future<void> startWithHeldPush() {
        const int pushesBefore = m_service.requestCount(test::Endpoint::SyncPush);
        holdNextPush();
        std::future<void> run = start([this] { return m_syncA->synchronize(); });
        awaitPushes(pushesBefore + 1);
        return run;
    }
};

TEST_P(SyncInFlightEditTest, ASecondEditSavedWhileTheFirstIsOnItsWayStandsAlone) {
    startInSync();
    edit(*m_a, "first edit");
    std::future<void> run = startWithHeldPush();
    edit(*m_a, "second edit");
    // The second edit goes out in the same run; hold it too, to see it queued
    // on the version the service gave the first.
    holdNextPush();
    const int pushes = m_service.requestCount(test::Endpoint::SyncPush);
    m_service.releaseHeld();
    awaitPushes(pushes + 1);
    const std::vector<db::OutboxItem> queued = outbox(*m_a);
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].baseVersion, 2);
    EXPECT_EQ(nlohmann::json::parse(queued[0].objectData).at("version"), "2");
    m_service.releaseHeld();
    outcomeOf(run);
    synchronize(*m_syncB);

    EXPECT_EQ(localText(*m_a), "second edit");
    EXPECT_EQ(serviceText(), "second edit");
    EXPECT_EQ(localText(*m_b), "second edit");
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
    EXPECT_THAT(notified(), testing::IsEmpty());
}

// A queued change that cannot be read is not rebased; the accepted edit is
// still recorded, and the unreadable change is dropped and reported when its
// turn comes, as any unreadable item is.
TEST_P(SyncInFlightEditTest, AnUnreadableChangeQueuedMeanwhileLeavesTheAcceptanceRecorded) {
    startInSync();
    edit(*m_a, "first edit");
    std::future<void> run = startWithHeldPush();
    const bool phrase = GetParam().kind == EditedKind::Phrase;
    const std::string mutation = core::uuidV7(m_clock);
    onLoop([&] {
        db::insertOrReplace(
            *m_a, test::syncOutboxItem(mutation, phrase ? kSyncPhrase : kSyncDeck,
                                       phrase ? "phrase" : "deck", "not json", 1, m_clock.now()));
    });
    m_service.releaseHeld();
    outcomeOf(run);

    EXPECT_EQ(localText(*m_a), "first edit");
    EXPECT_EQ(serviceText(), "first edit");
    onLoop([&] {
        const std::int64_t version =
            phrase ? m_a->phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase)->version
                   : m_a->deckDao().getDeckByUuidIncludingDeleted(kSyncDeck)->version;
        EXPECT_EQ(version, 2);
    });
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_THAT(notified(), testing::ElementsAre(testing::StartsWith(
                                "Failed to parse outbox item " + mutation + ": ")));
}

// B's change reaches the service while A's push waits: A's first edit then
// meets a change it never saw, which is merged with A's latest text.
TEST_P(SyncInFlightEditTest, AnotherClientsChangeThatLandsMeanwhileIsStillMerged) {
    startInSync();
    edit(*m_a, "first edit");
    edit(*m_b, "b edit");
    std::future<void> run = startWithHeldPush();
    edit(*m_a, "second edit");
    synchronize(*m_syncB);
    ASSERT_EQ(serviceText(), "b edit");
    m_service.releaseHeld();
    outcomeOf(run);
    synchronize(*m_syncB);

    EXPECT_EQ(localText(*m_a), "second edit | b edit");
    EXPECT_EQ(serviceText(), "second edit | b edit");
    EXPECT_EQ(localText(*m_b), "second edit | b edit");
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
}

// The service stores A's first edit, but A dies before it learns so: the
// answer is lost and no pull follows. After the restart the second edit
// replaces the first in the outbox before any pull. The device no longer
// holds the first edit, so it cannot tell the service's state from another
// client's change: both texts are kept on every copy, none is lost.
TEST_P(SyncInFlightEditTest, AnEditAfterAnAcceptanceTheDeviceNeverLearnedKeepsBothTexts) {
    startInSync();
    edit(*m_a, "first edit");
    test::EndpointFault lost;
    lost.drop = test::DropConnection::AfterEffect;
    lost.times = 1;
    m_service.addFault(test::Endpoint::SyncPush, lost);
    test::EndpointFault firstPullAnswers;
    firstPullAnswers.times = 1;
    m_service.addFault(test::Endpoint::SyncPull, firstPullAnswers);
    test::EndpointFault secondPullFails;
    secondPullFails.response = test::FakeResponse{500, "down"};
    secondPullFails.times = 1;
    m_service.addFault(test::Endpoint::SyncPull, secondPullFails);
    EXPECT_THAT(syncFailure(*m_syncA), testing::HasSubstr("push: "));
    ASSERT_EQ(serviceText(), "first edit");
    ASSERT_EQ(outbox(*m_a).size(), 1U);
    edit(*m_a, "second edit");
    synchronize(*m_syncA);
    synchronize(*m_syncB);

    EXPECT_EQ(localText(*m_a), "second edit | first edit");
    EXPECT_EQ(serviceText(), "second edit | first edit");
    EXPECT_EQ(localText(*m_b), "second edit | first edit");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncInFlightEditTest,
                         testing::Values(InFlightRow{"phrase", EditedKind::Phrase},
                                         InFlightRow{"deck", EditedKind::Deck}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::protocol
