/*
 * Gives the worker its token storage by asking the interface thread, one message per operation.
 * Each public operation builds its request in a lambda. exchange() takes a fresh time-ordered id,
 * registers it in the shared pending-response map, passes the request to the sink and waits.
 * deliver() runs on the receiving side: it reads the id from any response kind and completes the
 * matching wait. expectAnswer and throwUnlessSucceeded then turn a wrong answer kind or a reported
 * failure into an exception, so callers get either a value or a throw.
 */
#include "application/workers/bridge_token_storage.h"

#include "core/errors.h"
#include "core/uuid.h"

#include <fmt/format.h>

#include <utility>
#include <variant>

namespace mivor::app {

namespace {

// The answer, when it is of the kind that answers the request sent.
template <typename Expected>
Expected expectAnswer(SecureStorageResponse response, const char* operation) {
    // get_if yields null for every other alternative. So a Set answer that arrives for a Get
    // request falls through to the StateError below instead of being read as the wrong type.
    if (auto* answer = std::get_if<Expected>(&response)) {
        return std::move(*answer);
    }
    throw core::StateError(
        fmt::format("BridgeTokenStorage.{} received an answer of the wrong kind", operation));
}

// Serves every response kind with success and error fields. A failure with no error text still
// throws, with nothing after the colon, e.g. "BridgeTokenStorage.clearTokens failed: ".
template <typename Answer>
void throwUnlessSucceeded(const Answer& answer, const char* operation) {
    if (!answer.success) {
        throw core::PlainException(fmt::format("BridgeTokenStorage.{} failed: {}", operation,
                                               answer.error.value_or("")));
    }
}

}  // namespace

BridgeTokenStorage::BridgeTokenStorage(Sink send, PendingResponseMap& pending,
                                       const core::Clock& clock)
    : m_send(std::move(send)), m_pending(pending), m_clock(clock) {}

asio::awaitable<std::optional<std::string>> BridgeTokenStorage::readAccessToken() {
    return sendGet(SecureStorageKey::accessToken);
}

asio::awaitable<std::optional<std::string>> BridgeTokenStorage::readRefreshToken() {
    return sendGet(SecureStorageKey::refreshToken);
}

asio::awaitable<std::optional<std::string>> BridgeTokenStorage::sendGet(SecureStorageKey key) {
    auto makeRequest = [key](std::string requestId) -> SecureStorageRequest {
        return SecureStorageGetRequest{std::move(requestId), key};
    };
    auto answer = expectAnswer<SecureStorageGetResponse>(co_await exchange(makeRequest),
                                                         "readToken");
    throwUnlessSucceeded(answer, "readToken");
    // The answer's value is returned unchanged, absent included, once success has been checked.
    co_return std::move(answer.value);
}

asio::awaitable<void> BridgeTokenStorage::writeTokens(std::string accessToken,
                                                      std::optional<std::string> refreshToken) {
    // Captures the parameters by reference and moves them out. exchange() calls the lambda exactly
    // once, before its first suspension, so the moved-from parameters are never read again and the
    // references stay inside this coroutine's frame.
    auto makeRequest = [&accessToken, &refreshToken](std::string requestId) -> SecureStorageRequest {
        return SecureStorageSetRequest{std::move(requestId), std::move(accessToken),
                                       std::move(refreshToken)};
    };
    const auto answer = expectAnswer<SecureStorageSetResponse>(co_await exchange(makeRequest),
                                                               "writeTokens");
    throwUnlessSucceeded(answer, "writeTokens");
}

asio::awaitable<void> BridgeTokenStorage::clearTokens() {
    auto makeRequest = [](std::string requestId) -> SecureStorageRequest {
        return SecureStorageClearRequest{std::move(requestId)};
    };
    const auto answer = expectAnswer<SecureStorageClearResponse>(co_await exchange(makeRequest),
                                                                 "clearTokens");
    throwUnlessSucceeded(answer, "clearTokens");
}

asio::awaitable<SecureStorageResponse> BridgeTokenStorage::exchange(
    std::function<SecureStorageRequest(std::string requestId)> makeRequest) {
    // The id is stamped from m_clock, so a test clock gives predictable, time-ordered ids.
    std::string requestId = core::uuidV7(m_clock);
    // Registered before the send: an answer may come back before this
    // coroutine next suspends.
    auto answer = m_pending.registerRequest(requestId);
    m_send(makeRequest(std::move(requestId)));
    // Suspends until deliver() completes this id or the map's time-out ends the wait. The
    // time-out's exception propagates through here to the public operation.
    co_return co_await std::move(answer);
}

void BridgeTokenStorage::deliver(SecureStorageResponse response) {
    // Every response alternative has a requestId member, so the generic lambda compiles for each.
    // The id is copied out before the response is moved into the map.
    std::string requestId = std::visit([](const auto& answer) { return answer.requestId; }, response);
    m_pending.complete(requestId, std::move(response));
}

}  // namespace mivor::app
