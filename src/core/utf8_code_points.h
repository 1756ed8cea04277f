#pragma once

// Code-point access to UTF-8 text for functions that classify characters but
// must hand back the caller's bytes unchanged. A byte that does not start a
// well-formed sequence (stray continuation byte, overlong form, surrogate,
// value above U+10FFFF, truncated sequence) is one code point of its own that
// reads as U+FFFD, so every byte of the input belongs to exactly one entry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::core {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One code point of a UTF-8 text and the bytes it came from.
struct Utf8CodePoint {
    char32_t value = 0;          // U+FFFD for an invalid byte
    std::size_t byteOffset = 0;  // into the decoded text
    std::size_t byteLength = 0;  // 1..4; 1 for an invalid byte
    bool valid = true;

    // UTF-16 code units this code point counts for: 2 above U+FFFF, else 1
    // (an invalid byte counts as the one unit of its U+FFFD).
    std::size_t utf16Length() const noexcept { return value > 0xFFFF ? 2 : 1; }
};

// Decodes the well-formed sequence that starts at byte `at` (< text.size())
// into `value` and `length` (bytes), or returns false when the byte there does
// not start one. Inline: the search functions call it per character.
inline bool decodeUtf8At(std::string_view text, std::size_t at, char32_t& value,
                         std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Length from the lead byte; 0 for one that cannot lead (continuation
    // bytes, C0, C1 and F5..FF).
    length = lead < 0x80                    ? 1
             : lead >= 0xC2 && lead <= 0xDF ? 2
             : lead >= 0xE0 && lead <= 0xEF ? 3
             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                            : 0;
    if (length == 0 || at + length > text.size()) return false;
    if (length == 1) {
        value = lead;
        return true;
    }
    char32_t result = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if ((byte & 0xC0) != 0x80) return false;
        result = (result << 6) | (byte & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond the code space.
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (result < kMinimum[length] || (result >= 0xD800 && result <= 0xDFFF) || result > 0x10FFFF) {
        return false;
    }
    value = result;
    return true;
}

// The offset of the first byte that does not start a well-formed sequence
// (as decodeUtf8At), or none when the whole text is well-formed UTF-8.
std::optional<std::size_t> firstMalformedUtf8Byte(std::string_view text) noexcept;

// Throws FormatException "<field> is not valid UTF-8" unless the text is
// well-formed UTF-8. For text about to be stored: what is written must be
// what the protocol-buffers writer later sends, which drops invalid bytes.
void requireValidUtf8(std::string_view text, std::string_view field);

// Splits the text into code points, in order. Never throws for bad input.
std::vector<Utf8CodePoint> decodeUtf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most
// U+10FFFF; anything else is written as U+FFFD).
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace mivor::core
