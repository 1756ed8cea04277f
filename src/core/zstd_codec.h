#pragma once

// zstd frames from byte lists and back, on the calling thread's back end
// (SqueezeBridgePlugin::registerWith must have run on it). Frames carry a
// content checksum and use no dictionary.

#include "core/byte_sink.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mivor::core {

// Compresses byte lists into zstd frames.
class ZstdEncoder {
public:
    static constexpr int kDefaultLevel = 9;

    explicit ZstdEncoder(int level = kDefaultLevel) : m_level(level) {}

    int level() const noexcept { return m_level; }

    // One complete frame holding `bytes` (an empty input gives a frame with
    // empty content). Throws Error "ZstdApi is not implemented" without a back
    // end, ZstdError for an error of the library.
    std::vector<std::uint8_t> convert(std::span<const std::uint8_t> bytes) const;

    // A sink that compresses the chunks added to it into one frame, handing the
    // frame's bytes to `target` as they come and closing `target` at its own
    // close. After a failure, or once closed, it ignores further calls; a failed
    // close leaves `target` open. `target` must outlive the returned sink.
    // Throws as convert when the filter cannot be made.
    std::unique_ptr<ByteSink> startChunkedConversion(ByteSink& target) const;

private:
    int m_level;
};

// Decompresses zstd frames into byte lists.
class ZstdDecoder {
public:
    // The content of the frames in `bytes`. Throws Error "ZstdApi is not
    // implemented" without a back end, ZstdError for a frame the library
    // rejects (code 22 for a checksum mismatch) and Error "EOF before end of
    // stream: <hint>" when the input ends inside a frame (an empty input too).
    std::vector<std::uint8_t> convert(std::span<const std::uint8_t> bytes) const;

    // A sink that decompresses the chunks added to it; otherwise as
    // ZstdEncoder::startChunkedConversion.
    std::unique_ptr<ByteSink> startChunkedConversion(ByteSink& target) const;
};

}  // namespace mivor::core
