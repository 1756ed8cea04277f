#pragma once

// Login by a one-time code mailed to the user (code request, then code
// submission with the PKCE token exchange), cancelling a login, logout and
// logout everywhere, and the listeners other use cases register for these
// events.
//
// Tokens are read and written only through the API client's tracked token
// storage, so that a token refresh already on its way when a logout clears
// the tokens (or a login writes new ones) cannot write its tokens back.

#include "core/app_logger.h"
#include "core/token_storage.h"
#include "protocol/api_client.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// Loop thread only; every operation interleaves with others at its waits.
// The API client, logger and token storage must outlive it.
class AuthUseCases {
public:
    // Called when its event happens, with the executor of the operation that
    // fires it, on which a listener starts any work of its own: the operation
    // never waits for such work. A listener that throws is logged as a
    // warning and the next one runs.
    using Listener = std::function<void(const asio::any_io_executor& executor)>;

    // `tokenStorage` must be `api.tokenStorage()`: only changes made through
    // it stop a refresh in flight from writing its tokens back. Throws
    // ArgumentError (naming "tokenStorage") for another storage.
    AuthUseCases(protocol::ApiClient& api, core::AppLogger& logger,
                 core::TokenStorage& tokenStorage);

    AuthUseCases(const AuthUseCases&) = delete;
    AuthUseCases& operator=(const AuthUseCases&) = delete;

    // Asks the service to mail a code (making and keeping the PKCE verifier)
    // and keeps the answered session id as the pending login, replacing any.
    // Throws the API client's failures ("requestMagicCode failed with status
    // <code>: <body>", time-outs, transport failures).
    asio::awaitable<void> requestMagicCode(std::string email);

    // Completes the pending login with the mailed code: verifies it, forgets
    // the pending login, trades the authorization code for tokens, stores
    // them and calls the login-success listeners. Throws StateError
    // "submitMagicCode called without a pending login session; call
    // requestMagicCode first" without any request when no login is pending;
    // InvalidMagicCodeException for a rejected code, and any other failure of
    // the verification, keeps the pending login; failures of the exchange
    // and of the token storage pass unchanged.
    asio::awaitable<void> submitMagicCode(std::string code);

    // Forgets the pending login and the API client's pending verifier.
    void cancelLogin();

    // Calls the logout listeners, ends the session on the service when a
    // refresh token is stored (a failure there is logged as a warning and
    // does not stop the logout), then clears both tokens. Throws the token
    // storage's failures.
    asio::awaitable<void> logout();

    // Calls the logout-everywhere listeners; when any token is stored, ends
    // every session of the account on the service and then clears both
    // tokens. A failure of the service call passes unchanged and leaves the
    // tokens stored.
    asio::awaitable<void> logoutEverywhere();

    // Listeners are kept in the order added and never removed.
    void addLoginSuccessListener(Listener listener);
    void addLogoutListener(Listener listener);
    void addLogoutEverywhereListener(Listener listener);

    // The session id of the login waiting for its code, if any.
    const std::optional<std::string>& pendingSessionId() const noexcept { return m_pendingSession; }

private:
    void fireCallbacks(const std::vector<Listener>& listeners,
                       const asio::any_io_executor& executor);

    protocol::ApiClient& m_api;
    core::AppLogger& m_logger;
    core::TokenStorage& m_tokens;
    std::optional<std::string> m_pendingSession;
    std::vector<Listener> m_loginSuccessListeners;
    std::vector<Listener> m_logoutListeners;
    std::vector<Listener> m_logoutEverywhereListeners;
};

}  // namespace mivor::app
