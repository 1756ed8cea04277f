// The input-history and search-history handlers end to end.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/history_dto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using input_history::v1::HISTORY_TYPE_ANSWER;
using input_history::v1::HISTORY_TYPE_SEARCH_QUERY;

// Microseconds since the epoch; kLater is 60,000,000µs, which is 60 seconds, after it.
constexpr core::UtcMicros kEarlier = 1'700'000'000'000'000;
constexpr core::UtcMicros kLater = kEarlier + 60'000'000;

class HistoryHandlersTest : public WorkerE2eTest {
protected:
    // Uses ASSERT inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test when it fails.
    void record(const std::string& deckUuid, input_history::v1::HistoryType type,
                const std::string& content, std::optional<std::string> cue, core::UtcMicros time) {
        const auto recorded = send(app::RecordHistoryItemRequest{.deckUuid = deckUuid,
                                                                 .historyType = type,
                                                                 .content = content,
                                                                 .cue = std::move(cue),
                                                                 .time = time});
        ASSERT_TRUE(recorded.success) << recorded.error.value_or("");
    }

    void recordSearch(const std::string& deckUuid, const std::string& query,
                      const std::string& source, const std::string& signature,
                      std::int64_t nowMicros) {
        const auto recorded = send(app::SearchHistoryRecordRequest{.deckUuid = deckUuid,
                                                                   .query = query,
                                                                   .source = source,
                                                                   .resultSignature = signature,
                                                                   .nowMs = nowMicros});
        ASSERT_TRUE(recorded.success) << recorded.error.value_or("");
    }

    // Uses EXPECT rather than ASSERT because it returns a value. A lookup with found false maps to
    // nullopt.
    std::optional<std::string> latestQuery(const std::string& deckUuid) {
        const auto latest = send(app::SearchHistoryLookupLatestRequest{.deckUuid = deckUuid});
        EXPECT_TRUE(latest.success) << latest.error.value_or("");
        return latest.found ? latest.query : std::nullopt;
    }
};

TEST_F(HistoryHandlersTest, TheLatestSearchQueryIsFoundBehindANewerAnswer) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;

    // Only an answer exists, so the latest-search-query lookup yields empty strings rather than
    // failing.
    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_ANSWER, "Haus", "house", kLater));
    const auto none = send(app::GetLatestSearchQueryRequest{.deckUuid = deck});
    ASSERT_TRUE(none.success) << none.error.value_or("");
    EXPECT_EQ(none.content, "");
    EXPECT_EQ(none.cue, "");

    // The search query is older than the answer (kEarlier against kLater), yet it is still found.
    // The lookup is per type, not the newest item overall.
    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_SEARCH_QUERY, "hau", std::nullopt, kEarlier));
    const auto found = send(app::GetLatestSearchQueryRequest{.deckUuid = deck});
    ASSERT_TRUE(found.success) << found.error.value_or("");
    EXPECT_EQ(found.content, "hau");
    // A nullopt cue comes back as an empty string.
    EXPECT_EQ(found.cue, "");
}

TEST_F(HistoryHandlersTest, LocalItemsArriveAsDisplayItemsNewestFirst) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_SEARCH_QUERY, "hau", std::nullopt, kEarlier));
    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_ANSWER, "Haus", "house", kLater));

    const auto fetched = send(app::FetchLocalHistoryItemsRequest{.deckUuid = deck});
    ASSERT_TRUE(fetched.success) << fetched.error.value_or("");
    // Newest first: the kLater answer comes before the kEarlier query. The query's absent cue is
    // shown as "".
    EXPECT_EQ(fetched.items,
              (std::vector<app::DisplayHistoryItem>{
                  {.deckUuid = deck, .content = "Haus", .cue = "house", .time = kLater},
                  {.deckUuid = deck, .content = "hau", .cue = "", .time = kEarlier},
              }));

    // A malformed deck id fails the request with a non-empty error and no items.
    const auto failed = send(app::FetchLocalHistoryItemsRequest{.deckUuid = "not a uuid"});
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.error.value_or("").empty());
    EXPECT_TRUE(failed.items.empty());
}

