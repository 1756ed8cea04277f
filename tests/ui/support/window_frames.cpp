// Places are read from the X server through window_manager.h; the marker
// round trip and the moves and resizes from outside go to the server on the
// application's own connection (x_server.h).

#include "window_frames.h"

#include "settle.h"
#include "window_manager.h"
#include "x_server.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace mivor::test {
namespace {

// Sees the marker's property change come through Qt's handling of X events,
// which handles them in the order the server sent them.
class MarkerWatch final : public QAbstractNativeEventFilter {
public:
    // Watches only while it lives: it installs itself as a native filter here and removes itself
    // when destroyed.
    MarkerWatch(xcb_window_t window, xcb_atom_t atom) : m_window(window), m_atom(atom) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MarkerWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    MarkerWatch(const MarkerWatch&) = delete;
    MarkerWatch& operator=(const MarkerWatch&) = delete;

    bool seen() const { return m_seen; }

    // Never consumes an event, since it always returns false. Masking with 0x7f clears the bit
    // that marks events sent by another client, so both kinds count. Once seen, m_seen stays true.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            m_seen = m_seen || (property->window == m_window && property->atom == m_atom);
        }
        return false;
    }

private:
    xcb_window_t m_window;
    xcb_atom_t m_atom;
    bool m_seen = false;
};

}  // namespace

// Without geometry from the server, both fields are Qt's geometry, so the client area and frame
// are equal.
WindowPlace windowPlace(const QWidget& window) {
    if (const std::optional<ShownGeometry> shown = shownGeometry(window)) {
        return {shown->client, shown->frame};
    }
    return {window.geometry(), window.geometry()};
}

// With no X connection or no native window this is true. On X it is false when the server's
// geometry cannot be read.
bool windowSystemAgrees(const QWidget& window) {
    if (x_server::connection() == nullptr || window.windowHandle() == nullptr) {
        return true;
    }
    const std::optional<ShownGeometry> shown = shownGeometry(window);
    return shown && shown->client == window.geometry();
}

bool handledEverythingSent(const QWidget& window, int boundMs) {
    xcb_connection_t* connection = x_server::connection();
    if (connection == nullptr || window.windowHandle() == nullptr) {
        return true;
    }
    // A property change on the program's own window makes the server send a PropertyNotify back.
    // The server sends events in order, so once this one arrives, every earlier event has reached
    // Qt.
    const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
    const xcb_atom_t atom = x_server::atom(connection, "_MIVOR_TEST_MARKER");
    const MarkerWatch watch(id, atom);
    const std::uint32_t value = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(connection);
    // qWaitFor keeps processing events while it waits, which is what lets the filter see the
    // notify.
    return QTest::qWaitFor([&watch] { return watch.seen(); }, boundMs);
}

namespace {

// Where `windows` stand once Qt has handled what the server sent; absent
// while one of them has not caught up.
std::optional<std::vector<QRect>> caughtUpPlaces(const std::vector<const QWidget*>& windows, int boundMs) {
    // One marker round trip on the first window is enough, because a single connection orders all
    // the server's events. The second settle then runs the program's reactions to them.
    settle();
    if (!windows.empty() && !handledEverythingSent(*windows.front(), boundMs)) {
        return std::nullopt;
    }
    settle();
    const bool framed = windowManagerRunning();
    std::vector<QRect> places;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QWidget& shown = *windows[i];
        if (!shown.isVisible() || shown.windowHandle() == nullptr || !shown.windowHandle()->isExposed() ||
            !windowSystemAgrees(shown)) {
            return std::nullopt;
        }
        const WindowPlace place = windowPlace(shown);
        // Where a window manager runs, every window after the first must have a frame distinct
        // from its client area; one without a frame means it is not yet framed.
        if (i > 0 && framed && place.frame == place.client) {
            return std::nullopt;
        }
        // Client and frame are pushed for each window in turn, so two lists are equal only when
        // every window stands still.
        places.push_back(place.client);
        places.push_back(place.frame);
    }
    return places;
}

}  // namespace

bool waitForWindowSystem(const std::vector<const QWidget*>& windows, const std::function<bool()>& also,
                         int boundMs) {
    // Each poll makes two full catch-ups. It succeeds only when both give the same places and
    // `also` holds between them.
    return QTest::qWaitFor(
        [&] {
            // `also` is asked between the two looks, so what it read of the
            // server is what both looks saw.
            const std::optional<std::vector<QRect>> before = caughtUpPlaces(windows, boundMs);
            if (!before || !also()) {
                return false;
            }
            const std::optional<std::vector<QRect>> after = caughtUpPlaces(windows, boundMs);
            return after && *after == *before;
        },
        boundMs);
}

void moveFromOutside(QWidget& window, QPoint by) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    // Without an X server, the window is moved through Qt's platform window instead.
    if (x_server::connection() == nullptr) {
        handle->setPosition(handle->position() + by);
        return;
    }
    // The move starts from the server's client position. If that cannot be read, the window stays
    // put.
    if (const std::optional<ShownGeometry> shown = shownGeometry(window)) {
        moveFromOutsideTo(window, shown->client.topLeft() + by);
    }
}

void moveFromOutsideTo(QWidget& window, QPoint client) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    xcb_connection_t* connection = x_server::connection();
    if (connection == nullptr) {
        handle->setPosition(client);
        return;
    }
    // X coordinates are signed 16-bit values sent in 32-bit words.
    const std::uint32_t place[] = {static_cast<std::uint32_t>(client.x()), static_cast<std::uint32_t>(client.y())};
    // The configure request goes straight to the server for the native window, bypassing Qt, which
    // hears of the change only through the server's events.
    xcb_configure_window(connection, static_cast<xcb_window_t>(handle->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(connection);
}

void resizeFromOutside(QWidget& window, QSize size) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    xcb_connection_t* connection = x_server::connection();
    if (connection == nullptr) {
        handle->resize(size);
        return;
    }
    const std::uint32_t extent[] = {static_cast<std::uint32_t>(size.width()), static_cast<std::uint32_t>(size.height())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(handle->winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, extent);
    xcb_flush(connection);
}

void maximise(QWidget& window) {
    // On an X server with no window manager, the screen's available geometry is set directly. A
    // widget without a screen is left as it is.
    if (x_server::connection() != nullptr && !windowManagerRunning()) {
        if (const QScreen* screen = window.screen()) {
            window.setGeometry(screen->availableGeometry());
        }
        return;
    }
    window.showMaximized();
}

}  // namespace mivor::test
