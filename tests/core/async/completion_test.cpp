/*
 * Tests OneShot and SharedCompletion: the first complete() or fail() settles the outcome and
 * returns true, and later attempts return false. A OneShot hands its outcome to one waiter, early
 * or late, and throws StateError on a second wait(). A SharedCompletion hands it to every waiter,
 * including ones that start after it settled. Delays run on TestLoop's virtual clock, and
 * elapsed() counts microseconds from fixture construction. The last test checks that a completion
 * outlives a loop destroyed with a waiter still pending.
 */
#include "core/async/one_shot.h"
#include "core/async/shared_completion.h"

#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

class CompletionTest : public testing::Test {
protected:
    std::int64_t elapsed() const { return loop.now() - m_start; }

    // Completes `completion` with `value` after `delay`, then tries again with
    // a second value that must be ignored.
    template <typename Completion>
    void completeLater(Completion completion, std::chrono::microseconds delay) {
        // completion is captured by copy, and the tests read the outcome through their own object,
        // so the copies share one outcome.
        auto completer = [completion, delay]() -> awaitable<void> {
            co_await sleepFor(delay);
            // Only the first settling call returns true; the later complete and fail below must
            // both return false.
            EXPECT_TRUE(completion.complete("first"));
            EXPECT_FALSE(completion.complete("second"));
            EXPECT_FALSE(completion.fail(std::make_exception_ptr(PlainException("third"))));
        };
        spawnGuarded(loop.executor(), completer);
    }

    test::TestLoop loop;

private:
    UtcMicros m_start = loop.now();
};

TEST_F(CompletionTest, OneShotWaiterGetsTheFirstValue) {
    const OneShot<std::string> shot;
    completeLater(shot, 3s);
    EXPECT_EQ(loop.run(shot.wait()), "first");
    // The wait resumed only when the completer settled it after its 3 s sleep, which is 3'000'000
    // µs.
    EXPECT_EQ(elapsed(), 3'000'000);
}

TEST_F(CompletionTest, OneShotLateWaiterGetsTheStoredOutcome) {
    const OneShot<std::unique_ptr<int>> shot;
    // No waiter exists yet, so the move-only value is held until wait(); the second complete is
    // rejected and its value never reaches the waiter.
    EXPECT_TRUE(shot.complete(std::make_unique<int>(4)));
    EXPECT_FALSE(shot.complete(std::make_unique<int>(5)));
    EXPECT_EQ(*loop.run(shot.wait()), 4);
}

TEST_F(CompletionTest, OneShotRethrowsItsFailureAndRefusesASecondWaiter) {
    const OneShot<void> shot;
    EXPECT_TRUE(shot.fail(std::make_exception_ptr(StateError("gone"))));
    EXPECT_FALSE(shot.complete());
    auto first = shot.wait();
    // A OneShot allows a single wait() call: a second throws at once, even before the first wait
    // has run.
    EXPECT_THROW(shot.wait(), StateError);
    try {
        loop.run(std::move(first));
        FAIL() << "nothing thrown";
    } catch (const StateError& error) {
        // The stored exception is rethrown with its own StateError type, and its what() carries
        // the "Bad state: " prefix.
        EXPECT_STREQ(error.what(), "Bad state: gone");
    }
}

TEST_F(CompletionTest, RefusesANullFailure) {
    const SharedCompletion<int> completion;
    // A null exception_ptr throws ArgumentError and leaves the completion unsettled.
    EXPECT_THROW(completion.fail(nullptr), ArgumentError);
    EXPECT_FALSE(completion.isSettled());
}

struct SharedCase {
    const char* name;
    bool fails;
};

// gtest calls PrintTo to show the parameter row by name in test output.
void PrintTo(const SharedCase& row, std::ostream* out) {
    *out << row.name;
}

class SharedCompletionTest : public CompletionTest,
                             public testing::WithParamInterface<SharedCase> {};

TEST_P(SharedCompletionTest, EveryWaiterGetsTheOutcomeEarlyOrLate) {
    const SharedCompletion<std::string> completion;
    std::vector<std::string> seen;
    auto waiter = [completion, &seen, this](std::string name) -> awaitable<void> {
        try {
            // Waiters a and b are both suspended before settle fires at 2 s, so both resume at
            // 2'000'000 µs.
            seen.push_back(name + ":" + co_await completion.wait() + "@" +
                           std::to_string(elapsed()));
        } catch (const Error& error) {
            // The PlainException is caught through its Error base, and its what() reads
            // "Exception: broken".
            seen.push_back(name + ":" + error.what() + "@" + std::to_string(elapsed()));
        }
    };
    spawnGuarded(loop.executor(), waiter("a"));
    spawnGuarded(loop.executor(), waiter("b"));
    auto settle = [completion, fails = GetParam().fails]() -> awaitable<void> {
        co_await sleepFor(2s);
        if (fails) {
            completion.fail(std::make_exception_ptr(PlainException("broken")));
        } else {
            completion.complete("value");
        }
        // After either outcome, a further complete returns false.
        EXPECT_FALSE(completion.complete("ignored"));
    };
    spawnGuarded(loop.executor(), settle);
    loop.runUntilIdle();
    // A waiter that comes after the outcome gets it at once.
    loop.scheduler().fakeClock().advance(1'000'000);
    // The clock stands at 3'000'000 µs, so the late waiter's stamp of exactly that time shows it
    // got the outcome without waiting.
    spawnGuarded(loop.executor(), waiter("late"));
    loop.runUntilIdle();

    const std::string outcome = GetParam().fails ? "Exception: broken" : "value";
    EXPECT_THAT(seen, testing::ElementsAre("a:" + outcome + "@2000000", "b:" + outcome + "@2000000",
                                           "late:" + outcome + "@3000000"));
    // Every waiter caught the failure itself, so nothing reached the fatal hook.
    EXPECT_TRUE(loop.fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SharedCompletionTest,
                         testing::Values(SharedCase{"value", false}, SharedCase{"failure", true}),
                         [](const testing::TestParamInfo<SharedCase>& row) {
                             return std::string(row.param.name);
                         });

// A waiter whose outcome never comes is destroyed with the loop, while the
// completion itself lives on (ASan reports a leak or a use after free
// otherwise).
TEST(CompletionLifetimeTest, OutlivesALoopThatDiesWithItsWaiter) {
    const SharedCompletion<int> completion;
    {
        test::TestLoop loop;
        // This wait never ends; leaving the block destroys the loop together with the suspended
        // coroutine and its copy of completion.
        auto waiter = [completion]() -> awaitable<void> { co_await completion.wait(); };
        spawnGuarded(loop.executor(), waiter);
        loop.runUntilIdle();
    }
    // Nothing settled the completion before, so this first complete succeeds even though its only
    // waiter is gone.
    EXPECT_TRUE(completion.complete(1));
}

}  // namespace
}  // namespace mivor::core::async
