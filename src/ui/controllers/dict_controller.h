#pragma once

// Dictionary lookup, grep, the dictionary list and each deck's dictionary
// order, as the search and review screens ask the worker for them. Only
// saveDictionaryOrder throws for a failed response ("saveDictionaryOrder
// failed: <error>"); the other operations hand the response back as
// received, for the caller to read its success and error. The worker
// client's own failures (time-outs, refusals) pass unchanged from every
// operation. Interface thread only.
//
// Waits: 70 s for a lookup, a grep and a refreshed dictionary list (the
// worker may fetch from the service), 40 s for an article by uuid, the
// client's 10 s for the rest.

#include "application/workers/dto/dict_dto.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

inline constexpr std::chrono::milliseconds kDictFetchLimit{70000};
inline constexpr std::chrono::milliseconds kDictArticleLimit{40000};

class DictController final : public Controller {
public:
    using Controller::Controller;

    // The articles per word of `content` in one dictionary; with
    // `splitIntoWords` false the whole content is one headword.
    QCoro::Task<app::DictLookupResponse> dictLookup(std::string dictionaryUuid, std::string content,
                                                    bool splitIntoWords = true);
    // Full-text search of one dictionary, always ignoring case.
    QCoro::Task<app::DictGrepResponse> dictGrep(std::string grepDictionaryUuid, std::string grepQuery);
    // One article; note the order: the article first, the dictionary second.
    QCoro::Task<app::DictLookupByUuidResponse> dictLookupByUuid(std::string articleUuid, std::string dictionaryUuid);
    // The dictionary uuids saved for the deck, first shown first.
    QCoro::Task<app::GetDictionaryOrderResponse> getDictionaryOrder(std::string deckUuid);
    // Saves the deck's order; absent or empty removes it, so the default
    // order applies again. Throws PlainException "saveDictionaryOrder
    // failed: <error>" for a failed response. Waits for the worker's own
    // answer (workerAnswerLimit).
    QCoro::Task<void> saveDictionaryOrder(std::string deckUuid, std::optional<std::vector<std::string>> order);
    // The dictionary list of the local cache, without asking the service.
    QCoro::Task<app::GetCachedDictionariesResponse> getCachedDictionaries();
    // Refreshes the list from the service, then gives the cached list.
    QCoro::Task<app::RefreshAndGetDictionariesResponse> refreshAndGetDictionaries();
    // The cached articles of `content` taken as one headword; no service
    // call.
    QCoro::Task<app::DictPhraseCheckCacheResponse> dictPhraseCheckCache(std::string dictionaryUuid,
                                                                        std::string content);
};

}  // namespace mivor::ui
