/*
 * Tests the virtual-time Scheduler behind TestLoop, plus yieldNow, spawnGuarded and installKernel.
 * Timers fire in due order, ties go to the earlier scheduled, cancelled ones never fire, and the
 * fake clock jumps to the next due time instead of waiting. Ready handlers run before the clock
 * moves, and a timer already overdue fires at the current time. spawnGuarded needs a loop with the
 * kernel installed and sends an escaping exception to the fatal hook, which TestLoop records in
 * fatalTexts().
 */
#include "core/async/scheduler.h"

#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

struct Firing {
    std::string name;
    std::int64_t atMicros;

    // Defaulted equality lets ElementsAre compare both name and time.
    bool operator==(const Firing&) const = default;
};

// Makes failure messages show each firing as "name@micros".
void PrintTo(const Firing& firing, std::ostream* out) {
    *out << firing.name << "@" << firing.atMicros;
}

class TestSchedulerTest : public testing::Test {
protected:
    std::int64_t elapsed() const { return loop.now() - m_start; }

    test::TestLoop loop;
    std::vector<Firing> fired;

private:
    UtcMicros m_start = loop.now();
};

// The timers are hours away: a scheduler that waited in real time would run
// into the test's time limit.
TEST_F(TestSchedulerTest, FiresLongTimersInDueOrderWithoutWaitingInRealTime) {
    auto sleeper = [this](std::string name, std::chrono::microseconds delay) -> awaitable<void> {
        co_await sleepFor(delay);
        fired.push_back({name, elapsed()});
    };
    spawnGuarded(loop.executor(), sleeper("sleep 30h", 30h));
    spawnGuarded(loop.executor(), sleeper("sleep 10h", 10h));
    // Scheduled now, before the sleepers start: at equal due times the
    // earlier scheduled fires first.
    Scheduler& scheduler = loop.scheduler();
    TimerHandle cancelled = scheduler.schedule(loop.executor(), 20h, [this] {
        fired.push_back({"cancelled", elapsed()});
    });
    scheduler.schedule(loop.executor(), 10h, [this] { fired.push_back({"timer 10h", elapsed()}); });
    // Cancelled before the loop runs, so it never appears among the firings.
    cancelled.cancel();

    loop.runUntilIdle();

    constexpr std::int64_t kHourMicros = 3'600'000'000;
    // The sleepers only register their timers once the loop runs, so "timer 10h" was scheduled
    // first and wins the tie. 10 h is 36'000'000'000 µs.
    EXPECT_THAT(fired, testing::ElementsAre(Firing{"timer 10h", 10 * kHourMicros},
                                            Firing{"sleep 10h", 10 * kHourMicros},
                                            Firing{"sleep 30h", 30 * kHourMicros}));
    // Every timer either fired or was cancelled, so none is left pending.
    EXPECT_EQ(loop.scheduler().pendingTimers(loop.context()), 0U);
}

TEST_F(TestSchedulerTest, ReadyHandlersRunBeforeTimeMoves) {
    auto chain = [this]() -> awaitable<void> {
        for (int i = 0; i < 3; ++i) {
            // Each yieldNow requeues the coroutine as ready work. All three steps therefore run at
            // time 0 before the 0 µs timer, which is handled only once no ready handler is left.
            co_await yieldNow();
            fired.push_back({"step", elapsed()});
        }
    };
    spawnGuarded(loop.executor(), chain);
    loop.scheduler().schedule(loop.executor(), 0us, [this] {
        fired.push_back({"timer", elapsed()});
    });
    loop.runUntilIdle();
    EXPECT_THAT(fired, testing::ElementsAre(Firing{"step", 0}, Firing{"step", 0}, Firing{"step", 0},
                                            Firing{"timer", 0}));
}

TEST_F(TestSchedulerTest, TimersAlreadyDueFireWithoutTurningTheClockBack) {
    loop.scheduler().schedule(loop.executor(), 5s, [this] { fired.push_back({"5s", elapsed()}); });
    // Moves the clock to 60 s, past the 5 s due time, before anything runs.
    loop.scheduler().fakeClock().advance(60'000'000);
    loop.runUntilIdle();
    // The overdue timer fires at 60 s; the clock stays there and is not set back to 5 s.
    EXPECT_THAT(fired, testing::ElementsAre(Firing{"5s", 60'000'000}));
}

TEST(YieldNowTest, LetsHandlersQueuedEarlierRunFirst) {
    test::TestLoop loop;
    std::vector<std::string> order;
    auto work = [&]() -> awaitable<void> {
        asio::post(loop.executor(), [&order] { order.emplace_back("posted"); });
        // The posted handler was queued first, so yielding lets it run before the coroutine
        // resumes.
        co_await yieldNow();
        order.emplace_back("resumed");
    };
    loop.run(work());
    EXPECT_THAT(order, testing::ElementsAre("posted", "resumed"));
}

TEST(SpawnGuardedTest, RefusesALoopWithoutKernel) {
    asio::io_context bare;
    auto work = []() -> awaitable<void> { co_return; };
    // A plain io_context has no kernel installed, so spawnGuarded throws StateError.
    EXPECT_THROW(spawnGuarded(bare.get_executor(), work), StateError);
}

TEST(SpawnGuardedTest, AFailureReachesTheHookOnce) {
    test::TestLoop loop;
    auto work = []() -> awaitable<void> {
        co_await sleepFor(1ms);
        throw PlainException("lost");
    };
    spawnGuarded(loop.executor(), work());
    loop.runUntilIdle();
    // The exception escapes the guarded coroutine and is recorded once, with its "Exception: "
    // text.
    EXPECT_THAT(loop.fatalTexts(), testing::ElementsAre("Exception: lost"));
}

TEST(KernelTest, InstallsOncePerLoop) {
    test::TestLoop loop;
    // TestLoop has already installed a kernel on its context, so a second install throws
    // StateError.
    EXPECT_THROW(installKernel(loop.context(), loop.scheduler(), nullptr), StateError);
}

}  // namespace
}  // namespace mivor::core::async
