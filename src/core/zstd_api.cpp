/*
 * Keeps each thread's back end in a thread-local owner and builds ready filters from it. Without
 * an installed back end, making a filter throws a plain Error.
 */
#include "core/zstd_api.h"

#include <algorithm>
#include <new>
#include <utility>

namespace mivor::core {

namespace {
// Each thread has its own slot, so a back end installed on one thread is not seen by others.
// setInstance destroys the one it replaces.
thread_local std::unique_ptr<ZstdApi> tInstance;

ZstdApi& requireInstance() {
    if (tInstance == nullptr) {
        const std::string text = "ZstdApi is not implemented";
        throw Error(text, text);
    }
    return *tInstance;
}
}  // namespace

ZstdError::ZstdError(int code, std::string name)
    : Error("ZstdError: " + std::to_string(code) + ", " + name,
            std::to_string(code) + ", " + name),
      m_code(code),
      m_name(std::move(name)) {}

NativeBuffer allocateNative(std::size_t size) {
    // A size of 0 still allocates one byte, so the pointer is never null.
    NativeBuffer block(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1))));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

ZstdApi* ZstdApi::instance() noexcept { return tInstance.get(); }

void ZstdApi::setInstance(std::unique_ptr<ZstdApi> api) noexcept { tInstance = std::move(api); }

std::unique_ptr<ZstdFilter> makeZstdCompressFilter(int level) {
    std::unique_ptr<ZstdFilter> filter = requireInstance().newZstdCompressFilter(level);
    // If init throws, the unique_ptr frees the new filter.
    filter->init();
    return filter;
}

std::unique_ptr<ZstdFilter> makeZstdDecompressFilter() {
    std::unique_ptr<ZstdFilter> filter = requireInstance().newZstdDecompressFilter();
    filter->init();
    return filter;
}

}  // namespace mivor::core
