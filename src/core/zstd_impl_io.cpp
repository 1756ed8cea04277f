/*
 * Builds compress and decompress filters, each given a shared owner of the same opened library, so
 * the library stays loaded while any filter lives.
 */
#include "core/zstd_impl.h"

#include "core/zstd_filter_impl.h"

#include <utility>

namespace mivor::core {

ZstdImpl::ZstdImpl(std::shared_ptr<const ZstdLibrary> library) : m_library(std::move(library)) {}

std::unique_ptr<ZstdFilter> ZstdImpl::newZstdCompressFilter(int level) {
    return std::make_unique<ZstdCompressFilterImpl>(m_library, level);
}

std::unique_ptr<ZstdFilter> ZstdImpl::newZstdDecompressFilter() {
    return std::make_unique<ZstdDecompressFilterImpl>(m_library);
}

}  // namespace mivor::core
