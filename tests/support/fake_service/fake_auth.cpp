/*
 * Simulates the service's login and token issuing for tests. magicCode opens a login keyed by a
 * fresh id, magicVerify trades that id and the one-time code for an authorization code, and token
 * redeems that code once against its PKCE challenge or refreshes a session. Every minted token is
 * recorded in m_tokens with its kind, session number, expiry second and revoked flag, and all
 * liveness checks and revocations read only those records. Shared state sits behind m_mutex, and
 * methods ending in Locked expect it already held. Times come from the injected clock, floored to
 * whole seconds.
 */
#include "support/fake_service/fake_auth.h"

#include "core/crypto.h"
#include "core/uuid.h"

#include <utility>

namespace mivor::test {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// An OAuth-style error body {"error": error} with the given status.
FakeResponse oauthError(int status, const char* error) {
    return FakeResponse::json(status, FakeJson{{"error", error}});
}

// Rounds toward negative infinity, unlike integer division: -1 micros gives 0 with remainder -1,
// so -1 second, while 1'500'000 gives 1.
std::int64_t floorSeconds(core::UtcMicros micros) {
    const std::int64_t seconds = micros / kMicrosPerSecond;
    return (micros % kMicrosPerSecond < 0) ? seconds - 1 : seconds;
}

}  // namespace

FakeAuth::FakeAuth(const core::Clock& clock) : m_clock(clock) {}

void FakeAuth::setMagicCode(std::string otc) {
    std::lock_guard lock(m_mutex);
    m_magicCode = std::move(otc);
}

void FakeAuth::setRefreshRotation(bool rotate) {
    std::lock_guard lock(m_mutex);
    m_rotate = rotate;
}

void FakeAuth::setAccessTokenLifetime(std::int64_t seconds) {
    std::lock_guard lock(m_mutex);
    m_accessLifetime = seconds;
}

void FakeAuth::setRefreshTokenLifetime(std::int64_t seconds) {
    std::lock_guard lock(m_mutex);
    m_refreshLifetime = seconds;
}

IssuedTokens FakeAuth::issueTokens() {
    // The clock is read before the mutex is taken, because nowSeconds does not lock.
    const std::int64_t now = nowSeconds();
    std::lock_guard lock(m_mutex);
    return newSessionLocked(now, now + m_accessLifetime);
}

// The times are taken as given, so a test can mint an access token that is already past its exp.
IssuedTokens FakeAuth::issueTokens(std::int64_t iatSeconds, std::int64_t expSeconds) {
    std::lock_guard lock(m_mutex);
    return newSessionLocked(iatSeconds, expSeconds);
}

void FakeAuth::revokeAll() {
    std::lock_guard lock(m_mutex);
    // Records stay in the map and are only flagged, so every token of every session, access and
    // refresh alike, stops being live.
    for (auto& [token, record] : m_tokens) {
        record.revoked = true;
    }
}

bool FakeAuth::isAccessTokenLive(const std::string& token) const {
    return isLive(token, TokenKind::Access);
}

bool FakeAuth::isRefreshTokenLive(const std::string& token) const {
    return isLive(token, TokenKind::Refresh);
}

int FakeAuth::issuedAccessTokenCount() const {
    std::lock_guard lock(m_mutex);
    return m_accessCount;
}

std::optional<MagicCodeRequest> FakeAuth::lastMagicCodeRequest() const {
    std::lock_guard lock(m_mutex);
    return m_lastMagicCodeRequest;
}

bool FakeAuth::isAuthorized(const FakeRequest& request) const {
    static constexpr std::string_view kPrefix = "Bearer ";
    const auto authorization = request.header("Authorization");
    // rfind at position 0 only tests whether the header starts with the prefix, and the scheme is
    // matched case-sensitively.
    if (!authorization || authorization->rfind(kPrefix, 0) != 0) {
        return false;
    }
    // A refresh token after "Bearer " is rejected, because isLive requires the Access kind.
    return isLive(authorization->substr(kPrefix.size()), TokenKind::Access);
}

