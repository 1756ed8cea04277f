#pragma once

// Bridges between callback-style completions and QCoro coroutines on the
// interface thread.

#include <QCoro/QCoroTask>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mivor::ui {

// An awaitable that completes when the function from resolver() is called.
// The resolver may be called before the await (the await then does not
// suspend), at most once (later calls are ignored), and after the awaitable
// is gone (the value is dropped). A resolver that is never called leaves the
// awaiting coroutine suspended for good, so every path must call it.
template <typename T>
class CallbackAwaitable {
public:
    CallbackAwaitable() : m_state(std::make_shared<State>()) {}

    std::function<void(T)> resolver() const {
        return [state = m_state](T value) {
            if (state->value) {
                return;
            }
            state->value.emplace(std::move(value));
            if (auto waiter = std::exchange(state->waiter, {})) {
                waiter.resume();
            }
        };
    }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

// Suspends until a later turn of the event loop (a zero-time timer).
inline QCoro::Task<void> nextEventLoopTurn() {
    CallbackAwaitable<bool> turn;
    auto resolve = turn.resolver();
    QTimer::singleShot(0, [resolve] { resolve(true); });
    co_await turn;
}

}  // namespace mivor::ui
