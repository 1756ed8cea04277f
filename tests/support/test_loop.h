#pragma once

// An event loop that a test drives on its own thread, with the kernel
// installed on virtual time (TestScheduler). Failures that reach the fatal
// hook are recorded as their what() texts.

#include "core/async/kernel.h"
#include "support/test_scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::test {

class TestLoop {
public:
    explicit TestLoop(core::UtcMicros start = TestScheduler::kDefaultStart);

    asio::io_context& context() { return m_io; }
    asio::any_io_executor executor() { return m_io.get_executor(); }
    TestScheduler& scheduler() { return m_scheduler; }

    // The virtual time now.
    core::UtcMicros now() const { return m_scheduler.clock().now(); }

    // Runs handlers and fires timers until nothing is left to do. A failure
    // escaping a handler is reported to the fatal hook and the loop goes on,
    // as on the worker.
    void runUntilIdle();

    // Runs `work` to its end (driving the loop until idle) and yields its
    // value or rethrows its failure. Throws std::logic_error when the work is
    // still suspended once the loop is idle.
    template <typename T>
    T run(asio::awaitable<T> work);

    // The what() text of every failure that reached the fatal hook, in order.
    const std::vector<std::string>& fatalTexts() const { return m_fatalTexts; }

private:
    void recordFatal(std::exception_ptr failure);

    TestScheduler m_scheduler;
    std::vector<std::string> m_fatalTexts;
    // Last, so it is destroyed first: its pending work may still refer to the
    // members above.
    asio::io_context m_io;
};

template <typename T>
T TestLoop::run(asio::awaitable<T> work) {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    // Shared with the work, which may outlive this call when it never ends.
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto body = [outcome, work = std::move(work)]() mutable -> asio::awaitable<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await std::move(work));
        }
    };
    auto onEnd = [outcome](std::exception_ptr escaped) { outcome->failure = escaped; };
    asio::co_spawn(executor(), std::move(body), std::move(onEnd));
    runUntilIdle();
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    if (!outcome->value) {
        throw std::logic_error("the work is still suspended with the loop idle");
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

}  // namespace mivor::test