FakeResponse FakeAuth::magicCode(const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    const auto email = stringMember(body, "email");
    const auto challenge = stringMember(body, "code_challenge");
    const auto method = stringMember(body, "code_challenge_method");
    // If any of the three members is absent, the request throws instead of getting an error
    // answer.
    if (!email || !challenge || !method) {
        throw FakeBadRequest("email, code_challenge and code_challenge_method are required");
    }
    if (*method != "S256") {
        throw FakeBadRequest("code_challenge_method must be S256");
    }
    // Each call opens a new login with a fresh session id, even for the same e-mail, and earlier
    // logins stay open for verification.
    MagicCodeRequest login{core::uuidV4(), *email, *challenge, *method};
    std::lock_guard lock(m_mutex);
    m_logins[login.sessionId] = LoginSession{login, std::nullopt};
    m_lastMagicCodeRequest = login;
    return FakeResponse::json(200, FakeJson{{"session_id", login.sessionId}});
}

FakeResponse FakeAuth::magicVerify(const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    const auto sessionId = stringMember(body, "session_id");
    const auto otc = stringMember(body, "otc");
    std::lock_guard lock(m_mutex);
    const auto login = sessionId ? m_logins.find(*sessionId) : m_logins.end();
    // An unknown session, a missing code and a wrong code all get the same 400 answer.
    if (login == m_logins.end() || !otc || *otc != m_magicCode) {
        return FakeResponse::json(400, FakeJson{{"detail", "Invalid or expired code"}});
    }
    // Verifying the same login again returns the same authorization code, and token still redeems
    // that code only once.
    if (!login->second.code) {
        login->second.code = "code-" + core::uuidV4();
        m_codes[*login->second.code] = AuthorizationCode{login->second.request.codeChallenge, false};
    }
    return FakeResponse::json(200, FakeJson{{"code", *login->second.code}});
}

FakeResponse FakeAuth::token(const FakeRequest& request) {
    const auto contentType = request.header("Content-Type");
    // Only the prefix is checked, so a parameter such as a charset after the form type is
    // accepted.
    if (!contentType || contentType->rfind("application/x-www-form-urlencoded", 0) != 0) {
        return oauthError(400, "invalid_request");
    }
    const auto form = parseForm(request.body);
    const auto grantType = formValue(form, "grant_type");
    const std::int64_t now = nowSeconds();
    std::lock_guard lock(m_mutex);
    // grantType is optional, so a missing grant_type matches neither branch and ends as
    // unsupported_grant_type.
    if (grantType == "authorization_code") {
        const auto code = formValue(form, "code");
        const auto verifier = formValue(form, "code_verifier");
        const auto found = code ? m_codes.find(*code) : m_codes.end();
        // This is the PKCE S256 check: base64url of the SHA-256 of the verifier must equal the
        // stored challenge exactly. A used code fails the same way as an unknown one.
        if (found == m_codes.end() || found->second.used || !verifier ||
            core::base64UrlEncode(core::sha256(*verifier)) != found->second.challenge) {
            return oauthError(400, "invalid_grant");
        }
        // The code is marked used before tokens are issued, so a second exchange of the same code
        // fails.
        found->second.used = true;
        // A code exchange always starts a new session, apart from the tokens of any earlier
        // exchange.
        const IssuedTokens tokens = newSessionLocked(now, now + m_accessLifetime);
        return FakeResponse::json(200, tokenAnswerLocked(tokens.accessToken, tokens.refreshToken));
    }
    if (grantType == "refresh_token") {
        const auto refresh = formValue(form, "refresh_token");
        if (!refresh) {
            return oauthError(400, "invalid_request");
        }
        const auto found = m_tokens.find(*refresh);
        // Only a recorded, unrevoked refresh token whose exp second is still ahead is accepted; at
        // now == exp it has already expired.
        if (found == m_tokens.end() || found->second.kind != TokenKind::Refresh ||
            found->second.revoked || now >= found->second.expSeconds) {
            return oauthError(400, "invalid_grant");
        }
        const int session = found->second.session;
        // The new access token joins the refresh token's session, so a logout naming either token
        // revokes both.
        const std::string access =
            mintLocked(TokenKind::Access, session, now, now + m_accessLifetime);
        std::optional<std::string> rotated;
        // With rotation, the presented refresh token is revoked and a new one with the full
        // refresh lifetime is issued. Without rotation, the old one stays live and the answer
        // omits refresh_token.
        if (m_rotate) {
            found->second.revoked = true;
            rotated = mintLocked(TokenKind::Refresh, session, now, now + m_refreshLifetime);
        }
        return FakeResponse::json(200, tokenAnswerLocked(access, rotated));
    }
    return oauthError(400, "unsupported_grant_type");
}

