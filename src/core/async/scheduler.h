#pragma once

// The one place where the worker's time passes. Every sleep, timed wait and
// request budget asks a Scheduler for its timer, so tests can swap in virtual
// time and finish a 30-second wait in microseconds of real time.

#include "core/clock.h"

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <utility>

namespace mivor::core::async {

// Cancels one scheduled callback. A default-constructed handle cancels
// nothing. Copies cancel the same callback.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}

    // Makes sure the callback never runs, unless it already has. Repeated
    // calls do nothing. Call on the loop thread of the timer's executor.
    void cancel();

private:
    std::function<void()> m_cancel;
};

// Source of time and timers for one or more event loops.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The time as this scheduler sees it; code that compares instants
    // against its own timers reads this clock.
    virtual const Clock& clock() const = 0;

    // Runs `fire` as a handler on `executor` once `delay` has passed (a delay
    // of zero or less: as soon as possible). `fire` is kept until it runs or
    // the timer is cancelled; the executor's io_context drops it when it is
    // destroyed first. A failure escaping `fire` escapes the loop's handler.
    virtual TimerHandle schedule(const asio::any_io_executor& executor,
                                 std::chrono::microseconds delay, std::function<void()> fire) = 0;

    // Runs the io_context's handlers until it is stopped (or, without
    // outstanding work, until it runs out of it). A failure escaping a
    // handler propagates; calling runLoop again continues with the next.
    virtual void runLoop(asio::io_context& io) = 0;
};

// The production scheduler: asio steady timers and the system clock.
class SystemScheduler final : public Scheduler {
public:
    const Clock& clock() const override;
    TimerHandle schedule(const asio::any_io_executor& executor, std::chrono::microseconds delay,
                         std::function<void()> fire) override;
    void runLoop(asio::io_context& io) override;
};

}  // namespace mivor::core::async
