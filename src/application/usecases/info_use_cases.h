#pragma once

// The account's permissions as the service reports them (for example "llm",
// which enables the generated practice tasks), kept in memory only: empty at
// start, filled by a fetch (after every login, and when the interface asks),
// emptied at logout, logout everywhere, and when a fetch finds no usable
// token.

#include "application/usecases/auth_use_cases.h"
#include "core/app_logger.h"
#include "protocol/api_client.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace mivor::app {

// Loop thread only. The collaborators must outlive it, and so must the loop
// of any login whose listener started a fetch.
class InfoUseCases {
public:
    // Registers with `auth`: a login success starts fetch() in the background
    // (guarded spawn on the login's executor); logout and logout everywhere
    // clear the permissions.
    InfoUseCases(protocol::ApiClient& api, core::AppLogger& logger, AuthUseCases& auth);

    InfoUseCases(const InfoUseCases&) = delete;
    InfoUseCases& operator=(const InfoUseCases&) = delete;

    // A copy of the permissions known now, in the service's order.
    std::vector<std::string> get() const { return m_permissions; }

    // Replaces the permissions with the service's. An AuthException (no
    // usable token) empties them; any other failure is logged as the warning
    // "Info fetch failed: <failure>" and keeps them. Throws only programming
    // errors (std::logic_error).
    asio::awaitable<void> fetch();

private:
    protocol::ApiClient& m_api;
    core::AppLogger& m_logger;
    std::vector<std::string> m_permissions;
};

}  // namespace mivor::app
