#pragma once

// The parts of the login that are not HTTP calls: the PKCE pair sent with a
// login request, the issue and expiry times read out of an access token, and
// the two rules that decide when the API client must or should refresh it.

#include "core/clock.h"
#include "core/randomness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::protocol {

// A PKCE pair (RFC 7636, method S256): both texts are 43 characters of the
// unpadded base64url alphabet.
struct PkceChallenge {
    std::string codeVerifier;
    std::string codeChallenge;
    std::string codeChallengeMethod = "S256";
};

// The claims of an access token that the client reads, in whole seconds
// since the epoch.
struct JwtPayload {
    std::int64_t iat = 0;
    std::int64_t exp = 0;
};

// A new pair from 32 bytes of the system's secure random source. Throws
// PlainException when the system gives no random bytes. Any thread.
PkceChallenge generatePkceChallenge();

// The S256 challenge of a verifier: unpadded base64url of the SHA-256 digest
// of its bytes. Any thread.
std::string pkceS256Challenge(std::string_view codeVerifier);

// Reads "iat" and "exp" from the token's middle part; neither the header nor
// the signature is examined. Numbers are truncated towards zero. Throws
// FormatException "Invalid JWT: expected 3 parts, got <n>", "Invalid JWT
// payload base64: <failure>", "Invalid JWT payload JSON: <failure>" (the
// payload is not JSON, or not an object), "JWT payload missing required
// claim: iat" (then exp), and "JWT payload claim <name> is not a number" or
// "... is out of range" for a claim that is not an int64 number.
JwtPayload parseJwtPayload(std::string_view token);

// True when the token is absent or unreadable, or when the current second
// (rounded down) is at or after its expiry.
bool isTokenExpiredOrMissing(const std::optional<std::string>& token, const core::Clock& clock);

// Whether a token that is still valid should be refreshed already: true once
// less than about half of its lifetime is left, the half moved at random by
// up to 2.1 % of the lifetime (one draw per call). False for an unreadable
// or expired token, and then nothing is drawn.
bool shouldPreemptivelyRefresh(std::string_view token, const core::Clock& clock,
                               core::Randomness& randomness);

}  // namespace mivor::protocol
