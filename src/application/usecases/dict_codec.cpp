#include "application/usecases/dict_codec.h"

#include "core/errors.h"
#include "core/zstd_codec.h"

#include <cstddef>
#include <optional>

namespace mivor::app {

namespace {

constexpr int kCompressionLevel = 9;
constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kNanosPerMilli = 1'000'000;

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence (Unicode's table of well-formed byte sequences: no overlong form,
// no surrogate, nothing above U+10FFFF, nothing truncated), or none.
std::optional<std::size_t> firstMalformedByte(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t secondLow = 0x80;
        std::uint8_t secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                secondLow = 0xA0;
            } else if (lead == 0xED) {
                secondHigh = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                secondLow = 0x90;
            } else if (lead == 0xF4) {
                secondHigh = 0x8F;
            }
        } else {
            return i;
        }
        if (size - i < length || bytes[i + 1] < secondLow || bytes[i + 1] > secondHigh) {
            return i;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return i;
            }
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace

db::Bytes compressZstd(std::span<const std::uint8_t> bytes) {
    return core::ZstdEncoder(kCompressionLevel).convert(bytes);
}

db::Bytes compressZstd(std::string_view bytes) {
    return compressZstd(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

db::Bytes decompressZstd(std::span<const std::uint8_t> bytes) {
    return core::ZstdDecoder().convert(bytes);
}

std::string utf8TextOf(std::span<const std::uint8_t> bytes) {
    if (const std::optional<std::size_t> offset = firstMalformedByte(bytes)) {
        throw core::FormatException("Invalid UTF-8 at byte " + std::to_string(*offset));
    }
    return std::string(bytes.begin(), bytes.end());
}

std::int64_t timestampToMillis(const google::protobuf::Timestamp& timestamp) {
    return timestamp.seconds() * kMillisPerSecond + timestamp.nanos() / kNanosPerMilli;
}

google::protobuf::Timestamp millisToTimestamp(std::int64_t millis) {
    // Floor division, so the nanoseconds stay non-negative as a Timestamp
    // requires.
    std::int64_t seconds = millis / kMillisPerSecond;
    std::int64_t remainder = millis % kMillisPerSecond;
    if (remainder < 0) {
        remainder += kMillisPerSecond;
        --seconds;
    }
    google::protobuf::Timestamp timestamp;
    timestamp.set_seconds(seconds);
    timestamp.set_nanos(static_cast<std::int32_t>(remainder * kNanosPerMilli));
    return timestamp;
}

}  // namespace mivor::app
