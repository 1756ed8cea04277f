// The account, permission and speech handlers end to end.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/account_info_tts_dto.h"
#include "application/workers/dto/history_dto.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

// Fixture over the worker end-to-end harness. Its helpers arm the input-history exchange of a deck
// and detect whether a flush still sends one to the service.
class AccountInfoTtsHandlersTest : public WorkerE2eTest {
protected:
    // Arms the deck's input-history debounce with one item to exchange.
    void armHistoryDebounce(const std::string& deckUuid) {
        const auto recorded = send(
            app::RecordHistoryItemRequest{.deckUuid = deckUuid,
                                          .historyType = input_history::v1::HISTORY_TYPE_ANSWER,
                                          .content = "Haus",
                                          .cue = "house",
                                          .time = 1'700'000'000'000'000});
        ASSERT_TRUE(recorded.success) << recorded.error.value_or("");
        const auto armed = send(app::SyncInputHistoryRequest{.deckUuid = deckUuid});
        ASSERT_TRUE(armed.success) << armed.error.value_or("");
    }

    // Flushes the pending exchanges; true when one reached the service.
    bool flushReachesService() {
        // Compares the submit-request counts before and after the flush, so exchanges sent earlier
        // in the test are not counted.
        const int before = service().requestCount(Endpoint::InputHistorySubmit);
        const auto flushed = send(app::FlushAllPendingHistorySyncRequest{});
        EXPECT_TRUE(flushed.success) << flushed.error.value_or("");
        return service().requestCount(Endpoint::InputHistorySubmit) > before;
    }

    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file in binary mode. A path that cannot be opened yields an empty
        // string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(AccountInfoTtsHandlersTest, PermissionsAreEmptyUntilFetched) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const auto atStart = send(app::InfoGetRequest{});
    EXPECT_TRUE(atStart.success);
    // Before any login or fetch, the permissions list is empty, not absent.
    EXPECT_TRUE(atStart.permissions.empty());

    ASSERT_NO_FATAL_FAILURE(logIn());
    // The login fetches in the background; the request waits for its own.
    const auto fetched = send(app::InfoFetchRequest{});
    EXPECT_TRUE(fetched.success);
    EXPECT_EQ(fetched.error, std::nullopt);
    // The fake grants exactly the "llm" permission.
    EXPECT_EQ(send(app::InfoGetRequest{}).permissions, std::vector<std::string>{"llm"});
}

TEST_F(AccountInfoTtsHandlersTest, AFetchWhileTheServiceIsDownStillSucceeds) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(send(app::InfoFetchRequest{}).success);
    // With the service no longer listening, the fetch cannot reach it, yet it still reports
    // success with no error.
    service().setListening(false);

    const auto fetched = send(app::InfoFetchRequest{});
    EXPECT_TRUE(fetched.success);
    EXPECT_EQ(fetched.error, std::nullopt);
    // The failure keeps what was known.
    EXPECT_EQ(send(app::InfoGetRequest{}).permissions, std::vector<std::string>{"llm"});
}

TEST_F(AccountInfoTtsHandlersTest, SpeechCarriesTheBytesOnlyWhenJustFetched) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());

    const auto first = send(app::TtsPlayRequest{.text = "  Guten   Tag ", .languageCode = "deu"});
    ASSERT_TRUE(first.success) << first.error.value_or("");
    ASSERT_TRUE(first.filePath.has_value());
    // The fake speaks a text as the bytes of the normalised text.
    const std::string spoken = "Guten Tag";
    // The bytes are sent back only for this first, fetching play, and they equal the normalised
    // text, not the padded one.
    EXPECT_EQ(first.audioBytes, std::vector<std::uint8_t>(spoken.begin(), spoken.end()));
    EXPECT_EQ(fileText(*first.filePath), spoken);

    const auto second = send(app::TtsPlayRequest{.text = "Guten Tag", .languageCode = "deu"});
    ASSERT_TRUE(second.success) << second.error.value_or("");
    EXPECT_EQ(second.filePath, first.filePath);
    // The repeated play hits the cache: the same path, no bytes, and still only one TTS request.
    EXPECT_EQ(second.audioBytes, std::nullopt);
    EXPECT_EQ(service().requestCount(Endpoint::Tts), 1);
}

