// X11 answers are read on the application's own connection to the server,
// each a round trip; the frame is the client window's ancestor that is a
// child of the root window (the window manager's frame), or the client
// window itself when nothing reparented it.

#include "window_frames.h"

#include "settle.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace mivor::test {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Sees the marker's property change come through Qt's handling of X events,
// which handles them in the order the server sent them.
class MarkerWatch final : public QAbstractNativeEventFilter {
public:
    MarkerWatch(xcb_window_t window, xcb_atom_t atom) : m_window(window), m_atom(atom) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MarkerWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    MarkerWatch(const MarkerWatch&) = delete;
    MarkerWatch& operator=(const MarkerWatch&) = delete;

    bool seen() const { return m_seen; }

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

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::optional<QRect> clientOnServer(xcb_connection_t* connection, xcb_window_t window) {
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, rootOf(connection), 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The ancestor of `window` that is a child of the root window.
xcb_window_t topAncestor(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_window_t root = rootOf(connection);
    xcb_window_t current = window;
    for (;;) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            return current;
        }
        current = tree->parent;
    }
}

std::optional<QRect> frameOnServer(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_window_t frame = topAncestor(connection, window);
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
    if (!geometry) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

}  // namespace

WindowPlace windowPlace(const QWidget& window) {
    if (xcb_connection_t* connection = xConnection(); connection != nullptr && window.windowHandle() != nullptr) {
        const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
        const std::optional<QRect> client = clientOnServer(connection, id);
        const std::optional<QRect> frame = frameOnServer(connection, id);
        if (client && frame) {
            return {*client, *frame};
        }
    }
    const QMargins margins = window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    return {window.geometry(), window.geometry().marginsAdded(margins)};
}

bool windowSystemAgrees(const QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr || window.windowHandle() == nullptr) {
        return true;
    }
    const std::optional<QRect> client =
        clientOnServer(connection, static_cast<xcb_window_t>(window.windowHandle()->winId()));
    return client && *client == window.geometry();
}

bool handledEverythingSent(const QWidget& window, int boundMs) {
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr || window.windowHandle() == nullptr) {
        return true;
    }
    const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
    const xcb_atom_t atom = atomNamed(connection, "_MIVOR_TEST_MARKER");
    const MarkerWatch watch(id, atom);
    const std::uint32_t value = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(connection);
    return QTest::qWaitFor([&watch] { return watch.seen(); }, boundMs);
}

namespace {

// Where `windows` stand once Qt has handled what the server sent; absent
// while one of them has not caught up.
std::optional<std::vector<QRect>> caughtUpPlaces(const std::vector<const QWidget*>& windows, int boundMs) {
    settle();
    if (!windows.empty() && !handledEverythingSent(*windows.front(), boundMs)) {
        return std::nullopt;
    }
    settle();
    const bool framed = windowManagerRuns();
    std::vector<QRect> places;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QWidget& shown = *windows[i];
        if (!shown.isVisible() || shown.windowHandle() == nullptr || !shown.windowHandle()->isExposed() ||
            !windowSystemAgrees(shown)) {
            return std::nullopt;
        }
        const WindowPlace place = windowPlace(shown);
        if (i > 0 && framed && place.frame == place.client) {
            return std::nullopt;
        }
        places.push_back(place.client);
        places.push_back(place.frame);
    }
    return places;
}

}  // namespace

bool waitForWindowSystem(const std::vector<const QWidget*>& windows, const std::function<bool()>& also,
                         int boundMs) {
    return QTest::qWaitFor(
        [&] {
            const std::optional<std::vector<QRect>> before = caughtUpPlaces(windows, boundMs);
            if (!before) {
                return false;
            }
            const std::optional<std::vector<QRect>> after = caughtUpPlaces(windows, boundMs);
            return after && *after == *before && also();
        },
        boundMs);
}

bool windowManagerRuns() {
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_atom_t atom = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, rootOf(connection), atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) >= static_cast<int>(sizeof(xcb_window_t));
}

void moveFromOutside(QWidget& window, QPoint by) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr) {
        handle->setPosition(handle->position() + by);
        return;
    }
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const std::optional<QRect> client = clientOnServer(connection, id);
    if (!client) {
        return;
    }
    const QPoint to = client->topLeft() + by;
    const std::uint32_t place[] = {static_cast<std::uint32_t>(to.x()), static_cast<std::uint32_t>(to.y())};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(connection);
}

void resizeFromOutside(QWidget& window, QSize size) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    xcb_connection_t* connection = xConnection();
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
    if (xConnection() != nullptr && !windowManagerRuns()) {
        if (const QScreen* screen = window.screen()) {
            window.setGeometry(screen->availableGeometry());
        }
        return;
    }
    window.showMaximized();
}

}  // namespace mivor::test
