#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace mivor::core {

// Where the signed-in user's access and refresh tokens are kept: the
// platform's secret store, reached from the worker through the interface
// thread. Never the database, never a log.
//
// Every operation is awaited on the caller's event loop and passes the
// store's failures on unchanged; there is no retry. Writes of the two tokens
// are not atomic together.
class TokenStorage {
public:
    virtual ~TokenStorage() = default;

    // The stored access token; absent when none is stored.
    virtual asio::awaitable<std::optional<std::string>> readAccessToken() = 0;

    // The stored refresh token; absent when none is stored.
    virtual asio::awaitable<std::optional<std::string>> readRefreshToken() = 0;

    // Stores the access token, then the refresh token when one is given; an
    // absent refresh token leaves the stored one as it is.
    virtual asio::awaitable<void> writeTokens(std::string accessToken,
                                              std::optional<std::string> refreshToken) = 0;

    // Removes both tokens; succeeds when none is stored.
    virtual asio::awaitable<void> clearTokens() = 0;
};

}  // namespace mivor::core
