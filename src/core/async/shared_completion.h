#pragma once

#include "core/async/completion_state.h"

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace mivor::core::async {

// An outcome produced once and awaited by any number of waiters, before or
// after it is set: each gets a copy of the value or rethrows the same
// failure. The first complete() or fail() sets it; later ones are ignored.
//
// Copies share one outcome. Use from the loop thread of the waiters only;
// waiters are resumed through their executor, never inside complete() or
// fail().
template <typename T>
requires std::is_void_v<T> || std::is_copy_constructible_v<T>
class SharedCompletion {
public:
    SharedCompletion() : m_state(std::make_shared<detail::CompletionState<T>>()) {}

    // Sets the value (no arguments for void). Returns false, ignoring the
    // value, when the outcome is already set.
    template <typename... Args>
    requires std::is_constructible_v<detail::StoredValue<T>, Args &&...> bool complete(
        Args&&... args) const {
        return m_state->settleValue(std::forward<Args>(args)...);
    }

    // Sets the failure every waiter rethrows. Returns false, ignoring it, when
    // the outcome is already set. Throws ArgumentError for a null failure.
    bool fail(std::exception_ptr failure) const {
        return m_state->settleFailure(std::move(failure));
    }

    bool isSettled() const noexcept { return m_state->settled(); }

    // Waits for the outcome and yields a copy of the value or rethrows the
    // failure.
    asio::awaitable<T> wait() const { return detail::copyOutcome(m_state); }

private:
    std::shared_ptr<detail::CompletionState<T>> m_state;
};

}  // namespace mivor::core::async
