/*
 * Both suspend the calling coroutine and resume it through its executor: sleepFor through a
 * scheduler timer that completes a OneShot, yieldNow through a post queued behind the handlers
 * already ready.
 */
#include "core/async/sleep.h"

#include "core/async/kernel.h"
#include "core/async/one_shot.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace mivor::core::async {

asio::awaitable<void> sleepFor(std::chrono::microseconds delay) {
    const auto executor = co_await asio::this_coro::executor;
    const OneShot<void> woken;
    auto wake = [woken] { woken.complete(); };
    // The handle is dropped, so nothing cancels this timer; the lambda's copy shares the outcome
    // with woken.
    schedulerOf(executor).schedule(executor, delay, std::move(wake));
    co_await woken.wait();
}

asio::awaitable<void> yieldNow() {
    const auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
}

}  // namespace mivor::core::async
