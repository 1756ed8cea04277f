#include "database/uuid_converter.h"

#include "core/errors.h"

#include <array>
#include <cstddef>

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
    if (bytes.size() != kUuidBytes) {
        throw core::ArgumentError("UUID must be exactly 16 bytes");
    }
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace mivor::db
