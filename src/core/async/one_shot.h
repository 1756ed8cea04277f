#pragma once

#include "core/async/completion_state.h"
#include "core/errors.h"

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace mivor::core::async {

// An outcome produced once and awaited once: a value of T (none for void) or
// a failure. The first complete() or fail() sets it; later ones are ignored.
// A waiter that comes after the outcome was set gets it at once.
//
// Copies share one outcome, so a completer can be captured by value in a
// callback while the waiter keeps its own copy. Use from the loop thread of
// the waiter only; the waiter is resumed through its executor, never inside
// complete() or fail().
template <typename T>
class OneShot {
public:
    OneShot() : m_state(std::make_shared<detail::CompletionState<T>>()) {}

    // Sets the value (no arguments for void). Returns false, ignoring the
    // value, when the outcome is already set.
    template <typename... Args>
    requires std::is_constructible_v<detail::StoredValue<T>, Args &&...> bool complete(
        Args&&... args) const {
        return m_state->settleValue(std::forward<Args>(args)...);
    }

    // Sets the failure the waiter rethrows. Returns false, ignoring it, when
    // the outcome is already set. Throws ArgumentError for a null failure.
    bool fail(std::exception_ptr failure) const {
        return m_state->settleFailure(std::move(failure));
    }

    bool isSettled() const noexcept { return m_state->settled(); }

    // Waits for the outcome and yields the value (moved out) or rethrows the
    // failure. Throws StateError when any copy was already awaited.
    asio::awaitable<T> wait() const {
        if (m_state->claimed) {
            throw StateError("OneShot is awaited twice");
        }
        m_state->claimed = true;
        return detail::takeOutcome(m_state);
    }

private:
    std::shared_ptr<detail::CompletionState<T>> m_state;
};

}  // namespace mivor::core::async
