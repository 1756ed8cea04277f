// The service client. fetch() is the one path to the network: it reads the
// configuration (base URL through the guard that refuses unsafe ones) and the
// access token on every call, and decides between the token as it is, a
// required refresh and an early one.
//
// The shared refresh is a single slot: the first caller that needs a refresh
// runs it inline and settles a SharedCompletion that every later caller
// awaits until it is settled; the slot is emptied before it is settled, so a
// caller that comes afterwards starts a fresh one.

#include "protocol/api_client.h"

#include "protocol/api_client_log.h"
#include "protocol/form_encoding.h"
#include "protocol/http_errors.h"
#include "protocol/login_helpers.h"
#include "protocol/messages/binary_codec.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_text.h"
#include "protocol/messages/json_writer.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace mivor::protocol {
namespace {

// The Content-Type every request carries unless a caller's headers give another one, as
// formHeaders does for the token endpoint.
constexpr const char* kJsonContentType = "application/json";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// Compares header field names case-insensitively. Only A to Z are folded, by adding 32, so any
// other byte must match exactly; names of different lengths fail at once. "content-type" matches
// "Content-Type".
bool sameFieldName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// `base` with each field of `over` replacing the field of the same name, or
// appended when there is none.
HttpHeaders layered(HttpHeaders base, const HttpHeaders& over) {
    // Each field of `over` overwrites the value of every matching field in `base`, not only the
    // first, and keeps the spelling of the name from `base`. Example: base {Content-Type:
    // application/json, Connection: close} layered with {content-type: form} gives {Content-Type:
    // form, Connection: close}. Fields that match nothing are appended in their order in `over`.
    for (const auto& [name, value] : over) {
        bool replaced = false;
        for (auto& field : base) {
            if (sameFieldName(field.first, name)) {
                field.second = value;
                replaced = true;
            }
        }
        if (!replaced) {
            base.emplace_back(name, value);
        }
    }
    return base;
}

// The token endpoint's Content-Type over the default one. (Built by a
// function: a braced list inside a co_await expression miscompiles on g++ 12.)
HttpHeaders formHeaders() {
    // Layered over defaultHeaders by fetch, so the token endpoint still sends "Connection: close".
    return {{"Content-Type", kFormContentType}};
}

// The base under every fetch's headers. A caller's field of the same name replaces these.
HttpHeaders defaultHeaders() {
    return {{"Content-Type", kJsonContentType}, {"Connection", "close"}};
}

// Layered last in fetch, so an Authorization field passed in by a caller is replaced by the bearer
// token.
HttpHeaders bearerHeader(const std::string& accessToken) {
    return {{"Authorization", "Bearer " + accessToken}};
}

// A plain JSON body in the member order built. Texts that are not UTF-8
// cannot be written as JSON.
std::string jsonBody(const nlohmann::ordered_json& body) {
    // With the default error handler, nlohmann's dump throws a type_error on invalid UTF-8. That
    // error is turned into an ArgumentError here, before anything is sent.
    try {
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        throw core::ArgumentError("The request holds text that is not valid UTF-8");
    }
}

// "<operation> failed with status <code>: <body>".
core::PlainException statusFailure(const std::string& operation, const HttpResponse& response) {
    // Returned rather than thrown, so each caller throws it with its own operation name, e.g.
    // "logout failed with status 500: <body>".
    return core::PlainException(operation + " failed with status " +
                                std::to_string(response.statusCode) + ": " + response.bodyText());
}

// The body of a 200 answer as a JSON object; FormatException
// "Failed to parse <operation> response: <reason>" otherwise.
nlohmann::ordered_json jsonObjectOf(const HttpResponse& response, const std::string& operation) {
    // Each of the three ways a body can fail becomes a FormatException with the same prefix: the
    // body text cannot be read, it is not JSON, or it is JSON but not an object. Arrays, strings
    // and numbers are rejected too.
    const std::string prefix = "Failed to parse " + operation + " response: ";
    std::string text;
    try {
        text = response.bodyText();
    } catch (const core::Error& failure) {
        throw core::FormatException(prefix + failure.what());
    }
    nlohmann::ordered_json value;
    // message() is used rather than what() so the kind's own prefix is not repeated after this
    // operation's prefix.
    try {
        value = proto::parseJsonText(text);
    } catch (const core::FormatException& failure) {
        // The reason without the kind's prefix: "Invalid JSON: …".
        throw core::FormatException(prefix + failure.message());
    }
    if (!value.is_object()) {
        throw core::FormatException(prefix + "the answer is not a JSON object");
    }
    return value;
}

// A member that is present but not a string fails the same way as a missing one. A numeric
// "session_id" is rejected.
std::string requiredText(const nlohmann::ordered_json& object, const char* member,
                         const std::string& operation) {
    const auto found = object.find(member);
    if (found == object.end() || !found->is_string()) {
        throw core::FormatException("Failed to parse " + operation + " response: member \"" +
                                    member + "\" is missing or not a text");
    }
    return found->get<std::string>();
}

// The token endpoint's answer: "access_token" and "token_type" texts and
// "expires_in" a number (both read only for their presence), "refresh_token"
// an optional text.
TokenResponse tokenResponseOf(const HttpResponse& response, const std::string& operation) {
    // "token_type" and "expires_in" are only checked and then discarded; the result holds just the
    // access token and, optionally, the refresh token. A JSON null "refresh_token" counts as
    // absent, which leaves tokens.refreshToken empty.
    const nlohmann::ordered_json object = jsonObjectOf(response, operation);
    TokenResponse tokens;
    tokens.accessToken = requiredText(object, "access_token", operation);
    requiredText(object, "token_type", operation);
    const auto expiresIn = object.find("expires_in");
    if (expiresIn == object.end() || !expiresIn->is_number()) {
        throw core::FormatException("Failed to parse " + operation +
                                    " response: member \"expires_in\" is missing or not a number");
    }
    const auto refresh = object.find("refresh_token");
    if (refresh != object.end() && !refresh->is_null()) {
        if (!refresh->is_string()) {
            throw core::FormatException("Failed to parse " + operation +
                                        " response: member \"refresh_token\" is not a text");
        }
        tokens.refreshToken = refresh->get<std::string>();
    }
    return tokens;
}

// A 200 answer read as message M; FormatException "Failed to parse <name>
// response: <failure>" when the body is not M's JSON.
template <class M>
M messageOf(const HttpResponse& response, const std::string& name) {
    // Any std::exception is rewrapped here, whether it comes from reading the body text or from
    // decoding the message.
    try {
        return proto::readJson<M>(response.bodyText());
    } catch (const std::exception& failure) {
        throw core::FormatException("Failed to parse " + name + " response: " + failure.what());
    }
}

// The health answer's message: the body's "error" text when it is a JSON
// object that has one, else the whole body text.
std::string healthMessageOf(const std::string& bodyText) {
    // With exceptions disabled, a body that is not JSON parses to a discarded value, which is not
    // an object, so the whole body text is returned. Example: {"error":"db down"} gives "db down",
    // while {"error":5} gives the whole text.
    const nlohmann::json body = nlohmann::json::parse(bodyText, nullptr, false);
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_string()) {
            return error->get<std::string>();
        }
    }
    return bodyText;
}

}  // namespace

