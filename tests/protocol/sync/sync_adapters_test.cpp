/*
 * Tests for the three sync adapters that makeSyncAdapters builds over one database, indexed as
 * deck, phrase and monthly stat. They cover turning an outbox item into a push item, rewriting
 * queued JSON at a new version, applying pulled objects, recording accepted pushes and resolving
 * push conflicts. The fixture opens a sync database in a temporary directory with a fake clock and
 * captures the sync log. The object builders turn database rows into wire SyncObjects. Several
 * tests check that merging with a still-queued change rewrites the queued item: a new mutation id,
 * the server's base version, the original queued time, and a payload equal to the serialized
 * stored row.
 */
#include "protocol/sync/sync_adapters.h"

#include "core/errors.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/search_history_dao.h"
#include "database/stats_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/conflict_resolution.h"
#include "protocol/sync/sync_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace mivor::protocol {
namespace {

namespace wire = mivor::sync::v1;
using test::kSyncDeck;
using test::kSyncPhrase;
using test::kSyncT;

// Fixed ids that differ only in their tail. They name two stat rows, three mutations, and an
// object that is never stored.
constexpr const char* kStatLocal = "01890a5d-ac96-774b-bcce-b302099a8201";
constexpr const char* kStatServer = "01890a5d-ac96-774b-bcce-b302099a8202";
constexpr const char* kMutOld = "01890a5d-ac96-774b-bcce-b302099a8301";
constexpr const char* kMut1 = "01890a5d-ac96-774b-bcce-b302099a8302";
constexpr const char* kMut2 = "01890a5d-ac96-774b-bcce-b302099a8303";
constexpr const char* kGone = "01890a5d-ac96-774b-bcce-b302099a8401";

// Copies a database deck into a wire deck. The stored JSON target list is read through
// targetLanguageList. Optional times are set only when present, so a missing local time stays
// missing on the wire.
wire::SyncObject deckObject(const db::Deck& row) {
    wire::SyncObject object;
    wire::Deck& deck = *object.mutable_deck();
    deck.set_deck_uuid(row.deckUuid);
    deck.set_name(row.name);
    deck.set_source_language(row.sourceLanguage);
    for (const std::string& code : row.targetLanguageList()) {
        deck.add_target_languages(code);
    }
    deck.set_created_at(row.createdAt);
    deck.set_version(row.version);
    if (row.deletedAt) {
        deck.set_deleted_at(*row.deletedAt);
    }
    if (row.updatedAt) {
        deck.set_updated_at(*row.updatedAt);
    }
    return object;
}

// Both MIME types are fixed to plain text, since a database phrase has none. Answers, the
// last-answered time and the deletion time are not copied.
wire::SyncObject phraseObject(const db::Phrase& row) {
    wire::SyncObject object;
    wire::Phrase& phrase = *object.mutable_phrase();
    phrase.set_phrase_uuid(row.phraseUuid);
    phrase.set_deck_uuid(row.deckUuid);
    phrase.set_content(row.content);
    phrase.set_cue(row.cue);
    phrase.set_content_mime_type(wire::MIME_TYPE_TEXT_PLAIN);
    phrase.set_cue_mime_type(wire::MIME_TYPE_TEXT_PLAIN);
    phrase.set_created_at(row.createdAt);
    phrase.set_next_repeat_at(row.nextRepeatAt);
    phrase.set_postpone_repeat_till(row.postponeRepeatTill);
    phrase.set_version(row.version);
    if (row.updatedAt) {
        phrase.set_updated_at(*row.updatedAt);
    }
    return object;
}

// The counts are narrowed to the 32-bit wire fields.
wire::SyncObject statObject(const db::PersistedMonthlyStat& row) {
    wire::SyncObject object;
    wire::PersistedMonthlyStat& stat = *object.mutable_persisted_monthly_stat();
    stat.set_persisted_monthly_stat_uuid(row.persistedMonthlyStatUuid);
    stat.set_deck_uuid(row.deckUuid);
    stat.set_month(row.month);
    stat.set_n_answers(static_cast<std::int32_t>(row.nAnswers));
    stat.set_session_duration_seconds(static_cast<std::int32_t>(row.sessionDurationSeconds));
    stat.set_created_at(row.createdAt);
    stat.set_version(row.version);
    if (row.updatedAt) {
        stat.set_updated_at(*row.updatedAt);
    }
    return object;
}

// A push result marking the mutation as accepted, with the version and update time the server
// assigned.
wire::PushResultItem acceptedResult(const std::string& mutationUuid, std::int64_t version,
                                    std::int64_t updatedAt) {
    wire::PushResultItem result;
    result.set_mutation_uuid(mutationUuid);
    result.set_status(wire::PUSH_ITEM_STATUS_ACCEPTED);
    result.set_version(version);
    result.set_updated_at(updatedAt);
    return result;
}

// Members are built in declaration order, so the directory and the clock exist before the
// initializer list opens the database with them. The adapters are built last, over the open
// database. The clock stands one second after kSyncT.
class SyncAdaptersTest : public ::testing::Test {
protected:
    SyncAdaptersTest()
        : m_database(test::openSyncDatabase(m_dir, "mivor.db", m_clock)),
          m_adapters(makeSyncAdapters(*m_database, core::AppLogger::instance("sync"), m_clock)) {}

