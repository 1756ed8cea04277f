#pragma once

// A one-shot completion of the interface thread: it ends once, with a value
// or with a failure, and every later attempt to end it is ignored. Copies
// share one completion (handle semantics), so the side that completes it and
// the side that waits may each hold one.
//
// Listeners run synchronously when it ends. An awaiting coroutine is resumed
// in a later turn of the event loop, never inside the call that completed
// it: whoever completes a completion (a message handler, a timer) finishes
// its own step before the waiter runs.

#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {

template <typename T>
class OneShot {
public:
    OneShot() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const noexcept { return m_state->completed; }

    // Ends it with `value`; false (and nothing changes) when it had ended.
    bool complete(T value) {
        if (m_state->completed) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        finish();
        return true;
    }

    // Ends it with `error`; false (and nothing changes) when it had ended.
    bool fail(std::exception_ptr error) {
        if (m_state->completed) {
            return false;
        }
        m_state->error = std::move(error);
        finish();
        return true;
    }

    // Runs `listener` when it ends, or at once when it has ended.
    void whenDone(std::function<void()> listener) {
        if (m_state->completed) {
            listener();
            return;
        }
        m_state->listeners.push_back(std::move(listener));
    }

    // The failure it ended with; null while running or after a value.
    std::exception_ptr failure() const noexcept { return m_state->error; }

    // Whether both handles share one completion.
    bool sameAs(const OneShot& other) const noexcept { return m_state == other.m_state; }

    // Awaiting gives the value or throws the failure. One awaiter only: the
    // value is moved out to it.
    auto operator co_await() const noexcept { return Awaiter{m_state}; }

private:
    struct State {
        bool completed = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> listeners;
    };

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return false; }

        void await_suspend(std::coroutine_handle<> waiter) {
            auto resumeLater = [waiter] { QTimer::singleShot(0, [waiter] { waiter.resume(); }); };
            if (state->completed) {
                resumeLater();
            } else {
                state->listeners.push_back(std::move(resumeLater));
            }
        }

        T await_resume() {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            return std::move(*state->value);
        }
    };

    void finish() {
        m_state->completed = true;
        // A listener may add another listener or drop the last handle.
        auto state = m_state;
        auto listeners = std::exchange(state->listeners, {});
        for (auto& listener : listeners) {
            listener();
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace mivor::ui
