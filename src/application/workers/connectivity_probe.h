#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace mivor::app {

// A public resolver's host name: it resolves whenever the device has a
// network connection.
inline constexpr std::string_view kProbeHost = "dns.google";

// Resolves a name; throws when it cannot.
using HostLookup = std::function<asio::awaitable<void>()>;

// Whether the device looks online: looks up `host` through the system's name
// resolution (Asio's resolver, which runs the blocking lookup on a thread of
// its own, never on the caller's loop). Never throws: a failure of the
// resolver gives false, any other failure true.
asio::awaitable<bool> checkDeviceOnline(std::string host = std::string(kProbeHost));

// The same decision over any lookup: true when it succeeds, false when it
// throws a system error (what the resolver raises), true when it throws
// anything else.
asio::awaitable<bool> checkDeviceOnlineWith(HostLookup lookup);

}  // namespace mivor::app