// Holds the storage, HTTP client, settings, clock and randomness by reference, so each must
// outlive the client. The URL guard reports its warnings through the client's log at warning
// level.
ApiClient::ApiClient(core::TokenStorage& tokenStorage, HttpClient& http,
                     core::SettingsSource& settings, const core::Clock& clock,
                     core::Randomness& randomness, ApiTimeLimits limits)
    : m_tokens(tokenStorage),
      m_http(http),
      m_settings(settings),
      m_clock(clock),
      m_randomness(randomness),
      m_limits(limits),
      m_urlGuard(
          [](const std::string& warning) { logApiClient(core::LogLevel::warning, warning); }) {}

// A request goes through one of three paths. With bypassAuth it goes out once with no token.
// Otherwise a missing or expired token forces a refresh, and a valid one may be refreshed early. A
// 401 answer then triggers exactly one refresh and one resend.
asio::awaitable<HttpResponse> ApiClient::fetch(std::string path, HttpMethod method,
                                               std::optional<std::string> body, bool bypassAuth,
                                               HttpHeaders headers,
                                               std::optional<std::chrono::milliseconds> timeout,
                                               std::optional<std::size_t> maxBodyBytes) {
    // A request that gives no time limit gets the standard one. The same limit covers the first
    // send and the retry.
    const std::chrono::milliseconds limit = timeout.value_or(m_limits.standard);
    HttpHeaders fields = layered(defaultHeaders(), headers);
    // The token endpoints take this path, so a refresh never calls back into the token logic.
    if (bypassAuth) {
        co_return co_await send(std::move(path), method, std::move(body), std::move(fields), limit,
                                maxBodyBytes);
    }

    const std::optional<std::string> stored = co_await m_tokens.readAccessToken();
    std::string accessToken;
    // A failure in the forced refresh propagates, because there is no usable token to fall back
    // on.
    if (isTokenExpiredOrMissing(stored, m_clock)) {
        accessToken = co_await requiredRefresh();
    } else {
        accessToken = co_await currentOrPreemptivelyRefreshed(*stored);
    }

    HttpHeaders withBearer = layered(fields, bearerHeader(accessToken));
    // The path and body are copied, not moved, because a 401 answer needs them again for the
    // resend.
    HttpResponse response =
        co_await send(path, method, body, std::move(withBearer), limit, maxBodyBytes);
    // Every other status, including other errors, is returned to the caller unchanged. Only a 401
    // leads to the refresh below.
    if (response.statusCode != 401) {
        co_return response;
    }

    // This refresh happens even if the token was refreshed moments ago in this same call.
    accessToken = co_await refreshAfterUnauthorized();
    withBearer = layered(std::move(fields), bearerHeader(accessToken));
    response = co_await send(std::move(path), method, std::move(body), std::move(withBearer), limit,
                             maxBodyBytes);
    // The second 401 is final: no further refresh is attempted.
    if (response.statusCode == 401) {
        throw AuthException("Authentication failed: 401 even after token refresh");
    }
    co_return response;
}

