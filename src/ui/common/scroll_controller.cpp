/*
 * Keeps a list of weakly held scroll areas so callers can ask which views still exist and whether
 * exactly one vertically scrolling view is attached; a destroyed area turns null in its QPointer,
 * is pruned on attach and detach, and is skipped when the views are listed.
 */
#include "ui/common/scroll_controller.h"

#include <QAbstractScrollArea>

#include <algorithm>

namespace mivor::ui {

ScrollController::ScrollController(QObject* parent) : QObject(parent) {}

ScrollController::~ScrollController() = default;

void ScrollController::attach(QAbstractScrollArea* area) {
    if (area == nullptr) {
        return;
    }
    // Pruning first keeps destroyed views from piling up, since a destroyed area is never
    // detached.
    std::erase_if(m_areas, [](const QPointer<QAbstractScrollArea>& held) { return held.isNull(); });
    if (std::find(m_areas.begin(), m_areas.end(), area) == m_areas.end()) {
        m_areas.emplace_back(area);
    }
}

void ScrollController::detach(QAbstractScrollArea* area) {
    std::erase_if(m_areas, [area](const QPointer<QAbstractScrollArea>& held) {
        return held.isNull() || held.data() == area;
    });
}

std::vector<QAbstractScrollArea*> ScrollController::positions() const {
    std::vector<QAbstractScrollArea*> alive;
    for (const auto& area : m_areas) {
        if (area != nullptr) {
            alive.push_back(area.data());
        }
    }
    return alive;
}

QAbstractScrollArea* ScrollController::singleVerticalView() const {
    return singleVerticalViewOf(positions());
}

QAbstractScrollArea* singleVerticalViewOf(const std::vector<QAbstractScrollArea*>& areas) {
    // An area whose policy is as-needed counts even while no bar shows; only always-off excludes
    // it.
    if (areas.size() != 1 || areas.front() == nullptr ||
        areas.front()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        return nullptr;
    }
    return areas.front();
}

}  // namespace mivor::ui
