#include "ui/common/icon_look_cache.h"

#include <algorithm>
#include <utility>

namespace mivor::ui {

IconLookCache::IconLookCache(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

QIcon IconLookCache::find(const IconLook& look, const std::function<QIcon()>& paint) {
    ++m_uses;
    if (const auto found = m_kept.find(look); found != m_kept.end()) {
        found->second.lastUse = m_uses;
        return found->second.icon;
    }
    QIcon painted = paint();
    if (m_kept.size() >= m_capacity) {
        // A linear search: the store is small, and a miss paints pixmaps,
        // which costs far more.
        const auto oldest = std::min_element(
            m_kept.begin(), m_kept.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        m_kept.erase(oldest);
    }
    m_kept.emplace(look, Kept{painted, m_uses});
    return painted;
}

}  // namespace mivor::ui
