/*
 * Finds the widget under a global point as the user sees it: from the widget Qt reports there it
 * climbs to the first ancestor that is a lens, which answers instead.
 */
#include "ui/common/pointer_lens.h"

#include <QApplication>
#include <QWidget>

namespace mivor::ui {

QWidget* widgetSeenAt(QPointF& position) {
    QWidget* hit = QApplication::widgetAt(position.toPoint());
    for (QWidget* current = hit; current != nullptr; current = current->parentWidget()) {
        if (const auto* lens = dynamic_cast<const PointerLens*>(current)) {
            // If the lens leaves the out-parameter alone, the copy keeps `position` unchanged.
            QPointF untransformed = position;
            QWidget* seen = lens->widgetUnder(position, untransformed);
            position = untransformed;
            return seen;
        }
    }
    return hit;
}

}  // namespace mivor::ui