    db::MivorDatabase& database() { return *m_database; }
    // The indexes 0, 1 and 2 assume deck, phrase and stat order, which ServeTheirKindsInOrder
    // checks.
    SyncAdapter& deckAdapter() { return *m_adapters[0]; }
    SyncAdapter& phraseAdapter() { return *m_adapters[1]; }
    SyncAdapter& statAdapter() { return *m_adapters[2]; }
    test::SyncLogCapture& log() { return m_log; }

    void storeDeck(const db::Deck& deck) { database().deckDao().upsertFromServer(deck); }
    void storePhrase(const db::Phrase& phrase) { database().phraseDao().upsertFromServer(phrase); }
    db::Deck deck() { return *database().deckDao().getDeckByUuidIncludingDeleted(kSyncDeck); }
    db::Phrase phrase() { return *database().phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase); }
    void queue(const db::OutboxItem& item) { database().outboxDao().insert(item); }
    // Asks for items due at 1e12 µs (about 11.6 days) past kSyncT, so every queued item counts as
    // due.
    std::vector<db::OutboxItem> outbox() { return database().outboxDao().getItemsToSend(kSyncT + 1'000'000'000'000); }

private:
    test::TempDir m_dir;
    test::FakeClock m_clock{kSyncT + 1'000'000};
    test::SyncLogCapture m_log;
    std::unique_ptr<db::MivorDatabase> m_database;
    std::vector<std::unique_ptr<SyncAdapter>> m_adapters;
};

// Each adapter accepts only its own kind of object. An empty SyncObject carries no kind, so it is
// refused.
TEST_F(SyncAdaptersTest, ServeTheirKindsInOrder) {
    EXPECT_EQ(deckAdapter().objectType(), "deck");
    EXPECT_EQ(phraseAdapter().objectType(), "phrase");
    EXPECT_EQ(statAdapter().objectType(), "persisted_monthly_stat");
    EXPECT_TRUE(deckAdapter().canApply(deckObject(test::syncDeckRow(1))));
    EXPECT_FALSE(deckAdapter().canApply(phraseObject(test::syncPhraseRow(1))));
    EXPECT_TRUE(statAdapter().canApply(statObject(test::syncStatRow(kStatLocal, 1))));
    EXPECT_FALSE(phraseAdapter().canApply(wire::SyncObject{}));
}

