/*
 * Validates, splits and encodes UTF-8. Validation and splitting are both built on decodeUtf8At, so
 * they agree on which bytes are malformed.
 */
#include "core/utf8_code_points.h"

#include "core/errors.h"

namespace mivor::core {

std::optional<std::size_t> firstMalformedUtf8Byte(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        // An ASCII byte is always a sequence of its own, so it skips the full decode.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t value = 0;
        std::size_t length = 0;
        if (!decodeUtf8At(text, at, value, length)) {
            // Returns the offset of the lead byte where decoding failed, not the offset of the bad
            // continuation byte inside the sequence.
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

void requireValidUtf8(std::string_view text, std::string_view field) {
    if (firstMalformedUtf8Byte(text)) {
        throw FormatException(std::string(field) + " is not valid UTF-8");
    }
}

std::vector<Utf8CodePoint> decodeUtf8(std::string_view text) {
    std::vector<Utf8CodePoint> points;
    // There is at most one entry per byte, so reserving text.size() means the vector never has to
    // regrow.
    points.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t value = 0;
        std::size_t length = 0;
        if (decodeUtf8At(text, at, value, length)) {
            points.push_back({value, at, length, true});
            at += length;
        } else {
            // A malformed byte becomes one U+FFFD entry of length 1, and decoding resumes at the
            // next byte. For example, "\xE2\x82" gives two entries: the E2 sequence is truncated
            // and 82 cannot lead.
            points.push_back({kReplacementCharacter, at, 1, false});
            ++at;
        }
    }
    return points;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    // Values above U+10FFFF and surrogates are written as U+FFFD, so the output is always
    // well-formed UTF-8.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacementCharacter;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace mivor::core
