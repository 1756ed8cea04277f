#pragma once

// SHA-256 and the two base64 alphabets of RFC 4648 (sections 4 and 5), for the
// login helpers' PKCE challenge among others.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of the bytes. Throws PlainException if OpenSSL fails.
Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view data);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> data);
std::string sha256Hex(std::string_view data);

// Standard base64 ("+" and "/"), always padded with "=".
std::string base64Encode(std::span<const std::uint8_t> data);
std::string base64Encode(std::string_view data);

// URL-safe base64 ("-" and "_"); padded with "=" only when asked.
std::string base64UrlEncode(std::span<const std::uint8_t> data, bool padded = false);
std::string base64UrlEncode(std::string_view data, bool padded = false);

// Strict decoders of one alphabet each. The text may carry the full "="
// padding or none; throws FormatException for a character outside the
// alphabet (white space included), padding that is partial or not at the end,
// and a length no encoder produces (one character left over). Unused low bits
// of the last character are ignored.
std::vector<std::uint8_t> base64Decode(std::string_view text);
std::vector<std::uint8_t> base64UrlDecode(std::string_view text);

}  // namespace mivor::core
