#include "ui/speech/mpv_library_io.h"

#include "core/errors.h"

#include <dlfcn.h>

#include <variant>

namespace mivor::ui {
namespace {

using Opened = std::variant<MpvLibrary, std::string>;

template <typename Function>
void bind(void* library, const char* name, Function& target, std::string& missing) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (target == nullptr && missing.empty()) {
        missing = std::string("libmpv lacks ") + name;
    }
}

Opened open() {
    void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        library = dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        const char* reason = dlerror();
        return std::string("libmpv could not be opened: ") + (reason != nullptr ? reason : "unknown");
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

}  // namespace

const MpvLibrary& mpvLibrary() {
    static const Opened opened = open();
    if (const auto* failure = std::get_if<std::string>(&opened)) {
        throw core::PlainException(*failure);
    }
    return std::get<MpvLibrary>(opened);
}

}  // namespace mivor::ui
