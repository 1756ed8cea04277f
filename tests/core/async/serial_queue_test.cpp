/*
 * Tests SerialQueue: jobs enqueued as coroutine factories run one at a time in enqueue order, each
 * starting only once the previous has finished, even across waits. A job that throws, after a wait
 * or before its first one, is dropped without reaching the fatal hook or stalling later jobs. The
 * queue starts again when work arrives after it drained, and queued jobs keep running after the
 * queue object is destroyed. Times are virtual milliseconds.
 */
#include "core/async/serial_queue.h"

#include "core/async/sleep.h"
#include "core/errors.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

class SerialQueueTest : public testing::Test {
protected:
    void note(const std::string& what) {
        // Microseconds divided by 1000 give whole milliseconds.
        events.push_back(what + "@" + std::to_string((loop.now() - m_start) / 1000) + "ms");
    }

    test::TestLoop loop;
    std::vector<std::string> events;

private:
    UtcMicros m_start = loop.now();
};

TEST_F(SerialQueueTest, RunsJobsOneAfterAnotherInCallOrder) {
    SerialQueue queue(loop.executor());
    queue.enqueue([this]() -> awaitable<void> {
        note("A starts");
        co_await sleepFor(30ms);
        note("A ends");
    });
    queue.enqueue([this]() -> awaitable<void> {
        note("B starts");
        co_return;
    });
    loop.runUntilIdle();
    // B starts at 30 ms, when A's sleep ended, not at 0 ms.
    EXPECT_THAT(events, testing::ElementsAre("A starts@0ms", "A ends@30ms", "B starts@30ms"));
}

TEST_F(SerialQueueTest, AFailingJobDoesNotStopTheNext) {
    SerialQueue queue(loop.executor());
    queue.enqueue([this]() -> awaitable<void> {
        co_await sleepFor(5ms);
        note("A throws");
        throw PlainException("dropped");
    });
    queue.enqueue([]() -> awaitable<void> { throw StateError("before its first wait"); });
    queue.enqueue([this]() -> awaitable<void> {
        note("C runs");
        co_return;
    });
    loop.runUntilIdle();
    // B threw before noting anything, C still ran at 5 ms right after A failed, and neither
    // failure reached the fatal hook.
    EXPECT_THAT(events, testing::ElementsAre("A throws@5ms", "C runs@5ms"));
    EXPECT_TRUE(loop.fatalTexts().empty());
}

TEST_F(SerialQueueTest, StartsAgainAfterRunningDry) {
    SerialQueue queue(loop.executor());
    queue.enqueue([this]() -> awaitable<void> {
        note("A");
        co_return;
    });
    loop.runUntilIdle();
    loop.scheduler().fakeClock().advance(1'000);
    queue.enqueue([this]() -> awaitable<void> {
        note("B");
        co_return;
    });
    // A's event is already recorded, so the sum is 2 whether B is still waiting or already ran
    // during enqueue.
    EXPECT_EQ(queue.waiting() + events.size(), 2U);
    loop.runUntilIdle();
    EXPECT_THAT(events, testing::ElementsAre("A@0ms", "B@1ms"));
}

TEST_F(SerialQueueTest, QueuedJobsOutliveTheQueueObject) {
    auto held = std::make_shared<int>(0);
    {
        SerialQueue queue(loop.executor());
        for (int i = 0; i < 3; ++i) {
            queue.enqueue([held]() -> awaitable<void> {
                co_await sleepFor(1ms);
                ++*held;
            });
        }
    }
    loop.runUntilIdle();
    // All three jobs ran after the queue object was gone.
    EXPECT_EQ(*held, 3);
    // A count of 1 shows every job released its closure's copy of held.
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace mivor::core::async
