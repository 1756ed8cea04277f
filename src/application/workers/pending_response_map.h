#pragma once

#include "application/workers/dto/secret_store_messages.h"
#include "core/async/one_shot.h"
#include "core/async/scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mivor::app {

// The worker's side of its open secret-store exchanges: one entry per request
// sent to the interface thread and not yet answered or expired. Each entry
// expires on the kernel's scheduler `timeout` after it was registered; the
// waiter then fails with TimeoutException("Request <id> timed out after
// <whole seconds>s") whose duration is the time-out.
//
// Worker loop thread only; nothing here waits. Waiters and timers hold the
// entries' state, not the map, so the map may go before its loop does.
class PendingResponseMap {
public:
    // Entries expire on the scheduler of `executor`'s kernel.
    PendingResponseMap(asio::any_io_executor executor, std::chrono::microseconds timeout);

    PendingResponseMap(const PendingResponseMap&) = delete;
    PendingResponseMap& operator=(const PendingResponseMap&) = delete;

    // Opens an entry for `requestId` now, before anything is sent, and
    // returns the wait for its response: it yields the response given to
    // complete(), or throws the time-out failure. An open entry with the same
    // id is replaced, and its waiter fails at once with StateError, so that
    // it neither hangs nor takes the new entry's response. Throws StateError
    // when the executor has no kernel.
    asio::awaitable<SecureStorageResponse> registerRequest(const std::string& requestId);

    // Hands `response` to the open entry of `requestId` and closes it. Does
    // nothing when no entry of that id is open (late, repeated or never
    // sent).
    void complete(const std::string& requestId, SecureStorageResponse response);

    // Entries open now.
    std::size_t pendingCount() const noexcept { return m_state->entries.size(); }

    std::chrono::microseconds timeout() const noexcept { return m_timeout; }

private:
    struct Entry {
        core::async::OneShot<SecureStorageResponse> completer;
        core::async::TimerHandle timer;
        // Tells an expiring timer whether the entry it was started for is
        // still the one registered under its id.
        std::uint64_t generation = 0;
    };
    struct State {
        std::map<std::string, Entry, std::less<>> entries;
        std::uint64_t nextGeneration = 0;
    };

    static void expire(State& state, const std::string& requestId, std::uint64_t generation,
                       std::chrono::microseconds timeout);

    asio::any_io_executor m_executor;
    std::chrono::microseconds m_timeout;
    std::shared_ptr<State> m_state;
};

}  // namespace mivor::app
