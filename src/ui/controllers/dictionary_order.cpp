/*
 * Orders dictionaries for display. compareDictionariesDefault and the tail of mergeDictionaryOrder
 * both rank by compareKeys: lower-cased UTF-16 name, then lower-cased target language, then the
 * raw uuid. mergeDictionaryOrder first places the dictionaries its saved order names. It then
 * sorts the rest by keys computed once per dictionary.
 */
#include "ui/controllers/dictionary_order.h"

#include "core/search_matching.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>

namespace mivor::ui {
namespace {

// The three texts the default order compares, converted once per
// dictionary.
struct DefaultOrderKey {
    std::u16string name;
    std::u16string targetLanguage;
    std::u16string uuid;
};

// The result is copied into an owned string before the local buffer goes out of scope.
std::u16string wide(std::string_view text) {
    std::u16string buffer;
    return std::u16string(core::widenUtf8(text, buffer));
}

DefaultOrderKey keyOf(const dict::v1::Dictionary& dictionary) {
    return DefaultOrderKey{core::lowerCaseForSearch(wide(dictionary.name())),
                           core::lowerCaseForSearch(wide(dictionary.target_language())),
                           wide(dictionary.dictionary_uuid())};
}

int sign(int value) {
    // Clamps a compare result to -1, 0 or 1; e.g. 7 gives 1 and -3 gives -1.
    return (value > 0) - (value < 0);
}

int compareKeys(const DefaultOrderKey& a, const DefaultOrderKey& b) {
    if (const int byName = a.name.compare(b.name); byName != 0) {
        return sign(byName);
    }
    if (const int byTarget = a.targetLanguage.compare(b.targetLanguage); byTarget != 0) {
        return sign(byTarget);
    }
    // The uuid is not lower-cased, so uuids that differ only in case still order apart.
    return sign(a.uuid.compare(b.uuid));
}

}  // namespace

int compareDictionariesDefault(const dict::v1::Dictionary& a, const dict::v1::Dictionary& b) {
    return compareKeys(keyOf(a), keyOf(b));
}

std::vector<dict::v1::Dictionary> mergeDictionaryOrder(const std::vector<dict::v1::Dictionary>& dictionaries,
                                                       const std::vector<std::string>& savedOrder) {
    std::unordered_map<std::string_view, std::size_t> firstByUuid;
    for (std::size_t i = 0; i < dictionaries.size(); ++i) {
        // emplace keeps the first index of a repeated uuid, so the earlier of two dictionaries
        // sharing a uuid is the one placed. The string_view keys point into the input vector's
        // strings.
        firstByUuid.emplace(dictionaries[i].dictionary_uuid(), i);
    }
    std::vector<dict::v1::Dictionary> result;
    std::set<std::string_view> placed;
    for (const std::string& uuid : savedOrder) {
        const auto found = firstByUuid.find(uuid);
        // insert fails for a uuid already placed, so a saved order naming it twice adds it once.
        if (found != firstByUuid.end() && placed.insert(found->first).second) {
            result.push_back(dictionaries[found->second]);
        }
    }
    struct Rest {
        DefaultOrderKey key;
        std::size_t index;
    };
    std::vector<Rest> rest;
    for (std::size_t i = 0; i < dictionaries.size(); ++i) {
        // Skips every dictionary whose uuid was placed, including later dictionaries that repeat
        // that uuid.
        if (!placed.contains(dictionaries[i].dictionary_uuid())) {
            rest.push_back(Rest{keyOf(dictionaries[i]), i});
        }
    }
    // stable_sort keeps input order among fully equal keys. Because names are lower-cased, "A" and
    // "a" tie on name and fall through to target language.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Rest& a, const Rest& b) { return compareKeys(a.key, b.key) < 0; });
    for (const Rest& entry : rest) {
        result.push_back(dictionaries[entry.index]);
    }
    return result;
}

}  // namespace mivor::ui
