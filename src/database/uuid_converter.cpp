#include "database/uuid_converter.h"

#include "core/errors.h"

#include <cstddef>
#include <cstdint>

namespace mivor::db {

namespace {

constexpr std::size_t kUuidBytes = 16;

// -1 for anything but 0-9, a-f, A-F: no sign, no blank, no prefix.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

Bytes UuidConverter::toBytes(std::string_view text) {
    std::string digits;
    digits.reserve(2 * kUuidBytes);
    for (const char c : text) {
        if (c != '-') {
            digits += c;
        }
    }
    if (digits.size() != 2 * kUuidBytes) {
        throw core::ArgumentError("Invalid UUID format: " + std::string(text));
    }
    Bytes bytes(kUuidBytes);
    for (std::size_t i = 0; i < kUuidBytes; ++i) {
        const int high = hexDigit(digits[2 * i]);
        const int low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw core::FormatException("Invalid hexadecimal byte \"" + digits.substr(2 * i, 2) +
                                        "\" in UUID " + std::string(text));
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::string UuidConverter::fromBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    fromBytes(bytes, text);
    return text;
}

void UuidConverter::fromBytes(std::span<const std::uint8_t> bytes, std::string& text) {
    if (bytes.size() != kUuidBytes) {
        throw core::ArgumentError("UUID must be exactly 16 bytes");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Written through a pointer into a text of its final length: every phrase
    // row read carries two of these, and appending character by character
    // cost more than the rest of the row in an unoptimised build.
    text.assign(36, '-');
    char* out = text.data();
    const std::uint8_t* in = bytes.data();
    for (std::size_t i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            ++out;
        }
        *out++ = kHex[in[i] >> 4];
        *out++ = kHex[in[i] & 0x0f];
    }
}

}  // namespace mivor::db
