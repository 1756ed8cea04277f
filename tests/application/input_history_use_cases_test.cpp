/*
 * Checks getDisplayHistoryItems, which turns a deck's stored text history entries into display
 * items of content, cue and time, newest first, with one item per content and cue pair. The table
 * tests write phrases through upsertFromServer and history entries through the history data-access
 * object, then compare the whole list; phrases only serve to fill an empty content or cue of an
 * entry. TwoDevicesTest instead runs two databases against the fake service, so an entry recorded
 * and synced by one device has to appear on the other once that device syncs.
 */
#include "application/usecases/input_history_use_cases.h"

#include "core/app_logger.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/phrase_dao.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "database/text_history_item_dao.h"
#include "protocol/http_client.h"
#include "protocol/input_history/virtual_service_test.h"
#include "protocol/service_test_support.h"
#include "support/fake_clock.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::app {
namespace {

using protocol::DisplayHistoryItem;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr const char* kHistoryDeck = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr const char* kOtherDeck = "01890a5d-ac96-774b-bcce-b302099a8058";
constexpr core::UtcMicros kTen = 1736503200000000;  // 2025-01-10T10:00:00Z
constexpr core::UtcMicros kHour = core::kMicrosPerHour;

// Reading the history never reaches the service.
class NoNetwork final : public protocol::HttpClient {
public:
    // Throwing fails any test that sends a request; the unreachable co_return is what makes this
    // function a coroutine, as its awaitable return type needs.
    asio::awaitable<protocol::HttpResponse> send(protocol::HttpRequest) override {
        throw core::StateError("this test has no network");
        co_return protocol::HttpResponse{};
    }
};

// Deck rows differ only in their UUID; the fixed name, languages, creation time and version fill
// the other columns.
db::Deck deckRow(const std::string& uuid) {
    db::Deck deck;
    deck.deckUuid = uuid;
    deck.name = "Deck";
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["fra"])";
    deck.createdAt = kTen;
    deck.version = 1;
    return deck;
}

// An unset updatedAt stands for a phrase never updated, deleted sets deletedAt so the phrase must
// be skipped when a missing half is filled, and deck defaults to the history deck.
struct PhraseSpec {
    std::string content;
    std::string cue;
    std::optional<core::UtcMicros> updatedAt;
    bool deleted = false;
    std::string deck = kHistoryDeck;
};

// type holds one of the history type names below, handed to upsertItem as text.
struct EntrySpec {
    std::string type;
    std::string content;
    std::string cue;
    core::UtcMicros at;
};

// One table row; name becomes the gtest case name through the naming lambda of the instantiation,
// and PrintTo prints it in failure messages.
struct DisplayRow {
    std::string name;
    std::vector<PhraseSpec> phrases;
    std::vector<EntrySpec> entries;
    std::vector<DisplayHistoryItem> expected;
};

void PrintTo(const DisplayRow& row, std::ostream* out) {
    *out << row.name;
}

// Expected items always carry the history deck, since every entry is written there.
DisplayHistoryItem item(std::string content, std::string cue, core::UtcMicros time) {
    return DisplayHistoryItem{kHistoryDeck, std::move(content), std::move(cue), time};
}

constexpr const char* kSearch = "HISTORY_TYPE_SEARCH_QUERY";
constexpr const char* kAnswer = "HISTORY_TYPE_ANSWER";
constexpr const char* kAdded = "HISTORY_TYPE_ADDED";

// A database on the test's thread with two decks; history rows go in
// through the data-access object, phrases as if pulled from the service.
class DisplayHistoryTest : public testing::TestWithParam<DisplayRow> {
protected:
    // The second deck exists so a phrase can live outside the history deck; the EmptyContent row
    // shows such a phrase is ignored even when it is the newest match.
    DisplayHistoryTest() {
        m_database->deckDao().createDeck(deckRow(kHistoryDeck));
        m_database->deckDao().createDeck(deckRow(kOtherDeck));
    }

