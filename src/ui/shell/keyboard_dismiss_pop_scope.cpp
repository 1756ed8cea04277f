/*
 * Holds one optional child in a vertical layout with no margins or spacing so that the child fills
 * the scope; the unfocus flag is only stored and returned.
 */
#include "ui/shell/keyboard_dismiss_pop_scope.h"

#include <QVBoxLayout>

namespace mivor::ui {

KeyboardDismissPopScope::KeyboardDismissPopScope(QWidget* child, bool unfocus, QWidget* parent)
    : QWidget(parent), m_child(child), m_unfocus(unfocus) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

}  // namespace mivor::ui
