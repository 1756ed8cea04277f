#pragma once

// The routes the user navigated away from through the top menu and the
// drawer, oldest first, at most 20 of them. Nothing navigates back through it
// yet; it is kept so a back navigation can be added without changing the
// callers. Interface thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mivor::ui {

class DrawerHistory {
public:
    // Receives each debug line the history writes.
    using DebugLog = std::function<void(const std::string&)>;

    static constexpr std::size_t kMaxDepth = 20;

    explicit DrawerHistory(DebugLog debugLog);

    // Appends `route` unless it equals the newest entry. With kMaxDepth
    // entries held, the oldest is evicted first (and logged).
    void push(const std::string& route);
    // Empties the history (and logs the depth it had).
    void clear();

    // Oldest first.
    const std::vector<std::string>& entries() const noexcept { return m_entries; }
    std::size_t depth() const noexcept { return m_entries.size(); }

private:
    DebugLog m_debugLog;
    std::vector<std::string> m_entries;
};

}  // namespace mivor::ui
