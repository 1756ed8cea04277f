/*
 * Converts between the cache's stored form and the messages: zstd frames at the shared level,
 * UTF-8 checks on decompressed bytes, and Timestamp to millisecond conversions both ways.
 */
#include "application/usecases/dict_codec.h"

#include "core/errors.h"
#include "core/utf8_code_points.h"
#include "core/zstd_codec.h"

#include <cstddef>
#include <optional>

namespace mivor::app {

namespace {

constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kNanosPerMilli = 1'000'000;

}  // namespace

db::Bytes compressZstd(std::span<const std::uint8_t> bytes) {
    return core::ZstdEncoder(kDictCompressionLevel).convert(bytes);
}

db::Bytes compressZstd(std::string_view bytes) {
    return compressZstd(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

db::Bytes decompressZstd(std::span<const std::uint8_t> bytes) {
    return core::ZstdDecoder().convert(bytes);
}

std::string utf8TextOf(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    // The whole copy is checked, so a malformed body throws instead of being returned as text.
    if (const std::optional<std::size_t> offset = core::firstMalformedUtf8Byte(text)) {
        throw core::FormatException("Invalid UTF-8 at byte " + std::to_string(*offset));
    }
    return text;
}

std::int64_t timestampToMillis(const google::protobuf::Timestamp& timestamp) {
    // Truncating division drops sub-millisecond parts: 1 s and 999 999 ns gives 1000 + 0 = 1000.
    return timestamp.seconds() * kMillisPerSecond + timestamp.nanos() / kNanosPerMilli;
}

google::protobuf::Timestamp millisToTimestamp(std::int64_t millis) {
    // Floor division, so the nanoseconds stay non-negative as a Timestamp
    // requires.
    std::int64_t seconds = millis / kMillisPerSecond;
    std::int64_t remainder = millis % kMillisPerSecond;
    // C++ division truncates toward zero: -1500 gives seconds -1 and remainder -500, adjusted here
    // to seconds -2 and remainder 500, so nanos become 500 000 000.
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
