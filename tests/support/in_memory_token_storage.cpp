/*
 * Routes every TokenStorage operation through enter, which counts the call and takes its delay and
 * queued failure under the mutex. It then waits and throws outside the lock. Only after enter
 * returns does an operation read or change the tokens, so a failing call changes nothing. The
 * test-side setters, counters and fault controls take the same mutex.
 */
#include "support/in_memory_token_storage.h"

#include "core/async/sleep.h"
#include "core/errors.h"

namespace mivor::test {

InMemoryTokenStorage::InMemoryTokenStorage(std::optional<std::string> accessToken,
                                           std::optional<std::string> refreshToken)
    : m_accessToken(std::move(accessToken)), m_refreshToken(std::move(refreshToken)) {}

asio::awaitable<void> InMemoryTokenStorage::enter(Operation operation) {
    std::chrono::microseconds delay{0};
    std::exception_ptr failure;
    {
        const std::lock_guard lock(m_mutex);
        Knobs& mine = knobs(operation);
        ++mine.calls;
        delay = mine.delay;
        if (!mine.failures.empty()) {
            Failure& front = mine.failures.front();
            failure = front.failure;
            // A count of 2 drops the entry on the second call. kAlways (-1) never reaches zero, so
            // that failure stays at the front for all later calls, and failures queued behind it
            // are never reached.
            if (front.times > 0 && --front.times == 0) {
                mine.failures.pop_front();
            }
        }
    }
    // The wait happens with the mutex released, so other threads can seed or inspect the storage
    // while the call is suspended.
    if (delay.count() > 0) {
        co_await core::async::sleepFor(delay);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<std::optional<std::string>> InMemoryTokenStorage::readAccessToken() {
    co_await enter(Operation::ReadAccessToken);
    co_return accessToken();
}

asio::awaitable<std::optional<std::string>> InMemoryTokenStorage::readRefreshToken() {
    co_await enter(Operation::ReadRefreshToken);
    co_return refreshToken();
}

asio::awaitable<void> InMemoryTokenStorage::writeTokens(std::string accessToken,
                                                        std::optional<std::string> refreshToken) {
    co_await enter(Operation::WriteTokens);
    // The lock is taken again because enter released it, so setTokens from another thread may have
    // run during the delay.
    const std::lock_guard lock(m_mutex);
    m_writes.emplace_back(accessToken, refreshToken);
    m_accessToken = std::move(accessToken);
    // An absent refresh token keeps the stored one, while the recorded write keeps the argument
    // exactly as given.
    if (refreshToken) {
        m_refreshToken = std::move(refreshToken);
    }
}

asio::awaitable<void> InMemoryTokenStorage::clearTokens() {
    co_await enter(Operation::ClearTokens);
    const std::lock_guard lock(m_mutex);
    m_accessToken.reset();
    m_refreshToken.reset();
}

void InMemoryTokenStorage::setTokens(std::optional<std::string> accessToken,
                                     std::optional<std::string> refreshToken) {
    const std::lock_guard lock(m_mutex);
    m_accessToken = std::move(accessToken);
    m_refreshToken = std::move(refreshToken);
}

std::optional<std::string> InMemoryTokenStorage::accessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_accessToken;
}

std::optional<std::string> InMemoryTokenStorage::refreshToken() const {
    const std::lock_guard lock(m_mutex);
    return m_refreshToken;
}

void InMemoryTokenStorage::failWith(Operation operation, std::exception_ptr failure, int times) {
    if (!failure) {
        throw core::ArgumentError("A failure is required", "failure");
    }
    // Only positive counts and exactly kAlways are accepted; 0 and values below -1 are rejected.
    if (times == 0 || times < kAlways) {
        throw core::ArgumentError("Must be positive or kAlways", "times");
    }
    const std::lock_guard lock(m_mutex);
    knobs(operation).failures.push_back(Failure{std::move(failure), times});
}

void InMemoryTokenStorage::failWith(Operation operation, const std::string& message, int times) {
    failWith(operation, std::make_exception_ptr(core::PlainException(message)), times);
}

void InMemoryTokenStorage::clearFailures() {
    const std::lock_guard lock(m_mutex);
    // Clears the queued failures of every operation; delays and call counts stay as they are.
    for (Knobs& each : m_knobs) {
        each.failures.clear();
    }
}

void InMemoryTokenStorage::setDelay(Operation operation, std::chrono::microseconds delay) {
    const std::lock_guard lock(m_mutex);
    knobs(operation).delay = delay;
}

int InMemoryTokenStorage::callCount(Operation operation) const {
    const std::lock_guard lock(m_mutex);
    return m_knobs[static_cast<std::size_t>(operation)].calls;
}

std::vector<std::pair<std::string, std::optional<std::string>>> InMemoryTokenStorage::writes()
    const {
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

}  // namespace mivor::test
