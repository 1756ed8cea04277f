#include "ui/common/scroll_into_view.h"

#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace mivor::ui {

void scrollIntoView(const QWidget& widget, const QRect& box, int above, int below) {
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&widget)) {
            // Mapped afresh for each area: an inner one has just moved it.
            const QPoint top = widget.mapTo(area->widget(), box.topLeft());
            const int x = top.x() + box.width() / 2;
            const int xRoom = box.width() / 2;
            // The bottom first, then the top: all of the box when it fits,
            // else its top.
            area->ensureVisible(x, top.y() + std::max(0, box.height() - 1) + below, xRoom, 0);
            area->ensureVisible(x, top.y() - above, xRoom, 0);
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
}

}  // namespace mivor::ui
