// Bottom up, because each layout reads the size hints of the level below
// and tells the level above it changed (updateGeometry); the scroll area
// last, since its page is not in a layout: it takes the page's height for
// its width only when asked.

#include "ui/common/layout_now.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace mivor::ui {
namespace {

void layOutSubtree(QWidget& widget) {
    for (QObject* child : widget.children()) {
        if (child->isWidgetType()) {
            auto& childWidget = static_cast<QWidget&>(*child);
            if (!childWidget.isWindow()) {
                layOutSubtree(childWidget);
            }
        }
    }
    if (QLayout* layout = widget.layout()) {
        layout->activate();
    }
}

}  // namespace

void layOutAncestorsNow(QWidget& widget) {
    if (widget.isWindow()) {
        return;
    }
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(area, &request);
            return;
        }
        if (ancestor->layout() != nullptr) {
            ancestor->layout()->activate();
        }
        if (ancestor->isWindow()) {
            return;
        }
    }
}

void layOutNow(QWidget& widget) {
    layOutSubtree(widget);
    layOutAncestorsNow(widget);
}

}  // namespace mivor::ui
