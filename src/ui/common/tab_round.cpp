/*
 * Collects a container's Tab stops by walking the window's circular focus chain, and moves the
 * focus round them. tabStopsWithin builds the list and focusRound steps through it. focusRound
 * keeps no state between calls: it finds its place from the application's focus widget each time.
 */
#include "ui/common/tab_round.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace mivor::ui {

std::vector<QWidget*> tabStopsWithin(const QWidget& container) {
    std::vector<QWidget*> stops;
    // The chain is a ring, so the walk ends on coming back to the container. Widgets outside the
    // container are skipped rather than ending the walk, so the whole ring is scanned.
    for (QWidget* widget = container.nextInFocusChain(); widget != nullptr && widget != &container;
         widget = widget->nextInFocusChain()) {
        if (container.isAncestorOf(widget) && widget->isVisibleTo(&container) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            stops.push_back(widget);
        }
    }
    return stops;
}

QWidget* focusRound(const std::vector<QWidget*>& stops, bool next) {
    if (stops.empty()) {
        return nullptr;
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    QWidget* target = nullptr;
    if (at == stops.end()) {
        target = next ? stops.front() : stops.back();
    } else if (next) {
        // With stops A, B, C and the focus on C, next wraps to A; back from A gives C.
        target = std::next(at) == stops.end() ? stops.front() : *std::next(at);
    } else {
        target = at == stops.begin() ? stops.back() : *std::prev(at);
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return target;
}

}  // namespace mivor::ui
