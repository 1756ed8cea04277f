// Two clients edit the same decks, phrases and monthly statistic offline and
// synchronise through faults (a push whose answer is lost after the service
// applied it, a push refused with 500, a pull that outlives its time limit,
// repeated results). Once the faults are gone and A, B, A have run, both
// databases must hold the same rows, with every edit present.

#include "protocol/sync/synchronization.h"

#include "core/answer_history.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/stats_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/sync_test_support.h"
#include "protocol/sync/synchronization_live_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

using test::kSyncDeck;

constexpr const char* kDeck2 = "01890a5d-ac96-774b-bcce-b302099a8058";
constexpr const char* kPhrase1 = test::kSyncPhrase;
constexpr const char* kPhrase2 = "01890a5d-ac96-774b-bcce-b302099a8102";
constexpr const char* kPhrase3 = "01890a5d-ac96-774b-bcce-b302099a8103";
constexpr const char* kStatA = "01890a5d-ac96-774b-bcce-b302099a8701";
constexpr const char* kStatB = "01890a5d-ac96-774b-bcce-b302099a8702";
constexpr const char* kMonth = "202505";
constexpr std::int64_t kMinute = 60 * 1'000'000LL;

// Everything the two clients must agree on.
struct Snapshot {
    std::vector<db::Deck> decks;
    std::vector<db::Phrase> phrases;
    std::optional<db::PersistedMonthlyStat> stat;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::string optionalText(const std::optional<core::UtcMicros>& time) {
    return time ? std::to_string(*time) : "-";
}

// Readable failure output: the rows have no printers of their own.
void PrintTo(const Snapshot& shot, std::ostream* out) {
    for (const db::Deck& deck : shot.decks) {
        *out << "\n  deck " << deck.deckUuid << " '" << deck.name << "' " << deck.sourceLanguage << ' '
             << deck.targetLanguages << " v" << deck.version << " created " << deck.createdAt << " updated "
             << optionalText(deck.updatedAt) << " deleted " << optionalText(deck.deletedAt);
    }
    for (const db::Phrase& phrase : shot.phrases) {
        *out << "\n  phrase " << phrase.phraseUuid << " '" << phrase.content << "' / '" << phrase.cue << "' in "
             << phrase.deckUuid << " v" << phrase.version << " answers " << phrase.answers.size() / 2 << " last "
             << optionalText(phrase.lastAnsweredAt) << " next " << phrase.nextRepeatAt << " postponed "
             << phrase.postponeRepeatTill << " created " << phrase.createdAt << " updated "
             << optionalText(phrase.updatedAt) << " deleted " << optionalText(phrase.deletedAt);
    }
    if (shot.stat) {
        *out << "\n  stat " << shot.stat->persistedMonthlyStatUuid << ' ' << shot.stat->nAnswers << '/'
             << shot.stat->sessionDurationSeconds << " v" << shot.stat->version << " created "
             << shot.stat->createdAt << " updated " << optionalText(shot.stat->updatedAt);
    }
}

class SyncConvergenceTest : public SynchronizationLiveTest {
protected:
    // Short enough that a delayed pull outlives it without a long wait.
    SyncConvergenceTest() : SynchronizationLiveTest(ApiTimeLimits{std::chrono::milliseconds(1000)}) {}

    // Each edit happens a few minutes after the previous one, so update
    // times and answers never tie.
    void later() { m_clock.advance(5 * kMinute); }

    void queue(db::MivorDatabase& database, const std::string& objectUuid, const char* type, std::string data,
               std::int64_t baseVersion) {
        db::insertOrReplace(database, test::syncOutboxItem(core::uuidV7(m_clock), objectUuid, type,
                                                           std::move(data), baseVersion, m_clock.now()));
    }

    void createDeck(db::MivorDatabase& database, const std::string& uuid, const std::string& name) {
        db::Deck deck = test::syncDeckRow(1);
        deck.deckUuid = uuid;
        deck.name = name;
        deck.createdAt = m_clock.now();
        deck.updatedAt = m_clock.now();
        database.deckDao().upsertFromServer(deck);
        queue(database, uuid, "deck", serializeDeckToProto3Json(deck), 0);
    }

