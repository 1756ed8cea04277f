#pragma once

// Virtual time for event-loop tests. Timers wait in a queue of the
// io_context instead of on the system's clock; whenever no handler is ready,
// the scheduler sets its clock to the earliest due timer and fires it. A
// 30-second sleep therefore ends as soon as nothing else can happen, and
// timers fire in due order (equal due times in scheduling order).

#include "core/async/scheduler.h"
#include "support/fake_clock.h"

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>

namespace mivor::test {

class TestScheduler final : public core::async::Scheduler {
public:
    // 2025-05-03 12:00:00 UTC: an ordinary day, far from any edge.
    static constexpr core::UtcMicros kDefaultStart = 1'746'273'600'000'000;

    explicit TestScheduler(core::UtcMicros start = kDefaultStart) : m_clock(start) {}

    const core::Clock& clock() const override { return m_clock; }

    // The virtual clock; a test may move it forward itself, and timers that
    // are then due fire at the next idle moment.
    FakeClock& fakeClock() { return m_clock; }

    core::async::TimerHandle schedule(const asio::any_io_executor& executor,
                                      std::chrono::microseconds delay,
                                      std::function<void()> fire) override;

    // For a loop on its own thread (WorkerLoop): runs until the io_context is
    // stopped, firing timers whenever idle and blocking for new handlers when
    // no timer is left. Without outstanding work it returns when idle.
    void runLoop(asio::io_context& io) override;

    // For a loop driven by the test's own thread: runs handlers and fires
    // timers until no handler is ready and no timer is pending. A failure
    // escaping a handler propagates; calling again continues.
    void runUntilIdle(asio::io_context& io);

    // Timers of `io` that are neither fired nor cancelled.
    std::size_t pendingTimers(asio::io_context& io) const;

private:
    // Runs every ready handler, then fires the earliest timer, if any.
    // Returns false when there was no timer to fire.
    bool fireEarliest(asio::io_context& io);

    FakeClock m_clock;
};

}  // namespace mivor::test