// No body-size limit is passed, so the HTTP client's own default applies.
asio::awaitable<HttpResponse> ApiClient::postWithLimit(std::string path, std::string body,
                                                       std::chrono::milliseconds timeout) {
    // Not a coroutine: the braced and default arguments stay out of a
    // co_await expression, where g++ 12 destroys temporaries twice.
    return fetch(std::move(path), HttpMethod::Post, std::move(body), false, HttpHeaders(), timeout);
}

// The configuration, and so the base URL, is read on every send. The URL is a plain concatenation,
// so a path must begin with "/".
asio::awaitable<HttpResponse> ApiClient::send(std::string path, HttpMethod method,
                                              std::optional<std::string> body, HttpHeaders headers,
                                              std::chrono::milliseconds timeout,
                                              std::optional<std::size_t> maxBodyBytes) {
    const core::Config config = core::getConfig(m_settings, m_urlGuard);
    HttpRequest request;
    request.method = method;
    request.url = config.apiBaseUrl + path;
    request.headers = std::move(headers);
    // A GET request never carries a body, even if one was passed in.
    if (method != HttpMethod::Get) {
        request.body = std::move(body);
    }
    request.timeLimit = timeout;
    request.maxBodyBytes = maxBodyBytes;
    try {
        co_return co_await m_http.send(std::move(request));
    } catch (const HttpTimeoutException&) {
        // The timeout becomes an ApiTimeoutException carrying the limit that applied.
        throw ApiTimeoutException("Request timed out", timeout);
    } catch (const HttpTransportException&) {
        throw;
    } catch (const HttpRequestFailedException&) {
        // Already reads "Exception: Request failed: <cause> (<url>)".
        throw;
    } catch (const core::FormatException&) {
        // The URL could not be parsed; nothing was sent.
        throw;
    } catch (const std::exception& failure) {
        // Any other std::exception becomes a PlainException with its reason. An exception that
        // does not derive from std::exception passes through unchanged.
        throw core::PlainException(std::string("Request failed: ") + failure.what());
    }
}

