/*
 * Builds PKCE pairs and reads the "iat" and "exp" claims of an access token without checking its
 * header or signature. A token goes through a fixed chain: split on dots, then decodePayloadText
 * (re-pad, base64url decode, UTF-8 check), then decodePayloadObject (must be a JSON object), then
 * claimSeconds for each claim. Both token rules compare those claims with nowSeconds of the given
 * clock; an unreadable token counts as expired for one rule and as not due for refresh for the
 * other. No state is kept between calls, since the clock and randomness come from the caller.
 */
#include "protocol/login_helpers.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/secure_random.h"
#include "core/utf8_code_points.h"
#include "protocol/messages/json_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace mivor::protocol {
namespace {

// 32 bytes encode to 43 unpadded base64url characters (256 bits / 6 rounds up to 43).
constexpr std::size_t kVerifierBytes = 32;

// The text of a failure as "FormatException: m", for messages that quote
// an inner failure.
std::string formatFailureText(const std::string& message) {
    // The exception is built only for its what() text, so nested messages carry the same prefix a
    // thrown FormatException would.
    return core::FormatException(message).what();
}

std::string decodePayloadText(std::string_view encoded) {
    std::string padded(encoded);
    // JWT parts come without '=' padding, so it is restored to a multiple of four: a 22-character
    // part gets two '=' and becomes 24; a length of 4k + 1 gets three, which cannot be valid
    // base64 and fails in the decoder.
    while (padded.size() % 4 != 0) {
        padded += '=';
    }
    try {
        const std::vector<std::uint8_t> bytes = core::base64UrlDecode(padded);
        std::string text(bytes.begin(), bytes.end());
        for (const core::Utf8CodePoint& point : core::decodeUtf8(text)) {
            if (!point.valid) {
                throw core::FormatException("Invalid UTF-8 at byte " +
                                            std::to_string(point.byteOffset));
            }
        }
        return text;
    } catch (const core::Error& failure) {
        throw core::FormatException(std::string("Invalid JWT payload base64: ") + failure.what());
    }
}

nlohmann::json decodePayloadObject(const std::string& text) {
    nlohmann::json payload;
    try {
        payload = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& failure) {
        throw core::FormatException(
            "Invalid JWT payload JSON: " +
            formatFailureText(proto::boundedJsonExplanation(failure.what())));
    }
    // Valid JSON that is an array, string or number parses but is still rejected here.
    if (!payload.is_object()) {
        throw core::FormatException("Invalid JWT payload JSON: " +
                                    formatFailureText("JWT payload is not a JSON object"));
    }
    return payload;
}

std::int64_t claimSeconds(const nlohmann::json& value, const char* name) {
    // In nlohmann::json is_number_integer is also true for unsigned values, so those are excluded
    // here and range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // An unsigned value such as 2^63 does not fit int64 and is rejected; anything up to 2^63 −
        // 1 converts unchanged.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw core::FormatException(std::string("JWT payload claim ") + name +
                                        " is out of range");
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // Truncation goes towards zero: 1.9 becomes 1 and −1.9 becomes −1.
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exact as a double; the int64 range is [-2^63, 2^63).
        constexpr double kLimit = 9223372036854775808.0;
        // Written negated so that NaN, which fails both comparisons, is also reported as out of
        // range.
        if (!(truncated >= -kLimit && truncated < kLimit)) {
            throw core::FormatException(std::string("JWT payload claim ") + name +
                                        " is out of range");
        }
        return static_cast<std::int64_t>(truncated);
    }
    throw core::FormatException(std::string("JWT payload claim ") + name + " is not a number");
}

// Whole seconds since the epoch, rounded down (also before 1970).
std::int64_t nowSeconds(const core::Clock& clock) {
    const core::UtcMicros now = clock.now();
    std::int64_t seconds = now / 1'000'000;
    // Division rounds towards zero, so negative times are moved down one: −1,500,000 µs gives −1,
    // the remainder −500,000 is negative, and the result is −2.
    if (now % 1'000'000 < 0) {
        --seconds;
    }
    return seconds;
}

}  // namespace

PkceChallenge generatePkceChallenge() {
    const std::vector<std::uint8_t> bytes = core::secureRandomBytes(kVerifierBytes);
    PkceChallenge pair;
    pair.codeVerifier = core::base64UrlEncode(bytes);
    pair.codeChallenge = pkceS256Challenge(pair.codeVerifier);
    return pair;
}

std::string pkceS256Challenge(std::string_view codeVerifier) {
    const core::Sha256Digest digest = core::sha256(codeVerifier);
    return core::base64UrlEncode(digest);
}

JwtPayload parseJwtPayload(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = token.find('.', start);
        // With no further dot, substr with npos takes the rest, so "a.b.c" gives three parts,
        // "a..b.c" four, and a trailing dot an empty last part.
        parts.push_back(token.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() != 3) {
        throw core::FormatException("Invalid JWT: expected 3 parts, got " +
                                    std::to_string(parts.size()));
    }
    const nlohmann::json payload = decodePayloadObject(decodePayloadText(parts[1]));
    // "iat" is checked first, so a payload missing both reports "iat".
    for (const char* name : {"iat", "exp"}) {
        if (!payload.contains(name)) {
            throw core::FormatException(std::string("JWT payload missing required claim: ") + name);
        }
    }
    return JwtPayload{claimSeconds(payload.at("iat"), "iat"),
                      claimSeconds(payload.at("exp"), "exp")};
}

bool isTokenExpiredOrMissing(const std::optional<std::string>& token, const core::Clock& clock) {
    if (!token) {
        return true;
    }
    try {
        // Equality counts as expired: a token whose exp equals the current second is already
        // treated as expired.
        return nowSeconds(clock) >= parseJwtPayload(*token).exp;
    } catch (const core::FormatException&) {
        return true;
    }
}

bool shouldPreemptivelyRefresh(std::string_view token, const core::Clock& clock,
                               core::Randomness& randomness) {
    JwtPayload payload;
    try {
        payload = parseJwtPayload(token);
    } catch (const core::FormatException&) {
        return false;
    }
    const std::int64_t now = nowSeconds(clock);
    // Returning before the draw keeps an expired token from consuming a random value.
    if (payload.exp <= now) {
        return false;
    }
    // In double precision from here, which also keeps extreme claims from
    // overflowing.
    const double remaining = static_cast<double>(payload.exp) - static_cast<double>(now);
    const double lifetime = static_cast<double>(payload.exp) - static_cast<double>(payload.iat);
    // For a 3600 s lifetime the window is 1724.4 to 1875.6 s, and the threshold falls somewhere in
    // it by the draw; an iat after exp gives a negative lifetime and threshold, so the positive
    // remaining time never falls below it.
    const double low = lifetime / 2 - 0.021 * lifetime;
    const double high = lifetime / 2 + 0.021 * lifetime;
    const double threshold = low + randomness.nextDouble() * (high - low);
    return remaining < threshold;
}

}  // namespace mivor::protocol
