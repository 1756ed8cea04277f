/*
 * Builds version 4 and version 7 UUIDs from getrandom bytes and converts between their 16 bytes
 * and their text form. Both generators fill the bytes, stamp the version and variant bits over
 * part of them, and render the result with formatUuid. parseUuid reads the text back and accepts
 * dashes in any position.
 */
#include "core/uuid.h"

#include "core/errors.h"
#include "core/secure_random.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace mivor::core {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// The largest value that fits the 48-bit time field of a version 7 UUID.
constexpr std::int64_t kMaxUnixMillis = (std::int64_t{1} << 48) - 1;

// Writes the version into the high nibble of byte 6 and the RFC variant (10)
// into the top two bits of byte 8.
void stamp(UuidBytes& bytes, std::uint8_t version) {
    // For version 7, byte 6 becomes 0x7? and byte 8 becomes 0x8? to 0xB?. formatUuid shows these
    // as a 13th digit of 7 and a 17th digit of 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
}

std::optional<std::uint8_t> hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace

std::string uuidV4() {
    UuidBytes bytes{};
    fillSecureRandom(bytes);
    stamp(bytes, 4);
    return formatUuid(bytes);
}

std::string uuidV7(const Clock& clock) { return uuidV7At(clock.now()); }

std::string uuidV7At(UtcMicros instant) {
    // Floor division, so an instant before the epoch is reported rather than
    // truncated towards zero into a valid-looking time.
    std::int64_t millis = instant / 1000;
    // Instant -1 truncates to millis 0 with remainder -1, so millis becomes -1 and is rejected
    // below.
    if (instant % 1000 < 0) {
        --millis;
    }
    if (millis < 0 || millis > kMaxUnixMillis) {
        throw ArgumentError("UUID version 7 time out of range: " + std::to_string(instant),
                            "instant");
    }
    UuidBytes bytes{};
    // Only bytes 6..15 need randomness, because bytes 0..5 are overwritten with the time.
    fillSecureRandom(std::span(bytes).subspan(6));
    // The time is stored big-endian, with its most significant byte first, so texts of UUIDs from
    // increasing milliseconds sort in time order.
    for (int i = 5; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis & 0xFF);
        millis >>= 8;
    }
    stamp(bytes, 7);
    return formatUuid(bytes);
}

UuidBytes parseUuid(std::string_view text) {
    std::string digits;
    digits.reserve(32);
    // Dashes are dropped wherever they appear and however many there are, so both the 36-character
    // form and 32 bare digits parse.
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c != '-'; });
    if (digits.size() != 32) {
        throw FormatException("Invalid UUID format: " + std::string(text));
    }
    UuidBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto high = hexValue(digits[2 * i]);
        const auto low = hexValue(digits[2 * i + 1]);
        if (!high || !low) {
            throw FormatException("Invalid hexadecimal byte \"" + digits.substr(2 * i, 2) +
                                  "\" in UUID: " + std::string(text));
        }
        bytes[i] = static_cast<std::uint8_t>((*high << 4) | *low);
    }
    return bytes;
}

std::string formatUuid(const UuidBytes& bytes) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 produce the 8-4-4-4-12 groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string formatUuid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 16) {
        throw FormatException("UUID must be exactly 16 bytes");
    }
    UuidBytes fixed{};
    std::copy(bytes.begin(), bytes.end(), fixed.begin());
    return formatUuid(fixed);
}

}  // namespace mivor::core
