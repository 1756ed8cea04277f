/*
 * Keeps the account's permission list in step with authentication events. The constructor
 * registers three listeners with `auth`: login success spawns fetch() on the login's executor, and
 * both kinds of logout clear the list. fetch() awaits the service's info response and replaces the
 * list with its permissions.
 */
#include "application/usecases/info_use_cases.h"

#include "core/async/spawn_guarded.h"
#include "protocol/api_errors.h"

#include <exception>
#include <stdexcept>

namespace mivor::app {

InfoUseCases::InfoUseCases(protocol::ApiClient& api, core::AppLogger& logger, AuthUseCases& auth)
    : m_api(api), m_logger(logger) {
    // The listener captures `this`, so a fetch started after this object is gone would touch freed
    // members.
    auth.addLoginSuccessListener([this](const asio::any_io_executor& executor) {
        core::async::spawnGuarded(executor, fetch());
    });
    auth.addLogoutListener([this](const asio::any_io_executor&) { m_permissions.clear(); });
    auth.addLogoutEverywhereListener(
        [this](const asio::any_io_executor&) { m_permissions.clear(); });
}

asio::awaitable<void> InfoUseCases::fetch() {
    try {
        const info::v1::GetInfoResponse info = co_await m_api.getInfo();
        m_permissions.assign(info.permissions().begin(), info.permissions().end());
    } catch (const protocol::AuthException&) {
        m_permissions.clear();
    } catch (const std::logic_error&) {
        // std::logic_error derives from std::exception, so this clause must precede the general
        // one or programming errors would only be logged.
        throw;
    } catch (const std::exception& failure) {
        m_logger.warning(std::string("Info fetch failed: ") + failure.what());
    }
}

}  // namespace mivor::app
