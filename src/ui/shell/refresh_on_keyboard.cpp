/*
 * Filters key events for the whole application and turns F5, or R with Ctrl or Meta, into a run of
 * the refresh function. It acts only when the key is aimed at the host's window, the host is
 * visible and the host's route, if it has one, is current. A Flight flag shared with the settle
 * callback allows one refresh at a time. refreshFinished is emitted when a refresh ends, provided
 * the handler still exists.
 */
#include "ui/shell/refresh_on_keyboard.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/route.h"
#include "ui/shell/refresh_run.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <utility>

namespace mivor::ui {

// Shared with the running refresh, which may outlive the handler.
struct RefreshOnKeyboard::Flight {
    bool running = false;
    QPointer<RefreshOnKeyboard> owner;
};

namespace {

constexpr const char* kRefreshOnKeyboardLogger = "RefreshOnKeyboard";

}  // namespace

RefreshOnKeyboard::RefreshOnKeyboard(RefreshFunction refresh, QWidget* host)
    : QObject(host),
      m_refresh(std::move(refresh)),
      m_host(host),
      m_flight(std::make_shared<Flight>()) {
    m_flight->owner = this;
    QCoreApplication::instance()->installEventFilter(this);
}

// The filter is removed only while the application object still exists.
RefreshOnKeyboard::~RefreshOnKeyboard() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

// Either Ctrl or Meta is enough, and other modifiers are not checked, so Ctrl+Shift+R also counts.
bool RefreshOnKeyboard::isRefreshKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_F5) {
        return true;
    }
    return event.key() == Qt::Key_R &&
           (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

bool RefreshOnKeyboard::isRunning() const {
    return m_flight->running;
}

bool RefreshOnKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || !isRefreshKey(*key) || !isForHost(watched)) {
        return false;
    }
    // Accepting the override keeps every shortcut off the key; the press
    // itself is taken here, before the focused control.
    event->accept();
    if (type == QEvent::KeyPress && !m_flight->running) {
        startRefresh();
    }
    return true;
}

// The receiver may be the host window's QWindow or any widget inside the host's top-level window.
bool RefreshOnKeyboard::isForHost(QObject* receiver) const {
    if (!m_host->isVisible()) {
        return false;
    }
    const QWidget* window = m_host->window();
    if (receiver->isWindowType()) {
        if (static_cast<QWindow*>(receiver) != window->windowHandle()) {
            return false;
        }
    } else if (!receiver->isWidgetType() || static_cast<QWidget*>(receiver)->window() != window) {
        return false;
    }
    const Route* route = Route::of(m_host);
    return route == nullptr || route->isCurrent();
}

// The settle callback holds the shared Flight, so it clears running even after the handler is
// deleted. In that case owner is null and no signal is emitted.
void RefreshOnKeyboard::startRefresh() {
    m_flight->running = true;
    auto settle = [flight = m_flight] {
        flight->running = false;
        if (flight->owner != nullptr) {
            emit flight->owner->refreshFinished();
        }
    };
    startGuarded(runThenSettle(m_refresh, std::move(settle)), kRefreshOnKeyboardLogger, "Refresh failed");
}

}  // namespace mivor::ui
