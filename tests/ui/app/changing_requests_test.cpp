// The rule the "nothing changed" checks stand on: which worker requests
// change stored data. A request counts as changing unless it is listed as
// one that only reads, whatever its name says.

#include "application/workers/dto/worker_catalogue.h"

#include "../support/changing_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

struct ChangingRow {
    const char* name;
    app::ToWorker request;
    bool changes;

    friend void PrintTo(const ChangingRow& row, std::ostream* os) { *os << row.name; }
};

const std::vector<ChangingRow>& changingRows() {
    static const std::vector<ChangingRow> rows{
        // Names with no word of a write in them, whose handlers write.
        {"Unpostpone", app::PhraseUnpostponeRequest{}, true},
        {"RefreshAndGetDictionaries", app::RefreshAndGetDictionariesRequest{}, true},
        {"SyncInputHistory", app::SyncInputHistoryRequest{}, true},
        {"FlushAllPendingHistorySync", app::FlushAllPendingHistorySyncRequest{}, true},
        {"DictLookup", app::DictLookupRequest{}, true},
        {"TtsPlay", app::TtsPlayRequest{}, true},
        {"AuthRequestMagicCode", app::AuthRequestMagicCodeRequest{}, true},
        {"SearchHistoryLookup", app::SearchHistoryLookupRequest{}, true},
        {"PhraseDelete", app::PhraseDeleteRequest{}, true},
        // Reads, and messages that are no requests.
        {"DeckGetAll", app::DeckGetAllRequest{}, false},
        {"DictPhraseCheckCache", app::DictPhraseCheckCacheRequest{}, false},
        {"FetchLocalHistoryItems", app::FetchLocalHistoryItemsRequest{}, false},
        {"PracticeGenerateTask", app::PracticeGenerateTaskRequest{}, false},
        {"WakeUp", app::WakeUpRequest{}, false},
        {"SecureStorageGetAnswer", app::SecureStorageGetResponse{}, false},
    };
    return rows;
}

class ChangingRequestTest : public testing::TestWithParam<std::size_t> {};

TEST_P(ChangingRequestTest, SaysWhetherTheRequestChangesStoredData) {
    const ChangingRow& row = changingRows()[GetParam()];
    EXPECT_EQ(test::changesStoredData(row.request), row.changes);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChangingRequestTest,
                         testing::Range<std::size_t>(0, changingRows().size()),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                             return std::string(changingRows()[row.param].name);
                         });

// Every message the worker takes, each alternative once.
std::vector<app::ToWorker> everyMessage() {
    std::vector<app::ToWorker> all;
#define MIVOR_ALTERNATIVE(Type) all.emplace_back(app::Type{});
#include "application/workers/dto/to_worker.def"
    return all;
}

// A request counts as changing until it is listed as a read: with no list
// every request of the catalogue changes, and a list of one exempts only
// that one.
TEST(ChangingRequestsTest, EveryRequestNotListedAsAReadChanges) {
    const std::vector<app::ToWorker> all = everyMessage();
    ASSERT_EQ(all.size(), app::ToWorker::kAlternativeCount);
    const auto changingWith = [&all](std::span<const test::CatalogueRequest> reads) {
        return std::ranges::count_if(all, [reads](const app::ToWorker& request) {
            return test::changesStoredData(request, reads);
        });
    };
    const auto requests = static_cast<std::ptrdiff_t>(app::kCatalogueRows.size());
    EXPECT_EQ(changingWith({}), requests);

    const std::array oneRead{test::CatalogueRequest::PhraseUnpostponeRequest};
    EXPECT_EQ(changingWith(oneRead), requests - 1);
    EXPECT_FALSE(test::changesStoredData(app::PhraseUnpostponeRequest{}, oneRead));
    EXPECT_TRUE(test::changesStoredData(app::DeckGetAllRequest{}, oneRead));
}

TEST(ChangingRequestsTest, NamesTheChangingRequestsInTheirOrder) {
    const std::vector<app::ToWorker> sent{
        app::DeckGetAllRequest{}, app::PhraseUnpostponeRequest{}, app::WakeUpRequest{},
        app::RefreshAndGetDictionariesRequest{}, app::DictPhraseCheckCacheRequest{}};
    EXPECT_EQ(
        test::storedDataChanges(sent),
        (std::vector<std::string>{"PhraseUnpostponeRequest", "RefreshAndGetDictionariesRequest"}));
    EXPECT_EQ(test::storedDataChanges({app::DeckGetAllRequest{}}), std::vector<std::string>{});
}

}  // namespace
}  // namespace mivor::ui
