#pragma once

#include "core/async/one_shot.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <vector>

namespace mivor::core::async {

// Wakes the coroutines that wait on it, like a condition variable of the
// loop: notify() resumes everyone waiting at that moment; a notification
// with nobody waiting is not kept. A waiter checks its condition before
// waiting and again after it wakes. Loop thread only.
class AsyncSignal {
public:
    // Resumes every current waiter (through its executor, not inside this
    // call).
    void notify();

    // Waits for the next notify(). The wait starts at the call: a notify()
    // between the call and the co_await still counts.
    asio::awaitable<void> wait();

    // As wait(), for at most `timeout` on the loop's scheduler. Yields true
    // when notified, false when the time ran out first.
    asio::awaitable<bool> waitFor(std::chrono::microseconds timeout);

private:
    OneShot<bool> enlist();

    // A waiter's wake-up, completed with true by notify() or with false by its
    // own time-out, whichever comes first.
    std::vector<OneShot<bool>> m_waiters;
};

}  // namespace mivor::core::async