// The push item takes its mutation id, base version and queued time from the outbox item, and its
// object from the parsed JSON. An unknown field makes the deck adapter throw FormatException.
TEST_F(SyncAdaptersTest, BuildPushItemReadsTheQueuedJsonStrictly) {
    const db::Phrase row = test::syncPhraseRow(2);
    const db::OutboxItem item = test::syncOutboxItem(kMut1, kSyncPhrase, "phrase",
                                                     serializePhraseToProto3Json(row), 2, kSyncT);
    const wire::PushItem push =
        phraseAdapter().buildPushItem(item, nlohmann::ordered_json::parse(item.objectData));
    EXPECT_EQ(push.mutation_uuid(), kMut1);
    EXPECT_EQ(push.base_version(), 2);
    EXPECT_EQ(push.queued_at(), kSyncT);
    ASSERT_TRUE(push.has_phrase());
    EXPECT_EQ(push.phrase().content(), "content");
    EXPECT_THROW(deckAdapter().buildPushItem(item, nlohmann::ordered_json::parse(R"({"bogus":1})")),
                 core::FormatException);
}

// A queued change rebased on a newer version must read as if it had been
// queued on that version: the text the serializer gives the row with the new
// version, byte for byte (texts with quotes, non-ASCII and markup included).
TEST_F(SyncAdaptersTest, WithVersionGivesThePayloadOfTheRowAtThatVersion) {
    // The texts include quotes, markup, control-like characters and multi-byte UTF-8, so any
    // change in escaping would show. Each row is serialized at version 3, then moved to version 4
    // and serialized again as the expected text.
    db::Deck deck = test::syncDeckRow(3);
    deck.name = "Ünïcode \"quoted\" <b>&amp; \u2028 \xF0\x9F\x98\x80";
    deck.deletedAt = kSyncT + 9;
    db::Phrase phrase = test::syncPhraseRow(3);
    phrase.content = "line\nbreak \"q\" <i> \xE2\x80\xA8 \\";
    phrase.answers = {0x00, 0x00};
    phrase.lastAnsweredAt = kSyncT;
    db::PersistedMonthlyStat stat = test::syncStatRow(kStatLocal, 12);
    stat.version = 3;
    const std::string deckAt3 = serializeDeckToProto3Json(deck);
    const std::string phraseAt3 = serializePhraseToProto3Json(phrase);
    const std::string statAt3 = serializePersistedMonthlyStatToProto3Json(stat);
    deck.version = 4;
    phrase.version = 4;
    stat.version = 4;
    EXPECT_EQ(deckAdapter().withVersion(deckAt3, 4), serializeDeckToProto3Json(deck));
    EXPECT_EQ(phraseAdapter().withVersion(phraseAt3, 4), serializePhraseToProto3Json(phrase));
    EXPECT_EQ(statAdapter().withVersion(statAt3, 4),
              serializePersistedMonthlyStatToProto3Json(stat));
    // Each adapter refuses three kinds of bad input with FormatException: text that is not JSON, a
    // JSON array, and an object with an unknown field.
    for (const SyncAdapter* adapter : {&deckAdapter(), &phraseAdapter(), &statAdapter()}) {
        for (const char* bad : {"not json", "[]", R"({"bogus":1})"}) {
            EXPECT_THROW(adapter->withVersion(bad, 4), core::FormatException)
                << adapter->objectType() << " " << bad;
        }
    }
}

struct DeckVersionRow {
    const char* name;
    std::int64_t localVersion;
    bool replaced;
    bool warned;
    friend void PrintTo(const DeckVersionRow& row, std::ostream* os) { *os << row.name; }
};

class DeckPullVersions : public SyncAdaptersTest, public ::testing::WithParamInterface<DeckVersionRow> {};

// The server deck is version 3 and named "Server". The local row takes its version from the test
// row.
TEST_P(DeckPullVersions, StoresOnlyANewerServerDeck) {
    db::Deck local = test::syncDeckRow(GetParam().localVersion);
    storeDeck(local);
    db::Deck server = test::syncDeckRow(3);
    server.name = "Server";
    deckAdapter().onPullResponseOne(deckObject(server));
    EXPECT_EQ(deck().name, GetParam().replaced ? "Server" : "Deck");
    EXPECT_EQ(deck().version, GetParam().replaced ? 3 : GetParam().localVersion);
    EXPECT_EQ(log().contains("Server version (3) is older than local version (4) for deck " +
                             std::string(kSyncDeck) + ". Skipping."),
              GetParam().warned);
}

