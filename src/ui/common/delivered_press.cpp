/*
 * Keeps the timestamp of the last press seen. A release clears it, and take hands it out once and
 * clears it.
 */
#include "ui/common/delivered_press.h"

#include <QEvent>
#include <QInputEvent>

#include <utility>

namespace mivor::ui {

void DeliveredPress::see(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress:
        // key: KeyPress, above, notes its time the same way.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The cast holds because each of these event types is a QInputEvent.
            m_pressedAt = static_cast<const QInputEvent&>(event).timestamp();
            break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
            m_pressedAt = 0;
            break;
        default:
            break;
    }
}

std::uint64_t DeliveredPress::take() {
    // Resetting to 0 means a second reader of the same press gets 0.
    return std::exchange(m_pressedAt, 0);
}

}  // namespace mivor::ui