// Timeouts, transport failures and auth failures keep their type. Anything else becomes an
// AuthException that keeps its reason. Example: a rejected refresh becomes "Authentication failed:
// refreshToken failed with status 400: <body>".
asio::awaitable<std::string> ApiClient::requiredRefresh() {
    try {
        co_return (co_await awaitSharedRefresh()).accessToken;
    } catch (const ApiTimeoutException&) {
        throw;
    } catch (const HttpTransportException&) {
        throw;
    } catch (const AuthException&) {
        throw;
    } catch (const std::exception& failure) {
        throw AuthException(std::string("Authentication failed: ") + failure.what());
    }
}

// An early refresh is optional. Any failure is swallowed and the token that is still valid is
// returned.
asio::awaitable<std::string> ApiClient::currentOrPreemptivelyRefreshed(std::string accessToken) {
    if (!shouldPreemptivelyRefresh(accessToken, m_clock, m_randomness)) {
        co_return accessToken;
    }
    try {
        co_return (co_await awaitSharedRefresh()).accessToken;
    } catch (const std::exception&) {
        // The current token is still valid; the next call tries again.
    }
    co_return accessToken;
}

// Unlike requiredRefresh, this drops the reason of every non-network failure and uses one fixed
// message.
asio::awaitable<std::string> ApiClient::refreshAfterUnauthorized() {
    try {
        co_return (co_await awaitSharedRefresh()).accessToken;
    } catch (const ApiTimeoutException&) {
        throw;
    } catch (const HttpTransportException&) {
        throw;
    } catch (const std::exception&) {
        throw AuthException("Authentication failed: token refresh failed");
    }
}

// A caller that finds the slot filled copies the completion and waits for it. Otherwise it places
// its own completion in the slot and runs the refresh itself.
asio::awaitable<TokenResponse> ApiClient::awaitSharedRefresh() {
    if (m_refreshInFlight) {
        const core::async::SharedCompletion<TokenResponse> running = *m_refreshInFlight;
        co_return co_await running.wait();
    }
    const core::async::SharedCompletion<TokenResponse> mine;
    m_refreshInFlight = mine;
    std::exception_ptr failure;
    std::optional<TokenResponse> tokens;
    try {
        // catch (...) makes sure the slot is emptied and the waiters are settled even for an
        // exception that does not derive from std::exception.
        tokens = co_await refreshStoredTokens();
    } catch (...) {
        failure = std::current_exception();
    }
    // Emptied before settling, so a waiter resumed by the settle that then needs a refresh starts
    // a new one instead of joining this finished one.
    m_refreshInFlight.reset();
    if (failure) {
        mine.fail(failure);
        // The same failure goes to every waiter and is rethrown to the caller that ran the
        // refresh.
        std::rethrow_exception(failure);
    }
    mine.complete(*tokens);
    co_return std::move(*tokens);
}

asio::awaitable<TokenResponse> ApiClient::refreshStoredTokens() {
    // The generation is read before the refresh token. A logout or login that happens during the
    // request then changes it, and the write below is skipped.
    const std::uint64_t generation = m_tokens.generation();
    const std::optional<std::string> stored = co_await m_tokens.readRefreshToken();
    if (!stored) {
        throw AuthException("No refresh token available");
    }
    // refreshToken goes through fetch with bypassAuth, so the old access token is never needed
    // here.
    TokenResponse tokens = co_await refreshToken(*stored);
    // A logout or a new login since the refresh began: its tokens must not
    // come back, but the callers waiting may still use the new access token.
    co_await m_tokens.writeTokensIfUnchanged(generation, tokens.accessToken, tokens.refreshToken);
    co_return tokens;
}

