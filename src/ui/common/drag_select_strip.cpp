#include "ui/common/drag_select_strip.h"

#include "ui/common/guarded_start.h"

#include <QApplication>
#include <QEvent>
#include <QLineF>
#include <QMouseEvent>

#include <cmath>
#include <exception>
#include <functional>
#include <utility>

namespace mivor::ui {
namespace {

// How far a press may move and still be a tap.
constexpr double kTapSlop = 18;

// Runs one gesture step of the host from an event handler, which no
// exception may leave.
template <typename... Args>
void runGuarded(const std::function<void(Args...)>& handler, Args... args) {
    if (!handler) {
        return;
    }
    callGuarded([&handler, &args...] { handler(args...); }, "DragSelectStrip", "handler failed");
}

}  // namespace

DragSelectStrip::DragSelectStrip(Handlers handlers, QWidget* parent)
    : QWidget(parent), m_handlers(std::move(handlers)) {
    setObjectName(QStringLiteral("drag_select_overlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    parent->installEventFilter(this);
    followParent();
    raise();
}

bool DragSelectStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        followParent();
    }
    return false;
}

void DragSelectStrip::followParent() {
    setGeometry(0, 0, kWidth, parentWidget()->height());
    raise();
}

// no key: a drag-select strip, no Tab stop: the cards select by their own
// keys, and the page keys scroll.
void DragSelectStrip::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_tapPossible = true;
    m_pressGlobal = event->globalPosition();
    runGuarded(m_handlers.pointerDown, m_pressGlobal);
}

void DragSelectStrip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressed) {
        return;
    }
    const QPointF position = event->globalPosition();
    if (QLineF(m_pressGlobal, position).length() > kTapSlop) {
        m_tapPossible = false;
    }
    if (!m_dragging) {
        // Only vertical movement makes a drag.
        if (std::fabs(position.y() - m_pressGlobal.y()) <= QApplication::startDragDistance()) {
            return;
        }
        m_dragging = true;
        m_tapPossible = false;
        runGuarded(m_handlers.dragStart, position);
    }
    runGuarded(m_handlers.dragUpdate, position);
}

// no key: the drag-select strip's drag or tap (see mousePressEvent).
void DragSelectStrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressed || event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        runGuarded(m_handlers.dragEnd);
    } else if (m_tapPossible) {
        runGuarded(m_handlers.tapUp, event->globalPosition());
    }
}

}  // namespace mivor::ui
