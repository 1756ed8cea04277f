#pragma once

// Building operations for the dictionary messages (package mivor.dict.v1):
// each sets exactly the fields given, so an explicit false or "" is written
// to JSON (a grep request always says "caseSensitive":false).

#include "protocol/messages/dict.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::proto {

struct LookupRequestValues {
    std::optional<std::string> dictionaryUuid{};
    std::vector<std::string> queries{};
};
dict::v1::LookupRequest makeLookupRequest(const LookupRequestValues& values);

struct LookupByUuidRequestValues {
    std::optional<std::string> dictionaryUuid{};
    std::optional<std::string> articleUuid{};
};
dict::v1::LookupByUuidRequest makeLookupByUuidRequest(const LookupByUuidRequestValues& values);

struct GrepRequestValues {
    std::optional<std::string> dictionaryUuid{};
    std::optional<std::string> query{};
    std::optional<bool> caseSensitive{};
};
dict::v1::GrepRequest makeGrepRequest(const GrepRequestValues& values);

struct LanguagePairValues {
    std::optional<std::string> sourceLanguage{};
    std::optional<std::string> targetLanguage{};
};
dict::v1::LanguagePair makeLanguagePair(const LanguagePairValues& values);

// A request holding the pairs in order.
dict::v1::SupportedDictionariesRequest makeSupportedDictionariesRequest(
    std::vector<dict::v1::LanguagePair> pairs);

struct ArticleValues {
    std::optional<std::string> articleUuid{};
    std::optional<std::string> title{};
    std::optional<std::string> body{};
};
dict::v1::Article makeArticle(const ArticleValues& values);

struct GrepMatchValues {
    std::optional<std::uint32_t> start{};
    std::optional<std::uint32_t> end{};
};
dict::v1::GrepMatch makeGrepMatch(const GrepMatchValues& values);

struct GrepMatchedLineValues {
    std::optional<std::uint32_t> lineNumber{};
    std::optional<std::string> lineText{};
    std::vector<dict::v1::GrepMatch> grepMatches{};
};
dict::v1::GrepMatchedLine makeGrepMatchedLine(const GrepMatchedLineValues& values);

}  // namespace mivor::proto
