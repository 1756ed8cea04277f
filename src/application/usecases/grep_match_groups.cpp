/*
 * Groups the matched lines of a grep response by their exact text and orders the groups, each
 * group's articles and the plain article list by UTF-16 code units. utf16Of converts UTF-8 to an
 * ICU string, and sortByUtf16 uses it to compute each key once, stable-sorts key/index pairs and
 * then moves the items into the sorted order. buildMatchGroups builds its groups in first-seen
 * order through a map from line text to group index, and only sorts once every line has been
 * placed.
 */
#include "application/usecases/grep_match_groups.h"

#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace mivor::app {

namespace {

// The length is passed explicitly, so the view needs no terminator and any embedded NUL bytes
// become part of the key.
icu::UnicodeString utf16Of(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// Sorts `items` by the UTF-16 form of keyOf(item), keeping equal keys in
// place; each key is converted once.
template <class T, class KeyOf>
void sortByUtf16(std::vector<T>& items, KeyOf keyOf) {
    // Only the key/index pairs are moved during the sort; the items stay untouched until the final
    // pass. Because the sort is stable, equal keys keep their original index order.
    std::vector<std::pair<icu::UnicodeString, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keyed.emplace_back(utf16Of(keyOf(items[i])), i);
    }
    // UnicodeString::compare orders by code units, not by code points.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    // Each index appears exactly once in `keyed`, so every item is moved out of `items` exactly
    // once before `items` is replaced.
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed) {
        sorted.push_back(std::move(items[entry.second]));
    }
    items = std::move(sorted);
}

}  // namespace

bool lessByUtf16(std::string_view a, std::string_view b) {
    return utf16Of(a).compare(utf16Of(b)) < 0;
}

std::vector<GrepMatchGroup> buildMatchGroups(const dict::v1::GrepResponse& response) {
    std::vector<GrepMatchGroup> groups;
    std::unordered_map<std::string, std::size_t> groupOfLine;
    for (const dict::v1::GrepArticle& article : response.grep_articles()) {
        std::unordered_set<std::string> linesSeenInArticle;
        for (const dict::v1::GrepMatchedLine& line : article.grep_matched_lines()) {
            // The index is reserved as groups.size() before the push, so it is the position the
            // new group will take. For line texts "a", "b", "a" the groups are 0, 1, 0, and
            // `found` points at the existing or the new map entry.
            auto [found, added] = groupOfLine.try_emplace(line.line_text(), groups.size());
            if (added) {
                GrepMatchGroup group;
                group.lineText = line.line_text();
                group.matches.assign(line.grep_matches().begin(), line.grep_matches().end());
                groups.push_back(std::move(group));
            }
            // This set is per article, so an article holding the same line twice is listed once in
            // that group, while a different article with the same line is still added.
            if (linesSeenInArticle.insert(line.line_text()).second) {
                groups[found->second].articles.push_back(
                    GrepMatchGroupArticle{article.article_uuid(), article.title()});
            }
        }
    }
    for (GrepMatchGroup& group : groups) {
        sortByUtf16(group.articles, [](const GrepMatchGroupArticle& entry) -> const std::string& {
            return entry.title;
        });
    }
    // This sort invalidates the indices stored in groupOfLine, so it must come after every line
    // has been placed.
    sortByUtf16(groups,
                [](const GrepMatchGroup& group) -> const std::string& { return group.lineText; });
    return groups;
}

// The vector is built from the response's repeated field, so the articles are copied and the
// response is left unchanged.
std::vector<dict::v1::GrepArticle> grepArticlesSortedByTitle(
    const dict::v1::GrepResponse& response) {
    std::vector<dict::v1::GrepArticle> articles(response.grep_articles().begin(),
                                                response.grep_articles().end());
    sortByUtf16(articles, [](const dict::v1::GrepArticle& article) -> const std::string& {
        return article.title();
    });
    return articles;
}

}  // namespace mivor::app
