#pragma once

#include "core/zstd_api.h"
#include "core/zstd_library.h"

#include <memory>

namespace mivor::core {

// The back end over libzstd: makes filters bound to one opened library.
class ZstdImpl final : public ZstdApi {
public:
    explicit ZstdImpl(std::shared_ptr<const ZstdLibrary> library);

    std::unique_ptr<ZstdFilter> newZstdCompressFilter(int level) override;
    std::unique_ptr<ZstdFilter> newZstdDecompressFilter() override;

    const ZstdLibrary& library() const noexcept { return *m_library; }

private:
    std::shared_ptr<const ZstdLibrary> m_library;
};

}  // namespace mivor::core
