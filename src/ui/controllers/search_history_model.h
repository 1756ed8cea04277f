#pragma once

// What the search screen remembers per deck and query: the source searched
// (deck, dictionary lookup or grep, named by a stable id), where the view
// was scrolled to, the grep context of an article opened from grep results,
// and the signature of the settings the results were built with. The worker
// stores these texts without reading them, so the text forms below are the
// contract with what earlier runs stored: compact JSON tagged by "type",
// keys in a fixed order, doubles always with a fraction or an exponent.
//
// Readers never throw: a text that does not decode logs one warning (on the
// logger named after the type) and reads as nothing. Writers throw only for
// a double JSON cannot hold (NaN, infinity). Any thread; values only.

#include "database/rows/search_options.h"
#include "protocol/messages/dict.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mivor::ui {

// A source of search results. Two keys are equal when their stable ids are.
class SearchSourceKey {
public:
    enum class Kind { deck, lookup, grep };

    static SearchSourceKey deck() { return SearchSourceKey(Kind::deck, {}); }
    static SearchSourceKey lookup(std::string dictionaryUuid) {
        return SearchSourceKey(Kind::lookup, std::move(dictionaryUuid));
    }
    static SearchSourceKey grep(std::string dictionaryUuid) {
        return SearchSourceKey(Kind::grep, std::move(dictionaryUuid));
    }

    Kind kind() const noexcept { return m_kind; }
    // Empty for the deck.
    const std::string& dictionaryUuid() const noexcept { return m_dictionaryUuid; }
    // "deck", "lookup:<uuid>" or "grep:<uuid>".
    std::string stableId() const;

    friend bool operator==(const SearchSourceKey& a, const SearchSourceKey& b) {
        return a.stableId() == b.stableId();
    }

private:
    SearchSourceKey(Kind kind, std::string dictionaryUuid)
        : m_kind(kind), m_dictionaryUuid(std::move(dictionaryUuid)) {}

    Kind m_kind;
    std::string m_dictionaryUuid;
};

// The key of a stable id: exactly "deck", else "lookup:" or "grep:" and the
// rest (which may be empty); anything else gives nothing.
std::optional<SearchSourceKey> sourceKeyFromStableId(std::string_view stableId);
// The lookup source when a lookup dictionary is given, else the grep source
// when a grep dictionary is, else the deck.
SearchSourceKey sourceKeyFor(const std::optional<std::string>& lookupDictionaryUuid,
                             const std::optional<std::string>& grepDictionaryUuid);

enum class GrepGrouping { byMatch, byArticle };

// Where a looked-up article was scrolled to: the source line at the top,
// how far it is scrolled past the top (a fraction of its height), and the
// horizontal offset over the largest one.
struct ArticleScrollPosition {
    std::int64_t topLineIndex = 0;
    double fractionIntoLine = 0;
    double horizontalFraction = 0;
    friend bool operator==(const ArticleScrollPosition&, const ArticleScrollPosition&) = default;
};

// Where a list of deck results was scrolled to: the first visible row (its
// phrase uuid, when known, and index) and the part of it above the view.
struct ListScrollAnchor {
    std::optional<std::string> anchorKey;
    std::int64_t anchorIndex = 0;
    double fractionIntoAnchor = 0;
    friend bool operator==(const ListScrollAnchor&, const ListScrollAnchor&) = default;
};

// The same for the grep cards, whose key is a line text (byMatch) or an
// article uuid (byArticle).
struct GrepListScrollAnchor {
    GrepGrouping grouping = GrepGrouping::byMatch;
    std::optional<std::string> anchorKey;
    std::int64_t anchorIndex = 0;
    double fractionIntoAnchor = 0;
    friend bool operator==(const GrepListScrollAnchor&, const GrepListScrollAnchor&) = default;
};

using SearchScrollPosition = std::variant<ArticleScrollPosition, ListScrollAnchor, GrepListScrollAnchor>;

// Both list kinds count as list anchors.
bool isListAnchor(const SearchScrollPosition& position) noexcept;

// The compact text form. Throws core::ArgumentError for a NaN or infinite
// double.
std::string scrollPositionToJson(const SearchScrollPosition& position);
// The position a stored text holds, or nothing (warning on
// "SearchScrollPosition"). Never throws.
std::optional<SearchScrollPosition> scrollPositionFromJson(std::string_view text) noexcept;

// What rebuilds the grep view an article was opened from.
struct GrepAux {
    std::string grepQuery;
    std::string grepDictionaryUuid;
    GrepGrouping grouping = GrepGrouping::byMatch;
    std::vector<dict::v1::GrepMatchedLine> matchedLines;
};

bool operator==(const GrepAux& a, const GrepAux& b);

std::string grepAuxToJson(const GrepAux& aux);
// The grep context a stored text holds, or nothing (warning on "GrepAux").
// One bad entry at any depth makes the whole text absent. Never throws.
std::optional<GrepAux> grepAuxFromJson(std::string_view text) noexcept;

// What a history lookup yields to the screen.
struct SearchHistoryRecord {
    std::string resultSignature;
    std::optional<SearchScrollPosition> scrollPosition;
    std::optional<GrepAux> grepAux;
};

// The settings a result list was built with, compared as text: a grep
// source gives {"caseSensitive":<bool>}, a lookup "{}", the deck the
// options' JSON.
std::string resultSignatureFor(const SearchSourceKey& source, const db::SearchOptions& options,
                               bool grepCaseSensitive = false);

}  // namespace mivor::ui
