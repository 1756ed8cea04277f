// Text forms of the search history's values. Each reader walks its object
// key by key in a fixed order and stops at the first key that fails with a
// warning naming it; anything thrown on the way (bad JSON, a number the
// protocol message cannot hold) becomes the reader's parse-failure warning.

#include "ui/controllers/search_history_model.h"

#include "core/app_logger.h"
#include "core/errors.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace mivor::ui {
namespace {

using Json = nlohmann::ordered_json;

// Stable ids are this bare deck id, or one of the two prefixes followed by the dictionary uuid.
// sourceKeyFromStableId reads ids back with the same constants, so changing any of them orphans
// the ids already stored.
constexpr std::string_view kDeckId = "deck";
constexpr std::string_view kLookupPrefix = "lookup:";
constexpr std::string_view kGrepPrefix = "grep:";

// A reader's refusal: the warning to log.
struct Refused {
    // Thrown only inside the readers and caught by their own handler before the std::exception
    // one, so its text is logged word for word instead of as a parse failure.
    std::string warning;
};

// The warning goes to the logger named by the caller, which is "SearchScrollPosition" or
// "GrepAux".
void warn(const char* logger, const std::string& text) {
    core::AppLogger::instance(logger).warning(text);
}

// Only byMatch gives "byMatch"; every other value writes "byArticle". groupingFromName reverses
// this mapping.
const char* groupingName(GrepGrouping grouping) {
    return grouping == GrepGrouping::byMatch ? "byMatch" : "byArticle";
}

// The value as a quoted text for a warning; a missing value reads null.
std::string quoted(const Json* value) {
    // An absent key and an explicit JSON null both show as "null", so a tag-less text warns with:
    // unknown type tag "null".
    if (value == nullptr || value->is_null()) {
        return "\"null\"";
    }
    // A string shows its raw content; any other value shows its compact dump, so a tag of 5 reads
    // "5" and a tag of [1] reads "[1]".
    return "\"" + (value->is_string() ? value->get<std::string>() : value->dump()) + "\"";
}

// Returns a pointer into `object` and makes no copy, so the pointer is valid only while `object`
// lives; nullptr means the key is absent.
const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A JSON number written without fraction or exponent, read as 64 bits: a
// larger one cannot be held and fails the whole text.
std::optional<std::int64_t> integerOf(const Json* value) {
    // Floats such as 1.0 or 1e3, strings and null all count as missing, so the caller refuses with
    // its own warning.
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // The library keeps non-negative integers as unsigned, so a value such as 9223372036854775808
    // cannot be held in int64. Throwing out_of_range here makes the reader log a parse failure
    // instead of a refusal naming the key.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw std::out_of_range("integer " + value->dump() + " out of range");
    }
    return value->get<std::int64_t>();
}

// An absent or non-integer value is refused with `warning`; an integer too large for 64 bits
// throws out_of_range instead.
std::int64_t requireInteger(const Json& object, const char* key, const std::string& warning) {
    const std::optional<std::int64_t> value = integerOf(member(object, key));
    if (!value) {
        throw Refused{warning};
    }
    return *value;
}

// Any JSON number is accepted, integers included, so a stored 1 reads as 1.0.
double requireNumber(const Json& object, const char* key, const std::string& warning) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number()) {
        throw Refused{warning};
    }
    return value->get<double>();
}

// Null and non-string values are refused just like an absent key.
std::string requireString(const Json& object, const char* key, const std::string& warning) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        throw Refused{warning};
    }
    return value->get<std::string>();
}

// Absent, null or non-string values all read as nothing. A stored null anchorKey therefore reads
// back as nullopt, and an anchorKey of 7 is silently dropped rather than refused.
std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// The match is exact and case-sensitive, so "bymatch" gives nothing.
std::optional<GrepGrouping> groupingFromName(const std::string& name) {
    if (name == "byMatch") {
        return GrepGrouping::byMatch;
    }
    if (name == "byArticle") {
        return GrepGrouping::byArticle;
    }
    return std::nullopt;
}

// Fits a protocol field of 32 unsigned bits; else the text cannot be stored.
std::uint32_t unsigned32(std::int64_t value, const char* what) {
    // For example, -1 or 4294967296 throws out_of_range, and the reader logs it as a parse failure
    // of the whole text.
    if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
        throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " out of range");
    }
    return static_cast<std::uint32_t>(value);
}

