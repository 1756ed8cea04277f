#pragma once

// Binds an io_context to its scheduler and to the hook that receives every
// failure nothing else handles. Kernel operations (spawnGuarded, sleepFor,
// withBudget, timed waits) find both through the executor they run on, so
// they need no extra parameters.

#include "core/async/scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <functional>

namespace mivor::core::async {

// Receives a failure that escaped a handler or a guarded spawn. Runs on the
// loop thread. It should not throw; a failure inside it is swallowed so that
// the loop keeps running.
using FatalHook = std::function<void(std::exception_ptr)>;

// Installs the kernel on `io`: its timers come from `scheduler` (which must
// outlive `io`), its unhandled failures go to `hook`. Throws StateError when
// `io` already has one.
void installKernel(asio::io_context& io, Scheduler& scheduler, FatalHook hook);

// The scheduler installed on the executor's io_context. Throws StateError
// when none is installed.
Scheduler& schedulerOf(const asio::any_io_executor& executor);

// Hands `failure` to the fatal hook installed on the executor's io_context.
// Throws StateError when none is installed.
void reportFatal(const asio::any_io_executor& executor, std::exception_ptr failure);

}  // namespace mivor::core::async
