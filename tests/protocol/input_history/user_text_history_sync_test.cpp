/*
 * Checks UserTextHistorySync against the fake service, with two devices that each have their own
 * database file and sync object but share one API client, token store and virtual clock. Items are
 * recorded through recordItem on the loop. Exchanges start through syncDeck, flushAll or an
 * expiring debounce timer. Each test then inspects the requests the fake received, the warnings of
 * the "backend" logger, or the entries a device reads back for a deck. In syncDeck's arguments,
 * the first flag asks for an immediate run, and the pair true, true runs only when a timer for
 * that deck was pending.
 */
#include "protocol/input_history/user_text_history_sync.h"

#include "core/async/sleep.h"
#include "database/deck_dao.h"
#include "database/rows/deck.h"
#include "database/settings_dao.h"
#include "database/text_history_item_dao.h"
#include "protocol/input_history/virtual_service_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

using input_history::v1::HISTORY_TYPE_ADDED;
using input_history::v1::HISTORY_TYPE_PENDING_ADDED;
using input_history::v1::HISTORY_TYPE_SEARCH_QUERY;
using std::chrono::seconds;
using test::Endpoint;
using testing::ElementsAre;
using testing::IsEmpty;

// Two decks, created on both devices, so the tests can show that timers and pending lists are kept
// per deck.
constexpr const char* kDeckA = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr const char* kDeckB = "01890a5d-ac96-774b-bcce-b302099a8058";

// The creation time is the scheduler's default start, so deck times and item times (at()) come
// from the same virtual clock.
db::Deck deckRow(const std::string& uuid) {
    db::Deck deck;
    deck.deckUuid = uuid;
    deck.name = "Deck";
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["fra"])";
    deck.createdAt = test::TestScheduler::kDefaultStart;
    deck.version = 1;
    return deck;
}

// (type, content, cue) of each stored item, newest first.
struct Entry {
    std::string type;
    std::string content;
    std::string cue;
    // The defaulted equality lets ElementsAre compare whole (type, content, cue) triples.
    friend bool operator==(const Entry&, const Entry&) = default;
};

// gmock calls this to print an Entry in failure messages.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "(" << entry.type << ", " << entry.content << ", " << entry.cue << ")";
}

// One device (a database file and its history sync) per name; both decks
// exist on each, and the fake knows one user whose tokens are stored.
class UserTextHistorySyncTest : public test::VirtualServiceTest {
protected:
    // Tokens are stored before any sync exists, so every exchange is authorised. Databases and
    // syncs are built inside onLoop because the loop thread must own each connection.
    UserTextHistorySyncTest() {
        storeTokens(m_service.auth().issueTokens());
        onLoop([this] {
            for (Device* device : {&m_a, &m_b}) {
                device->database = openDatabase(device == &m_a ? "a.db" : "b.db");
                device->database->deckDao().createDeck(deckRow(kDeckA));
                device->database->deckDao().createDeck(deckRow(kDeckB));
                device->sync =
                    std::make_unique<UserTextHistorySync>(api(), *device->database, backendLogger());
            }
        });
    }

    // Teardown also runs on the loop: each sync is reset before the database it was built over.
    ~UserTextHistorySyncTest() override {
        onLoop([this] {
            for (Device* device : {&m_a, &m_b}) {
                device->sync.reset();
                device->database.reset();
            }
        });
    }

    struct Device {
        std::unique_ptr<db::MivorDatabase> database;
        std::unique_ptr<UserTextHistorySync> sync;
    };

    // Runs recordItem on the loop. An exception it throws comes back through run's future, which
    // lets a test catch it with EXPECT_THROW.
    void record(Device& device, const std::string& content, const std::string& cue,
                input_history::v1::HistoryType type, core::UtcMicros at,
                const std::string& deck = kDeckA) {
        onLoop([&] { device.sync->recordItem(content, cue, deck, type, at); });
    }

    // With the flags true, false the exchange runs at once, and run returns only when it has
    // finished.
    void syncNow(Device& device, const std::string& deck = kDeckA) {
        run([&] { return device.sync->syncDeck(deck, true, false); });
    }

