#pragma once

// libzstd opened at run time. The program takes zstd.h for its types only and
// never links the library, so every call goes through this function table.

#include <zstd.h>
#include <zstd_errors.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mivor::core {

// Where the library comes from. The defaults are the production ones; tests
// replace them to see a missing file or symbol.
struct ZstdLibraryLocator {
    // Handed to dlopen in order; the first that loads is used. Debian ships
    // "libzstd.so" only with the -dev package, so the runtime name comes first.
    std::vector<std::string> fileNames{"libzstd.so.1", "libzstd.so"};
    // Looks a symbol up in the opened library, null when absent. Empty: dlsym.
    std::function<void*(void* handle, const char* name)> lookup;
};

// The functions the codec calls.
struct ZstdFunctions {
    decltype(&ZSTD_versionString) versionString = nullptr;
    decltype(&ZSTD_isError) isError = nullptr;
    decltype(&ZSTD_getErrorCode) getErrorCode = nullptr;
    decltype(&ZSTD_getErrorName) getErrorName = nullptr;
    decltype(&ZSTD_createCCtx) createCCtx = nullptr;
    decltype(&ZSTD_createDCtx) createDCtx = nullptr;
    decltype(&ZSTD_CCtx_reset) cctxReset = nullptr;
    decltype(&ZSTD_DCtx_reset) dctxReset = nullptr;
    decltype(&ZSTD_CCtx_setParameter) cctxSetParameter = nullptr;
    decltype(&ZSTD_CCtx_loadDictionary) cctxLoadDictionary = nullptr;
    decltype(&ZSTD_DCtx_loadDictionary) dctxLoadDictionary = nullptr;
    decltype(&ZSTD_compressStream2) compressStream2 = nullptr;
    decltype(&ZSTD_CStreamOutSize) cStreamOutSize = nullptr;
    decltype(&ZSTD_decompressStream) decompressStream = nullptr;
    decltype(&ZSTD_DStreamOutSize) dStreamOutSize = nullptr;
    decltype(&ZSTD_freeCCtx) freeCCtx = nullptr;
    decltype(&ZSTD_freeDCtx) freeDCtx = nullptr;
};

// An opened libzstd with its function table; closes the library when the last
// owner lets go. Immutable after opening, but use it on one thread (the
// per-thread cache is not shared).
class ZstdLibrary {
public:
    // Opens the library and binds all 17 functions. Throws Error carrying the
    // loader's text (dlerror) when no file name loads or a symbol is missing.
    static std::shared_ptr<const ZstdLibrary> open(const ZstdLibraryLocator& locator);

    // The calling thread's library with the default locator, opened at the
    // first call on the thread and kept for its life. Throws as open.
    static std::shared_ptr<const ZstdLibrary> forThisThread();

    const ZstdFunctions& functions() const noexcept { return m_functions; }

    // The library's version text, e.g. "1.5.4".
    std::string version() const { return m_functions.versionString(); }

    // Returns `result` unchanged unless the library calls it an error; then
    // throws ZstdError with the library's code and name.
    std::size_t check(std::size_t result) const;

private:
    struct CloseHandle {
        void operator()(void* handle) const noexcept;
    };
    using Handle = std::unique_ptr<void, CloseHandle>;

    ZstdLibrary(Handle handle, const ZstdFunctions& functions)
        : m_handle(std::move(handle)), m_functions(functions) {}

    Handle m_handle;
    ZstdFunctions m_functions;
};

}  // namespace mivor::core
