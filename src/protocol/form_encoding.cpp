/*
 * Percent-encodes form text byte by byte: formEncode turns each byte into itself, '+' or "%XX",
 * and formEncodeFields runs it on every key and value before joining the pairs.
 */
#include "protocol/form_encoding.h"

namespace mivor::protocol {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string formEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up non-negative, so the shifts index kHex within range:
        // 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // High nibble first, then low: '/' is 0x2F, so "a b/" encodes as "a+b%2F".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string formEncodeFields(const FormFields& fields) {
    std::string encoded;
    for (const auto& [key, value] : fields) {
        if (!encoded.empty()) {
            encoded += '&';
        }
        encoded += formEncode(key) + "=" + formEncode(value);
    }
    return encoded;
}

}  // namespace mivor::protocol
