/*
 * Keeps the pending login session between a code request and its submission, and runs login,
 * logout and logout everywhere through the API client and the same token storage the client
 * tracks. Login success fires its listeners only after the new tokens are written, while both
 * logouts fire theirs first, before any token is read or cleared. Listeners run synchronously in
 * the order added, with each one's failure logged and skipped. Each listener gets the executor of
 * the coroutine making the call.
 */
#include "application/usecases/auth_use_cases.h"

#include "core/errors.h"
#include "protocol/api_records.h"

#include <asio/this_coro.hpp>

#include <exception>
#include <utility>

namespace mivor::app {

AuthUseCases::AuthUseCases(protocol::ApiClient& api, core::AppLogger& logger,
                           core::TokenStorage& tokenStorage)
    : m_api(api), m_logger(logger), m_tokens(tokenStorage) {
    // Compared by address: a second storage object holding the same tokens is still refused,
    // because only the client's own object is tracked.
    if (&tokenStorage != &api.tokenStorage()) {
        throw core::ArgumentError("must be the API client's token storage", "tokenStorage");
    }
}

asio::awaitable<void> AuthUseCases::requestMagicCode(std::string email) {
    const protocol::RequestMagicCodeResponse answer =
        co_await m_api.requestMagicCode(std::move(email));
    // Set only after the request returns, so a failed request leaves any earlier pending session
    // in place.
    m_pendingSession = answer.sessionId;
}

asio::awaitable<void> AuthUseCases::submitMagicCode(std::string code) {
    if (!m_pendingSession) {
        throw core::StateError(
            "submitMagicCode called without a pending login session; call requestMagicCode first");
    }
    const protocol::VerifyMagicCodeResponse verified =
        co_await m_api.verifyMagicCode(std::move(code), *m_pendingSession);
    // Cleared once verification succeeds and before the exchange: a failed exchange or token write
    // then needs a new code request, while a failed verification never reaches this line.
    m_pendingSession.reset();
    protocol::TokenResponse tokens = co_await m_api.exchangeToken(verified.code);
    co_await m_tokens.writeTokens(std::move(tokens.accessToken), std::move(tokens.refreshToken));
    // The executor of the coroutine running this call; listeners start any work of their own on
    // it, and this call does not wait for that work.
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    fireCallbacks(m_loginSuccessListeners, executor);
}

void AuthUseCases::cancelLogin() {
    m_pendingSession.reset();
    m_api.clearPendingVerifier();
}

asio::awaitable<void> AuthUseCases::logout() {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    // Listeners fire even when no token is stored, and before anything is read or cleared.
    fireCallbacks(m_logoutListeners, executor);
    std::optional<std::string> refreshToken = co_await m_tokens.readRefreshToken();
    std::optional<std::string> accessToken = co_await m_tokens.readAccessToken();
    // Without a refresh token there is no service call, but both tokens are still cleared below.
    if (refreshToken) {
        try {
            co_await m_api.logout(std::move(accessToken), std::move(*refreshToken));
        } catch (const std::exception& failure) {
            m_logger.warning(
                std::string("logout: server call failed, proceeding to clear local tokens: ") +
                failure.what());
        }
    }
    co_await m_tokens.clearTokens();
}

asio::awaitable<void> AuthUseCases::logoutEverywhere() {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    fireCallbacks(m_logoutEverywhereListeners, executor);
    std::optional<std::string> refreshToken = co_await m_tokens.readRefreshToken();
    std::optional<std::string> accessToken = co_await m_tokens.readAccessToken();
    // Nothing stored: no service call and nothing to clear.
    if (!refreshToken && !accessToken) {
        co_return;
    }
    // A failure here skips the clear below, so both tokens stay stored.
    co_await m_api.logoutEverywhere(std::move(accessToken), std::move(refreshToken));
    co_await m_tokens.clearTokens();
}

void AuthUseCases::addLoginSuccessListener(Listener listener) {
    m_loginSuccessListeners.push_back(std::move(listener));
}

void AuthUseCases::addLogoutListener(Listener listener) {
    m_logoutListeners.push_back(std::move(listener));
}

void AuthUseCases::addLogoutEverywhereListener(Listener listener) {
    m_logoutEverywhereListeners.push_back(std::move(listener));
}

void AuthUseCases::fireCallbacks(const std::vector<Listener>& listeners,
                                 const asio::any_io_executor& executor) {
    // By index over the listeners present now, each copied before its call:
    // a listener that adds one must not invalidate the one running.
    const std::size_t count = listeners.size();
    // The count is fixed first, so a listener added during the loop is not called in this firing.
    for (std::size_t i = 0; i < count; ++i) {
        const Listener listener = listeners[i];
        try {
            listener(executor);
        } catch (const std::exception& failure) {
            m_logger.warning(std::string("Event listener threw an exception: ") + failure.what());
        } catch (...) {
            m_logger.warning("Event listener threw an exception: unknown failure");
        }
    }
}

}  // namespace mivor::app