    void addPhrase(const PhraseSpec& spec) {
        db::Phrase phrase;
        // The counter fills the last UUID group with twelve digits, so the first phrase ends in
        // 100000000001 and each further one gets a distinct UUID.
        phrase.phraseUuid = "01890a5d-ac96-774b-bcce-" + std::to_string(100000000000 + ++m_phrases);
        phrase.deckUuid = spec.deck;
        phrase.content = spec.content;
        phrase.cue = spec.cue;
        phrase.nextRepeatAt = kTen;
        phrase.postponeRepeatTill = kTen;
        phrase.createdAt = kTen;
        phrase.updatedAt = spec.updatedAt;
        if (spec.deleted) {
            phrase.deletedAt = kTen;
        }
        m_database->phraseDao().upsertFromServer(phrase);
    }

    void addEntry(const EntrySpec& spec) {
        // Every entry goes to the history deck; spec.at becomes the time the display keeps or
        // merges.
        m_database->textHistoryItemDao().upsertItem(spec.content, spec.cue, kHistoryDeck, std::nullopt,
                                                    spec.type, spec.at);
    }

    // Any request the sync object made here would reach NoNetwork and throw.
    std::vector<DisplayHistoryItem> display(const std::string& deck = kHistoryDeck) {
        return getDisplayHistoryItems(*m_database, deck, m_history);
    }

    // Members initialise in declaration order, so the directory exists before the database opens
    // in it, the clock before the database and the API client, and both of those before m_history,
    // which takes them.
    test::TempDir m_dir;
    test::FakeClock m_clock{kTen};
    std::unique_ptr<db::MivorDatabase> m_database = std::make_unique<db::MivorDatabase>(
        db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), m_clock);
    test::MapSettings m_settings;
    test::InMemoryTokenStorage m_tokens;
    test::FixedRandomness m_randomness;
    NoNetwork m_http;
    protocol::ApiClient m_api{m_tokens, m_http, m_settings, m_clock, m_randomness};
    protocol::UserTextHistorySync m_history{m_api, *m_database,
                                            core::AppLogger::instance("backend")};
    int m_phrases = 0;
};

// Phrases go in before entries; the result must match the expected items in order.
TEST_P(DisplayHistoryTest, ShowsOneCompletedItemPerPairNewestFirst) {
    const DisplayRow& row = GetParam();
    for (const PhraseSpec& phrase : row.phrases) {
        addPhrase(phrase);
    }
    for (const EntrySpec& entry : row.entries) {
        addEntry(entry);
    }
    EXPECT_THAT(display(), ElementsAreArray(row.expected));
}

