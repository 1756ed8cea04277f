#pragma once

// A silent MP3 made in the test: MPEG-1 Layer III frames of 417 bytes
// (128 kbit/s, 44.1 kHz, no padding: header FF FB 90 64) with a zero
// payload, 26 ms of silence each.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mivor::test {

inline std::vector<std::uint8_t> silentMp3(std::size_t frames = 10) {
    constexpr std::size_t kFrameBytes = 417;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames * kFrameBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x64});
        bytes.resize(bytes.size() + kFrameBytes - 4, 0);
    }
    return bytes;
}

}  // namespace mivor::test