// An equal version is neither replaced nor warned about. A newer local version (4) is skipped with
// a warning. An older local version (2) is replaced.
INSTANTIATE_TEST_SUITE_P(Rows, DeckPullVersions,
                         ::testing::Values(DeckVersionRow{"equal", 3, false, false},
                                           DeckVersionRow{"localNewer", 4, false, true},
                                           DeckVersionRow{"localOlder", 2, true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A pulled deletion of a live deck clears its search history. A deck already deleted locally keeps
// its history, and the deletion time is updated in both cases.
TEST_F(SyncAdaptersTest, PulledDeletionClearsTheSearchHistoryOfALiveDeckOnly) {
    for (bool alreadyDeleted : {false, true}) {
        db::Deck local = test::syncDeckRow(1);
        local.deletedAt = alreadyDeleted ? std::optional<core::UtcMicros>(kSyncT) : std::nullopt;
        storeDeck(local);
        database().searchHistoryDao().record(kSyncDeck, "q", "substr", "sig", std::nullopt, std::nullopt, kSyncT);
        db::Deck server = test::syncDeckRow(2);
        server.deletedAt = kSyncT + 5;
        deckAdapter().onPullResponseOne(deckObject(server));
        EXPECT_EQ(deck().deletedAt, kSyncT + 5);
        EXPECT_EQ(database().searchHistoryDao().lookupLatestRow(kSyncDeck).has_value(), alreadyDeleted)
            << alreadyDeleted;
        // The history is cleared at the end of each pass, so the second pass starts from none.
        database().searchHistoryDao().clearDeck(kSyncDeck);
    }
}

// No local deck exists, so the pull inserts one and replaces the empty target list with ["eng"],
// logging the fallback.
TEST_F(SyncAdaptersTest, PulledDeckWithoutTargetLanguagesFallsBackToEng) {
    wire::SyncObject object = deckObject(test::syncDeckRow(1));
    object.mutable_deck()->clear_target_languages();
    deckAdapter().onPullResponseOne(object);
    EXPECT_EQ(deck().targetLanguages, R"(["eng"])");
    EXPECT_TRUE(log().contains("Empty targetLanguages from server for deck " + std::string(kSyncDeck) +
                               "; falling back to [\"eng\"]"));
}

// The failure propagates out of the transaction, so the phrase row is never written.
TEST_F(SyncAdaptersTest, PulledPhraseWithUnspecifiedMimeTypeFailsAndStoresNothing) {
    storeDeck(test::syncDeckRow(1));
    wire::SyncObject object = phraseObject(test::syncPhraseRow(1));
    object.mutable_phrase()->set_content_mime_type(wire::MIME_TYPE_UNSPECIFIED);
    try {
        database().transaction([&] { phraseAdapter().onPullResponseOne(object); });
        FAIL() << "no exception";
    } catch (const core::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Invalid argument(s): Unrecognised proto MimeType: MIME_TYPE_UNSPECIFIED");
    }
    EXPECT_FALSE(database().phraseDao().getPhraseByUuidIncludingDeleted(kSyncPhrase).has_value());
}

// The server's stat under a new id is not stored under that id. Instead, the existing local id
// takes the server's count (8) and version (4).
TEST_F(SyncAdaptersTest, PulledStatWithNewIdKeepsTheLocalIdOfItsDeckAndMonth) {
    storeDeck(test::syncDeckRow(1));
    database().statsDao().upsertPersistedMonthlyStat(test::syncStatRow(kStatLocal, 3));
    db::PersistedMonthlyStat server = test::syncStatRow(kStatServer, 8);
    server.version = 4;
    statAdapter().onPullResponseOne(statObject(server));
    EXPECT_FALSE(database().statsDao().getPersistedMonthlyStatByUuid(kStatServer).has_value());
    const auto stored = database().statsDao().getPersistedMonthlyStatByUuid(kStatLocal);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->nAnswers, 8);
    EXPECT_EQ(stored->version, 4);
}

// The whole row is compared, so only version and updatedAt may change.
TEST_F(SyncAdaptersTest, AcceptedDeckChangesOnlyVersionAndUpdatedTime) {
    const db::Deck local = test::syncDeckRow(1);
    storeDeck(local);
    const wire::PushResultItem result = acceptedResult(kMut1, 5, kSyncT + 77);
    deckAdapter().onPushAcceptedOne(result, test::syncOutboxItem(kMut1, kSyncDeck, "deck", "{}", 1, kSyncT));
    db::Deck expected = local;
    expected.version = 5;
    expected.updatedAt = kSyncT + 77;
    EXPECT_EQ(deck(), expected);

    // An accepted result for a phrase that is not stored locally is only logged and does not
    // throw.
    phraseAdapter().onPushAcceptedOne(result, test::syncOutboxItem(kMut2, kGone, "phrase", "{}", 1, kSyncT));
    EXPECT_TRUE(log().contains("Phrase " + std::string(kGone) + " not found locally for ACCEPTED mutation " + kMut2));
}

TEST_F(SyncAdaptersTest, AcceptedPhraseChangesOnlyVersionAndUpdatedTime) {
    storeDeck(test::syncDeckRow(1));
    // Every column away from its default: answered, moved in time, deleted.
    db::Phrase local = test::syncPhraseRow(2);
    // A non-empty answer blob, so the comparison also covers the answers column.
    local.answers = {0x3c, 0x00, 0xbc, 0x00};
    local.lastAnsweredAt = kSyncT + 5;
    local.nextRepeatAt = kSyncT + 9;
    local.postponeRepeatTill = kSyncT + 8;
    local.deletedAt = kSyncT + 7;
    storePhrase(local);
    wire::PushResultItem result = acceptedResult(kMut1, 5, kSyncT + 77);
    phraseAdapter().onPushAcceptedOne(result, test::syncOutboxItem(kMut1, kSyncPhrase, "phrase", "{}", 2, kSyncT));
    db::Phrase expected = local;
    expected.version = 5;
    expected.updatedAt = kSyncT + 77;
    EXPECT_EQ(phrase(), expected);

    // A result without an update time leaves none.
    result.clear_updated_at();
    result.set_version(6);
    phraseAdapter().onPushAcceptedOne(result, test::syncOutboxItem(kMut2, kSyncPhrase, "phrase", "{}", 5, kSyncT));
    expected.version = 6;
    expected.updatedAt = std::nullopt;
    EXPECT_EQ(phrase(), expected);
}

// The merge joins the content as "y | x" and takes server version 2. The queued item is replaced
// by one with a new mutation id, base version 2, its original queued time and an attempt count
// reset from 3 to 0. Its payload is the serialized merged row.
TEST_F(SyncAdaptersTest, PhraseConflictStoresTheMergeAndReplacesTheQueuedItem) {
    storeDeck(test::syncDeckRow(1));
    db::Phrase local = test::syncPhraseRow(1);
    local.content = "y";
    storePhrase(local);
    db::OutboxItem item = test::syncOutboxItem(kMutOld, kSyncPhrase, "phrase", serializePhraseToProto3Json(local),
                                               1, kSyncT - 5);
    item.attemptCount = 3;
    queue(item);
    db::Phrase server = test::syncPhraseRow(2);
    server.content = "x";
    phraseAdapter().onPushConflictOne(item, phraseObject(server));
    EXPECT_EQ(phrase().content, "y | x");
    EXPECT_EQ(phrase().version, 2);
    const std::vector<db::OutboxItem> items = outbox();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_NE(items[0].mutationUuid, kMutOld);
    EXPECT_EQ(items[0].baseVersion, 2);
    EXPECT_EQ(items[0].queuedAt, kSyncT - 5);
    EXPECT_EQ(items[0].attemptCount, 0);
    EXPECT_EQ(items[0].objectData, serializePhraseToProto3Json(phrase()));
}

// A conflict for an object with no local row throws StateError, and its message names the kind and
// the id.
TEST_F(SyncAdaptersTest, ConflictWithoutLocalRowIsAStateError) {
    const db::OutboxItem item = test::syncOutboxItem(kMut1, kGone, "deck", "{}", 1, kSyncT);
    try {
        deckAdapter().onPushConflictOne(item, deckObject(test::syncDeckRow(2)));
        FAIL() << "no exception";
    } catch (const core::StateError& error) {
        EXPECT_STREQ(error.what(), ("Bad state: Local deck " + std::string(kGone) + " not found for conflict resolution").c_str());
    }
}

// An UnresolvableConflictException from the phrase merge leaves the adapter without being caught.
TEST_F(SyncAdaptersTest, UnresolvablePhraseConflictIsRaised) {
    storeDeck(test::syncDeckRow(1));
    storePhrase(test::syncPhraseRow(1));
    wire::SyncObject server = phraseObject(test::syncPhraseRow(2));
    server.mutable_phrase()->set_cue_mime_type(wire::MIME_TYPE_UNSPECIFIED);
    EXPECT_THROW(phraseAdapter().onPushConflictOne(
                     test::syncOutboxItem(kMut1, kSyncPhrase, "phrase", "{}", 1, kSyncT), server),
                 UnresolvableConflictException);
}

// The local row is dropped and the server id is stored with the larger count (12 against 9) and
// server version 3. The queued item is re-pointed to the server id and rebased on version 3, keeps
// its queued time, and carries the stored row's JSON.
TEST_F(SyncAdaptersTest, StatConflictUnderAnotherIdAdoptsTheServerRow) {
    storeDeck(test::syncDeckRow(1));
    database().statsDao().upsertPersistedMonthlyStat(test::syncStatRow(kStatLocal, 12));
    const db::OutboxItem item = test::syncOutboxItem(
        kMut1, kStatLocal, "persisted_monthly_stat",
        serializePersistedMonthlyStatToProto3Json(test::syncStatRow(kStatLocal, 12)), 0, kSyncT - 9);
    queue(item);
    db::PersistedMonthlyStat server = test::syncStatRow(kStatServer, 9);
    server.version = 3;
    statAdapter().onPushConflictOne(item, statObject(server));
    EXPECT_FALSE(database().statsDao().getPersistedMonthlyStatByUuid(kStatLocal).has_value());
    const auto stored = database().statsDao().getPersistedMonthlyStatByUuid(kStatServer);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->nAnswers, 12);
    EXPECT_EQ(stored->version, 3);
    const std::vector<db::OutboxItem> items = outbox();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].objectUuid, kStatServer);
    EXPECT_EQ(items[0].baseVersion, 3);
    EXPECT_EQ(items[0].queuedAt, kSyncT - 9);
    EXPECT_EQ(items[0].objectData, serializePersistedMonthlyStatToProto3Json(*stored));
}

