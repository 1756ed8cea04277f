#pragma once

#include "core/async/kernel.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

#include <concepts>
#include <exception>
#include <type_traits>
#include <utility>

namespace mivor::core::async {

namespace detail {

// Checks for a kernel now, so a missing one fails the caller rather than
// going unnoticed until the work fails.
inline auto guardFor(const asio::any_io_executor& executor) {
    schedulerOf(executor);
    return [executor](std::exception_ptr failure) {
        if (failure) {
            reportFatal(executor, std::move(failure));
        }
    };
}

}  // namespace detail

// The only way to start work nobody awaits. Starts `work` on `executor` and
// returns at once; a failure escaping it reaches the kernel's fatal hook,
// once. Throws StateError when the executor's io_context has no kernel.
inline void spawnGuarded(const asio::any_io_executor& executor, asio::awaitable<void> work) {
    asio::co_spawn(executor, std::move(work), detail::guardFor(executor));
}

// As above for a callable that makes the work. The callable, and everything
// it captures, stays alive until the work has ended, so a capturing lambda
// coroutine is safe here.
template <typename MakeWork>
requires std::same_as<std::invoke_result_t<MakeWork&>, asio::awaitable<void>>
void spawnGuarded(const asio::any_io_executor& executor, MakeWork makeWork) {
    asio::co_spawn(executor, std::move(makeWork), detail::guardFor(executor));
}

}  // namespace mivor::core::async