asio::awaitable<RequestMagicCodeResponse> ApiClient::requestMagicCode(std::string email) {
    const PkceChallenge pkce = generatePkceChallenge();
    // The verifier is stored before the request and kept after a 200 answer, for exchangeToken. A
    // second call replaces the verifier of the first.
    m_pendingVerifier = pkce.codeVerifier;
    nlohmann::ordered_json body;
    body["email"] = std::move(email);
    body["code_challenge"] = pkce.codeChallenge;
    body["code_challenge_method"] = pkce.codeChallengeMethod;
    const HttpResponse response =
        co_await fetch("/v1/auth/magic/code", HttpMethod::Post, jsonBody(body), true);
    if (response.statusCode != 200) {
        m_pendingVerifier.reset();
        throw statusFailure("requestMagicCode", response);
    }
    co_return RequestMagicCodeResponse{
        requiredText(jsonObjectOf(response, "requestMagicCode"), "session_id", "requestMagicCode")};
}

// A 400 answer throws InvalidMagicCodeException and keeps the pending verifier, so another code
// can be tried for the same session. Any other status other than 200 clears the verifier.
asio::awaitable<VerifyMagicCodeResponse> ApiClient::verifyMagicCode(std::string otc,
                                                                    std::string sessionId) {
    nlohmann::ordered_json body;
    body["session_id"] = std::move(sessionId);
    body["otc"] = std::move(otc);
    const HttpResponse response =
        co_await fetch("/v1/auth/magic/verify", HttpMethod::Post, jsonBody(body), true);
    if (response.statusCode == 400) {
        throw InvalidMagicCodeException();
    }
    if (response.statusCode != 200) {
        m_pendingVerifier.reset();
        throw statusFailure("verifyMagicCode", response);
    }
    co_return VerifyMagicCodeResponse{
        requiredText(jsonObjectOf(response, "verifyMagicCode"), "code", "verifyMagicCode")};
}

// The verifier is taken out before the request, so after this call, whatever its outcome, a new
// requestMagicCode is needed before another exchange.
asio::awaitable<TokenResponse> ApiClient::exchangeToken(std::string code) {
    if (!m_pendingVerifier) {
        throw core::StateError(
            "exchangeToken called without a pending PKCE verifier; call requestMagicCode first");
    }
    std::string verifier = std::move(*m_pendingVerifier);
    m_pendingVerifier.reset();
    const FormFields fields{{"grant_type", "authorization_code"},
                            {"code", std::move(code)},
                            {"code_verifier", std::move(verifier)}};
    const HttpResponse response = co_await fetch("/v1/auth/token", HttpMethod::Post,
                                                 formEncodeFields(fields), true, formHeaders());
    if (response.statusCode != 200) {
        throw statusFailure("exchangeToken", response);
    }
    co_return tokenResponseOf(response, "exchangeToken");
}

asio::awaitable<TokenResponse> ApiClient::refreshToken(std::optional<std::string> refreshToken) {
    // A refresh_token field is sent only when a token is given; otherwise the form holds just the
    // grant type.
    FormFields fields{{"grant_type", "refresh_token"}};
    if (refreshToken) {
        fields.emplace_back("refresh_token", std::move(*refreshToken));
    }
    const HttpResponse response = co_await fetch("/v1/auth/token", HttpMethod::Post,
                                                 formEncodeFields(fields), true, formHeaders());
    if (response.statusCode != 200) {
        throw statusFailure("refreshToken", response);
    }
    co_return tokenResponseOf(response, "refreshToken");
}

asio::awaitable<void> ApiClient::logout(std::optional<std::string> accessToken,
                                        std::string refreshToken) {
    // The refresh token is always sent; the access token only when present.
    nlohmann::ordered_json body;
    body["refresh_token"] = std::move(refreshToken);
    if (accessToken) {
        body["access_token"] = std::move(*accessToken);
    }
    const HttpResponse response =
        co_await fetch("/v1/auth/logout", HttpMethod::Post, jsonBody(body), true);
    if (response.statusCode != 200) {
        throw statusFailure("logout", response);
    }
}

