/*
 * Wraps an optional child in a margin-free layout and turns an Escape press, not auto-repeated,
 * that reaches this widget into a guarded call of the stored callback.
 */
#include "ui/shell/pop_on_escape.h"

#include "ui/common/guarded_start.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {

PopOnEscape::PopOnEscape(std::function<void()> onEscape, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onEscape(std::move(onEscape)), m_child(child) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

void PopOnEscape::keyPressEvent(QKeyEvent* event) {
    // Repeats are passed on so that holding Escape calls the callback once. Other keys go to
    // QWidget's default handling, which lets them travel on to the parent.
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    callGuarded(m_onEscape, "PopOnEscape", "Escape handler failed");
}

}  // namespace mivor::ui
