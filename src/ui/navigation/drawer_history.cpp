/*
 * Keeps a bounded list of left routes: push skips a repeat of the newest entry and drops the
 * oldest at the cap, and clear empties the list, both reporting through the debug callback when
 * one is set.
 */
#include "ui/navigation/drawer_history.h"

#include <utility>

namespace mivor::ui {

DrawerHistory::DrawerHistory(DebugLog debugLog) : m_debugLog(std::move(debugLog)) {}

void DrawerHistory::push(const std::string& route) {
    // Only the newest entry is compared, so pushing A, B, A keeps all three.
    if (!m_entries.empty() && m_entries.back() == route) {
        return;
    }
    // The eviction comes before the append, so the depth never passes kMaxDepth: with 20 held, a
    // new route drops the first and the depth stays 20.
    if (m_entries.size() >= kMaxDepth) {
        const std::string evicted = m_entries.front();
        m_entries.erase(m_entries.begin());
        if (m_debugLog) {
            m_debugLog("DrawerHistory: evicted oldest entry " + evicted + " (depth=" + std::to_string(kMaxDepth) +
                       ")");
        }
    }
    m_entries.push_back(route);
}

void DrawerHistory::clear() {
    const std::size_t was = m_entries.size();
    m_entries.clear();
    if (m_debugLog) {
        m_debugLog("DrawerHistory: cleared (was depth=" + std::to_string(was) + ")");
    }
}

}  // namespace mivor::ui