TEST_F(AccountInfoTtsHandlersTest, AFailedFetchAnswersItsText) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // This fault has no .times.
    service().addFault(Endpoint::Tts,
                       EndpointFault{.response = FakeResponse{500, "busy", "text/plain", {}}});

    const auto failed = send(app::TtsPlayRequest{.text = "Hallo", .languageCode = "deu"});
    EXPECT_FALSE(failed.success);
    // rfind at position 0 checks that the error starts with "TtsFetchException: ".
    EXPECT_EQ(failed.error.value_or("").rfind("TtsFetchException: ", 0), 0u)
        << failed.error.value_or("");
    EXPECT_EQ(failed.filePath, std::nullopt);
    EXPECT_EQ(failed.audioBytes, std::nullopt);
}

TEST_F(AccountInfoTtsHandlersTest, WithoutASupportDirectorySpeechIsRefusedAtOnce) {
    // Removing the support path before the worker starts means no speech cache can be built, so
    // speech is refused without any TTS request.
    init().applicationSupportPath.reset();
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());

    const auto refused = send(app::TtsPlayRequest{.text = "Hallo", .languageCode = "deu"});
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, "ApiClient not available");
    EXPECT_EQ(service().requestCount(Endpoint::Tts), 0);
}

TEST_F(AccountInfoTtsHandlersTest, APurgeEmptiesTheSyncStateAndDropsPendingExchanges) {
    {
        // Opens the database directly before the worker starts to seed a sync timestamp and a lock
        // held by another instance. The block scope closes this connection first.
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath().string()));
        database.syncMetadataDao().upsertLastSyncedAt(1'700'000'000'000'000);
        ASSERT_TRUE(database.syncLockDao().acquireLock("another-instance"));
    }
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    // Creating a deck writes outbox rows, so the purge below has something to remove.
    ASSERT_GT(queryInteger("SELECT COUNT(*) FROM outboxes"), 0);
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_NO_FATAL_FAILURE(armHistoryDebounce(deck));

    const auto purged = send(app::AccountPurgeSyncDataRequest{});
    ASSERT_TRUE(purged.success) << purged.error.value_or("");
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM outboxes"), 0);
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM sync_metadatas"), 0);
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM sync_locks"), 0);
    // The purge clears outboxes, sync metadata and locks, but the deck itself stays.
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM decks"), 1);
    EXPECT_FALSE(flushReachesService());
}

TEST_F(AccountInfoTtsHandlersTest, OnlyASuccessfulDeletionDropsPendingExchanges) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string deck = createDeck().deckUuid;

    ASSERT_NO_FATAL_FAILURE(armHistoryDebounce(deck));
    service().addFault(
        Endpoint::DeleteAccount,
        EndpointFault{.response = FakeResponse{500, "nope", "text/plain", {}}, .times = 1});
    // The fault fails only the first deletion with a 500.
    const auto failed = send(app::AccountDeleteRequest{});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.error.value_or("").rfind("Exception: deleteAccount failed with status 500", 0),
              0u)
        << failed.error.value_or("");
    // The failed deletion left the armed exchange pending, so the flush still sends it.
    EXPECT_TRUE(flushReachesService());

    ASSERT_NO_FATAL_FAILURE(armHistoryDebounce(deck));
    const auto deleted = send(app::AccountDeleteRequest{});
    ASSERT_TRUE(deleted.success) << deleted.error.value_or("");
    // After a successful deletion, the newly armed exchange is dropped and the flush sends
    // nothing.
    EXPECT_FALSE(flushReachesService());
}

}  // namespace
}  // namespace mivor::test
