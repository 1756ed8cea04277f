#include "changing_requests.h"

#include "application/workers/dto/worker_catalogue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace mivor::test {
namespace {

using enum CatalogueRequest;

// The requests whose handlers write nothing: no row of the database, no
// cache's content, no file, nothing held by the service. Decided by reading
// each handler, not by the name. Left out on purpose, though their names
// read like reads:
// - AuthRequestMagicCodeRequest: opens a login at the service and mails a
//   code, replacing the login in progress;
// - SyncInputHistoryRequest, FlushAllPendingHistorySyncRequest: merge the
//   service's history into the local rows and send the local rows to it;
// - RefreshAndGetDictionariesRequest: stores the service's dictionary list;
// - DictLookupRequest, DictLookupByUuidRequest, DictGrepRequest,
//   TtsPlayRequest: store what they fetch in a cache, which can evict older
//   entries a user counts on while offline;
// - SearchHistoryLookupRequest: may make the entry the deck's most recent,
//   the one the search screen brings back next time;
// - LogsExportRequest: writes an archive into the user's downloads.
constexpr std::array kOnlyReading{
    DeckGetAllRequest,
    PhraseGetByUuidRequest,
    DeckGetLatestAnswersRequest,
    DeckGetPhrasesForReviewRequest,
    DeckGetPhraseCountsRequest,
    DeckGetLearnedPhraseQuantitiesRequest,
    DeckGetQuickStatsRequest,
    DeckDetectNextRepeatAtDiscrepancyRequest,
    DeckPredictMinRepsRequest,
    SettingsLoadConfigRequest,
    SettingsGetLastUsedDeckUuidRequest,
    SettingsGetNightModeRequest,
    SettingsGetOrientationLockModeRequest,
    SettingsGetPracticeTaskLanguageRequest,
    SettingsGetPracticePhraseRangeRequest,
    AddedPhrasesOptionsLoadRequest,
    PhraseListByDeckRequest,
    RepeatOptionsLoadRequest,
    SearchOptionsLoadRequest,
    SearchPhrasesRequest,
    StatsGetAllRequest,
    StatsDetectDiscrepancyRequest,
    PracticeFetchByUuidsRequest,
    PracticeResolveOnEntryRequest,
    PracticeDrawMultiNextRequest,
    // The service writes a task or grades an answer; it keeps neither.
    PracticeGenerateTaskRequest,
    PracticeGenerateMultiTaskRequest,
    PracticeEvaluateAnswerRequest,
    PracticeCheckDeviceOnlineRequest,
    PracticeOptionsLoadRequest,
    GetCachedDictionariesRequest,
    // Reads the cache; it only stamps the entries it found as used, which
    // orders a later eviction and changes no entry.
    DictPhraseCheckCacheRequest,
    GetDictionaryOrderRequest,
    FetchLocalHistoryItemsRequest,
    GetLatestSearchQueryRequest,
    SearchHistoryLookupLatestRequest,
    // Keeps the account's permissions in memory only.
    InfoFetchRequest,
    InfoGetRequest,
};

// The catalogue's entry of each request type; none for the wake-up and the
// secret-store answers.
template <typename Message>
constexpr std::optional<CatalogueRequest> kCatalogueEntry = std::nullopt;

#define MIVOR_WORKER_REQUEST(Name, Response, group) \
    template <>                                     \
    constexpr std::optional<CatalogueRequest> kCatalogueEntry<app::Name> = CatalogueRequest::Name;
#include "application/workers/dto/worker_catalogue.def"

std::optional<CatalogueRequest> catalogueEntryOf(const app::ToWorker& request) {
    return app::visit(
        [](const auto& message) { return kCatalogueEntry<std::remove_cvref_t<decltype(message)>>; },
        request);
}

std::string_view nameOf(CatalogueRequest entry) {
    return app::kCatalogueRows[static_cast<std::size_t>(entry)].request;
}

}  // namespace

bool changesStoredData(const app::ToWorker& request,
                       std::span<const CatalogueRequest> onlyReading) {
    const std::optional<CatalogueRequest> entry = catalogueEntryOf(request);
    return entry.has_value() && std::ranges::find(onlyReading, *entry) == onlyReading.end();
}

bool changesStoredData(const app::ToWorker& request) {
    return changesStoredData(request, kOnlyReading);
}

std::vector<std::string> storedDataChanges(const std::vector<app::ToWorker>& requests) {
    std::vector<std::string> names;
    for (const app::ToWorker& request : requests) {
        if (changesStoredData(request)) {
            names.emplace_back(nameOf(*catalogueEntryOf(request)));
        }
    }
    return names;
}

std::vector<std::string> requestNames(const std::vector<app::ToWorker>& requests) {
    std::vector<std::string> names;
    for (const app::ToWorker& request : requests) {
        if (const std::optional<CatalogueRequest> entry = catalogueEntryOf(request)) {
            names.emplace_back(nameOf(*entry));
        }
    }
    return names;
}

}  // namespace mivor::test
