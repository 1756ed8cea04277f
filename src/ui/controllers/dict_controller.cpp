/*
 * Builds one dictionary request per call and returns the worker's response record as received, so
 * callers check its success and error themselves. Lookup, grep and refresh wait kDictFetchLimit
 * (70 s) and the article fetch waits kDictArticleLimit (40 s). The other calls use the client's
 * default. saveDictionaryOrder alone goes through sendWriteOrThrow and throws for a failed
 * response.
 */
#include "ui/controllers/dict_controller.h"

#include <utility>

namespace mivor::ui {

QCoro::Task<app::DictLookupResponse> DictController::dictLookup(std::string dictionaryUuid, std::string content,
                                                                bool splitIntoWords) {
    app::DictLookupRequest request;
    request.dictionaryUuid = std::move(dictionaryUuid);
    request.content = std::move(content);
    request.splitIntoWords = splitIntoWords;
    // send is awaited directly: a failed response returns normally, and only client-side failures
    // throw.
    co_return co_await client()->send(std::move(request), kDictFetchLimit);
}

QCoro::Task<app::DictGrepResponse> DictController::dictGrep(std::string grepDictionaryUuid, std::string grepQuery) {
    app::DictGrepRequest request;
    request.grepDictionaryUuid = std::move(grepDictionaryUuid);
    request.grepQuery = std::move(grepQuery);
    // Case sensitivity is fixed here; callers have no way to ask for a case-sensitive grep.
    request.caseSensitive = false;
    co_return co_await client()->send(std::move(request), kDictFetchLimit);
}

QCoro::Task<app::DictLookupByUuidResponse> DictController::dictLookupByUuid(std::string articleUuid,
                                                                            std::string dictionaryUuid) {
    app::DictLookupByUuidRequest request;
    request.dictionaryUuid = std::move(dictionaryUuid);
    request.articleUuid = std::move(articleUuid);
    // Both uuids are assigned by field name, so the reversed parameter order matters only to
    // callers.
    co_return co_await client()->send(std::move(request), kDictArticleLimit);
}

QCoro::Task<app::GetDictionaryOrderResponse> DictController::getDictionaryOrder(std::string deckUuid) {
    app::GetDictionaryOrderRequest request;
    request.deckUuid = std::move(deckUuid);
    // No limit is passed, so the client's default wait applies.
    co_return co_await client()->send(std::move(request));
}

QCoro::Task<void> DictController::saveDictionaryOrder(std::string deckUuid,
                                                      std::optional<std::vector<std::string>> order) {
    app::SaveDictionaryOrderRequest request;
    request.deckUuid = std::move(deckUuid);
    // The worker removes the deck's entry for an empty list.
    request.order = std::move(order).value_or(std::vector<std::string>{});
    co_await sendWriteOrThrow(client(), std::move(request), "saveDictionaryOrder");
}

QCoro::Task<app::GetCachedDictionariesResponse> DictController::getCachedDictionaries() {
    app::GetCachedDictionariesRequest request;
    co_return co_await client()->send(std::move(request));
}

QCoro::Task<app::RefreshAndGetDictionariesResponse> DictController::refreshAndGetDictionaries() {
    app::RefreshAndGetDictionariesRequest request;
    co_return co_await client()->send(std::move(request), kDictFetchLimit);
}

QCoro::Task<app::DictPhraseCheckCacheResponse> DictController::dictPhraseCheckCache(std::string dictionaryUuid,
                                                                                    std::string content) {
    app::DictPhraseCheckCacheRequest request;
    request.dictionaryUuid = std::move(dictionaryUuid);
    request.content = std::move(content);
    // No limit is passed: a cache check waits the client's default.
    co_return co_await client()->send(std::move(request));
}

}  // namespace mivor::ui
