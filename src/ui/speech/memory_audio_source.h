#pragma once

// MP3 bytes held in memory, served to the audio player in byte ranges. The
// bytes are shared and never change, so the player's own threads may read
// them while the interface thread drops its copy; they are freed with the
// last copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mivor::ui {

// One answer of MemoryAudioSource::request.
struct StreamAudioResponse {
    bool rangeRequestsSupported = true;
    std::size_t sourceLength = 0;
    std::size_t contentLength = 0;
    std::size_t offset = 0;
    std::string contentType;
    // The bytes [offset, offset + contentLength) as one chunk; valid while
    // this response lives.
    std::span<const std::uint8_t> chunk;
    std::shared_ptr<const std::vector<std::uint8_t>> keepAlive;
};

class MemoryAudioSource {
public:
    static constexpr const char* kContentType = "audio/mpeg";

    explicit MemoryAudioSource(std::vector<std::uint8_t> bytes);

    std::size_t size() const noexcept { return m_bytes->size(); }

    // The bytes from `start` (default 0) up to, not including, `end`
    // (default the byte count). Throws ArgumentError when the range does not
    // lie within the bytes. Any thread.
    StreamAudioResponse request(std::optional<std::size_t> start = std::nullopt,
                                std::optional<std::size_t> end = std::nullopt) const;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

}  // namespace mivor::ui
