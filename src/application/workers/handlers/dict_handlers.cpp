// The handlers of dictionary look-ups, full-text dictionary search, the
// dictionary list and each deck's dictionary order.
//
// A failed long task of the service is no exception: the use cases report it
// in their output. Look-up, look-up by UUID and search all answer it as an
// error carrying the task's message, so a response is never successful
// without its articles. The network operations need the dictionary use
// cases; without them they are refused at once.

#include "application/workers/backend_worker.h"

#include "application/usecases/dict_cache_use_cases.h"
#include "application/usecases/dict_use_cases.h"
#include "application/usecases/settings_use_cases.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

// This is the error text every network request carries when it is refused because the dictionary
// use cases are missing.
constexpr const char* kDictUnavailable = "ApiClient not available";

// Answers at once, without the runner, that the dictionary use cases are
// missing.
template <WorkerRequest Request>
void refuseUnavailable(const BackendWorker& worker, const Request& request) {
    // The response is built from the request's id alone and sent straight through the worker, so
    // no runner, budget or start notice is involved, and the payload fields keep their defaults.
    worker.sendToMain(ResponseOf<Request>{
        .requestId = request.requestId, .success = false, .error = kDictUnavailable});
}

// Turns a response into the failure its use case reported; true when it did.
template <typename Response>
bool reportFailure(Response& response, std::optional<std::string>& failureMessage) {
    // An absent message means the use case succeeded, so the response is left for the caller to
    // fill with its payload.
    if (!failureMessage) {
        return false;
    }
    // The success flag and error are overwritten here, after the runner has filled in the
    // response, so a completed run can still turn into an error response.
    response.success = false;
    response.error = std::move(*failureMessage);
    return true;
}

// This accepts any response with a `dictionaries` field, so the cached list and the refreshed list
// share one filler.
void fillDictionaries(auto& response, std::vector<dict::v1::Dictionary> dictionaries) {
    response.dictionaries = std::move(dictionaries);
}

}  // namespace

void BackendWorker::handle(ClearDictCachesRequest request) {
    // This handler uses the settings use case rather than the dictionary pointer, so it is never
    // refused, even when the dictionary use cases are absent.
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const ClearDictCachesRequest& /*current*/) {
        settings.clearAllDictCaches();
    });
}

void BackendWorker::handle(GetCachedDictionariesRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const GetCachedDictionariesRequest& /*current*/) {
            return settings.getCachedDictionaries();
        },
        [](GetCachedDictionariesResponse& response, std::vector<dict::v1::Dictionary> list) {
            fillDictionaries(response, std::move(list));
        });
}

void BackendWorker::handle(RefreshAndGetDictionariesRequest request) {
    // A null pointer means the dictionary use cases are absent. The check comes before the request
    // is moved, so refuseUnavailable can still read its id.
    DictUseCases* dict = dictUseCases();
    if (dict == nullptr) {
        refuseUnavailable(*this, request);
        return;
    }
    runner().run(
        std::move(request),
        [dict](const RefreshAndGetDictionariesRequest& /*current*/) {
            // The pointer is captured by value; it was checked non-null just above.
            return dict->refreshAndGetCached();
        },
        [](RefreshAndGetDictionariesResponse& response, std::vector<dict::v1::Dictionary> list) {
            fillDictionaries(response, std::move(list));
        });
}

void BackendWorker::handle(RefreshDictionaryCacheRequest request) {
    DictUseCases* dict = dictUseCases();
    if (dict == nullptr) {
        refuseUnavailable(*this, request);
        return;
    }
    runner().run(std::move(request), [dict](const RefreshDictionaryCacheRequest& /*current*/) {
        return dict->refresh();
    });
}

void BackendWorker::handle(DictLookupRequest request) {
    DictUseCases* dict = dictUseCases();
    if (dict == nullptr) {
        refuseUnavailable(*this, request);
        return;
    }
    runner().run(
        std::move(request),
        [dict](const DictLookupRequest& current) {
            // `splitIntoWords` passes through as the request sets it, unlike the cache check
            // below, which forces it off.
            return dict->lookup(DictLookupInput{.dictionaryUuid = current.dictionaryUuid,
                                                .content = current.content,
                                                .splitIntoWords = current.splitIntoWords});
        },
        [](DictLookupResponse& response, DictLookupOutput output) {
            // Articles are filled only when no failure was reported, so a failed look-up keeps its
            // articles at their defaults.
            if (!reportFailure(response, output.failureMessage)) {
                response.articles = std::move(output.articlesByWord);
            }
        });
}

void BackendWorker::handle(DictGrepRequest request) {
    DictUseCases* dict = dictUseCases();
    if (dict == nullptr) {
        refuseUnavailable(*this, request);
        return;
    }
    runner().run(
        std::move(request),
        [dict](const DictGrepRequest& current) {
            // Searches ignore case whatever the request says.
            return dict->grep(DictGrepInput{.dictionaryUuid = current.grepDictionaryUuid,
                                            .query = current.grepQuery,
                                            .caseSensitive = false});
        },
        [](DictGrepResponse& response, DictGrepOutput output) {
            if (!reportFailure(response, output.failureMessage)) {
                // On success, all three search results are moved over together: the raw service
                // response, the match groups and the articles keyed by title.
                response.grepResponse = std::move(output.response);
                response.matchGroups = std::move(output.matchGroups);
                response.sortedGrepArticles = std::move(output.articlesByTitle);
            }
        });
}

void BackendWorker::handle(DictLookupByUuidRequest request) {
    DictUseCases* dict = dictUseCases();
    if (dict == nullptr) {
        refuseUnavailable(*this, request);
        return;
    }
    runner().run(
        std::move(request),
        [dict](const DictLookupByUuidRequest& current) {
            return dict->lookupByUuid(DictLookupByUuidInput{
                .dictionaryUuid = current.dictionaryUuid, .articleUuid = current.articleUuid});
        },
        [](DictLookupByUuidResponse& response, DictLookupByUuidOutput output) {
            if (!reportFailure(response, output.failureMessage)) {
                response.articles = std::move(output.articles);
            }
        });
}

void BackendWorker::handle(DictPhraseCheckCacheRequest request) {
    // This handler goes through the cache use case, not the dictionary pointer, so the cache check
    // runs and answers even when the network use cases are missing.
    DictCacheUseCases& cache = dictCacheUseCases();
    runner().run(
        std::move(request),
        [&cache](const DictPhraseCheckCacheRequest& current) {
            // The whole content is the one key asked about, unsplit.
            return cache.lookupCacheOnly(DictLookupInput{.dictionaryUuid = current.dictionaryUuid,
                                                         .content = current.content,
                                                         .splitIntoWords = false});
        },
        [](DictPhraseCheckCacheResponse& response, DictLookupOutput output) {
            // The output's failure message is never consulted here; whatever articles the cache
            // yields are returned as a success.
            response.articles = std::move(output.articlesByWord);
        });
}

void BackendWorker::handle(GetDictionaryOrderRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const GetDictionaryOrderRequest& current) {
            // Order is stored per deck and read back by the request's deck UUID as a list of
            // strings.
            return settings.getDictionaryOrder(current.deckUuid);
        },
        [](GetDictionaryOrderResponse& response, std::vector<std::string> order) {
            response.order = std::move(order);
        });
}

void BackendWorker::handle(SaveDictionaryOrderRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const SaveDictionaryOrderRequest& current) {
        // The order is saved exactly as sent, with no checks made here.
        settings.saveDictionaryOrder(current.deckUuid, current.order);
    });
}

}  // namespace mivor::app
