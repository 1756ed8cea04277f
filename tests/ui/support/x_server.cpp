/*
 * Reaches the X server on Qt's own xcb connection: connection() finds it, and root() and atom()
 * work on a connection it returned.
 */
#include "x_server.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstring>

namespace mivor::test::x_server {

xcb_connection_t* connection() {
    if (qGuiApp == nullptr) {
        return nullptr;
    }
    // Off the xcb platform Qt gives no X11 interface, so the answer is null there.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t root(xcb_connection_t* x) {
    return xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    // A failed request gives no reply; XCB_ATOM_NONE then reports it, which windowManagerRunning
    // reads as no window manager.
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace mivor::test::x_server
