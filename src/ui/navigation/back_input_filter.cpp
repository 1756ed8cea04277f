/*
 * Turns the mouse back button and Alt+Left into a step back in the navigator. It watches every
 * event the application delivers, but acts only when the top route is a page and the target widget
 * is in the navigator's window. A gesture it acts on is consumed.
 */
#include "ui/navigation/back_input_filter.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace mivor::ui {
namespace {

bool isBackGesture(const QEvent& event) {
    // key: Alt+Left, below, goes back too.
    if (event.type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent&>(event).button() == Qt::BackButton;
    }
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        return key.key() == Qt::Key_Left && key.modifiers() == Qt::AltModifier;
    }
    return false;
}

}  // namespace

BackInputFilter::BackInputFilter(AppNavigator* navigator, QObject* parent)
    : QObject(parent), m_navigator(navigator) {
    // An application-wide filter sees events bound for every object, not only this one's children.
    qApp->installEventFilter(this);
}

bool BackInputFilter::mayGoBack(QObject* watched) const {
    if (m_navigator == nullptr) {
        return false;
    }
    const Route* top = m_navigator->currentRoute();
    if (top == nullptr || top->kind() != RouteKind::page) {
        return false;
    }
    // Another window (a dialog outside the navigator, a tool tip) keeps its
    // keys.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Events for objects that are not widgets fall through untouched.
    return widget != nullptr && widget->window() == m_navigator->window();
}

bool BackInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!isBackGesture(*event) || !mayGoBack(watched)) {
        return false;
    }
    m_navigator->maybePop();
    // Returning true stops delivery, so the focused widget never receives the gesture.
    return true;
}

}  // namespace mivor::ui
