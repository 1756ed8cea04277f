/*
 * Keeps a route's back-navigation entries in the order they were added, each with a callback that
 * runs when the entry is removed. Ids count up from 1. popEntry removes the newest entry through
 * removeEntry, so both paths run the same callback.
 */
#include "ui/common/local_history.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace mivor::ui {

LocalHistory::LocalHistory(QWidget* route) : QObject(route) {
    setObjectName(QStringLiteral("localHistory"));
}

// Each level checks only its direct children, so the nearest route's history wins over one further
// up.
LocalHistory* LocalHistory::of(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (auto* history = current->findChild<LocalHistory*>(QString(), Qt::FindDirectChildrenOnly)) {
            return history;
        }
    }
    return nullptr;
}

int LocalHistory::addEntry(std::function<void()> onRemove) {
    const int id = m_nextId++;
    m_entries.push_back(Entry{id, std::move(onRemove)});
    return id;
}

void LocalHistory::removeEntry(int id) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [id](const Entry& entry) { return entry.id == id; });
    if (found == m_entries.end()) {
        return;
    }
    // Out of the list before the callback, which may add or remove entries.
    std::function<void()> onRemove = std::move(found->onRemove);
    m_entries.erase(found);
    // An entry added with an empty callback is removed without running anything.
    if (onRemove) {
        onRemove();
    }
}

bool LocalHistory::popEntry() {
    if (m_entries.empty()) {
        return false;
    }
    removeEntry(m_entries.back().id);
    return true;
}

}  // namespace mivor::ui
