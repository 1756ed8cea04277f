#pragma once

// A request's time budget: the operation races a timer and is never
// cancelled. Asio's operator|| would cancel the loser, and a cancelled
// database or network step could leave half-done work behind, so the
// operation runs on as a spawned coroutine of its own and its late outcome
// is dropped.

#include "core/async/kernel.h"
#include "core/async/one_shot.h"
#include "core/async/scheduler.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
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

// Starts `op` as a coroutine of its own that settles `outcome`. The coroutine
// owns `op` and its closure until it ends; a late value or failure meets a
// settled outcome and is dropped, and nothing reaches the fatal hook.
template <typename T, typename Op>
void spawnRacing(const asio::any_io_executor& executor, Op op, OneShot<T> outcome) {
    auto run = [op = std::move(op), outcome]() mutable -> asio::awaitable<void> {
        if constexpr (std::is_void_v<T>) {
            co_await op();
            outcome.complete();
        } else {
            outcome.complete(co_await op());
        }
    };
    auto settleFailure = [outcome](std::exception_ptr failure) {
        if (failure) {
            outcome.fail(std::move(failure));
        }
    };
    asio::co_spawn(executor, std::move(run), std::move(settleFailure));
}

class CancelOnExit {
public:
    explicit CancelOnExit(TimerHandle timer) : m_timer(std::move(timer)) {}
    ~CancelOnExit() { m_timer.cancel(); }
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;

private:
    TimerHandle m_timer;
};

}  // namespace detail

// Runs `op()` (a callable returning asio::awaitable<T>) under a budget of
// `budgetMs` milliseconds on the loop's scheduler and yields its value, or
// rethrows its failure unchanged (a TimeoutException raised inside too).
// When the budget runs out first, throws TimeoutException with the budget as
// duration and the message "Request <requestId> timed out after <budgetMs>ms";
// `op` keeps running and its later outcome reaches nobody. A budget below 1
// means no limit. The calling coroutine's executor needs a kernel.
template <typename Op>
asio::awaitable<detail::BudgetResult<Op>> withBudget(Op op, std::string requestId,
                                                     std::int64_t budgetMs) {
    using T = detail::BudgetResult<Op>;
    if (budgetMs < 1) {
        co_return co_await op();
    }
    const auto executor = co_await asio::this_coro::executor;
    Scheduler& scheduler = schedulerOf(executor);
    const OneShot<T> outcome;
    detail::spawnRacing(executor, std::move(op), outcome);
    auto expire = [outcome, requestId = std::move(requestId), budgetMs] {
        outcome.fail(detail::budgetTimeout(requestId, budgetMs));
    };
    const detail::CancelOnExit budget(scheduler.schedule(
        executor, std::chrono::microseconds(detail::budgetMicros(budgetMs)), std::move(expire)));
    co_return co_await outcome.wait();
}

}  // namespace mivor::core::async