asio::awaitable<void> ApiClient::logoutEverywhere(std::optional<std::string> accessToken,
                                                  std::optional<std::string> refreshToken) {
    // Starting from an explicit object means that with no tokens the body is "{}"; a default-built
    // nlohmann value would dump as "null".
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    if (refreshToken) {
        body["refresh_token"] = std::move(*refreshToken);
    }
    if (accessToken) {
        body["access_token"] = std::move(*accessToken);
    }
    const HttpResponse response =
        co_await fetch("/v1/auth/logout-everywhere", HttpMethod::Post, jsonBody(body), true);
    if (response.statusCode != 200) {
        throw statusFailure("logoutEverywhere", response);
    }
}

asio::awaitable<void> ApiClient::deleteAccount() {
    // This call is authenticated. Only 204 counts as success, so a 200 answer throws.
    const HttpResponse response = co_await fetch("/v1/delete-account", HttpMethod::Delete);
    if (response.statusCode != 204) {
        throw statusFailure("deleteAccount", response);
    }
}

// The status is read from the outcome rather than thrown as an error. A timeout means the server
// timed out, a transport failure means the device is offline, and an auth failure means
// unauthorized. Any other std::exception becomes an error status with its text. Because the check
// is authenticated, a missing token that cannot be refreshed reports unauthorized.
asio::awaitable<HealthStatusResponse> ApiClient::checkHealth() {
    HealthStatusResponse health;
    try {
        const HttpResponse response = co_await fetch("/v1/health", HttpMethod::Get);
        if (response.statusCode == 200) {
            // A 200 answer returns the default-built value as it stands.
            co_return health;
        }
        health.healthStatus = HealthStatusType::error;
        health.statusCode = response.statusCode;
        health.message = healthMessageOf(response.bodyText());
    } catch (const ApiTimeoutException&) {
        health = HealthStatusResponse{HealthStatusType::serverTimedOut, std::nullopt, std::nullopt};
    } catch (const HttpTransportException&) {
        health = HealthStatusResponse{HealthStatusType::deviceOffline, std::nullopt, std::nullopt};
    } catch (const AuthException&) {
        health = HealthStatusResponse{HealthStatusType::unauthorized, std::nullopt, std::nullopt};
    } catch (const std::exception& failure) {
        health = HealthStatusResponse{HealthStatusType::error, std::nullopt, failure.what()};
    }
    co_return health;
}

asio::awaitable<sync::v1::PullResponse> ApiClient::pull(std::optional<std::int64_t> updatedAfter) {
    // Pages hold up to 100 rows. The first pull omits updated_after; the parameters are
    // form-encoded into the query.
    FormFields query{{"limit", "100"}};
    if (updatedAfter) {
        query.emplace_back("updated_after", std::to_string(*updatedAfter));
    }
    const HttpResponse response =
        co_await fetch("/v1/sync/pull?" + formEncodeFields(query), HttpMethod::Get);
    if (response.statusCode != 200) {
        throw statusFailure("Pull request", response);
    }
    sync::v1::PullResponse page = messageOf<sync::v1::PullResponse>(response, "pull");
    // A page that says more pages follow must carry the cursor for the next one; otherwise the
    // answer is rejected.
    if (page.has_next() && !page.has_next_updated_after()) {
        throw core::FormatException("Response with has_next=true must include next_updated_after");
    }
    co_return page;
}

asio::awaitable<sync::v1::PushResponse> ApiClient::push(sync::v1::PushRequest request) {
    const HttpResponse response =
        co_await fetch("/v1/sync/push", HttpMethod::Post, proto::writeJson(request));
    if (response.statusCode != 200) {
        throw statusFailure("Push request", response);
    }
    co_return messageOf<sync::v1::PushResponse>(response, "push");
}

asio::awaitable<info::v1::GetInfoResponse> ApiClient::getInfo() {
    const HttpResponse response = co_await fetch("/v1/info", HttpMethod::Get);
    if (response.statusCode != 200) {
        throw statusFailure("getInfo", response);
    }
    co_return messageOf<info::v1::GetInfoResponse>(response, "getInfo");
}

