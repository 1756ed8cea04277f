#pragma once

// The X server as the interface tests read it: on the application's own
// connection, each request a round trip, so an answer is the server's state
// after everything the program asked of it so far. Shared by the window
// helpers (window_manager.h, window_frames.h); tests use those.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace mivor::test::x_server {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// An xcb reply, freed as xcb wants.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Qt's connection to the X server; null off X (another platform).
xcb_connection_t* connection();

// The root window of the connection's first screen.
xcb_window_t root(xcb_connection_t* x);

// The atom of `name`, made when the server has none yet.
xcb_atom_t atom(xcb_connection_t* x, const char* name);

}  // namespace mivor::test::x_server
