// dlopen/dlsym of libzstd. A failed open or lookup reports the loader's own
// text, so the worker's start-up failure says which file or symbol is missing.

#include "core/zstd_library.h"

#include "core/zstd_api.h"

#include <dlfcn.h>

#include <bit>
#include <string>

namespace mivor::core {

namespace {

// Throws Error with the loader's text as both of its arguments.
[[noreturn]] void raiseLoaderText(const std::string& text) { throw Error(text, text); }

// dlerror returns the latest loader error and clears it, so a second call sees null; when there is
// no text, such as after a null result from a test lookup, the caller's wording is used instead.
std::string takeLoaderText(const std::string& fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

// Fills function-table slots through the locator's lookup, or dlsym when none is set; it only
// borrows the handle and the locator, so it lives no longer than open's locals.
class Binder {
public:
    Binder(void* handle, const ZstdLibraryLocator& locator)
        : m_handle(handle), m_locator(locator) {}

    template <typename Function>
    void bind(Function& slot, const char* name) const {
        dlerror();  // clear a stale text so a null result is reported for this name
        void* symbol =
            m_locator.lookup ? m_locator.lookup(m_handle, name) : dlsym(m_handle, name);
        if (symbol == nullptr) {
            raiseLoaderText(takeLoaderText(std::string("undefined symbol: ") + name));
        }
        // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
        slot = std::bit_cast<Function>(symbol);
    }

private:
    void* m_handle;
    const ZstdLibraryLocator& m_locator;
};

}  // namespace

// Tries the file names in order and keeps the first handle that loads, then binds every function;
// a throw during binding destroys the Handle, whose deleter calls dlclose again.
std::shared_ptr<const ZstdLibrary> ZstdLibrary::open(const ZstdLibraryLocator& locator) {
    Handle handle;
    std::string failures;
    for (const std::string& fileName : locator.fileNames) {
        // RTLD_NOW resolves the library's symbols at load time, so a broken file fails here rather
        // than at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
        handle.reset(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (handle != nullptr) {
            break;
        }
        // Failures are joined with "; ": two failed names give "A; B", each part being the
        // loader's text or "<name>: cannot open" when it gave none.
        failures += (failures.empty() ? "" : "; ") + takeLoaderText(fileName + ": cannot open");
    }
    if (handle == nullptr) {
        // An empty fileNames list loads nothing and records no failure, which is why it gets its
        // own text.
        raiseLoaderText(failures.empty() ? "no zstd library name given" : failures);
    }

    const Binder binder(handle.get(), locator);
    ZstdFunctions f;
    binder.bind(f.versionString, "ZSTD_versionString");
    binder.bind(f.isError, "ZSTD_isError");
    binder.bind(f.getErrorCode, "ZSTD_getErrorCode");
    binder.bind(f.getErrorName, "ZSTD_getErrorName");
    binder.bind(f.createCCtx, "ZSTD_createCCtx");
    binder.bind(f.createDCtx, "ZSTD_createDCtx");
    binder.bind(f.cctxReset, "ZSTD_CCtx_reset");
    binder.bind(f.dctxReset, "ZSTD_DCtx_reset");
    binder.bind(f.cctxSetParameter, "ZSTD_CCtx_setParameter");
    binder.bind(f.cctxLoadDictionary, "ZSTD_CCtx_loadDictionary");
    binder.bind(f.dctxLoadDictionary, "ZSTD_DCtx_loadDictionary");
    binder.bind(f.compressStream2, "ZSTD_compressStream2");
    binder.bind(f.cStreamOutSize, "ZSTD_CStreamOutSize");
    binder.bind(f.decompressStream, "ZSTD_decompressStream");
    binder.bind(f.dStreamOutSize, "ZSTD_DStreamOutSize");
    binder.bind(f.freeCCtx, "ZSTD_freeCCtx");
    binder.bind(f.freeDCtx, "ZSTD_freeDCtx");
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<const ZstdLibrary>(new ZstdLibrary(std::move(handle), f));
}

std::shared_ptr<const ZstdLibrary> ZstdLibrary::forThisThread() {
    // A failed open throws before the assignment and leaves this null, so the thread's next call
    // tries again; filters holding their own shared pointer keep the library open past the
    // thread's exit.
    thread_local std::shared_ptr<const ZstdLibrary> library;
    if (library == nullptr) {
        library = open(ZstdLibraryLocator{});
    }
    return library;
}

std::size_t ZstdLibrary::check(std::size_t result) const {
    // zstd returns error codes inside size_t results; isError tells them apart from sizes before
    // the code and name are read.
    if (m_functions.isError(result) != 0) {
        throw ZstdError(static_cast<int>(m_functions.getErrorCode(result)),
                        m_functions.getErrorName(result));
    }
    return result;
}

// unique_ptr calls this only for a non-null handle.
void ZstdLibrary::CloseHandle::operator()(void* handle) const noexcept { dlclose(handle); }

}  // namespace mivor::core
