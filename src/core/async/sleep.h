#pragma once

#include <asio/awaitable.hpp>

#include <chrono>

namespace mivor::core::async {

// Suspends the calling coroutine for `delay`, measured by the scheduler of
// its loop's kernel (virtual time under the test scheduler). A delay of zero
// or less still lets every ready handler run first.
asio::awaitable<void> sleepFor(std::chrono::microseconds delay);

// Lets every handler that is ready now run before the caller continues; for
// long loops that must not hold the worker.
asio::awaitable<void> yieldNow();

}  // namespace mivor::core::async
