#pragma once

#include "application/workers/dto/secret_store_messages.h"
#include "application/workers/pending_response_map.h"
#include "core/clock.h"
#include "core/token_storage.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

namespace mivor::app {

// The worker's TokenStorage: every operation is one request to the interface
// thread, which owns the secret store, and one response back, paired by a
// fresh version 7 id and bounded by the pending-response map's time-out.
//
// The requests carry tokens; neither this class nor the sink may log them.
// Worker loop thread only.
class BridgeTokenStorage final : public core::TokenStorage {
public:
    // Carries a request to the interface thread. It must not wait for the
    // answer, which comes back through deliver().
    using Sink = std::function<void(SecureStorageRequest)>;

    // `pending` (shared with whoever delivers the responses) and `clock`
    // (which stamps the ids) must outlive the bridge.
    BridgeTokenStorage(Sink send, PendingResponseMap& pending,
                       const core::Clock& clock = core::systemClock());

    // Each throws PlainException "BridgeTokenStorage.<operation> failed:
    // <error>" when the interface thread reports a store failure (both reads
    // name the operation "readToken"), the map's TimeoutException when no
    // answer comes in time, StateError for an answer of the wrong kind, and
    // whatever the sink throws.
    asio::awaitable<std::optional<std::string>> readAccessToken() override;
    asio::awaitable<std::optional<std::string>> readRefreshToken() override;
    asio::awaitable<void> writeTokens(std::string accessToken,
                                      std::optional<std::string> refreshToken) override;
    asio::awaitable<void> clearTokens() override;

    // Completes the open exchange the response answers; a response whose id
    // is not open is dropped.
    void deliver(SecureStorageResponse response);

private:
    asio::awaitable<std::optional<std::string>> sendGet(SecureStorageKey key);

    // Registers a new id, sends the request made for it, and waits for the
    // answer.
    asio::awaitable<SecureStorageResponse> exchange(
        std::function<SecureStorageRequest(std::string requestId)> makeRequest);

    Sink m_send;
    PendingResponseMap& m_pending;
    const core::Clock& m_clock;
};

}  // namespace mivor::app
