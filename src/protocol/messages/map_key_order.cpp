/*
 * Holds key orders in a sorted map keyed by path; keys points into that storage, and below copies
 * the entries under a path prefix.
 */
#include "protocol/messages/map_key_order.h"

namespace mivor::proto {

const std::vector<std::string>* MapKeyOrder::keys(std::string_view path) const {
    const auto found = m_keys.find(path);
    return found == m_keys.end() ? nullptr : &found->second;
}

MapKeyOrder MapKeyOrder::below(std::string_view path) const {
    MapKeyOrder nested;
    for (const auto& [fullPath, keys] : m_keys) {
        const std::string_view candidate(fullPath);
        // The prefix must be followed by a dot and at least one more character: for path
        // "objects", "objects.0.deck" becomes "0.deck", while "objectsX.a" and "objects." are
        // skipped.
        if (candidate.size() > path.size() + 1 && candidate.starts_with(path) &&
            candidate[path.size()] == '.') {
            nested.m_keys.emplace(std::string(candidate.substr(path.size() + 1)), keys);
        }
    }
    return nested;
}

void MapKeyOrder::record(std::string path, std::vector<std::string> keys) {
    m_keys.insert_or_assign(std::move(path), std::move(keys));
}

}  // namespace mivor::proto
