#pragma once

// UUID generation (RFC 9562 versions 4 and 7) and the conversion between the
// lower-case 8-4-4-4-12 text that code and messages carry and the 16 bytes the
// database stores.

#include "core/clock.h"
#include "core/utc_time.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mivor::core {

using UuidBytes = std::array<std::uint8_t, 16>;

// A random UUID (version 4): 122 bits from the system's random source.
// Throws PlainException when the random source fails.
std::string uuidV4();

// A time-ordered UUID (version 7) whose time field is the clock's current
// Unix time in whole milliseconds; the other 74 bits are random. UUIDs made at
// increasing milliseconds sort in the same order as texts. Throws
// ArgumentError when the time lies before 1970 or beyond the 48-bit field.
std::string uuidV7(const Clock& clock);

// A version 7 UUID for the given instant, floored to whole milliseconds
// (1 999 µs gives the time field 1). Same failures as uuidV7(clock).
std::string uuidV7At(UtcMicros instant);

// The 16 bytes of a UUID text: every "-" is removed, the rest must be exactly
// 32 hexadecimal digits (either case), read as bytes in order. Throws
// FormatException "Invalid UUID format: <text>" when the length is wrong, and
// "Invalid hexadecimal byte \"xy\" in UUID: <text>" for a pair that is not
// two hexadecimal digits.
UuidBytes parseUuid(std::string_view text);

// The lower-case 8-4-4-4-12 text of 16 bytes.
std::string formatUuid(const UuidBytes& bytes);

// The same for bytes of unchecked length, as read from storage. Throws
// FormatException "UUID must be exactly 16 bytes" for any other length.
std::string formatUuid(std::span<const std::uint8_t> bytes);

}  // namespace mivor::core
