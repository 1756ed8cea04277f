/*
 * Counts wake-ups instead of storing them, since WakeUpMessage carries no data. add() and close()
 * change the shared count or flag and notify the signal, takeAll drains the count, and awaitChange
 * loops until a message waits, the inbox closes, or its deadline passes.
 */
#include "application/workers/process_inbox.h"

#include "core/async/kernel.h"

#include <asio/this_coro.hpp>

#include <utility>

namespace mivor::app {

ProcessInbox::ProcessInbox() : m_state(std::make_shared<State>()) {}

void ProcessInbox::add(WakeUpMessage /*message*/) {
    if (m_state->closed) {
        return;
    }
    ++m_state->waiting;
    m_state->changed.notify();
}

void ProcessInbox::close() {
    if (m_state->closed) {
        return;
    }
    m_state->closed = true;
    m_state->changed.notify();
}

std::size_t ProcessInbox::takeAll() noexcept {
    return std::exchange(m_state->waiting, 0);
}

asio::awaitable<InboxWait> ProcessInbox::waitFor(std::chrono::microseconds timeout) {
    // The shared_ptr is passed by value, so the coroutine frame keeps State alive even if every
    // inbox copy is destroyed.
    return awaitChange(m_state, timeout);
}

asio::awaitable<InboxWait> ProcessInbox::awaitChange(std::shared_ptr<State> state,
                                                     std::chrono::microseconds timeout) {
    const auto executor = co_await asio::this_coro::executor;
    const core::Clock& clock = core::async::schedulerOf(executor).clock();
    // The deadline is fixed once: with a 5 s limit and a signal at 2 s that finds nothing waiting,
    // the next wait is only 3 s.
    const core::UtcMicros deadline = clock.now() + timeout.count();
    for (;;) {
        // Waiting messages are checked before the closed flag, so a reader drains them before it
        // sees ended.
        if (state->waiting > 0) {
            co_return InboxWait::message;
        }
        if (state->closed) {
            co_return InboxWait::ended;
        }
        const std::chrono::microseconds left{deadline - clock.now()};
        if (left.count() <= 0 || !co_await state->changed.waitFor(left)) {
            co_return InboxWait::timedOut;
        }
    }
}

}  // namespace mivor::app
