#include "ui/common/layout_insert_batch.h"

#include <QLayout>

namespace mivor::ui {

LayoutInsertBatch::LayoutInsertBatch(QLayout& layout)
    : m_layout(layout), m_wasEnabled(layout.isEnabled()) {
    // A disabled layout ignores the activations each show asks for; the
    // layouts above it stay valid, so those shows cost little.
    m_layout.setEnabled(false);
}

LayoutInsertBatch::~LayoutInsertBatch() {
    QWidget* host = m_layout.parentWidget();
    for (const QPointer<QWidget>& widget : m_widgets) {
        if (widget != nullptr && host != nullptr && widget->parentWidget() == host) {
            widget->show();
        }
    }
    m_layout.setEnabled(m_wasEnabled);
    // The walk Qt makes when a child is shown: each shown layout upwards,
    // innermost first, until a widget without one (a scroll area's viewport)
    // or the window.
    for (QWidget* widget = host;
         widget != nullptr && widget->isVisible() && widget->layout() != nullptr;
         widget = widget->parentWidget()) {
        widget->layout()->activate();
        if (widget->isWindow()) {
            break;
        }
    }
}

void LayoutInsertBatch::hold(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    // Explicitly hidden, so that going into the layout queues no show.
    widget->hide();
    m_widgets.emplace_back(widget);
}

}  // namespace mivor::ui
