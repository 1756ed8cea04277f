#pragma once

#include "core/zstd_library.h"

namespace mivor::core {

// Installs the compression back end of the calling thread. Every thread that
// compresses calls it once at its start.
class SqueezeBridgePlugin {
public:
    // Opens libzstd (once per thread), installs a ZstdImpl over it as the
    // thread's ZstdApi::instance and writes "ZSTD_versionString: <version>"
    // and a line feed to standard output. Throws Error with the loader's text
    // when the library or one of its functions is missing; then nothing is
    // installed or written.
    static void registerWith();

    // The same with a library found through `locator`, opened afresh.
    static void registerWith(const ZstdLibraryLocator& locator);
};

}  // namespace mivor::core
