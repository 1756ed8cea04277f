#pragma once

// A request's time budget: the operation races a timer and is never
// cancelled. Asio's operator|| would cancel the loser, and a cancelled
// database or network step could leave half-done work behind, so the
// operation runs on as a spawned coroutine of its own and its late outcome
// is dropped.
//
// The timer starts at the operation's first step, in the operation's own
// coroutine, not when withBudget is called: a spawn from the loop's thread
// starts the operation at once, but one from elsewhere waits behind the
// handlers already queued (synchronous database steps among them), and that
// wait is not the operation's own time.

#include "core/async/kernel.h"
#include "core/async/one_shot.h"
#include "core/async/scheduler.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace mivor::core::async {

namespace detail {

template <typename Awaitable>
struct AwaitableValue;

template <typename T, typename Executor>
struct AwaitableValue<asio::awaitable<T, Executor>> {
    using type = T;
};

template <typename Op>
using BudgetResult = typename AwaitableValue<std::invoke_result_t<Op&>>::type;

// The budget in microseconds, saturated instead of overflowing.
std::int64_t budgetMicros(std::int64_t budgetMs);

// The failure of a spent budget: TimeoutException with the budget as its
// duration and "Request <id> timed out after <budgetMs>ms".
std::exception_ptr budgetTimeout(const std::string& requestId, std::int64_t budgetMs);

// Starts `op` as a coroutine of its own that settles `outcome`, calling
// `onStart` at its first step, right before `op`. The coroutine owns `op`,
// `onStart` and their closures until it ends; a late value or failure meets
// a settled outcome and is dropped, and nothing reaches the fatal hook. An
// outcome decided before `op` first waits is settled before this returns.
template <typename T, typename Op, typename OnStart>
void spawnRacing(const asio::any_io_executor& executor, Op op, OneShot<T> outcome,
                 OnStart onStart) {
    auto run = [op = std::move(op), outcome,
                onStart = std::move(onStart)]() mutable -> asio::awaitable<void> {
        onStart();
        // The failure settles the outcome here, where it is decided, like a
        // value: through the spawn's completion it would take one more turn
        // of the loop, and the waiter's resumption another, so an operation
        // that failed without waiting would be answered only after the
        // handlers queued meanwhile.
        try {
            if constexpr (std::is_void_v<T>) {
                co_await op();
                outcome.complete();
            } else {
                outcome.complete(co_await op());
            }
        } catch (...) {
            outcome.fail(std::current_exception());
        }
    };
    auto settleFailure = [outcome](std::exception_ptr failure) {
        if (failure) {
            outcome.fail(std::move(failure));
        }
    };
    asio::co_spawn(executor, std::move(run), std::move(settleFailure));
}

// Cancels the budget's timer, which the operation's first step sets, when
// the waiting coroutine leaves (with the value, the failure or the time-out).
class CancelOnExit {
public:
    explicit CancelOnExit(std::shared_ptr<TimerHandle> timer) : m_timer(std::move(timer)) {}
    ~CancelOnExit() { m_timer->cancel(); }
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;

private:
    std::shared_ptr<TimerHandle> m_timer;
};

}  // namespace detail

// Runs `op()` (a callable returning asio::awaitable<T>) under a budget of
// `budgetMs` milliseconds on the loop's scheduler and yields its value, or
// rethrows its failure unchanged (a TimeoutException raised inside too).
// The budget counts from `op`'s first step (see above). When it runs out
// first, throws
// TimeoutException with the budget as duration and the message "Request
// <requestId> timed out after <budgetMs>ms"; `op` keeps running and its
// later outcome reaches nobody. A budget below 1 means no limit. The calling
// coroutine's executor needs a kernel (StateError otherwise, before `op`
// starts).
template <typename Op>
asio::awaitable<detail::BudgetResult<Op>> withBudget(Op op, std::string requestId,
                                                     std::int64_t budgetMs) {
    using T = detail::BudgetResult<Op>;
    if (budgetMs < 1) {
        co_return co_await op();
    }
    const auto executor = co_await asio::this_coro::executor;
    Scheduler* scheduler = &schedulerOf(executor);
    const OneShot<T> outcome;
    auto timer = std::make_shared<TimerHandle>();
    auto startBudget = [scheduler, executor, timer, outcome, requestId = std::move(requestId),
                        budgetMs] {
        auto expire = [outcome, requestId, budgetMs] {
            outcome.fail(detail::budgetTimeout(requestId, budgetMs));
        };
        *timer = scheduler->schedule(
            executor, std::chrono::microseconds(detail::budgetMicros(budgetMs)), std::move(expire));
    };
    const detail::CancelOnExit budget(timer);
    detail::spawnRacing(executor, std::move(op), outcome, std::move(startBudget));
    co_return co_await outcome.wait();
}

}  // namespace mivor::core::async
