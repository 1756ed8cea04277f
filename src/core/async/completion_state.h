#pragma once

// The state behind OneShot and SharedCompletion: an outcome (a value or a
// failure) that is set once, and the coroutines sleeping until it is.
//
// A sleeping coroutine waits on a never-expiring steady timer of its own,
// kept in its own frame, and the state wakes it by cancelling that timer.
// So the pending wait is owned by the io_context like any other asio
// operation: completion resumes the waiter through its executor (never inside
// complete()), and a loop destroyed with waiters still sleeping destroys
// their frames instead of leaking them. The state never owns a timer, so it
// may outlive the loop.

#include "core/errors.h"

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::core::async::detail {

// Whether the outcome is set, and who sleeps until it is. Loop thread only.
class Settlement {
public:
    bool settled() const noexcept { return m_settled; }

protected:
    // Marks the outcome set and wakes every sleeper.
    void markSettled();

private:
    friend asio::awaitable<void> awaitSettled(std::shared_ptr<Settlement> settlement);
    friend class SleeperRegistration;

    bool m_settled = false;
    std::vector<asio::steady_timer*> m_sleepers;
};

// Returns once `settlement` is settled (at once when it already is).
asio::awaitable<void> awaitSettled(std::shared_ptr<Settlement> settlement);

template <typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
class CompletionState final : public Settlement {
public:
    // Each returns false, and changes nothing, when the outcome is already set.
    template <typename... Args>
    bool settleValue(Args&&... args) {
        if (settled()) {
            return false;
        }
        m_outcome.emplace(std::in_place_index<0>, std::forward<Args>(args)...);
        markSettled();
        return true;
    }

    bool settleFailure(std::exception_ptr failure) {
        if (!failure) {
            throw ArgumentError("A failure is required", "failure");
        }
        if (settled()) {
            return false;
        }
        m_outcome.emplace(std::in_place_index<1>, std::move(failure));
        markSettled();
        return true;
    }

    // The settled outcome: moves the value out, or rethrows the failure.
    T take() {
        rethrowFailure();
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            return std::move(std::get<0>(*m_outcome));
        }
    }

    // The settled outcome: copies the value, or rethrows the failure.
    T copy() const {
        rethrowFailure();
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            return std::get<0>(*m_outcome);
        }
    }

    // Set by the single waiter of a OneShot.
    bool claimed = false;

private:
    void rethrowFailure() const {
        if (m_outcome->index() == 1) {
            std::rethrow_exception(std::get<1>(*m_outcome));
        }
    }

    std::optional<std::variant<StoredValue<T>, std::exception_ptr>> m_outcome;
};

template <typename T>
asio::awaitable<T> takeOutcome(std::shared_ptr<CompletionState<T>> state) {
    co_await awaitSettled(state);
    co_return state->take();
}

template <typename T>
asio::awaitable<T> copyOutcome(std::shared_ptr<CompletionState<T>> state) {
    co_await awaitSettled(state);
    co_return state->copy();
}

}  // namespace mivor::core::async::detail
