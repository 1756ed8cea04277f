#pragma once

// Worker messages for dictionary lookups, full-text dictionary search
// ("grep"), the dictionary list and each deck's dictionary order. The
// dictionary records are the service's protocol messages. Error responses of
// this area carry no payload.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "protocol/messages/dict.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

// The articles found per looked-up word, in the order the lookup produced
// them (cached words first, then the service's answer in its order). An
// ordered list rather than a map, so the order survives the trip.
using ArticleMap = std::vector<std::pair<std::string, dict::v1::ArticleList>>;

// An article in which a grep group's line occurs.
struct GrepMatchGroupArticle {
    // The grep article's UUID.
    std::string articleId{};
    std::string title{};

    friend bool operator==(const GrepMatchGroupArticle&, const GrepMatchGroupArticle&) = default;
};

// The grep hits that share one matched line text. Groups come sorted by
// line text, articles by title, both in UTF-16 code-unit order.
struct GrepMatchGroup {
    std::string lineText{};
    // The match positions of the first line that produced the group.
    std::vector<dict::v1::GrepMatch> matches{};
    // Each article once.
    std::vector<GrepMatchGroupArticle> articles{};
};

struct ClearDictCachesRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct ClearDictCachesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct GetCachedDictionariesRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct GetCachedDictionariesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<std::vector<dict::v1::Dictionary>> dictionaries{};
};

struct RefreshAndGetDictionariesRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct RefreshAndGetDictionariesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<std::vector<dict::v1::Dictionary>> dictionaries{};
};

struct RefreshDictionaryCacheRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct RefreshDictionaryCacheResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct DictLookupRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string dictionaryUuid{};
    // The text to look up.
    std::string content{};
    // Look up each word of the text, or the whole text as one word.
    bool splitIntoWords = false;
};

struct DictLookupResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<ArticleMap> articles{};
};

struct DictGrepRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string grepDictionaryUuid{};
    std::string grepQuery{};
    // Always false: the search ignores case.
    bool caseSensitive = false;
};

struct DictGrepResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The three are required together on success.
    std::optional<dict::v1::GrepResponse> grepResponse{};
    std::optional<std::vector<GrepMatchGroup>> matchGroups{};
    // Sorted by title.
    std::optional<std::vector<dict::v1::GrepArticle>> sortedGrepArticles{};
};

struct DictLookupByUuidRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string dictionaryUuid{};
    std::string articleUuid{};
};

struct DictLookupByUuidResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<ArticleMap> articles{};
};

struct DictPhraseCheckCacheRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string dictionaryUuid{};
    std::string content{};
};

struct DictPhraseCheckCacheResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Only the words whose articles are all cached. Required on success.
    std::optional<ArticleMap> articles{};
};

struct GetDictionaryOrderRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct GetDictionaryOrderResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Dictionary ids, first shown first. Required on success.
    std::optional<std::vector<std::string>> order{};
};

struct SaveDictionaryOrderRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Dictionary ids, first shown first; empty removes the deck's entry.
    std::vector<std::string> order{};
};

struct SaveDictionaryOrderResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

}  // namespace mivor::app