// Auth failures keep their type. Every other failure of the request, the status or the decoding
// becomes a TtsFetchException. The answer is decoded as binary, not JSON.
asio::awaitable<tts::v1::TtsResponse> ApiClient::fetchTts(tts::v1::TtsRequest request) {
    std::optional<HttpResponse> response;
    try {
        response = co_await fetch("/v1/tts", HttpMethod::Post, proto::writeJson(request));
    } catch (const AuthException&) {
        throw;
    } catch (const std::exception& failure) {
        throw TtsFetchException(std::string("TTS fetch failed: ") + failure.what());
    }
    // response is always set here, because every failure of the fetch above has already left this
    // function by throwing.
    if (response->statusCode != 200) {
        throw TtsFetchException("TTS request failed with status " +
                                std::to_string(response->statusCode) + ": " + response->bodyText());
    }
    try {
        co_return proto::readBinary<tts::v1::TtsResponse>(response->body);
    } catch (const std::exception& failure) {
        throw TtsFetchException(std::string("Failed to parse TTS response: ") + failure.what());
    }
}

asio::awaitable<void> ApiClient::submitHistory(input_history::v1::SubmitHistoryRequest request) {
    const HttpResponse response =
        co_await fetch("/v1/input-history/submit", HttpMethod::Post, proto::writeJson(request));
    if (response.statusCode != 200) {
        throw statusFailure("submitHistory", response);
    }
}

asio::awaitable<input_history::v1::RetrieveHistoryResponse> ApiClient::retrieveHistory(
    std::string deckUuid) {
    // The deck identifier is form-encoded into the query.
    const HttpResponse response = co_await fetch(
        "/v1/input-history/retrieve?deck_uuid=" + formEncode(deckUuid), HttpMethod::Get);
    if (response.statusCode != 200) {
        throw statusFailure("retrieveHistory", response);
    }
    co_return messageOf<input_history::v1::RetrieveHistoryResponse>(response, "retrieve history");
}

asio::awaitable<practice::v1::GenerateTaskResponse> ApiClient::generatePracticeTask(
    practice::v1::GenerateTaskRequest request) {
    // Task generation uses its own time limit. A non-200 answer throws ApiHttpException with its
    // status and body, rather than the text that statusFailure builds.
    const HttpResponse response = co_await postWithLimit(
        "/v1/practice/generate-task", proto::writeJson(request), m_limits.generateTask);
    if (response.statusCode != 200) {
        throw ApiHttpException(response.statusCode, response.bodyText());
    }
    co_return messageOf<practice::v1::GenerateTaskResponse>(response, "generatePracticeTask");
}

asio::awaitable<practice::v1::GenerateTaskResponse> ApiClient::generatePracticeTaskMulti(
    practice::v1::GenerateTaskMultiRequest request) {
    const HttpResponse response = co_await postWithLimit(
        "/v1/practice/generate-task-multi", proto::writeJson(request), m_limits.generateTask);
    if (response.statusCode != 200) {
        throw ApiHttpException(response.statusCode, response.bodyText());
    }
    co_return messageOf<practice::v1::GenerateTaskResponse>(response, "generatePracticeTaskMulti");
}

asio::awaitable<practice::v1::EvaluateAnswerResponse> ApiClient::evaluateAnswer(
    practice::v1::EvaluateAnswerRequest request) {
    // Answer evaluation has a separate time limit of its own. Its errors are reported like task
    // generation's.
    const HttpResponse response = co_await postWithLimit(
        "/v1/practice/evaluate-answer", proto::writeJson(request), m_limits.evaluateAnswer);
    if (response.statusCode != 200) {
        throw ApiHttpException(response.statusCode, response.bodyText());
    }
    co_return messageOf<practice::v1::EvaluateAnswerResponse>(response, "evaluateAnswer");
}

// Judges only the stored access token against the clock. It never refreshes and never touches the
// network, so an expired token with a good refresh token reads as false.
asio::awaitable<bool> ApiClient::isAuthenticated() {
    const std::optional<std::string> accessToken = co_await m_tokens.readAccessToken();
    co_return !isTokenExpiredOrMissing(accessToken, m_clock);
}

}  // namespace mivor::protocol
