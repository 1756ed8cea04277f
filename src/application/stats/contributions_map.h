#pragma once

// What one phrase's answer history adds to each statistics period, and the
// map of those contributions by period key. The map iterates in the order in
// which its keys were first inserted (the statistics writer writes rows in
// that order), which is why it is not a std::map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mivor::app {

struct PeriodContribution {
    std::int64_t nAnswers = 0;
    std::int64_t nCorrectAnswers = 0;
    // Change of the phrase's learned phrase quantity attributed to the period.
    double lpqDelta = 0.0;
    // Seconds of study attributed to the period.
    std::int64_t durationSeconds = 0;

    friend bool operator==(const PeriodContribution&, const PeriodContribution&) = default;
};

class ContributionsMap {
public:
    using Entry = std::pair<std::string, PeriodContribution>;

    // The key's entry; a missing key is appended with the zero contribution.
    PeriodContribution& operator[](const std::string& key);

    // The key's entry, or the zero contribution when the key is missing.
    PeriodContribution get(const std::string& key) const;

    bool contains(const std::string& key) const { return m_index.count(key) != 0; }
    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }

    // Entries in first-insertion order.
    std::vector<Entry>::const_iterator begin() const noexcept { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const noexcept { return m_entries.end(); }

    // Same entries in the same order.
    friend bool operator==(const ContributionsMap& a, const ContributionsMap& b) {
        return a.m_entries == b.m_entries;
    }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace mivor::app
