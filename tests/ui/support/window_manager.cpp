// Reads the X server through Qt's own connection (every request a round
// trip, so the answer is the server's state after all the program asked of
// it so far), and falls back to Qt's geometry off X.

#include "window_manager.h"

#include "settle.h"
#include "x_server.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <sstream>

namespace mivor::test {
namespace {

using x_server::ReplyPtr;
using x_server::connection;

// The window a window's WINDOW property names, or none.
xcb_window_t windowProperty(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property) {
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (reply == nullptr || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

std::optional<ShownGeometry> xGeometry(xcb_connection_t* x, xcb_window_t client) {
    const ReplyPtr<xcb_get_geometry_reply_t> own(xcb_get_geometry_reply(x, xcb_get_geometry(x, client), nullptr));
    if (own == nullptr) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, client, own->root, 0, 0), nullptr));
    if (origin == nullptr) {
        return std::nullopt;
    }
    ShownGeometry shown;
    shown.client = QRect(origin->dst_x, origin->dst_y, own->width, own->height);
    // The frame is the client's ancestor just below the root: the client
    // itself where no window manager reparented it. Every window up the way
    // must be mapped for the client to be seen.
    shown.viewable = true;
    xcb_window_t top = client;
    for (;;) {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, top), nullptr));
        if (attributes == nullptr) {
            return std::nullopt;
        }
        shown.viewable = shown.viewable && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (top == client) {
            shown.overrideRedirect = attributes->override_redirect != 0;
        }
        const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, top), nullptr));
        if (tree == nullptr) {
            return std::nullopt;
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        top = tree->parent;
    }
    shown.framed = top != client;
    const ReplyPtr<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(x, xcb_get_geometry(x, top), nullptr));
    if (frame == nullptr) {
        return std::nullopt;
    }
    // A window's x and y are those of its border's outer corner.
    const int border = 2 * frame->border_width;
    shown.frame = QRect(frame->x, frame->y, frame->width + border, frame->height + border);
    return shown;
}

std::string describe(const QRect& rect) {
    std::ostringstream text;
    text << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    return text.str();
}

std::string describe(const QWindow* window) {
    if (window == nullptr) {
        return "no window";
    }
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString() +
                   "' titled \"" + widget->windowTitle().toStdString() + "\"";
        }
    }
    return "window '" + window->objectName().toStdString() + "'";
}

// Whether the program has had the events of that place: its resize and
// move events carry the client area. Qt's frameGeometry() is no such
// event: Qt works the frame out when asked and keeps it, and has been seen
// to keep the frameless answer it gave before the window manager framed the
// window, for good; so the frame is read from the X server.
bool qtAgrees(const QWidget& window, const ShownGeometry& shown) {
    return window.geometry() == shown.client;
}

}  // namespace

std::string describe(const ShownGeometry& geometry) {
    return "client " + describe(geometry.client) + ", frame " + describe(geometry.frame) +
           (geometry.framed ? ", framed" : ", not framed") + (geometry.viewable ? ", viewable" : ", not viewable");
}

bool onX() {
    return connection() != nullptr;
}

bool windowManagerRunning() {
    xcb_connection_t* x = connection();
    if (x == nullptr) {
        return false;
    }
    const xcb_atom_t check = x_server::atom(x, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t supporting = windowProperty(x, x_server::root(x), check);
    return supporting != XCB_WINDOW_NONE && windowProperty(x, supporting, check) == supporting;
}

std::optional<ShownGeometry> shownGeometry(const QWidget& widget) {
    const QWidget* window = widget.window();
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->handle() == nullptr) {
        return std::nullopt;
    }
    if (xcb_connection_t* x = connection()) {
        return xGeometry(x, static_cast<xcb_window_t>(handle->winId()));
    }
    ShownGeometry shown;
    shown.client = window->geometry();
    // The native window's margins: QWidget's frameGeometry() follows them
    // only at a move.
    shown.frame = window->geometry().marginsAdded(handle->frameMargins());
    shown.framed = shown.frame != shown.client;
    shown.viewable = window->isVisible();
    shown.overrideRedirect = window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip;
    return shown;
}

::testing::AssertionResult waitUntilActive(const QWidget& widget) {
    const QWidget* window = widget.window();
    const auto hasTheKeyboard = [window] {
        return window->windowHandle() != nullptr && QGuiApplication::focusWindow() == window->windowHandle();
    };
    if (QTest::qWaitFor(hasTheKeyboard, kUiWaitMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(window->windowHandle()) << " did not get the keyboard within "
                                         << kUiWaitMs << " ms; it is with "
                                         << describe(QGuiApplication::focusWindow());
}

::testing::AssertionResult waitForShownGeometry(const QWidget& widget,
                                                const std::function<bool(const ShownGeometry&)>& condition,
                                                const std::string& what) {
    const QWidget* window = widget.window();
    std::optional<ShownGeometry> last;
    const bool came = QTest::qWaitFor(
        [&] {
            last = shownGeometry(*window);
            return last.has_value() && condition(*last) && qtAgrees(*window, *last);
        },
        kUiWaitMs);
    if (came) {
        // What the program does on its resize and move events runs now.
        settle();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << describe(window->windowHandle()) << ": " << what << " did not come within " << kUiWaitMs
            << " ms; shown: " << (last ? describe(*last) : std::string("no native window")) << "; Qt has client "
            << describe(window->geometry()) << ", frame " << describe(window->frameGeometry());
    return failure;
}

::testing::AssertionResult waitUntilSettled(const QWidget& widget) {
    const bool managed = windowManagerRunning();
    return waitForShownGeometry(
        widget,
        [managed](const ShownGeometry& shown) {
            return shown.viewable && (shown.framed || shown.overrideRedirect || !managed);
        },
        managed ? "shown in a window manager's frame" : "shown");
}

::testing::AssertionResult waitForClientSize(const QWidget& widget, QSize size) {
    std::ostringstream what;
    what << "a client area of " << size.width() << "x" << size.height();
    return waitForShownGeometry(
        widget, [size](const ShownGeometry& shown) { return shown.viewable && shown.client.size() == size; },
        what.str());
}

}  // namespace mivor::test