    void createPhrase(db::MivorDatabase& database, const std::string& uuid, const std::string& content) {
        db::Phrase phrase = test::syncPhraseRow(1);
        phrase.phraseUuid = uuid;
        phrase.content = content;
        phrase.createdAt = m_clock.now();
        phrase.updatedAt = m_clock.now();
        database.phraseDao().upsertFromServer(phrase);
        queue(database, uuid, "phrase", serializePhraseToProto3Json(phrase), 0);
    }

    // A local edit as the use cases make one: the row changes, its version
    // does not, and the change is queued against that version.
    void editPhrase(db::MivorDatabase& database, const std::string& uuid,
                    const std::function<void(db::Phrase&)>& change) {
        later();
        onLoop([&] {
            db::Phrase phrase = *database.phraseDao().getPhraseByUuidIncludingDeleted(uuid);
            change(phrase);
            phrase.updatedAt = m_clock.now();
            database.phraseDao().upsertFromServer(phrase);
            queue(database, uuid, "phrase", serializePhraseToProto3Json(phrase), phrase.version);
        });
    }

    void answer(db::MivorDatabase& database, const std::string& uuid, bool correct) {
        editPhrase(database, uuid, [&](db::Phrase& phrase) {
            std::vector<core::Answer> answers = core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt);
            answers.emplace_back(m_clock.now(), correct);
            phrase.answers = core::encodeAnswerHistory(answers);
            phrase.lastAnsweredAt = m_clock.now();
        });
    }

    void renameDeck(db::MivorDatabase& database, const std::string& uuid, const std::string& name) {
        later();
        onLoop([&] {
            db::Deck deck = *database.deckDao().getDeckByUuidIncludingDeleted(uuid);
            deck.name = name;
            deck.updatedAt = m_clock.now();
            database.deckDao().upsertFromServer(deck);
            queue(database, uuid, "deck", serializeDeckToProto3Json(deck), deck.version);
        });
    }

    // A new monthly statistic of the first deck, under the client's own id.
    void recordStat(db::MivorDatabase& database, const std::string& uuid, std::int64_t answers,
                    std::int64_t seconds) {
        later();
        onLoop([&] {
            db::PersistedMonthlyStat stat = test::syncStatRow(uuid, answers);
            stat.month = kMonth;
            stat.sessionDurationSeconds = seconds;
            stat.createdAt = m_clock.now();
            stat.updatedAt = m_clock.now();
            database.statsDao().upsertPersistedMonthlyStat(stat);
            queue(database, uuid, "persisted_monthly_stat", serializePersistedMonthlyStatToProto3Json(stat), 0);
        });
    }

    Snapshot snapshot(db::MivorDatabase& database) {
        Snapshot shot;
        onLoop([&] {
            for (const char* deck : {kSyncDeck, kDeck2}) {
                shot.decks.push_back(*database.deckDao().getDeckByUuidIncludingDeleted(deck));
            }
            for (const char* phrase : {kPhrase1, kPhrase2, kPhrase3}) {
                shot.phrases.push_back(*database.phraseDao().getPhraseByUuidIncludingDeleted(phrase));
            }
            shot.stat = database.statsDao().getPersistedMonthlyStatByDeckAndMonth(kSyncDeck, kMonth);
            if (shot.stat) {
                // Each client keeps the creation time of its own record: a
                // pulled statistic updates only counts, version and update time.
                shot.stat->createdAt = 0;
            }
        });
        return shot;
    }

    std::vector<std::string> queuedMutations(db::MivorDatabase& database) {
        std::vector<std::string> ids;
        for (const db::OutboxItem& item : outbox(database)) {
            ids.push_back(item.mutationUuid);
        }
        return ids;
    }

    static std::vector<core::Answer> answersOf(const db::Phrase& phrase) {
        return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt);
    }
};

