/*
 * Tracks each open secret-store request by id in a shared State, pairing a one-shot completer with
 * an expiry timer on the kernel's scheduler. registerRequest opens the entry and returns a free
 * awaitable over a copy of the completer; later either complete() or the timer's expire() removes
 * the entry and settles it. A generation number stamped on each registration lets expire tell its
 * own entry from a newer one under the same id. Timers hold only a weak pointer to State, so a
 * timer that fires after the map is gone does nothing.
 */
#include "application/workers/pending_response_map.h"

#include "core/async/kernel.h"
#include "core/errors.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

namespace mivor::app {

namespace {

// Free, so that a waiter never reaches back into the map once it suspends.
asio::awaitable<SecureStorageResponse> awaitResponse(
    core::async::OneShot<SecureStorageResponse> completer) {
    co_return co_await completer.wait();
}

}  // namespace

PendingResponseMap::PendingResponseMap(asio::any_io_executor executor,
                                       std::chrono::microseconds timeout)
    : m_executor(std::move(executor)), m_timeout(timeout), m_state(std::make_shared<State>()) {}

asio::awaitable<SecureStorageResponse> PendingResponseMap::registerRequest(
    const std::string& requestId) {
    core::async::Scheduler& scheduler = core::async::schedulerOf(m_executor);
    // Post-increment: the first registration gets generation 0, the next 1, so entries
    // re-registered under one id never share a number.
    const std::uint64_t generation = m_state->nextGeneration++;
    const std::weak_ptr<State> weak = m_state;
    // Captures copies of the id and time-out, since the timer may fire long after this call
    // returns and the caller's string is gone.
    auto onExpiry = [weak, requestId, generation, timeout = m_timeout] {
        if (const auto state = weak.lock()) {
            expire(*state, requestId, generation, timeout);
        }
    };

    Entry entry{core::async::OneShot<SecureStorageResponse>{},
                scheduler.schedule(m_executor, m_timeout, std::move(onExpiry)), generation};
    // Taken before the entry is moved into the map; the waiter awaits this copy.
    const core::async::OneShot<SecureStorageResponse> completer = entry.completer;

    auto [it, inserted] = m_state->entries.try_emplace(requestId);
    // A duplicate id: the old timer is cancelled, and even if it still fires, its generation no
    // longer matches and expire returns.
    if (!inserted) {
        Entry replaced = std::move(it->second);
        replaced.timer.cancel();
        replaced.completer.fail(std::make_exception_ptr(core::StateError(
            fmt::format("Request {} was registered again before it was answered", requestId))));
    }
    it->second = std::move(entry);
    return awaitResponse(completer);
}

void PendingResponseMap::complete(const std::string& requestId, SecureStorageResponse response) {
    const auto it = m_state->entries.find(requestId);
    if (it == m_state->entries.end()) {
        return;
    }
    // Moved out and erased before the completer settles, so the entry is already gone from the map
    // when its waiter resumes.
    Entry entry = std::move(it->second);
    m_state->entries.erase(it);
    entry.timer.cancel();
    entry.completer.complete(std::move(response));
}

void PendingResponseMap::expire(State& state, const std::string& requestId,
                                std::uint64_t generation, std::chrono::microseconds timeout) {
    const auto it = state.entries.find(requestId);
    // For example, "a" registered with generation 3, then again with 4: the first timer finds 4
    // and leaves the new entry alone.
    if (it == state.entries.end() || it->second.generation != generation) {
        return;
    }
    Entry entry = std::move(it->second);
    state.entries.erase(it);
    // Truncates to whole seconds: a 1 500 000 µs time-out reads "1s".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    entry.completer.fail(std::make_exception_ptr(core::TimeoutException(
        timeout.count(), fmt::format("Request {} timed out after {}s", requestId, seconds))));
}

}  // namespace mivor::app
