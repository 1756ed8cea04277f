#pragma once

#include "core/token_storage.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::protocol {

// Forwards to another TokenStorage and counts the changes made through it
// (its generation), so that a token refresh that began before a logout or a
// new login can tell, when its answer arrives, that the tokens it started
// from are gone, and write nothing.
//
// Only changes made through this object count: every worker-side user of
// the tokens (login, logout, log export) must be given this object rather
// than the storage beneath it. Loop thread only; the storage beneath must
// outlive it.
class TrackedTokenStorage final : public core::TokenStorage {
public:
    explicit TrackedTokenStorage(core::TokenStorage& inner);

    asio::awaitable<std::optional<std::string>> readAccessToken() override;
    asio::awaitable<std::optional<std::string>> readRefreshToken() override;

    // Count as a change at the call, before the storage beneath acts, so that
    // a refresh answered while a logout is on its way already sees it.
    asio::awaitable<void> writeTokens(std::string accessToken,
                                      std::optional<std::string> refreshToken) override;
    asio::awaitable<void> clearTokens() override;

    // Changes made through this object so far.
    std::uint64_t generation() const noexcept { return m_generation; }

    // Writes the tokens, without counting a change, only when the generation
    // still is `generation` once awaited. Yields whether it wrote. Passes the
    // storage's failures on.
    asio::awaitable<bool> writeTokensIfUnchanged(std::uint64_t generation, std::string accessToken,
                                                 std::optional<std::string> refreshToken);

private:
    core::TokenStorage& m_inner;
    std::uint64_t m_generation = 0;
};

}  // namespace mivor::protocol