TEST_F(SyncConvergenceTest, ClientsConvergeAfterFaultyRuns) {
    onLoop([&] {
        createDeck(*m_a, kSyncDeck, "One");
        createDeck(*m_a, kDeck2, "Two");
        createPhrase(*m_a, kPhrase1, "p1");
        createPhrase(*m_a, kPhrase2, "p2");
        createPhrase(*m_a, kPhrase3, "p3");
    });
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    ASSERT_EQ(snapshot(*m_a), snapshot(*m_b));

    // Offline on both sides. B answers the second phrase before A moves it,
    // so the move is the later change of that phrase.
    editPhrase(*m_a, kPhrase1, [](db::Phrase& phrase) { phrase.content = "a-edit"; });
    answer(*m_a, kPhrase1, true);
    editPhrase(*m_b, kPhrase1, [](db::Phrase& phrase) { phrase.content = "b-edit"; });
    answer(*m_b, kPhrase1, false);
    answer(*m_b, kPhrase2, true);
    editPhrase(*m_a, kPhrase2, [](db::Phrase& phrase) { phrase.deckUuid = kDeck2; });
    editPhrase(*m_b, kPhrase3, [this](db::Phrase& phrase) { phrase.deletedAt = m_clock.now(); });
    renameDeck(*m_a, kSyncDeck, "A-name");
    recordStat(*m_a, kStatA, 5, 50);
    recordStat(*m_b, kStatB, 7, 20);

    // A's push reaches the service but its answer is lost.
    later();
    test::EndpointFault dropped;
    dropped.drop = test::DropConnection::AfterEffect;
    dropped.times = 1;
    m_service.addFault(test::Endpoint::SyncPush, dropped);
    EXPECT_THAT(syncFailure(*m_syncA), testing::HasSubstr("Synchronization flow failed: push: "));

    // B's push is refused; B goes on editing.
    later();
    test::EndpointFault refused;
    refused.response = test::FakeResponse{500, "down"};
    refused.times = 1;
    m_service.addFault(test::Endpoint::SyncPush, refused);
    EXPECT_THAT(syncFailure(*m_syncB), testing::HasSubstr("push: Exception: Push request failed with status 500"));
    answer(*m_b, kPhrase1, true);

    // B's first pull outlives its time limit; its push and second pull run.
    later();
    test::EndpointFault slow;
    slow.delay = std::chrono::milliseconds(1500);
    slow.times = 1;
    m_service.addFault(test::Endpoint::SyncPull, slow);
    EXPECT_THAT(syncFailure(*m_syncB), testing::StartsWith("SyncFlowFailedException: Synchronization flow failed: "
                                                           "pull: ApiTimeoutException: "));

    // Every result of A's next push comes twice.
    later();
    test::PushKnobs knobs;
    for (const std::string& mutation : queuedMutations(*m_a)) {
        knobs.duplicatedResults.insert(mutation);
    }
    m_service.sync().setPushKnobs(knobs);
    synchronize(*m_syncA);
    EXPECT_TRUE(m_log.contains("Duplicate mutation_uuid in response: "));

    m_service.clearFaults();
    m_service.sync().setPushKnobs({});
    synchronize(*m_syncA);
    synchronize(*m_syncB);
    synchronize(*m_syncA);

    const Snapshot a = snapshot(*m_a);
    EXPECT_EQ(a, snapshot(*m_b));
    EXPECT_TRUE(outbox(*m_a).empty());
    EXPECT_TRUE(outbox(*m_b).empty());
    EXPECT_THAT(notified(), testing::IsEmpty());

    EXPECT_EQ(a.decks[0].name, "A-name");
    EXPECT_EQ(a.decks[1].name, "Two");
    const db::Phrase& phrase1 = a.phrases[0];
    EXPECT_THAT(phrase1.content, testing::HasSubstr("a-edit"));
    EXPECT_THAT(phrase1.content, testing::HasSubstr("b-edit"));
    const std::vector<core::Answer> answers1 = answersOf(phrase1);
    ASSERT_EQ(answers1.size(), 3U);
    EXPECT_EQ(std::vector<bool>({answers1[0].correct, answers1[1].correct, answers1[2].correct}),
              std::vector<bool>({true, false, true}));
    EXPECT_EQ(a.phrases[1].deckUuid, kDeck2);
    EXPECT_EQ(answersOf(a.phrases[1]).size(), 1U);
    EXPECT_TRUE(a.phrases[2].deletedAt.has_value());
    ASSERT_TRUE(a.stat.has_value());
    EXPECT_EQ(a.stat->nAnswers, 7);
    EXPECT_EQ(a.stat->sessionDurationSeconds, 50);
    // The deletion reached the service too.
    EXPECT_TRUE(m_service.sync().get(test::SyncKind::Phrase, kPhrase3)->message.contains("deletedAt"));
}

}  // namespace
}  // namespace mivor::protocol
