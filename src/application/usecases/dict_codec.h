#pragma once

// The conversions between the dictionary messages and what the dictionary
// caches store: zstd frames (level 9, content checksum) of bodies and
// responses, UTF-8 bodies checked on the way back, and expiry times in
// milliseconds since the epoch. The codec runs on the calling thread's
// compression back end (installed at the worker's start).

#include "database/rows/bytes.h"

#include <google/protobuf/timestamp.pb.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mivor::app {

// The level of every frame the dictionary caches hold.
inline constexpr int kDictCompressionLevel = 9;

// One zstd frame at level 9 holding `bytes`. Throws what the codec throws
// (no back end, ZstdError).
db::Bytes compressZstd(std::span<const std::uint8_t> bytes);
db::Bytes compressZstd(std::string_view bytes);

// The content of the frames in `bytes`. Throws ZstdError for a damaged frame
// and Error "EOF before end of stream: <hint>" for an empty input.
db::Bytes decompressZstd(std::span<const std::uint8_t> bytes);

// The bytes as UTF-8 text. Throws FormatException "Invalid UTF-8 at byte
// <offset>" when they are malformed.
std::string utf8TextOf(std::span<const std::uint8_t> bytes);

// seconds × 1000 + nanoseconds ÷ 1 000 000 (the sub-millisecond part is
// dropped).
std::int64_t timestampToMillis(const google::protobuf::Timestamp& timestamp);

// The instant as seconds and nanoseconds; nanoseconds are always in
// [0, 1 000 000 000), so an instant before the epoch has negative seconds.
google::protobuf::Timestamp millisToTimestamp(std::int64_t millis);

}  // namespace mivor::app
