#pragma once

// libmpv, opened by name when the first player starts instead of linked.
// Linked, it loads its two hundred or so dependencies (decoders, audio and
// video outputs) into every start of the program, and of every interface test
// process, before anything is spoken; the dynamic loader's work on them was
// most of a start's time.

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <functional>
#include <string>

namespace mivor::ui {

// The entry points the player calls.
struct MpvLibrary {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_command_async) commandAsync = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    decltype(&mpv_stream_cb_add_ro) streamCbAddRo = nullptr;
};

// The library, opened at the first call ("libmpv.so.2", then "libmpv.so")
// and kept for the life of the process. Throws core::PlainException with the
// loader's reason when it cannot be opened or lacks an entry point; the
// failure is remembered. Any thread.
const MpvLibrary& mpvLibrary();

// Opens the library file named as dlopen does: a handle that dlsym reads, or
// null with the reason in `reason`.
using MpvLibraryOpener = std::function<void*(const char* fileName, std::string& reason)>;

// Test seam: while it lives, mpvLibrary() opens the library through
// `opener` at every call instead of once for the process (so a test can
// start the program on a machine without it). The players made meanwhile
// must not outlive it. Interface thread only, with no player starting on
// another thread; scopes do not nest.
class ScopedMpvLibraryOpener {
public:
    explicit ScopedMpvLibraryOpener(MpvLibraryOpener opener);
    ~ScopedMpvLibraryOpener();
    ScopedMpvLibraryOpener(const ScopedMpvLibraryOpener&) = delete;
    ScopedMpvLibraryOpener& operator=(const ScopedMpvLibraryOpener&) = delete;

private:
    friend const MpvLibrary& mpvLibrary();

    MpvLibraryOpener m_opener;
    // What the last call opened.
    MpvLibrary m_library;
};

}  // namespace mivor::ui
