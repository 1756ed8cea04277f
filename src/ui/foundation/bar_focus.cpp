/*
 * Decides, from the application's current focus widget alone, whether a selection bar may hand the
 * keyboard on.
 */
#include "ui/foundation/bar_focus.h"

#include "ui/foundation/navigate_on_keys.h"

#include <QApplication>
#include <QWidget>

namespace mivor::ui {

bool focusGoesWithBar(const QWidget& screen, const QWidget* bar) {
    const QWidget* focused = QApplication::focusWidget();
    // Any one of the four cases suffices; a null bar can match only through the other three.
    return focused == nullptr || focused->window() != screen.window() ||
           qobject_cast<const NavigateOnKeys*>(focused) != nullptr ||
           (bar != nullptr && bar->isAncestorOf(focused));
}

}  // namespace mivor::ui
