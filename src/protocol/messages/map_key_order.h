#pragma once

// Protobuf's map fields keep neither insertion nor key order, but callers walk
// some maps (a lookup's articles by query) in the order the service sent them.
// The JSON reader records that order here, per map field, under the field's
// path from the message it read: lowerCamel field names joined by ".", a list
// position as its decimal index and a map entry as its key
// ("lookupUuidResponse.result.articles", "objects.0.deck").

#include <google/protobuf/map.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivor::proto {

class MapKeyOrder {
public:
    // The keys of the map read at `path`, in JSON member order; nullptr when
    // no map was read there (absent, null, or the message was not read from
    // JSON).
    const std::vector<std::string>* keys(std::string_view path) const;

    // The orders recorded inside the nested message at `path`, with paths
    // relative to it: below("lookupResponse").keys("articles").
    MapKeyOrder below(std::string_view path) const;

    // Records (or replaces) the key order of the map at `path`.
    void record(std::string path, std::vector<std::string> keys);

    bool empty() const noexcept { return m_keys.empty(); }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_keys;
};

// The entries of a string-keyed map in the given key order. Keys that the
// order does not list (entries added in code) follow, sorted by key; listed
// keys the map lacks are skipped, so the result always holds each entry
// exactly once. The pointers are valid while the map is unchanged.
template <class Value>
std::vector<std::pair<std::string, const Value*>> orderedEntries(
    const google::protobuf::Map<std::string, Value>& map, const std::vector<std::string>* order) {
    std::vector<std::pair<std::string, const Value*>> entries;
    entries.reserve(map.size());
    std::set<std::string_view> listed;
    if (order != nullptr) {
        for (const std::string& key : *order) {
            const auto found = map.find(key);
            if (found != map.end() && listed.insert(found->first).second) {
                entries.emplace_back(key, &found->second);
            }
        }
    }
    const auto firstUnlisted = entries.size();
    for (const auto& [key, value] : map) {
        if (!listed.contains(key)) {
            entries.emplace_back(key, &value);
        }
    }
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(firstUnlisted), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

}  // namespace mivor::proto
