#pragma once

// Key and mouse input as a window system delivers it: each event carries its
// own timestamp (milliseconds on the window system's clock) and a held key
// sends auto-repeats. QTest cannot show a press 200 ms after another:
// keyClick sends keys with no timestamp (0) and mouseClick spaces clicks
// 500 ms apart. Mouse input goes through the window, as from a real mouse,
// so two presses within the desktop's double-click interval make a double
// click; keys go to the widget that has the focus.

#include "ui/common/held_control_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointF>
#include <QString>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>

namespace mivor::test {

// Sets the desktop's double-click interval for as long as it lives, so that
// a test of presses timed against it does not depend on the platform's
// default (Qt's is 400 ms, offscreen and under Xvfb alike).
class ScopedDoubleClickInterval {
public:
    explicit ScopedDoubleClickInterval(std::chrono::milliseconds interval)
        : m_before(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(static_cast<int>(interval.count()));
    }
    ~ScopedDoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_before); }

    ScopedDoubleClickInterval(const ScopedDoubleClickInterval&) = delete;
    ScopedDoubleClickInterval& operator=(const ScopedDoubleClickInterval&) = delete;

private:
    int m_before;
};

// The program's filter for held keys, installed on the application as main
// installs it, for as long as this lives.
class ScopedHeldControlKeys {
public:
    ScopedHeldControlKeys() { QCoreApplication::instance()->installEventFilter(&m_filter); }
    ~ScopedHeldControlKeys() { QCoreApplication::instance()->removeEventFilter(&m_filter); }

    ScopedHeldControlKeys(const ScopedHeldControlKeys&) = delete;
    ScopedHeldControlKeys& operator=(const ScopedHeldControlKeys&) = delete;

    ui::HeldControlKeys& filter() { return m_filter; }

private:
    ui::HeldControlKeys m_filter;
};

// The text a key types, as the window system sends it with the key.
inline QString typedTextOf(Qt::Key key) {
    switch (key) {
        case Qt::Key_Space:
            return QStringLiteral(" ");
        case Qt::Key_Return:
            return QStringLiteral("\r");
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        default:
            // A letter types itself, in lower case as without Shift.
            return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(static_cast<char16_t>(key))).toLower() : QString();
    }
}

// A press or release of `key` for the focused widget at `timestamp`.
inline void sendKeyAt(QEvent::Type type, Qt::Key key, ulong timestamp, bool autoRepeat = false) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        ADD_FAILURE() << "no widget has the focus";
        return;
    }
    QKeyEvent event(type, key, Qt::NoModifier, typedTextOf(key), autoRepeat);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(target, &event);
}

// A fresh press and release of `key`, `holdFor` apart.
inline void tapKeyAt(Qt::Key key, ulong pressedAt, ulong holdFor = 60) {
    sendKeyAt(QEvent::KeyPress, key, pressedAt);
    sendKeyAt(QEvent::KeyRelease, key, pressedAt + holdFor);
}

// How a held key's repeats arrive: marked (QKeyEvent::isAutoRepeat); as Qt
// often delivers them on X11, as an unmarked release and press of the same
// instant; or as a window system may send them, as unmarked presses alone,
// with no release between them.
enum class Repeats { marked, unmarkedAsOnX11, pressesAlone };

// The name of a row's way of repeating, for test names.
inline const char* repeatsName(Repeats repeats) {
    switch (repeats) {
        case Repeats::marked:
            return "Marked";
        case Repeats::unmarkedAsOnX11:
            return "UnmarkedAsOnX11";
        case Repeats::pressesAlone:
            return "PressesAlone";
    }
    return "";
}

// A press or release of `key` at `timestamp` as the window system delivers
// it: to the window that has the keyboard, spontaneous, a press offered as a
// shortcut first. The window hands it on through the application (whose
// filters see it) to its focus widget, or to an open pop-up's.
inline void deliverKeyAt(QEvent::Type type, Qt::Key key, ulong timestamp, bool autoRepeat = false) {
    QWindow* window = QGuiApplication::focusWindow();
    if (window == nullptr) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    const QString text = typedTextOf(key);
    if (type == QEvent::KeyPress &&
        qt_sendShortcutOverrideEvent(window, timestamp, key, Qt::NoModifier, text, autoRepeat)) {
        return;
    }
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    event.setTimestamp(timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // sendEvent() would take the spontaneous mark off again.
    QCoreApplication::instance()->notify(window, &event);
}

// How a test's key events reach the program.
enum class Delivery {
    // Straight to the focus widget (sendKeyAt).
    toFocusWidget,
    // As the window system delivers them (deliverKeyAt).
    asWindowSystem,
};

// `key` held down from `pressedAt` for `heldFor`: its fresh press, after
// `delay` a repeat every `every` (a release and a press of one instant, as
// X11 sends them, or a press alone), then its release. `beforeEach` runs before the press,
// each repeat and the release with that event's timestamp: the test lets
// the screen work and moves its clocks on to that time.
inline void holdKeyAt(Qt::Key key, ulong pressedAt, std::chrono::milliseconds heldFor,
                      const std::function<void(ulong timestamp)>& beforeEach,
                      Repeats repeats = Repeats::marked,
                      std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                      std::chrono::milliseconds every = std::chrono::milliseconds(33),
                      Delivery delivery = Delivery::toFocusWidget) {
    const auto send = delivery == Delivery::asWindowSystem ? deliverKeyAt : sendKeyAt;
    const bool marked = repeats == Repeats::marked;
    beforeEach(pressedAt);
    send(QEvent::KeyPress, key, pressedAt, false);
    const ulong releasedAt = pressedAt + static_cast<ulong>(heldFor.count());
    for (ulong at = pressedAt + static_cast<ulong>(delay.count()); at < releasedAt;
         at += static_cast<ulong>(every.count())) {
        beforeEach(at);
        if (repeats != Repeats::pressesAlone) {
            send(QEvent::KeyRelease, key, at, marked);
        }
        send(QEvent::KeyPress, key, at, marked);
    }
    beforeEach(releasedAt);
    send(QEvent::KeyRelease, key, releasedAt, false);
}

// A left click on the middle of `widget` through its window: the press at
// `pressedAt`, the release `holdFor` later.
inline void clickAt(QWidget* widget, ulong pressedAt, ulong holdFor = 60) {
    if (widget == nullptr) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), QPointF(widget->width() / 2.0, widget->height() / 2.0));
    const QPointF global = window->mapToGlobal(local);
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, static_cast<int>(pressedAt));
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, static_cast<int>(pressedAt + holdFor));
}

}  // namespace mivor::test
