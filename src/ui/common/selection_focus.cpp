/*
 * Hands a screen's keyboard focus to the nearest enabled, Tab-focusable tap target enclosing it,
 * or clears the focus when there is none.
 */
#include "ui/common/selection_focus.h"

#include "ui/common/tap_target.h"

#include <QWidget>

namespace mivor::ui {

void settleFocusForSelection(QWidget& screen) {
    QWidget* focused = screen.window()->focusWidget();
    if (focused == nullptr || !screen.isAncestorOf(focused)) {
        return;
    }
    for (QWidget* around = focused; around != nullptr && around != &screen; around = around->parentWidget()) {
        if (isTapTarget(*around) && around->isEnabled() && (around->focusPolicy() & Qt::TabFocus) != 0) {
            // The focused widget can qualify itself, and then it keeps the focus untouched.
            if (around != focused) {
                around->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
    }
    focused->clearFocus();
}

}  // namespace mivor::ui