// Under one id the row merges in place and takes the larger count (20 against 12). The queued item
// gets a new mutation id and base version 2, and keeps its queued time.
TEST_F(SyncAdaptersTest, StatConflictUnderTheSameIdMergesInPlace) {
    storeDeck(test::syncDeckRow(1));
    database().statsDao().upsertPersistedMonthlyStat(test::syncStatRow(kStatLocal, 12));
    const db::OutboxItem item = test::syncOutboxItem(kMut1, kStatLocal, "persisted_monthly_stat", "{}", 0, kSyncT - 9);
    queue(item);
    db::PersistedMonthlyStat server = test::syncStatRow(kStatLocal, 20);
    server.version = 2;
    statAdapter().onPushConflictOne(item, statObject(server));
    EXPECT_EQ(database().statsDao().getPersistedMonthlyStatByUuid(kStatLocal)->nAnswers, 20);
    const std::vector<db::OutboxItem> items = outbox();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_NE(items[0].mutationUuid, kMut1);
    EXPECT_EQ(items[0].baseVersion, 2);
    EXPECT_EQ(items[0].queuedAt, kSyncT - 9);
}

// A newer pulled object must not overwrite a change still queued locally: the
// change would later be merged with the overwritten row and vanish.
TEST_F(SyncAdaptersTest, PulledNewerPhraseMergesWithAQueuedChange) {
    // A pulled phrase at version 2 against a queued local change is merged as a push conflict
    // would be. The merged content is "y | x", and the queued item is rewritten at base version 2.
    storeDeck(test::syncDeckRow(1));
    db::Phrase local = test::syncPhraseRow(1);
    local.content = "y";
    storePhrase(local);
    queue(test::syncOutboxItem(kMutOld, kSyncPhrase, "phrase", serializePhraseToProto3Json(local), 1,
                               kSyncT - 3));
    db::Phrase server = test::syncPhraseRow(2);
    server.content = "x";
    phraseAdapter().onPullResponseOne(phraseObject(server));
    EXPECT_EQ(phrase().content, "y | x");
    EXPECT_EQ(phrase().version, 2);
    const std::vector<db::OutboxItem> items = outbox();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_NE(items[0].mutationUuid, kMutOld);
    EXPECT_EQ(items[0].baseVersion, 2);
    EXPECT_EQ(items[0].queuedAt, kSyncT - 3);
    EXPECT_EQ(items[0].objectData, serializePhraseToProto3Json(phrase()));
}