    // Copies the items into plain Entry values on the loop, so the comparisons happen on the test
    // thread.
    std::vector<Entry> entries(Device& device, const std::string& deck = kDeckA) {
        std::vector<Entry> found;
        onLoop([&] {
            for (const db::TextHistoryItem& item : device.sync->getItemsForDeck(deck)) {
                found.push_back(Entry{item.historyType, item.content, item.cue});
            }
        });
        return found;
    }

    int retrieves() { return m_service.requestCount(Endpoint::InputHistoryRetrieve); }
    int submits() { return m_service.requestCount(Endpoint::InputHistorySubmit); }

    // For example, at(2) is the default start plus 2 × kMicrosPerMinute.
    core::UtcMicros at(int minutes) const {
        return test::TestScheduler::kDefaultStart + minutes * core::kMicrosPerMinute;
    }

    // Collects the warning lines that the sync writes to the "backend" logger, on any thread.
    test::WarningCapture m_warnings{"backend"};
    Device m_a;
    Device m_b;
};

TEST_F(UserTextHistorySyncTest, ThreeDebouncedCallsMakeOneExchangeThirtySecondsAfterTheLast) {
    // The calls come at 0 s, 10 s and 20 s. Each call moves the single timer, so it falls due at
    // 50 s. At 49 s nothing has been retrieved yet, and by 51 s the timer has fired.
    int retrievesBeforeDue = -1;
    run([&]() -> asio::awaitable<void> {
        co_await m_a.sync->syncDeck(kDeckA, false, false);
        co_await core::async::sleepFor(seconds(10));
        co_await m_a.sync->syncDeck(kDeckA, false, false);
        co_await core::async::sleepFor(seconds(10));
        co_await m_a.sync->syncDeck(kDeckA, false, false);
        // One second before the last call's timer is due.
        co_await core::async::sleepFor(seconds(29));
        retrievesBeforeDue = retrieves();
        co_await core::async::sleepFor(seconds(2));
    });
    EXPECT_EQ(retrievesBeforeDue, 0);
    // The timer fired inside run, but the fake answers on curl's thread in real time, so this
    // waits until the submit arrives.
    ASSERT_TRUE(eventually([&] { return submits() == 1; }));
    // Long after: no second exchange.
    run([]() { return core::async::sleepFor(seconds(120)); });
    // A single retrieve shows that the three calls collapsed into one exchange.
    EXPECT_EQ(retrieves(), 1);
    EXPECT_EQ(submits(), 1);
    onLoop([&] { EXPECT_THAT(m_a.sync->pendingDecks(), IsEmpty()); });
}

TEST_F(UserTextHistorySyncTest, ImmediateOnlyIfPendingRunsOnlyWhenATimerWasPending) {
    run([&]() -> asio::awaitable<void> {
        // No timer is pending yet, so this call sends nothing.
        co_await m_a.sync->syncDeck(kDeckA, true, true);
        EXPECT_EQ(m_service.requests().size(), 0U);

        co_await m_a.sync->syncDeck(kDeckA, false, false);
        // Arms a timer. The next call must stay inside this coroutine, because an idle loop would
        // fire the timer first.
        const core::UtcMicros armedAt = clock().now();
        co_await m_a.sync->syncDeck(kDeckA, true, true);
        // Ran at once, with the timer gone.
        EXPECT_EQ(clock().now(), armedAt);
        EXPECT_THAT(m_a.sync->pendingDecks(), IsEmpty());
        EXPECT_EQ(retrieves(), 1);
        EXPECT_EQ(submits(), 1);
        // A further 120 s shows that the consumed timer does not start a second exchange.
        co_await core::async::sleepFor(seconds(120));
    });
    EXPECT_EQ(retrieves(), 1);
    EXPECT_EQ(submits(), 1);
}

