#include "core/async/async_signal.h"

#include "core/async/kernel.h"

#include <asio/this_coro.hpp>

#include <utility>

namespace mivor::core::async {

namespace {

// Free coroutines: a waiter must not reach back into the signal after it
// suspends, because the signal may be gone by then.
asio::awaitable<void> awaitNotified(OneShot<bool> wakeUp) {
    co_await wakeUp.wait();
}

asio::awaitable<bool> awaitNotifiedWithin(OneShot<bool> wakeUp, std::chrono::microseconds timeout) {
    const auto executor = co_await asio::this_coro::executor;
    auto expire = [wakeUp] { wakeUp.complete(false); };
    TimerHandle timer = schedulerOf(executor).schedule(executor, timeout, std::move(expire));
    const bool notified = co_await wakeUp.wait();
    timer.cancel();
    co_return notified;
}

}  // namespace

void AsyncSignal::notify() {
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const OneShot<bool>& waiter : waiters) {
        waiter.complete(true);
    }
}

asio::awaitable<void> AsyncSignal::wait() {
    return awaitNotified(enlist());
}

asio::awaitable<bool> AsyncSignal::waitFor(std::chrono::microseconds timeout) {
    return awaitNotifiedWithin(enlist(), timeout);
}

OneShot<bool> AsyncSignal::enlist() {
    // Timed-out waiters stay listed until here or the next notify(); a loop
    // that only ever times out must not grow the list without bound.
    std::erase_if(m_waiters, [](const OneShot<bool>& waiter) { return waiter.isSettled(); });
    OneShot<bool> wakeUp;
    m_waiters.push_back(wakeUp);
    return wakeUp;
}

}  // namespace mivor::core::async