// A queued local rename "B" joined with the pulled name "A" gives "B | A". The single queued item
// is rebased on version 2.
TEST_F(SyncAdaptersTest, PulledNewerDeckMergesWithAQueuedRename) {
    db::Deck local = test::syncDeckRow(1);
    local.name = "B";
    storeDeck(local);
    queue(test::syncOutboxItem(kMutOld, kSyncDeck, "deck", serializeDeckToProto3Json(local), 1, kSyncT));
    db::Deck server = test::syncDeckRow(2);
    server.name = "A";
    deckAdapter().onPullResponseOne(deckObject(server));
    EXPECT_EQ(deck().name, "B | A");
    ASSERT_EQ(outbox().size(), 1U);
    EXPECT_EQ(outbox()[0].baseVersion, 2);
}

// A queued local stat makes the pulled server stat adopt the server id. It keeps the local count
// of 12, the larger against 5, and re-points the queued item to that id at base version 2 with its
// original queued time.
TEST_F(SyncAdaptersTest, PulledStatOfAQueuedDeckAndMonthKeepsTheLocalCounts) {
    storeDeck(test::syncDeckRow(1));
    database().statsDao().upsertPersistedMonthlyStat(test::syncStatRow(kStatLocal, 12));
    queue(test::syncOutboxItem(kMut1, kStatLocal, "persisted_monthly_stat", "{}", 0, kSyncT - 2));
    db::PersistedMonthlyStat server = test::syncStatRow(kStatServer, 5);
    server.version = 2;
    statAdapter().onPullResponseOne(statObject(server));
    EXPECT_FALSE(database().statsDao().getPersistedMonthlyStatByUuid(kStatLocal).has_value());
    const auto stored = database().statsDao().getPersistedMonthlyStatByUuid(kStatServer);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->nAnswers, 12);
    ASSERT_EQ(outbox().size(), 1U);
    EXPECT_EQ(outbox()[0].objectUuid, kStatServer);
    EXPECT_EQ(outbox()[0].baseVersion, 2);
    EXPECT_EQ(outbox()[0].queuedAt, kSyncT - 2);
}

}  // namespace
}  // namespace mivor::protocol
