/*
 * Keeps contributions in a vector in first-insertion order, with an unordered_map from each key to
 * its vector position so lookups never scan the vector.
 */
#include "application/stats/contributions_map.h"

namespace mivor::app {

PeriodContribution& ContributionsMap::operator[](const std::string& key) {
    // Consecutive answers mostly fall in the same period: no hashing then.
    if (!m_entries.empty() && m_entries.back().first == key) {
        return m_entries.back().second;
    }
    // For a new key, try_emplace stores m_entries.size() as its position, and the append below
    // lands exactly there; an existing key keeps its old position. A returned reference may dangle
    // after a later insertion grows the vector.
    const auto [position, inserted] = m_index.try_emplace(key, m_entries.size());
    if (inserted) {
        m_entries.emplace_back(key, PeriodContribution{});
    }
    return m_entries[position->second].second;
}

PeriodContribution ContributionsMap::get(const std::string& key) const {
    const auto position = m_index.find(key);
    return position == m_index.end() ? PeriodContribution{} : m_entries[position->second].second;
}

}  // namespace mivor::app
