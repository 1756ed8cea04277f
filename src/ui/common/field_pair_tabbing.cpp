/*
 * Moves the focus between two given widgets on Tab and Shift+Tab from inside an event filter. Any
 * other event or key returns false, so the filter passes it on.
 */
#include "ui/common/field_pair_tabbing.h"

#include <QKeyEvent>
#include <QWidget>

namespace mivor::ui {

bool tabWithinFieldPair(QObject* watched, QEvent* event, QWidget* first, QWidget* second) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab reaches widgets as Key_Backtab, so Key_Tab is Tab alone.
    if (watched == first && key->key() == Qt::Key_Tab) {
        second->setFocus(Qt::TabFocusReason);
        // Returning true consumes the key, so the default focus-chain move does not also run.
        return true;
    }
    if (watched == second && key->key() == Qt::Key_Backtab) {
        first->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

}  // namespace mivor::ui
