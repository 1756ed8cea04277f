#pragma once

// A TokenStorage held in memory, for tests of its users: it can be seeded and
// inspected from any thread, and each operation can be made to wait (on the
// loop's scheduler, so virtual time under a TestLoop) or to fail.

#include "core/token_storage.h"

#include <asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {

class InMemoryTokenStorage final : public core::TokenStorage {
public:
    enum class Operation { ReadAccessToken, ReadRefreshToken, WriteTokens, ClearTokens };

    // A failure used for every later call.
    static constexpr int kAlways = -1;

    InMemoryTokenStorage() = default;
    InMemoryTokenStorage(std::optional<std::string> accessToken,
                         std::optional<std::string> refreshToken);

    asio::awaitable<std::optional<std::string>> readAccessToken() override;
    asio::awaitable<std::optional<std::string>> readRefreshToken() override;
    asio::awaitable<void> writeTokens(std::string accessToken,
                                      std::optional<std::string> refreshToken) override;
    asio::awaitable<void> clearTokens() override;

    // Replaces both tokens at once, outside the counted operations.
    void setTokens(std::optional<std::string> accessToken, std::optional<std::string> refreshToken);
    std::optional<std::string> accessToken() const;
    std::optional<std::string> refreshToken() const;

    // The next `times` calls of `operation` (kAlways: all of them) fail with
    // `failure` once their delay is over, changing nothing. Failures queue up
    // per operation, front first.
    void failWith(Operation operation, std::exception_ptr failure, int times = 1);
    // As above with PlainException(message).
    void failWith(Operation operation, const std::string& message, int times = 1);
    void clearFailures();

    // Every later call of `operation` waits this long before it acts. A
    // delay needs the event-loop kernel on the caller's executor.
    void setDelay(Operation operation, std::chrono::microseconds delay);

    // Calls of `operation` so far, counted as they begin.
    int callCount(Operation operation) const;

    // The arguments of every writeTokens that took effect, in order.
    std::vector<std::pair<std::string, std::optional<std::string>>> writes() const;

private:
    struct Failure {
        std::exception_ptr failure;
        int times;
    };
    struct Knobs {
        std::chrono::microseconds delay{0};
        std::deque<Failure> failures;
        int calls = 0;
    };

    // Counts the call, waits its delay, and throws its failure if any.
    asio::awaitable<void> enter(Operation operation);
    Knobs& knobs(Operation operation) { return m_knobs[static_cast<std::size_t>(operation)]; }

    mutable std::mutex m_mutex;  // guards everything below
    std::optional<std::string> m_accessToken;
    std::optional<std::string> m_refreshToken;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_writes;
    std::array<Knobs, 4> m_knobs;
};

}  // namespace mivor::test
