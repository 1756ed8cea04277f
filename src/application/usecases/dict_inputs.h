#pragma once

// The input and output records of the dictionary use cases. Plain values:
// they hold the service's dictionary messages by value and nothing else. The
// grep groups are the worker's own records, shared with its messages.

#include "application/workers/dto/dict_dto.h"
#include "protocol/messages/dict.pb.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

// Article lists keyed by text, in insertion order; each key at most once.
using ArticlesByKey = std::vector<std::pair<std::string, dict::v1::ArticleList>>;

struct DictLookupInput {
    std::string dictionaryUuid;
    std::string content;
    // Off: the content is looked up as one word, exactly as given.
    bool splitIntoWords = true;
};

struct DictLookupOutput {
    ArticlesByKey articlesByWord;
    // Set only when the service task failed; then there are no articles.
    std::optional<std::string> failureMessage;
};

struct DictLookupByUuidInput {
    std::string dictionaryUuid;
    std::string articleUuid;
};

struct DictLookupByUuidOutput {
    // Keyed as the service keys them (by title), or by title from the cache.
    ArticlesByKey articles;
    std::optional<std::string> failureMessage;
};

struct DictGrepInput {
    std::string dictionaryUuid;
    std::string query;
    // Never read: searches are always case-insensitive.
    bool caseSensitive = false;
};

struct DictGrepOutput {
    // Empty when the task failed.
    dict::v1::GrepResponse response;
    // Sorted by line text (UTF-16 code units).
    std::vector<GrepMatchGroup> matchGroups;
    // The response's grep articles sorted by title (UTF-16 code units).
    std::vector<dict::v1::GrepArticle> articlesByTitle;
    std::optional<std::string> failureMessage;
};

}  // namespace mivor::app