FakeResponse FakeAuth::logout(const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    const auto refresh = stringMember(body, "refresh_token");
    const auto access = stringMember(body, "access_token");
    std::lock_guard lock(m_mutex);
    // Either token may be given. Each known token revokes its whole session, and unknown ones are
    // ignored.
    for (const auto& token : {refresh, access}) {
        if (token) {
            revokeSessionOfLocked(*token);
        }
    }
    return FakeResponse::json(200, FakeJson::object());
}

FakeResponse FakeAuth::logoutEverywhere(const FakeRequest& request) {
    // The body is parsed only so that an unreadable one throws FakeBadRequest; its content is
    // ignored.
    parseJsonObject(request.body);
    revokeAll();
    return FakeResponse::json(200, FakeJson::object());
}

std::int64_t FakeAuth::nowSeconds() const {
    return floorSeconds(m_clock.now());
}

// A token is live when it is recorded, of the asked kind, not revoked, and now lies strictly
// before its exp second.
bool FakeAuth::isLive(const std::string& token, TokenKind kind) const {
    const std::int64_t now = nowSeconds();
    std::lock_guard lock(m_mutex);
    const auto found = m_tokens.find(token);
    return found != m_tokens.end() && found->second.kind == kind && !found->second.revoked &&
           now < found->second.expSeconds;
}

// Builds a JWT-shaped token whose signature is a SHA-256 over the signed part plus a running
// serial and a kind letter, with no key.
std::string FakeAuth::mintLocked(TokenKind kind, int session, std::int64_t iat, std::int64_t exp) {
    const FakeJson header{{"alg", "HS256"}, {"typ", "JWT"}};
    const FakeJson payload{{"sub", kSubject}, {"iat", iat}, {"exp", exp}};
    const std::string signedPart =
        core::base64UrlEncode(dumpJson(header)) + "." + core::base64UrlEncode(dumpJson(payload));
    // The serial keeps two tokens of the same second apart, so each can be
    // revoked on its own.
    const std::string signature = core::base64UrlEncode(core::sha256(
        signedPart + "|" + std::to_string(++m_serial) + (kind == TokenKind::Access ? "a" : "r")));
    std::string token = signedPart + "." + signature;
    // Recording the token here is what makes it live; m_accessCount counts only the access kind.
    m_tokens[token] = TokenRecord{kind, session, exp, false};
    if (kind == TokenKind::Access) {
        ++m_accessCount;
    }
    return token;
}

// Takes the next session number, so each call is a distinct session. The refresh expiry comes from
// the refresh lifetime, not from accessExp.
IssuedTokens FakeAuth::newSessionLocked(std::int64_t iat, std::int64_t accessExp) {
    const int session = m_nextSession++;
    IssuedTokens tokens;
    tokens.accessToken = mintLocked(TokenKind::Access, session, iat, accessExp);
    tokens.refreshToken = mintLocked(TokenKind::Refresh, session, iat, iat + m_refreshLifetime);
    return tokens;
}

FakeJson FakeAuth::tokenAnswerLocked(const std::string& access,
                                     const std::optional<std::string>& refresh) const {
    // expires_in is the current access lifetime, the same one each caller under this lock just
    // minted the access token with.
    FakeJson answer{{"access_token", access}, {"token_type", "bearer"}, {"expires_in", m_accessLifetime}};
    if (refresh) {
        answer["refresh_token"] = *refresh;
    }
    return answer;
}

// Revokes every token in the given token's session, access and refresh alike; an unknown token
// changes nothing.
void FakeAuth::revokeSessionOfLocked(const std::string& token) {
    const auto found = m_tokens.find(token);
    if (found == m_tokens.end()) {
        return;
    }
    const int session = found->second.session;
    for (auto& [key, record] : m_tokens) {
        if (record.session == session) {
            record.revoked = true;
        }
    }
}

}  // namespace mivor::test