TEST_F(HistoryHandlersTest, AnImmediateSyncSendsTheItemsAndADebouncedOneWaitsForTheFlush) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    // Logs in first so the sync can reach the fake service.
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_ANSWER, "Haus", "house", kEarlier));

    const auto immediate = send(app::SyncInputHistoryRequest{.deckUuid = deck, .immediate = true});
    ASSERT_TRUE(immediate.success) << immediate.error.value_or("");
    // The immediate sync has already pushed the one recorded item to the service.
    EXPECT_EQ(service().inputHistory().items(deck).size(), 1u);

    ASSERT_NO_FATAL_FAILURE(record(deck, HISTORY_TYPE_ANSWER, "Katze", "cat", kLater));
    const auto debounced = send(app::SyncInputHistoryRequest{.deckUuid = deck});
    ASSERT_TRUE(debounced.success) << debounced.error.value_or("");
    // Still 1: the debounced sync only schedules. The second item has not been sent yet.
    EXPECT_EQ(service().inputHistory().items(deck).size(), 1u);

    const auto flushed = send(app::FlushAllPendingHistorySyncRequest{});
    ASSERT_TRUE(flushed.success) << flushed.error.value_or("");
    // The flush sends the pending deck's items, bringing the service to 2.
    EXPECT_EQ(service().inputHistory().items(deck).size(), 2u);
}

TEST_F(HistoryHandlersTest, RecordsOfOneMicrosecondStillEndWithTheLaterRequest) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    ASSERT_NO_FATAL_FAILURE(recordSearch(deck, "first", "deck", "sig-1", kEarlier));
    // Both records carry the same time, kEarlier. The tie is settled by request order, so "second"
    // is the latest.
    ASSERT_NO_FATAL_FAILURE(recordSearch(deck, "second", "grep:dict", "sig-2", kEarlier));

    const auto latest = send(app::SearchHistoryLookupLatestRequest{.deckUuid = deck});
    ASSERT_TRUE(latest.success) << latest.error.value_or("");
    ASSERT_TRUE(latest.found);
    EXPECT_EQ(latest.query, "second");
    EXPECT_EQ(latest.resultSignature, "sig-2");
    EXPECT_EQ(latest.sourceStableId, "grep:dict");
    // No scroll update or grep aux data was stored, so both blobs are absent.
    EXPECT_EQ(latest.scrollBlob, std::nullopt);
    EXPECT_EQ(latest.grepAuxBlob, std::nullopt);
}

TEST_F(HistoryHandlersTest, LookupsFindTouchAndNeverCreateEntries) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    EXPECT_EQ(latestQuery(deck), std::nullopt);

    // Touching a query that does not exist reports not found. It must not create an entry, which
    // the following latestQuery confirms.
    const auto missing = send(app::SearchHistoryLookupRequest{
        .deckUuid = deck, .query = "missing", .touch = true, .nowMs = kEarlier});
    ASSERT_TRUE(missing.success) << missing.error.value_or("");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.resultSignature, std::nullopt);
    EXPECT_EQ(latestQuery(deck), std::nullopt);

    ASSERT_NO_FATAL_FAILURE(recordSearch(deck, "first", "deck", "sig-1", kEarlier));
    ASSERT_NO_FATAL_FAILURE(recordSearch(deck, "second", "deck", "sig-2", kLater));
    // Attaches a scroll blob to "first" under the same source it was recorded with. The touched
    // lookup below then returns that blob.
    const auto scrolled = send(app::SearchHistoryUpdateScrollRequest{
        .deckUuid = deck, .query = "first", .source = "deck", .scrollBlob = "{\"offset\":3}"});
    ASSERT_TRUE(scrolled.success) << scrolled.error.value_or("");

    // Touched with an older time, the entry still becomes the newest.
    const auto touched = send(app::SearchHistoryLookupRequest{
        .deckUuid = deck, .query = "first", .touch = true, .nowMs = kEarlier});
    ASSERT_TRUE(touched.success) << touched.error.value_or("");
    ASSERT_TRUE(touched.found);
    EXPECT_EQ(touched.resultSignature, "sig-1");
    EXPECT_EQ(touched.sourceStableId, "deck");
    EXPECT_EQ(touched.scrollBlob, "{\"offset\":3}");
    EXPECT_EQ(touched.grepAuxBlob, std::nullopt);
    // "first" now outranks "second", which was recorded at kLater, even though the touch used
    // kEarlier.
    EXPECT_EQ(latestQuery(deck), "first");
}

}  // namespace
}  // namespace mivor::test
