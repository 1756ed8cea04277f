/*
 * Reports each turn of a widget's window between portrait and landscape, using event filters on
 * the widget and on its window. The widget's show and reparent events make follow() move the
 * window filter to the widget's current window. The window's resize and polish events make check()
 * compare against the orientation last seen.
 */
#include "ui/common/window_orientation_watch.h"

#include "ui/common/guarded_start.h"

#include <QEvent>

#include <utility>

namespace mivor::ui {

WindowOrientationWatch::WindowOrientationWatch(QWidget* widget, OnTurn onTurn)
    : m_widget(widget), m_window(widget->window()), m_onTurn(std::move(onTurn)), m_landscape(isLandscape(*m_window)) {
    m_widget->installEventFilter(this);
    // The window gets its own filter only when it is another object than the widget, a rule that
    // follow() and the destructor keep.
    if (m_window != m_widget) {
        m_window->installEventFilter(this);
    }
}

WindowOrientationWatch::~WindowOrientationWatch() {
    // m_window turns null once the window is destroyed.
    if (m_window != nullptr && m_window != m_widget) {
        m_window->removeEventFilter(this);
    }
    m_widget->removeEventFilter(this);
}

bool WindowOrientationWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_widget && (type == QEvent::Show || type == QEvent::ParentChange)) {
        follow();
    } else if (watched == m_window && (type == QEvent::Resize || type == QEvent::Polish)) {
        // Polish comes before a window's first layout pass: a window resized
        // while hidden must not first take the other arrangement's minimum
        // size.
        check();
    }
    return QObject::eventFilter(watched, event);
}

void WindowOrientationWatch::follow() {
    QWidget* window = m_widget->window();
    if (window != m_window) {
        if (m_window != nullptr && m_window != m_widget) {
            m_window->removeEventFilter(this);
        }
        m_window = window;
        if (window != m_widget) {
            window->installEventFilter(this);
        }
    }
    check();
}

void WindowOrientationWatch::check() {
    if (m_window == nullptr) {
        return;
    }
    const bool landscape = isLandscape(*m_window);
    // Only a change runs onTurn, so the orientation taken at construction counts as already
    // reported.
    if (landscape == m_landscape) {
        return;
    }
    // Stored before the callback, so a check reentered from onTurn sees no change and stays
    // silent.
    m_landscape = landscape;
    callGuarded([this, landscape] { m_onTurn(landscape); }, "main", "Rearranging for the window's orientation failed");
}

}  // namespace mivor::ui