TEST_F(UserTextHistorySyncTest, FlushAllRunsEveryPendingDeckAndCancelAllRunsNone) {
    run([&]() -> asio::awaitable<void> {
        co_await m_a.sync->syncDeck(kDeckA, false, false);
        co_await m_a.sync->syncDeck(kDeckB, false, false);
        // The pending list keeps the order in which the decks were armed.
        EXPECT_THAT(m_a.sync->pendingDecks(), ElementsAre(kDeckA, kDeckB));
        // flushAll runs one retrieve and one submit for each pending deck, so two of each are
        // sent.
        co_await m_a.sync->flushAll();
        EXPECT_THAT(m_a.sync->pendingDecks(), IsEmpty());
    });
    EXPECT_EQ(retrieves(), 2);
    EXPECT_EQ(submits(), 2);

    m_service.clearRequests();
    run([&]() -> asio::awaitable<void> {
        co_await m_a.sync->syncDeck(kDeckA, false, false);
        co_await m_a.sync->syncDeck(kDeckB, false, false);
        // cancelAll drops both timers, and the following 120 s of virtual time bring no request at
        // all.
        m_a.sync->cancelAll();
        EXPECT_THAT(m_a.sync->pendingDecks(), IsEmpty());
        co_await core::async::sleepFor(seconds(120));
    });
    EXPECT_THAT(m_service.requests(), IsEmpty());
}

TEST_F(UserTextHistorySyncTest, WithoutTokensAnImmediateSyncSendsNothing) {
    // With no tokens, an immediate sync sends nothing and logs no warning, so missing tokens are
    // not treated as a failure.
    m_storage.setTokens(std::nullopt, std::nullopt);
    record(m_a, "hello", "", HISTORY_TYPE_SEARCH_QUERY, at(0));
    syncNow(m_a);
    EXPECT_THAT(m_service.requests(), IsEmpty());
    EXPECT_THAT(m_warnings.lines(), IsEmpty());
}

TEST_F(UserTextHistorySyncTest, AFailedRetrieveStillSubmitsAndIsLogged) {
    // The retrieve answers 500, yet the submit still runs. The warning names the deck and carries
    // the client's failure text.
    m_service.addFault(Endpoint::InputHistoryRetrieve,
                       test::EndpointFault{.response = test::FakeResponse::text(500, "down")});
    record(m_a, "hello", "", HISTORY_TYPE_SEARCH_QUERY, at(0));
    syncNow(m_a);
    EXPECT_EQ(submits(), 1);
    EXPECT_THAT(m_warnings.lines(),
                ElementsAre(std::string("Pull failed for deck ") + kDeckA +
                            ": Exception: retrieveHistory failed with status 500: down"));
    // The fake stored the submitted item, so the failed pull did not block the push.
    ASSERT_EQ(m_service.inputHistory().items(kDeckA).size(), 1U);
    EXPECT_EQ(m_service.inputHistory().items(kDeckA)[0]["content"], "hello");
}

TEST_F(UserTextHistorySyncTest, AFailedSubmitIsLoggedAndKeepsTheEntries) {
    // The submit answers 503. The local entry is still there afterwards, so a failed push drops
    // nothing.
    m_service.addFault(Endpoint::InputHistorySubmit,
                       test::EndpointFault{.response = test::FakeResponse::text(503, "busy")});
    record(m_a, "hello", "", HISTORY_TYPE_SEARCH_QUERY, at(0));
    syncNow(m_a);
    EXPECT_THAT(m_warnings.lines(),
                ElementsAre(std::string("Push failed for deck ") + kDeckA +
                            ": Exception: submitHistory failed with status 503: busy"));
    EXPECT_EQ(entries(m_a).size(), 1U);
}

