/*
 * Tests AsyncSignal on the virtual-time TestLoop. Waiters suspended in wait() or waitFor() are
 * released by notify(), and a timed wait yields false when its timeout passes first. A notify()
 * with no one waiting is dropped. Each test records events stamped with whole virtual seconds
 * since the fixture was built, then checks the list.
 */
#include "core/async/async_signal.h"

#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

class AsyncSignalTest : public testing::Test {
protected:
    std::string stamp(const std::string& what) const {
        // Loop time is in microseconds, so dividing by 1'000'000 gives whole seconds, truncating
        // any fraction: 4'000'000 µs becomes "4s".
        return what + "@" + std::to_string((loop.now() - m_start) / 1'000'000) + "s";
    }

    test::TestLoop loop;
    AsyncSignal signal;
    std::vector<std::string> events;

private:
    // Members are built in declaration order, so this reads the start time from a loop that
    // already exists.
    UtcMicros m_start = loop.now();
};

TEST_F(AsyncSignalTest, NotifyWakesEveryCurrentWaiter) {
    auto waiter = [this](std::string name) -> awaitable<void> {
        co_await signal.wait();
        events.push_back(stamp(name));
    };
    spawnGuarded(loop.executor(), waiter("a"));
    spawnGuarded(loop.executor(), waiter("b"));
    loop.scheduler().schedule(loop.executor(), 4s, [this] { signal.notify(); });
    loop.runUntilIdle();
    // Both waiters were suspended when the single notify fired at 4 s, so that one call released
    // both, in the order they began waiting.
    EXPECT_THAT(events, testing::ElementsAre("a@4s", "b@4s"));
}

TEST_F(AsyncSignalTest, TimedWaitTellsNotificationFromTimeOut) {
    auto waiter = [this](std::string name, std::chrono::microseconds timeout) -> awaitable<void> {
        const bool notified = co_await signal.waitFor(timeout);
        events.push_back(stamp(name + (notified ? " notified" : " timed out")));
    };
    spawnGuarded(loop.executor(), waiter("short", 10s));
    spawnGuarded(loop.executor(), waiter("long", 360s));
    loop.scheduler().schedule(loop.executor(), 25s, [this] { signal.notify(); });
    loop.runUntilIdle();
    // "short" gives up at 10 s, before the notify at 25 s. "long" still had 335 s left, so the
    // notify reached it.
    EXPECT_THAT(events, testing::ElementsAre("short timed out@10s", "long notified@25s"));
    // The long waiter's time-out went with the notification.
    EXPECT_EQ(loop.scheduler().pendingTimers(loop.context()), 0U);
}

TEST_F(AsyncSignalTest, ANotificationWithNobodyWaitingIsNotKept) {
    signal.notify();
    auto waiter = [this]() -> awaitable<bool> { co_return co_await signal.waitFor(10s); };
    // The notify came before any waiter existed, so waitFor runs its full 10 s and yields false.
    EXPECT_FALSE(loop.run(waiter()));
}

}  // namespace
}  // namespace mivor::core::async