// Read as rules: entries with the same content and cue merge, keeping the later time; an empty
// content is filled from a live phrase of the same deck with that cue and non-empty content, the
// latest updatedAt winning and any updated phrase beating a never-updated one; an empty cue is
// filled likewise from content; matching is case-sensitive and a phrase with an empty half fills
// nothing; a filled entry keeps its own time and then merges with an equal pair, an earlier time
// never replacing a later one.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayHistoryTest,
    testing::Values(
        DisplayRow{"EmptyHistory", {{"chat", "cat", kTen}}, {}, {}},
        DisplayRow{"SamePairOfTwoKindsKeepsTheLaterTime",
                   {},
                   {{kSearch, "chat", "cat", kTen}, {kAnswer, "chat", "cat", kTen + kHour}},
                   {item("chat", "cat", kTen + kHour)}},
        DisplayRow{"EmptyContentFromTheLatestUpdatedLivePhrase",
                   {{"old", "cat", kTen},
                    {"new", "cat", kTen + kHour},
                    {"never", "cat", std::nullopt},
                    {"gone", "cat", kTen + 5 * kHour, true},
                    {"elsewhere", "cat", kTen + 6 * kHour, false, kOtherDeck},
                    {"", "cat", kTen + 7 * kHour}},
                   {{kSearch, "", "cat", kTen}},
                   {item("new", "cat", kTen)}},
        DisplayRow{"UpdatedPhrasesComeBeforeNeverUpdatedOnes",
                   {{"never", "cat", std::nullopt}, {"once", "cat", kTen}},
                   {{kSearch, "", "cat", kTen}},
                   {item("once", "cat", kTen)}},
        DisplayRow{"EmptyCueFromAPhraseWithThatContent",
                   {{"chat", "cat", kTen}, {"chatte", "she-cat", kTen + kHour}},
                   {{kAnswer, "chat", "", kTen}},
                   {item("chat", "cat", kTen)}},
        DisplayRow{"NoMatchingPhraseLeavesTheHalfEmpty",
                   {{"Chat", "cat", kTen}, {"chat", "", kTen}},
                   {{kAnswer, "chat", "", kTen}, {kSearch, "", "dog", kTen + kHour}},
                   {item("", "dog", kTen + kHour), item("chat", "", kTen)}},
        DisplayRow{"ACompletedPairMergesWithTheSamePairKeepingTheLaterTime",
                   {{"chat", "cat", kTen}},
                   {{kAnswer, "chat", "", kTen + 2 * kHour},
                    {kAdded, "chat", "cat", kTen + kHour},
                    {kSearch, "dog", "chien", kTen + 3 * kHour}},
                   {item("dog", "chien", kTen + 3 * kHour), item("chat", "cat", kTen + 2 * kHour)}},
        DisplayRow{"OnlyAStrictlyLaterCompletedTimeReplaces",
                   {{"chat", "cat", kTen}},
                   {{kAdded, "chat", "cat", kTen + kHour}, {kAnswer, "chat", "", kTen}},
                   {item("chat", "cat", kTen + kHour)}}),
    [](const testing::TestParamInfo<DisplayRow>& row) { return row.param.name; });

// A deck id that does not parse as a UUID makes the call throw core::Error rather than return an
// empty list.
TEST_F(DisplayHistoryTest, ADeckIdThatIsNoUuidFails) {
    EXPECT_THROW(display("not-a-uuid"), core::Error);
}

// Two devices with their own database files, one user on the fake service.
class TwoDevicesTest : public test::VirtualServiceTest {
protected:
    // Tokens are stored before the sync objects exist; databases and syncs are made on the loop,
    // each device with its own file but the same api() and so the same service user.
    TwoDevicesTest() {
        storeTokens(m_service.auth().issueTokens());
        onLoop([this] {
            for (Device* device : {&m_a, &m_b}) {
                device->database = openDatabase(device == &m_a ? "a.db" : "b.db");
                device->database->deckDao().createDeck(deckRow(kHistoryDeck));
                device->sync = std::make_unique<protocol::UserTextHistorySync>(
                    api(), *device->database, backendLogger());
            }
        });
    }

    // Each sync is released before its database, since it holds a reference to it, and both go on
    // the loop they were made on.
    ~TwoDevicesTest() override {
        onLoop([this] {
            for (Device* device : {&m_a, &m_b}) {
                device->sync.reset();
                device->database.reset();
            }
        });
    }

    struct Device {
        std::unique_ptr<db::MivorDatabase> database;
        std::unique_ptr<protocol::UserTextHistorySync> sync;
    };

    Device m_a;
    Device m_b;
};

// Only device A records; B can show the entry only if A's sync sent it and B's sync stored it. No
// phrase exists to fill the empty cue, so it stays empty and the recorded time is kept.
TEST_F(TwoDevicesTest, ASearchOnOneDeviceIsOfferedOnTheOther) {
    onLoop([&] {
        m_a.sync->recordItem("hello", "", kHistoryDeck, input_history::v1::HISTORY_TYPE_SEARCH_QUERY,
                             kTen);
    });
    run([&] { return m_a.sync->syncDeck(kHistoryDeck, true, false); });
    run([&] { return m_b.sync->syncDeck(kHistoryDeck, true, false); });
    std::vector<DisplayHistoryItem> shown;
    onLoop([&] { shown = getDisplayHistoryItems(*m_b.database, kHistoryDeck, *m_b.sync); });
    EXPECT_THAT(shown, ElementsAre(DisplayHistoryItem{kHistoryDeck, "hello", "", kTen}));
}

}  // namespace
}  // namespace mivor::app