TEST_F(UserTextHistorySyncTest, SubmitsEachStoredItemWithAnUnknownTypeAsUnspecified) {
    onLoop([&] {
        // An item written straight through the DAO with the unknown type FOO at minute 1. Its JSON
        // below has no deviceUuid key.
        m_a.database->textHistoryItemDao().upsertItem("odd", "kind", kDeckA, std::nullopt, "FOO",
                                                      at(1));
    });
    record(m_a, "hello", "", HISTORY_TYPE_SEARCH_QUERY, at(0));
    std::string device;
    // The device UUID from the settings, which the sync attaches to items recorded through
    // recordItem.
    onLoop([&] { device = m_a.database->settingsDao().getOrCreateDeviceUuid(); });
    syncNow(m_a);

    const std::vector<test::FakeRequest> sent = m_service.requestsTo(Endpoint::InputHistorySubmit);
    ASSERT_EQ(sent.size(), 1U);
    const nlohmann::json body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body["deckUuid"], kDeckA);
    ASSERT_EQ(body["items"].size(), 2U);
    // The odd item comes first because minute 1 is newer than minute 0.
    const nlohmann::json& odd = body["items"][0];
    EXPECT_EQ(odd["historyType"], "HISTORY_TYPE_UNSPECIFIED");
    EXPECT_EQ(odd["content"], "odd");
    EXPECT_FALSE(odd.contains("deviceUuid"));
    const nlohmann::json& typed = body["items"][1];
    EXPECT_EQ(typed["historyType"], "HISTORY_TYPE_SEARCH_QUERY");
    // An empty cue is sent as set, not left out.
    EXPECT_EQ(typed["cue"], "");
    EXPECT_EQ(typed["deviceUuid"], device);
    // updatedAt is sent as the decimal string of the microsecond time.
    EXPECT_EQ(typed["updatedAt"], std::to_string(at(0)));
}

TEST_F(UserTextHistorySyncTest, AnEntryRecordedOnOneDeviceReachesTheOther) {
    record(m_a, "hello", "", HISTORY_TYPE_SEARCH_QUERY, at(0));
    // A pushes first, then B's exchange pulls the item.
    syncNow(m_a);
    syncNow(m_b);
    EXPECT_THAT(entries(m_b), ElementsAre(Entry{"HISTORY_TYPE_SEARCH_QUERY", "hello", ""}));
}

TEST_F(UserTextHistorySyncTest, AnAddedPhraseFromAnotherDeviceRemovesTheMatchingDraft) {
    // B holds two drafts. A then marks "chat"/"cat" as added one minute later.
    record(m_b, "chat", "cat", HISTORY_TYPE_PENDING_ADDED, at(0));
    record(m_b, "chien", "dog", HISTORY_TYPE_PENDING_ADDED, at(0));
    // After both syncs, B's matching draft has become the added entry, while the unrelated "chien"
    // draft stays. The added entry is listed first because it is newer.
    record(m_a, "chat", "cat", HISTORY_TYPE_ADDED, at(1));
    syncNow(m_a);
    syncNow(m_b);
    EXPECT_THAT(entries(m_b), ElementsAre(Entry{"HISTORY_TYPE_ADDED", "chat", "cat"},
                                          Entry{"HISTORY_TYPE_PENDING_ADDED", "chien", "dog"}));
}

TEST_F(UserTextHistorySyncTest, DraftsKeepOnlyTheNewestUntilThePhraseIsAdded) {
    // The second draft has the same cue, so it replaces the first and only the newer one remains.
    record(m_a, "first", "draft", HISTORY_TYPE_PENDING_ADDED, at(0));
    record(m_a, "second", "draft", HISTORY_TYPE_PENDING_ADDED, at(1));
    EXPECT_THAT(entries(m_a), ElementsAre(Entry{"HISTORY_TYPE_PENDING_ADDED", "second", "draft"}));

    // Recording the same content and cue as added replaces the draft instead of adding a second
    // entry.
    record(m_a, "second", "draft", HISTORY_TYPE_ADDED, at(2));
    EXPECT_THAT(entries(m_a), ElementsAre(Entry{"HISTORY_TYPE_ADDED", "second", "draft"}));
}

TEST_F(UserTextHistorySyncTest, RecordingRaisesTheDatabaseFailure) {
    // Empty content makes the database raise core::Error. record passes the error on, and nothing
    // is stored.
    EXPECT_THROW(record(m_a, "", "", HISTORY_TYPE_SEARCH_QUERY, at(0)), core::Error);
    EXPECT_THAT(entries(m_a), IsEmpty());
}

}  // namespace
}  // namespace mivor::protocol
