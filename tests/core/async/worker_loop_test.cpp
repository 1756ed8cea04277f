#include "core/async/worker_loop.h"

#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"
#include "support/patience.h"
#include "support/test_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/post.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

// Collects what reaches the fatal hook on the loop thread.
class FatalRecorder {
public:
    FatalHook hook() {
        return [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                const std::lock_guard lock(m_mutex);
                m_texts.emplace_back(error.what());
            }
        };
    }

    std::vector<std::string> texts() const {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

TEST(WorkerLoopTest, FailuresReachTheHookOnceAndTheLoopRunsOn) {
    test::TestScheduler scheduler;
    FatalRecorder fatal;
    const UtcMicros start = scheduler.clock().now();
    std::promise<UtcMicros> timerFired;
    {
        WorkerLoop loop(scheduler, fatal.hook());
        auto throwing = []() -> awaitable<void> {
            co_await sleepFor(1s);
            throw PlainException("from a spawned coroutine");
        };
        auto later = [&timerFired, &scheduler]() -> awaitable<void> {
            co_await sleepFor(30s);
            timerFired.set_value(scheduler.clock().now());
        };
        // Started together on the loop thread, so virtual time cannot move
        // between them.
        asio::post(loop.executor(), [&loop, throwing, later] {
            spawnGuarded(loop.executor(), throwing);
            asio::post(loop.executor(), [] { throw StateError("from a posted handler"); });
            spawnGuarded(loop.executor(), later);
        });

        auto fired = timerFired.get_future();
        ASSERT_EQ(fired.wait_for(test::kPatience), std::future_status::ready);
        EXPECT_EQ(fired.get() - start, 30'000'000);
    }
    // The loop is gone: nothing can be reported twice any more.
    EXPECT_THAT(fatal.texts(), testing::UnorderedElementsAre("Exception: from a spawned coroutine",
                                                             "Bad state: from a posted handler"));
}

TEST(WorkerLoopTest, RunsOnItsOwnThread) {
    test::TestScheduler scheduler;
    FatalRecorder fatal;
    WorkerLoop loop(scheduler, fatal.hook());
    std::promise<bool> onLoop;
    asio::post(loop.executor(), [&] { onLoop.set_value(loop.isLoopThread()); });
    auto answer = onLoop.get_future();
    ASSERT_EQ(answer.wait_for(test::kPatience), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    EXPECT_FALSE(loop.isLoopThread());
}

// The production scheduler on real time, with delays of a few milliseconds.
TEST(WorkerLoopTest, SystemSchedulerFiresTimersAndNeverACancelledOne) {
    SystemScheduler scheduler;
    FatalRecorder fatal;
    std::mutex mutex;
    std::vector<std::string> fired;
    std::promise<void> done;
    auto record = [&](std::string name) {
        const std::lock_guard lock(mutex);
        fired.push_back(std::move(name));
    };
    WorkerLoop loop(scheduler, fatal.hook());
    asio::post(loop.executor(), [&] {
        const auto executor = loop.executor();
        // Scheduled in due order: under load real time may pass between
        // the calls.
        scheduler.schedule(executor, 2ms, [&] { record("2ms"); });
        TimerHandle cancelled = scheduler.schedule(executor, 1ms, [&] { record("cancelled"); });
        scheduler.schedule(executor, 5ms, [&] {
            record("5ms");
            done.set_value();
        });
        cancelled.cancel();
        cancelled.cancel();
    });
    ASSERT_EQ(done.get_future().wait_for(test::kPatience), std::future_status::ready);
    const std::lock_guard lock(mutex);
    EXPECT_THAT(fired, testing::ElementsAre("2ms", "5ms"));
    EXPECT_TRUE(fatal.texts().empty());
}

// Stopping with coroutines still asleep destroys them (ASan reports a leak
// otherwise).
TEST(WorkerLoopTest, StopsWithWorkStillSuspended) {
    SystemScheduler scheduler;
    FatalRecorder fatal;
    std::promise<void> started;
    {
        WorkerLoop loop(scheduler, fatal.hook());
        auto sleeper = [&started]() -> awaitable<void> {
            started.set_value();
            co_await sleepFor(1h);
        };
        spawnGuarded(loop.executor(), sleeper);
        ASSERT_EQ(started.get_future().wait_for(test::kPatience), std::future_status::ready);
    }
    EXPECT_TRUE(fatal.texts().empty());
}

}  // namespace
}  // namespace mivor::core::async
