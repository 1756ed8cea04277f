#pragma once

// The worker's one client of the service's HTTPS API. Every call goes
// through fetch(), which reads the configuration and the access token anew,
// refreshes the token when it is missing, expired or about to expire, retries
// once after a 401, and turns time-outs into ApiTimeoutException. On top of
// it, one operation per endpoint.
//
// Invariants: at most one token refresh is on its way at any time, and every
// caller that needs one while it runs (401 callers included) waits for that
// same one; the client never clears stored tokens; a refresh writes its
// tokens only when no token change came through tokenStorage() since it
// began; no token, login code, Authorization header or authentication body
// is ever logged.

#include "core/async/shared_completion.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/randomness.h"
#include "core/token_storage.h"
#include "protocol/api_errors.h"
#include "protocol/api_records.h"
#include "protocol/http_client.h"
#include "protocol/tracked_token_storage.h"

#include "protocol/messages/info.pb.h"
#include "protocol/messages/input_history.pb.h"
#include "protocol/messages/practice.pb.h"
#include "protocol/messages/sync.pb.h"
#include "protocol/messages/tts.pb.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivor::protocol {

// The time limits of one HTTP exchange, by kind of call.
struct ApiTimeLimits {
    // Every endpoint but the practice ones.
    std::chrono::milliseconds standard{10'000};
    // Both practice task generations.
    std::chrono::milliseconds generateTask{35'000};
    // The practice answer evaluation.
    std::chrono::milliseconds evaluateAnswer{40'000};
};

// Use from coroutines of one event loop (the worker's) only; the client keeps
// no lock. The token storage, HTTP client, settings, clock and randomness
// must outlive it. Every operation may also throw what the token storage or
// the settings throw, unchanged.
class ApiClient {
public:
    // `clock` decides token expiry; `randomness` spreads the early refreshes.
    ApiClient(core::TokenStorage& tokenStorage, HttpClient& http, core::SettingsSource& settings,
              const core::Clock& clock, core::Randomness& randomness, ApiTimeLimits limits = {});

    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // The token storage as every other worker user must reach it (login,
    // logout, log export): a write or clear made through it keeps a refresh
    // already on its way from writing its tokens afterwards.
    core::TokenStorage& tokenStorage() noexcept { return m_tokens; }

    const ApiTimeLimits& timeLimits() const noexcept { return m_limits; }

    // One request to the configured base URL followed directly by `path`,
    // yielding the answer whatever its status; a GET sends no body. Without
    // `bypassAuth` it carries "Authorization: Bearer <access token>",
    // refreshing the token first when needed, and a 401 answer is retried
    // once after a refresh. `headers` are laid over the default ones
    // (Content-Type application/json, Connection close). `timeout` (default
    // the standard limit) bounds each exchange, `maxBodyBytes` (default the
    // HTTP client's maximum) each answer's body.
    //
    // Throws ApiTimeoutException "Request timed out"; the HTTP client's
    // HttpTransportException (HttpBodyTooLargeException for a body beyond
    // `maxBodyBytes`, whose rest is not read) and its FormatException for a URL it cannot
    // parse, unchanged; PlainException "Request failed: <failure>" for any
    // other failure of the exchange (a refused certificate among them);
    // AuthException "No refresh token available", "Authentication failed:
    // <failure>" when a required refresh fails otherwise, "Authentication
    // failed: token refresh failed" when the refresh after a 401 fails, and
    // "Authentication failed: 401 even after token refresh".
    asio::awaitable<HttpResponse> fetch(
        std::string path, HttpMethod method, std::optional<std::string> body = std::nullopt,
        bool bypassAuth = false, HttpHeaders headers = {},
        std::optional<std::chrono::milliseconds> timeout = std::nullopt,
        std::optional<std::size_t> maxBodyBytes = std::nullopt);

    // Starts a login: makes a PKCE pair, keeps its verifier as the pending
    // one (replacing any) and asks the service to mail a code. A status other
    // than 200 clears the pending verifier and throws PlainException
    // "requestMagicCode failed with status <code>: <body>"; a time-out or
    // transport failure keeps it. FormatException for a 200 answer without a
    // text "session_id".
    asio::awaitable<RequestMagicCodeResponse> requestMagicCode(std::string email);

    // Trades the mailed code for an authorization code. 400 throws
    // InvalidMagicCodeException and keeps the pending verifier; another
    // status clears it and throws PlainException "verifyMagicCode failed with
    // status <code>: <body>".
    asio::awaitable<VerifyMagicCodeResponse> verifyMagicCode(std::string otc,
                                                             std::string sessionId);

    // Trades the authorization code and the pending verifier (cleared before
    // sending, whatever the outcome) for tokens; the caller stores them.
    // Throws StateError when no verifier is pending, PlainException
    // "exchangeToken failed with status <code>: <body>", FormatException for
    // an unreadable token answer.
    asio::awaitable<TokenResponse> exchangeToken(std::string code);

    // Asks for new tokens with a refresh token (left out of the form when
    // absent); stores nothing. Throws PlainException "refreshToken failed
    // with status <code>: <body>", FormatException for an unreadable answer.
    asio::awaitable<TokenResponse> refreshToken(std::optional<std::string> refreshToken);

    // Ends the session of these tokens on the service; stores nothing.
    // PlainException "logout failed with status <code>: <body>".
    asio::awaitable<void> logout(std::optional<std::string> accessToken, std::string refreshToken);

    // Ends every session of the user. PlainException "logoutEverywhere
    // failed with status <code>: <body>".
    asio::awaitable<void> logoutEverywhere(std::optional<std::string> accessToken,
                                           std::optional<std::string> refreshToken);

    // Deletes the account; success is 204. PlainException "deleteAccount
    // failed with status <code>: <body>".
    asio::awaitable<void> deleteAccount();

    // Never throws: healthy on 200; error with the status and the body's
    // "error" text (else the whole body) on another status; serverTimedOut,
    // deviceOffline (transport failure) or unauthorized (any AuthException);
    // error with the failure's text for anything else.
    asio::awaitable<HealthStatusResponse> checkHealth();

    // One page of changes after the cursor (µs), 100 at most. FormatException
    // "Failed to parse pull response: <failure>", "Response with
    // has_next=true must include next_updated_after"; PlainException "Pull
    // request failed with status <code>: <body>".
    asio::awaitable<sync::v1::PullResponse> pull(std::optional<std::int64_t> updatedAfter);

    // FormatException "Failed to parse push response: <failure>";
    // PlainException "Push request failed with status <code>: <body>".
    asio::awaitable<sync::v1::PushResponse> push(sync::v1::PushRequest request);

    // FormatException "Failed to parse getInfo response: <failure>";
    // PlainException "getInfo failed with status <code>: <body>".
    asio::awaitable<info::v1::GetInfoResponse> getInfo();

    // The spoken text, read from the binary answer. An AuthException passes
    // unchanged; every other failure is TtsFetchException "TTS fetch failed:
    // <failure>", "Failed to parse TTS response: <failure>" or "TTS request
    // failed with status <code>: <body>".
    asio::awaitable<tts::v1::TtsResponse> fetchTts(tts::v1::TtsRequest request);

    // PlainException "submitHistory failed with status <code>: <body>".
    asio::awaitable<void> submitHistory(input_history::v1::SubmitHistoryRequest request);

    // FormatException "Failed to parse retrieve history response: <failure>";
    // PlainException "retrieveHistory failed with status <code>: <body>".
    asio::awaitable<input_history::v1::RetrieveHistoryResponse> retrieveHistory(
        std::string deckUuid);

    // The practice calls: FormatException "Failed to parse <operation>
    // response: <failure>"; ApiHttpException for a status other than 200.
    asio::awaitable<practice::v1::GenerateTaskResponse> generatePracticeTask(
        practice::v1::GenerateTaskRequest request);
    asio::awaitable<practice::v1::GenerateTaskResponse> generatePracticeTaskMulti(
        practice::v1::GenerateTaskMultiRequest request);
    asio::awaitable<practice::v1::EvaluateAnswerResponse> evaluateAnswer(
        practice::v1::EvaluateAnswerRequest request);

    // Whether the stored access token is present and not expired; sends
    // nothing.
    asio::awaitable<bool> isAuthenticated();

    // Forgets the pending PKCE verifier (a cancelled login).
    void clearPendingVerifier() noexcept { m_pendingVerifier.reset(); }
    bool hasPendingVerifier() const noexcept { return m_pendingVerifier.has_value(); }

private:
    asio::awaitable<HttpResponse> postWithLimit(std::string path, std::string body,
                                                std::chrono::milliseconds timeout);
    asio::awaitable<HttpResponse> send(std::string path, HttpMethod method,
                                       std::optional<std::string> body, HttpHeaders headers,
                                       std::chrono::milliseconds timeout,
                                       std::optional<std::size_t> maxBodyBytes);
    asio::awaitable<TokenResponse> awaitSharedRefresh();
    asio::awaitable<TokenResponse> refreshStoredTokens();
    asio::awaitable<std::string> requiredRefresh();
    asio::awaitable<std::string> currentOrPreemptivelyRefreshed(std::string accessToken);
    asio::awaitable<std::string> refreshAfterUnauthorized();

    TrackedTokenStorage m_tokens;
    HttpClient& m_http;
    core::SettingsSource& m_settings;
    const core::Clock& m_clock;
    core::Randomness& m_randomness;
    ApiTimeLimits m_limits;
    core::ApiBaseUrlGuard m_urlGuard;
    std::optional<std::string> m_pendingVerifier;
    std::optional<core::async::SharedCompletion<TokenResponse>> m_refreshInFlight;
};

}  // namespace mivor::protocol
