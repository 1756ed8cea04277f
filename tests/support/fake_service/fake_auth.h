#pragma once

// The fake service's accounts side: the e-mail code login with its PKCE
// check, the token endpoint (code exchange and refresh with rotation), logout
// and logout everywhere, and the bearer check of every other endpoint.
//
// Tokens look like the service's: base64url(header) "." base64url(payload)
// "." signature, the payload being {"sub","iat","exp"} in whole seconds of the
// injected clock. A token is accepted while it was issued here, is not
// revoked and the clock's second lies before its "exp". Every token belongs
// to a session (one login); logout revokes a session, logout everywhere all.
// Thread-safe.

#include "core/clock.h"
#include "support/fake_service/fake_http.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mivor::test {

struct IssuedTokens {
    std::string accessToken;
    std::string refreshToken;
};

// What the last POST /v1/auth/magic/code carried.
struct MagicCodeRequest {
    std::string sessionId;
    std::string email;
    std::string codeChallenge;
    std::string codeChallengeMethod;
};

class FakeAuth {
public:
    static constexpr const char* kSubject = "fake-user";
    static constexpr const char* kDefaultMagicCode = "123456";
    static constexpr std::int64_t kDefaultAccessLifetimeSeconds = 3600;
    static constexpr std::int64_t kDefaultRefreshLifetimeSeconds = 30 * 24 * 3600;

    explicit FakeAuth(const core::Clock& clock);

    // The one-time code that POST /v1/auth/magic/verify accepts.
    void setMagicCode(std::string otc);
    // With rotation (the default) a refresh answers a new refresh token and
    // revokes the one used; without, the answer has no "refresh_token".
    void setRefreshRotation(bool rotate);
    void setAccessTokenLifetime(std::int64_t seconds);
    void setRefreshTokenLifetime(std::int64_t seconds);

    // A new session as after a login, issued at the clock's current second.
    IssuedTokens issueTokens();
    // A new session whose access token carries exactly these times (seconds
    // since the epoch); its refresh token is issued at `iatSeconds` with the
    // refresh lifetime.
    IssuedTokens issueTokens(std::int64_t iatSeconds, std::int64_t expSeconds);
    // Revokes every token.
    void revokeAll();

    bool isAccessTokenLive(const std::string& token) const;
    bool isRefreshTokenLive(const std::string& token) const;
    // Access tokens issued so far, by any means.
    int issuedAccessTokenCount() const;
    std::optional<MagicCodeRequest> lastMagicCodeRequest() const;

    // True when the request's "Authorization" is "Bearer " + a live access
    // token.
    bool isAuthorized(const FakeRequest& request) const;

    // The endpoints. Each throws FakeBadRequest for a body it cannot read.
    FakeResponse magicCode(const FakeRequest& request);
    FakeResponse magicVerify(const FakeRequest& request);
    FakeResponse token(const FakeRequest& request);
    FakeResponse logout(const FakeRequest& request);
    FakeResponse logoutEverywhere(const FakeRequest& request);

private:
    enum class TokenKind { Access, Refresh };
    struct TokenRecord {
        TokenKind kind;
        int session;
        std::int64_t expSeconds;
        bool revoked;
    };
    struct LoginSession {
        MagicCodeRequest request;
        std::optional<std::string> code;
    };
    struct AuthorizationCode {
        std::string challenge;
        bool used;
    };

    std::int64_t nowSeconds() const;
    bool isLive(const std::string& token, TokenKind kind) const;
    std::string mintLocked(TokenKind kind, int session, std::int64_t iat, std::int64_t exp);
    IssuedTokens newSessionLocked(std::int64_t iat, std::int64_t accessExp);
    FakeJson tokenAnswerLocked(const std::string& access, const std::optional<std::string>& refresh) const;
    void revokeSessionOfLocked(const std::string& token);

    const core::Clock& m_clock;
    mutable std::mutex m_mutex;
    std::string m_magicCode = kDefaultMagicCode;
    bool m_rotate = true;
    std::int64_t m_accessLifetime = kDefaultAccessLifetimeSeconds;
    std::int64_t m_refreshLifetime = kDefaultRefreshLifetimeSeconds;
    std::map<std::string, TokenRecord> m_tokens;
    std::map<std::string, LoginSession> m_logins;
    std::map<std::string, AuthorizationCode> m_codes;
    std::optional<MagicCodeRequest> m_lastMagicCodeRequest;
    int m_nextSession = 1;
    int m_serial = 0;
    int m_accessCount = 0;
};

}  // namespace mivor::test
