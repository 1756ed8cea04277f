/*
 * Wraps another TokenStorage, passing reads straight through and adding one to a generation
 * counter at every write or clear made through it. writeTokensIfUnchanged compares a generation
 * the caller saved earlier with the current one, so a write based on tokens read before any
 * counted change is dropped.
 */
#include "protocol/tracked_token_storage.h"

#include <utility>

namespace mivor::protocol {

TrackedTokenStorage::TrackedTokenStorage(core::TokenStorage& inner) : m_inner(inner) {}

asio::awaitable<std::optional<std::string>> TrackedTokenStorage::readAccessToken() {
    return m_inner.readAccessToken();
}

asio::awaitable<std::optional<std::string>> TrackedTokenStorage::readRefreshToken() {
    return m_inner.readRefreshToken();
}

asio::awaitable<void> TrackedTokenStorage::writeTokens(std::string accessToken,
                                                       std::optional<std::string> refreshToken) {
    ++m_generation;
    return m_inner.writeTokens(std::move(accessToken), std::move(refreshToken));
}

asio::awaitable<void> TrackedTokenStorage::clearTokens() {
    ++m_generation;
    return m_inner.clearTokens();
}

asio::awaitable<bool> TrackedTokenStorage::writeTokensIfUnchanged(
    std::uint64_t generation, std::string accessToken, std::optional<std::string> refreshToken) {
    // The comparison happens before the inner write is awaited, and the write itself leaves the
    // counter alone. For example, a refresh saves generation 3, a logout then makes it 4, and the
    // refresh's answer yields false without writing.
    if (generation != m_generation) {
        co_return false;
    }
    co_await m_inner.writeTokens(std::move(accessToken), std::move(refreshToken));
    co_return true;
}

}  // namespace mivor::protocol
