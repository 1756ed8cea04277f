/*
 * Opens libmpv at run time with dlopen and binds each entry point the player needs, by dlsym, into
 * an MpvLibrary table. open() tries the versioned file name first, then the bare one, and yields
 * either the table or a text naming what failed. Without a test scope, mpvLibrary() keeps the real
 * loader's outcome in a function-local static, so a failure is remembered and rethrown at every
 * call. While a ScopedMpvLibraryOpener lives, g_seam points at it, and each call reopens through
 * its opener and stores the table in the scope.
 */
#include "ui/speech/mpv_library_io.h"

#include "core/errors.h"

#include <dlfcn.h>

#include <utility>
#include <variant>

namespace mivor::ui {
namespace {

using Opened = std::variant<MpvLibrary, std::string>;

// Only the first missing symbol is recorded in `missing`, so the message names the earliest miss;
// the remaining binds still run and leave their fields null or set.
template <typename Function>
void bind(void* library, const char* name, Function& target, std::string& missing) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (target == nullptr && missing.empty()) {
        missing = std::string("libmpv lacks ") + name;
    }
}

// The real loader.
void* openFile(const char* fileName, std::string& reason) {
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror can return null when no error is pending, so the reason falls back to "unknown".
        const char* why = dlerror();
        reason = why != nullptr ? why : "unknown";
    }
    return library;
}

Opened open(const MpvLibraryOpener& openLibrary) {
    std::string reason;
    void* library = openLibrary("libmpv.so.2", reason);
    if (library == nullptr) {
        library = openLibrary("libmpv.so", reason);
    }
    if (library == nullptr) {
        return "libmpv could not be opened: " + reason;
    }
    // Kept open for the process: mpv's threads may still run its code while
    // the process ends.
    MpvLibrary mpv;
    std::string missing;
    bind(library, "mpv_create", mpv.create, missing);
    bind(library, "mpv_initialize", mpv.initialize, missing);
    bind(library, "mpv_terminate_destroy", mpv.terminateDestroy, missing);
    bind(library, "mpv_set_option_string", mpv.setOptionString, missing);
    bind(library, "mpv_set_property_async", mpv.setPropertyAsync, missing);
    bind(library, "mpv_get_property", mpv.getProperty, missing);
    bind(library, "mpv_command_async", mpv.commandAsync, missing);
    bind(library, "mpv_wait_event", mpv.waitEvent, missing);
    bind(library, "mpv_set_wakeup_callback", mpv.setWakeupCallback, missing);
    bind(library, "mpv_error_string", mpv.errorString, missing);
    bind(library, "mpv_stream_cb_add_ro", mpv.streamCbAddRo, missing);
    if (!missing.empty()) {
        return missing;
    }
    return mpv;
}

ScopedMpvLibraryOpener* g_seam = nullptr;

const MpvLibrary& openedOrThrow(const Opened& opened) {
    if (const auto* failure = std::get_if<std::string>(&opened)) {
        throw core::PlainException(*failure);
    }
    return std::get<MpvLibrary>(opened);
}

}  // namespace

const MpvLibrary& mpvLibrary() {
    if (g_seam != nullptr) {
        g_seam->m_library = openedOrThrow(open(g_seam->m_opener));
        return g_seam->m_library;
    }
    // Initialised once, thread-safely, by the language's rules for function-local statics; a
    // failed open is cached as well and is never retried.
    static const Opened opened = open(openFile);
    return openedOrThrow(opened);
}

ScopedMpvLibraryOpener::ScopedMpvLibraryOpener(MpvLibraryOpener opener) : m_opener(std::move(opener)) {
    g_seam = this;
}

ScopedMpvLibraryOpener::~ScopedMpvLibraryOpener() {
    g_seam = nullptr;
}

}  // namespace mivor::ui