// Only finite doubles get through, because the reader refuses anything that is not a number. The
// throw happens before any text exists, so no partial text is ever produced.
Json finite(double value) {
    if (!std::isfinite(value)) {
        // The message names the offending value, for example "...encodable object failed:
        // -Infinity".
        throw core::ArgumentError("Converting object to an encodable object failed: " +
                                  std::string(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity")));
    }
    return Json(value);
}

// nullopt becomes an explicit null instead of a missing key, so the key set and order stay the
// same for every value.
Json nullable(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The keys are read in a fixed order: topLineIndex, then fractionIntoLine, then
// horizontalFraction. The first bad key decides the warning.
SearchScrollPosition readArticle(const Json& object) {
    ArticleScrollPosition position;
    position.topLineIndex =
        requireInteger(object, "topLineIndex", "ArticleScrollPosition.fromJson: topLineIndex missing or wrong type");
    position.fractionIntoLine = requireNumber(object, "fractionIntoLine",
                                              "ArticleScrollPosition.fromJson: fractionIntoLine missing or wrong type");
    position.horizontalFraction = requireNumber(
        object, "horizontalFraction", "ArticleScrollPosition.fromJson: horizontalFraction missing or wrong type");
    return position;
}

// anchorKey is read last and is never refused; only anchorIndex and fractionIntoAnchor can fail.
SearchScrollPosition readList(const Json& object) {
    ListScrollAnchor anchor;
    anchor.anchorIndex =
        requireInteger(object, "anchorIndex", "ListScrollAnchor.fromJson: anchorIndex missing or wrong type");
    anchor.fractionIntoAnchor = requireNumber(object, "fractionIntoAnchor",
                                              "ListScrollAnchor.fromJson: fractionIntoAnchor missing or wrong type");
    anchor.anchorKey = optionalString(object, "anchorKey");
    return anchor;
}

// The grouping must be a string at once, but its value is checked only after anchorIndex and
// fractionIntoAnchor. So {"grouping":"x"} with no anchorIndex warns about anchorIndex, not about
// the grouping.
SearchScrollPosition readGrepList(const Json& object) {
    GrepListScrollAnchor anchor;
    const std::string grouping =
        requireString(object, "grouping", "GrepListScrollAnchor.fromJson: grouping missing or wrong type");
    anchor.anchorIndex =
        requireInteger(object, "anchorIndex", "GrepListScrollAnchor.fromJson: anchorIndex missing or wrong type");
    anchor.fractionIntoAnchor = requireNumber(
        object, "fractionIntoAnchor", "GrepListScrollAnchor.fromJson: fractionIntoAnchor missing or wrong type");
    const std::optional<GrepGrouping> parsed = groupingFromName(grouping);
    if (!parsed) {
        throw Refused{"GrepListScrollAnchor.fromJson: unknown grouping \"" + grouping + "\""};
    }
    anchor.grouping = *parsed;
    anchor.anchorKey = optionalString(object, "anchorKey");
    return anchor;
}

// lineNumber and lineText must be present before grepMatches is checked. The range of lineNumber
// is checked only after that, so a bad grepMatches is reported ahead of an out-of-range
// lineNumber.
dict::v1::GrepMatchedLine readMatchedLine(const Json& entry) {
    if (!entry.is_object()) {
        throw Refused{"GrepAux.fromJson: matchedLine entry is not an object"};
    }
    dict::v1::GrepMatchedLine line;
    const std::int64_t number =
        requireInteger(entry, "lineNumber", "GrepMatchedLine.fromJson: lineNumber missing or wrong type");
    const std::string text = requireString(entry, "lineText", "GrepMatchedLine.fromJson: lineText missing or wrong type");
    const Json* matches = member(entry, "grepMatches");
    if (matches == nullptr || !matches->is_array()) {
        throw Refused{"GrepMatchedLine.fromJson: grepMatches missing or wrong type"};
    }
    line.set_line_number(unsigned32(number, "lineNumber"));
    line.set_line_text(text);
    // Matches are taken in order, and an empty array gives a line with no matches. Each match
    // needs start and then end to be present before either one's range is checked, so one bad
    // match rejects the whole text.
    for (const Json& match : *matches) {
        if (!match.is_object()) {
            throw Refused{"GrepMatch.fromJson: entry is not an object"};
        }
        const std::int64_t start = requireInteger(match, "start", "GrepMatch.fromJson: start missing or wrong type");
        const std::int64_t end = requireInteger(match, "end", "GrepMatch.fromJson: end missing or wrong type");
        dict::v1::GrepMatch* out = line.add_grep_matches();
        out->set_start(unsigned32(start, "start"));
        out->set_end(unsigned32(end, "end"));
    }
    return line;
}

}  // namespace

// The switch covers every Kind; the final return is reached only for a value outside the enum.
std::string SearchSourceKey::stableId() const {
    switch (m_kind) {
        case Kind::deck:
            return std::string(kDeckId);
        case Kind::lookup:
            return std::string(kLookupPrefix) + m_dictionaryUuid;
        case Kind::grep:
            return std::string(kGrepPrefix) + m_dictionaryUuid;
    }
    return std::string(kDeckId);
}

// Only the exact text "deck" gives the deck. The prefixes are case-sensitive, and "lookup:" alone
// gives a lookup with an empty uuid. Texts such as "deck2" or "" give nothing.
std::optional<SearchSourceKey> sourceKeyFromStableId(std::string_view stableId) {
    if (stableId == kDeckId) {
        return SearchSourceKey::deck();
    }
    if (stableId.starts_with(kLookupPrefix)) {
        return SearchSourceKey::lookup(std::string(stableId.substr(kLookupPrefix.size())));
    }
    if (stableId.starts_with(kGrepPrefix)) {
        return SearchSourceKey::grep(std::string(stableId.substr(kGrepPrefix.size())));
    }
    return std::nullopt;
}

// The lookup dictionary wins when both are given, so (a, b) gives lookup:a, and (none, b) gives
// grep:b.
SearchSourceKey sourceKeyFor(const std::optional<std::string>& lookupDictionaryUuid,
                             const std::optional<std::string>& grepDictionaryUuid) {
    if (lookupDictionaryUuid) {
        return SearchSourceKey::lookup(*lookupDictionaryUuid);
    }
    if (grepDictionaryUuid) {
        return SearchSourceKey::grep(*grepDictionaryUuid);
    }
    return SearchSourceKey::deck();
}

// True for both ListScrollAnchor and GrepListScrollAnchor; only an article position is false.
bool isListAnchor(const SearchScrollPosition& position) noexcept {
    return !std::holds_alternative<ArticleScrollPosition>(position);
}

// ordered_json keeps the order of assignment, so "type" is always first and the other keys follow
// in the order the readers expect. dump() with no indent writes the compact form. A NaN or
// infinite double throws in finite() before anything is returned.
std::string scrollPositionToJson(const SearchScrollPosition& position) {
    Json object = Json::object();
    if (const auto* article = std::get_if<ArticleScrollPosition>(&position)) {
        object["type"] = "articleScrollPosition";
        object["topLineIndex"] = article->topLineIndex;
        object["fractionIntoLine"] = finite(article->fractionIntoLine);
        object["horizontalFraction"] = finite(article->horizontalFraction);
    } else if (const auto* list = std::get_if<ListScrollAnchor>(&position)) {
        object["type"] = "listScrollAnchor";
        object["anchorKey"] = nullable(list->anchorKey);
        object["anchorIndex"] = list->anchorIndex;
        object["fractionIntoAnchor"] = finite(list->fractionIntoAnchor);
    } else {
        const auto& grep = std::get<GrepListScrollAnchor>(position);
        object["type"] = "grepListScrollAnchor";
        object["grouping"] = groupingName(grep.grouping);
        object["anchorKey"] = nullable(grep.anchorKey);
        object["anchorIndex"] = grep.anchorIndex;
        object["fractionIntoAnchor"] = finite(grep.fractionIntoAnchor);
    }
    return object.dump();
}

// The inner try turns a refusal or any std::exception into exactly one warning. The outer
// catch(...) swallows anything else, including a throw from the logging itself, which keeps the
// noexcept promise.
std::optional<SearchScrollPosition> scrollPositionFromJson(std::string_view text) noexcept {
    constexpr const char* kLogger = "SearchScrollPosition";
    try {
        try {
            const Json value = Json::parse(text);
            if (!value.is_object()) {
                throw Refused{"SearchScrollPosition.fromJson: not a JSON object"};
            }
            const Json* type = member(value, "type");
            // An absent or non-string tag skips all three branches and reaches the final throw.
            // For example, {"type":5} warns: unknown type tag "5".
            const std::string tag = type != nullptr && type->is_string() ? type->get<std::string>() : std::string();
            if (type != nullptr && type->is_string()) {
                if (tag == "grepListScrollAnchor") {
                    return readGrepList(value);
                }
                if (tag == "listScrollAnchor") {
                    return readList(value);
                }
                if (tag == "articleScrollPosition") {
                    return readArticle(value);
                }
            }
            throw Refused{"SearchScrollPosition.fromJson: unknown type tag " + quoted(type)};
        } catch (const Refused& refused) {
            warn(kLogger, refused.warning);
        } catch (const std::exception& error) {
            warn(kLogger, std::string("SearchScrollPosition.fromJson: parse failure: ") + error.what());
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The scalar fields and the line count are compared first. Then each matched line is compared with
// the line at the same index by its serialized bytes, so the order of the lines matters.
bool operator==(const GrepAux& a, const GrepAux& b) {
    if (a.grepQuery != b.grepQuery || a.grepDictionaryUuid != b.grepDictionaryUuid || a.grouping != b.grouping ||
        a.matchedLines.size() != b.matchedLines.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.matchedLines.size(); ++i) {
        if (a.matchedLines[i].SerializeAsString() != b.matchedLines[i].SerializeAsString()) {
            return false;
        }
    }
    return true;
}

// Only strings and integers are written here, so no value can hit finite(). The keys come out as
// type, grepQuery, grepDictionaryUuid, grouping, matchedLines; each line as lineNumber, lineText,
// grepMatches; each match as start, end.
std::string grepAuxToJson(const GrepAux& aux) {
    Json lines = Json::array();
    for (const auto& line : aux.matchedLines) {
        Json matches = Json::array();
        for (const auto& match : line.grep_matches()) {
            Json entry = Json::object();
            entry["start"] = match.start();
            entry["end"] = match.end();
            matches.push_back(std::move(entry));
        }
        Json entry = Json::object();
        entry["lineNumber"] = line.line_number();
        entry["lineText"] = line.line_text();
        entry["grepMatches"] = std::move(matches);
        lines.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["type"] = "grepAux";
    object["grepQuery"] = aux.grepQuery;
    object["grepDictionaryUuid"] = aux.grepDictionaryUuid;
    object["grouping"] = groupingName(aux.grouping);
    object["matchedLines"] = std::move(lines);
    return object.dump();
}

// The checks run in this order: the type tag, grepQuery, grepDictionaryUuid, the grouping string,
// the matchedLines array, the grouping value, and then each line in order. The first failure at
// any depth discards the whole text.
std::optional<GrepAux> grepAuxFromJson(std::string_view text) noexcept {
    constexpr const char* kLogger = "GrepAux";
    try {
        try {
            const Json value = Json::parse(text);
            if (!value.is_object()) {
                throw Refused{"GrepAux.fromJson: not a JSON object"};
            }
            const Json* type = member(value, "type");
            if (type == nullptr || !type->is_string() || type->get<std::string>() != "grepAux") {
                throw Refused{"GrepAux.fromJson: unknown type tag " + quoted(type)};
            }
            GrepAux aux;
            aux.grepQuery = requireString(value, "grepQuery", "GrepAux.fromJson: grepQuery missing or wrong type");
            aux.grepDictionaryUuid = requireString(value, "grepDictionaryUuid",
                                                   "GrepAux.fromJson: grepDictionaryUuid missing or wrong type");
            const std::string grouping =
                requireString(value, "grouping", "GrepAux.fromJson: grouping missing or wrong type");
            const Json* lines = member(value, "matchedLines");
            if (lines == nullptr || !lines->is_array()) {
                throw Refused{"GrepAux.fromJson: matchedLines missing or wrong type"};
            }
            const std::optional<GrepGrouping> parsed = groupingFromName(grouping);
            if (!parsed) {
                throw Refused{"GrepAux.fromJson: unknown grouping \"" + grouping + "\""};
            }
            aux.grouping = *parsed;
            for (const Json& entry : *lines) {
                aux.matchedLines.push_back(readMatchedLine(entry));
            }
            return aux;
        } catch (const Refused& refused) {
            warn(kLogger, refused.warning);
        } catch (const std::exception& error) {
            warn(kLogger, std::string("GrepAux.fromJson: parse failure: ") + error.what());
        }
    } catch (...) {
    }
    return std::nullopt;
}

// For grep, only case sensitivity matters, giving for example {"caseSensitive":true}. A lookup
// gives "{}", so its signature never changes with the options. The deck uses options.toJson() and
// ignores grepCaseSensitive.
std::string resultSignatureFor(const SearchSourceKey& source, const db::SearchOptions& options,
                               bool grepCaseSensitive) {
    switch (source.kind()) {
        case SearchSourceKey::Kind::grep: {
            Json object = Json::object();
            object["caseSensitive"] = grepCaseSensitive;
            return object.dump();
        }
        case SearchSourceKey::Kind::lookup:
            return "{}";
        case SearchSourceKey::Kind::deck:
            break;
    }
    return options.toJson();
}

}  // namespace mivor::ui
