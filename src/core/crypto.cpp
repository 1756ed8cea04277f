/*
 * Computes SHA-256 through OpenSSL's one-shot EVP_Digest and encodes and decodes base64 by hand.
 * The public base64 functions differ only in the alphabet and padding they hand to the shared
 * encode and decode; the string_view overloads reinterpret the text's bytes and forward to the
 * span ones.
 */
#include "core/crypto.h"

#include "core/errors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

namespace mivor::core {
namespace {

constexpr std::string_view kStandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kHexDigits[] = "0123456789abcdef";

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string encode(std::span<const std::uint8_t> data, std::string_view alphabet, bool padded) {
    std::string text;
    // Four characters per started group of three bytes is the padded length, an upper bound for
    // the unpadded form.
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) |
                                    (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        text.push_back(alphabet[(group >> 18) & 0x3F]);
        text.push_back(alphabet[(group >> 12) & 0x3F]);
        text.push_back(alphabet[(group >> 6) & 0x3F]);
        text.push_back(alphabet[group & 0x3F]);
    }
    // One or two bytes remain: one gives two characters and "==", two give three characters and
    // "=", the padding only when asked.
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{data[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{data[i + 1]} << 8;
        }
        text.push_back(alphabet[(group >> 18) & 0x3F]);
        text.push_back(alphabet[(group >> 12) & 0x3F]);
        if (rest == 2) {
            text.push_back(alphabet[(group >> 6) & 0x3F]);
        }
        if (padded) {
            text.append(3 - rest, '=');
        }
    }
    return text;
}

std::vector<std::uint8_t> decode(std::string_view text, std::string_view alphabet) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') {
        --end;
    }
    const std::size_t padding = text.size() - end;
    // Padding is allowed only when the whole text is a multiple of four long and ends in one or
    // two "="; "QQ=" and "Q===" throw.
    if (padding > 0 && (text.size() % 4 != 0 || padding > 2)) {
        throw FormatException("Invalid base64 padding");
    }
    // A single character left over carries six bits, less than a byte; remainders of two or three
    // characters yield one or two bytes.
    if (end % 4 == 1) {
        throw FormatException("Invalid base64 length: " + std::to_string(text.size()));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(end / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const std::size_t value = alphabet.find(text[i]);
        if (value == std::string_view::npos) {
            // Names the position only: the text may be a secret.
            throw FormatException("Invalid base64 character at offset " + std::to_string(i));
        }
        // Only the low bits matter: higher ones shift out of the 32-bit accumulator and the mask
        // below drops the rest.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Example: "QQ" gives 16 and 16, 12 bits; the second character emits (1040 >> 4) &
            // 0xFF = 65 and leaves four unused bits, which are ignored.
            bytes.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // A length other than 32 is treated as a failure too, so a returned digest is always
    // completely written.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw PlainException("SHA-256 digest failed");
    }
    return digest;
}

Sha256Digest sha256(std::string_view data) { return sha256(bytesOf(data)); }

std::string sha256Hex(std::span<const std::uint8_t> data) {
    const Sha256Digest digest = sha256(data);
    std::string text;
    text.reserve(64);
    for (const std::uint8_t byte : digest) {
        // The high nibble comes first, so byte 0xAB becomes "ab".
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

std::string sha256Hex(std::string_view data) { return sha256Hex(bytesOf(data)); }

std::string base64Encode(std::span<const std::uint8_t> data) {
    return encode(data, kStandardAlphabet, true);
}

std::string base64Encode(std::string_view data) { return base64Encode(bytesOf(data)); }

std::string base64UrlEncode(std::span<const std::uint8_t> data, bool padded) {
    return encode(data, kUrlAlphabet, padded);
}

std::string base64UrlEncode(std::string_view data, bool padded) {
    return base64UrlEncode(bytesOf(data), padded);
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
    return decode(text, kStandardAlphabet);
}

std::vector<std::uint8_t> base64UrlDecode(std::string_view text) {
    return decode(text, kUrlAlphabet);
}

}  // namespace mivor::core
