/*
 * Decides whether the device is online by resolving a host name. The default path wraps an Asio
 * resolver lookup as a HostLookup and hands it to checkDeviceOnlineWith. That function maps
 * success to true, std::system_error to false and any other exception to true.
 */
#include "application/workers/connectivity_probe.h"

#include <asio/ip/tcp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <system_error>
#include <utility>

namespace mivor::app {

namespace {

asio::awaitable<void> resolveHost(std::string host) {
    asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    co_await resolver.async_resolve(host, "", asio::use_awaitable);
}

}  // namespace

asio::awaitable<bool> checkDeviceOnline(std::string host) {
    auto lookup = [host = std::move(host)] { return resolveHost(host); };
    co_return co_await checkDeviceOnlineWith(lookup);
}

asio::awaitable<bool> checkDeviceOnlineWith(HostLookup lookup) {
    try {
        co_await lookup();
        co_return true;
    } catch (const std::system_error&) {
        co_return false;
    } catch (...) {
        co_return true;
    }
}

}  // namespace mivor::app
