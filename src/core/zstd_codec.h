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

class ZstdFilter;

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

// Compresses one byte list after another into frames, each as
// ZstdEncoder::convert makes it, on one library context. A context made for
// a stream of unknown length sets up its full tables (megabytes at level 9),
// which costs far more than compressing a few hundred bytes; reusing it
// leaves that to the first frame. One thread; the back end as ZstdEncoder.
class ZstdFrameEncoder {
public:
    explicit ZstdFrameEncoder(int level = ZstdEncoder::kDefaultLevel);
    ~ZstdFrameEncoder();
    ZstdFrameEncoder(const ZstdFrameEncoder&) = delete;
    ZstdFrameEncoder& operator=(const ZstdFrameEncoder&) = delete;

    // As ZstdEncoder::convert. After a failure the next call starts on a new
    // context.
    std::vector<std::uint8_t> convert(std::span<const std::uint8_t> bytes);

private:
    int m_level;
    // Made at the first frame.
    std::unique_ptr<ZstdFilter> m_filter;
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
