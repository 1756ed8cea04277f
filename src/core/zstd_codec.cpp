// The converters: a chunked sink drives one filter, lending each output block
// to its target without copying; convert collects the blocks into one list.

#include "core/zstd_codec.h"

#include "core/zstd_api.h"

#include <utility>

namespace mivor::core {

namespace {

// Drives a filter: each added chunk is handed over and drained with
// ZSTD_e_continue; the close ends the stream. A failure closes the sink.
class ZstdFilterSink final : public ByteSink {
public:
    ZstdFilterSink(std::unique_ptr<ZstdFilter> filter, ByteSink& target)
        : m_filter(std::move(filter)), m_target(target) {}

    void add(std::span<const std::uint8_t> chunk) override {
        if (m_closed) {
            return;
        }
        m_empty = false;
        guarded([&] {
            m_filter->process(chunk);
            drain(false, false);
        });
    }

    void close() override {
        if (m_closed) {
            return;
        }
        guarded([&] {
            if (m_empty) {
                // Without any input the library would make no frame (and the
                // decoder would not notice the missing one).
                m_filter->process({});
            }
            drain(true, true);
        });
        finish();
        m_target.close();
    }

private:
    template <typename Body>
    void guarded(const Body& body) {
        try {
            body();
        } catch (...) {
            finish();
            throw;
        }
    }

    void drain(bool flush, bool end) {
        while (const auto block = m_filter->processd(flush, end)) {
            m_target.add(*block);
        }
    }

    // Closed for good; the library's context goes at once, not with the sink.
    void finish() noexcept {
        m_closed = true;
        m_filter.reset();
    }

    std::unique_ptr<ZstdFilter> m_filter;
    ByteSink& m_target;
    bool m_closed = false;
    bool m_empty = true;
};

// Appends every chunk to one list.
class BufferSink final : public ByteSink {
public:
    void add(std::span<const std::uint8_t> chunk) override {
        m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    }
    void close() override {}

    std::vector<std::uint8_t> take() noexcept { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> runConversion(std::unique_ptr<ByteSink> sink, BufferSink& buffer,
                                        std::span<const std::uint8_t> bytes) {
    sink->add(bytes);
    sink->close();
    return buffer.take();
}

}  // namespace

std::vector<std::uint8_t> ZstdEncoder::convert(std::span<const std::uint8_t> bytes) const {
    BufferSink buffer;
    return runConversion(startChunkedConversion(buffer), buffer, bytes);
}

std::unique_ptr<ByteSink> ZstdEncoder::startChunkedConversion(ByteSink& target) const {
    return std::make_unique<ZstdFilterSink>(makeZstdCompressFilter(m_level), target);
}

ZstdFrameEncoder::ZstdFrameEncoder(int level) : m_level(level) {}

ZstdFrameEncoder::~ZstdFrameEncoder() = default;

std::vector<std::uint8_t> ZstdFrameEncoder::convert(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> frame;
    try {
        if (m_filter) {
            m_filter->init();
        } else {
            m_filter = makeZstdCompressFilter(m_level);
        }
        // The calls ZstdFilterSink makes for one add and its close, so the
        // frame is the one convert makes.
        m_filter->process(bytes);
        for (const bool end : {false, true}) {
            while (const auto block = m_filter->processd(end, end)) {
                frame.insert(frame.end(), block->begin(), block->end());
            }
        }
    } catch (...) {
        m_filter.reset();
        throw;
    }
    return frame;
}

std::vector<std::uint8_t> ZstdDecoder::convert(std::span<const std::uint8_t> bytes) const {
    BufferSink buffer;
    return runConversion(startChunkedConversion(buffer), buffer, bytes);
}

std::unique_ptr<ByteSink> ZstdDecoder::startChunkedConversion(ByteSink& target) const {
    return std::make_unique<ZstdFilterSink>(makeZstdDecompressFilter(), target);
}

}  // namespace mivor::core
