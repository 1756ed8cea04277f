/*
 * Serves byte ranges of one shared, unchanging MP3 buffer. Each response points into that buffer
 * and holds a reference that keeps it alive.
 */
#include "ui/speech/memory_audio_source.h"

#include "core/errors.h"

#include <utility>

namespace mivor::ui {

MemoryAudioSource::MemoryAudioSource(std::vector<std::uint8_t> bytes)
    : m_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

StreamAudioResponse MemoryAudioSource::request(std::optional<std::size_t> start, std::optional<std::size_t> end) const {
    const std::size_t from = start.value_or(0);
    const std::size_t to = end.value_or(m_bytes->size());
    // An empty range at the end is allowed. With 10 bytes, request(10, 10) gives a zero-length
    // chunk at offset 10, while request(4, 11) throws.
    if (from > to || to > m_bytes->size()) {
        throw core::ArgumentError("Range " + std::to_string(from) + "-" + std::to_string(to) + " outside " +
                                  std::to_string(m_bytes->size()) + " bytes");
    }
    StreamAudioResponse response;
    response.sourceLength = m_bytes->size();
    response.contentLength = to - from;
    response.offset = from;
    response.contentType = kContentType;
    response.chunk = std::span<const std::uint8_t>(m_bytes->data() + from, to - from);
    response.keepAlive = m_bytes;
    return response;
}

}  // namespace mivor::ui
