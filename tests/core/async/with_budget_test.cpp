/*
 * Tests withBudget(op, name, budgetMs), which awaits the operation op makes but throws
 * TimeoutException once budgetMs virtual milliseconds pass from the operation's start without an
 * outcome. A timed-out operation still runs to its end, and its late value or failure is dropped
 * without reaching the fatal hook. A budget of zero or below means no limit, and an outcome in
 * time cancels the budget's timer. Failures from the operation, even its own TimeoutException,
 * pass unchanged. Further cases check that op's closure is released, that the budget counts from
 * the operation's own start when another blocks the thread, and that an outcome decided before the
 * first wait reaches the waiter before work posted meanwhile.
 */
#include "core/async/with_budget.h"

#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::core::async {
namespace {

using namespace std::chrono_literals;
using asio::awaitable;

class WithBudgetTest : public testing::Test {
protected:
    std::int64_t elapsed() const { return loop.now() - m_start; }

    test::TestLoop loop;

private:
    UtcMicros m_start = loop.now();
};

// Moves the virtual clock on in the middle of a handler, as a synchronous
// step that blocks the loop's thread lets real time pass.
struct BudgetTestBlockingStep {
    test::FakeClock* clock;
    std::int64_t ms;

    // Converts milliseconds to microseconds and moves the clock at once, with no timer, so any
    // timer that came due meanwhile is overdue when the loop next looks.
    void run() const { clock->advance(ms * 1000); }
};

struct LateOutcomeCase {
    const char* name;
    bool lateFailure;
};

void PrintTo(const LateOutcomeCase& row, std::ostream* out) {
    *out << row.name;
}

class WithBudgetLateOutcomeTest : public WithBudgetTest,
                                  public testing::WithParamInterface<LateOutcomeCase> {};

TEST_P(WithBudgetLateOutcomeTest, TimesOutAtTheBudgetAndDropsWhatComesLater) {
    int sideEffects = 0;
    const bool lateFailure = GetParam().lateFailure;
    auto op = [&sideEffects, lateFailure]() -> awaitable<int> {
        co_await sleepFor(60ms);
        ++sideEffects;
        if (lateFailure) {
            throw PlainException("too late to matter");
        }
        co_return 7;
    };
    std::int64_t failedAt = -1;
    auto request = [&]() -> awaitable<std::string> {
        try {
            // A 20 ms budget against a 60 ms sleep, so the budget runs out first.
            co_await withBudget(op, "R", 20);
        } catch (const TimeoutException& timeout) {
            failedAt = elapsed();
            // durationMicros reports the budget in microseconds: 20 ms gives 20'000.
            EXPECT_EQ(timeout.durationMicros(), 20'000);
            EXPECT_EQ(timeout.message(), "Request R timed out after 20ms");
            co_return timeout.what();
        }
        co_return "no time-out";
    };

    EXPECT_EQ(loop.run(request()),
              "TimeoutException after 0:00:00.020000: Request R timed out after 20ms");
    // The waiter resumed at 20 ms, not at 60 ms.
    EXPECT_EQ(failedAt, 20'000);
    // The operation ran on to its end.
    EXPECT_EQ(sideEffects, 1);
    // The loop ran on to 60 ms because the operation was still going; its late 7 or exception was
    // dropped without a fatal text.
    EXPECT_EQ(elapsed(), 60'000);
    EXPECT_TRUE(loop.fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WithBudgetLateOutcomeTest,
                         testing::Values(LateOutcomeCase{"lateValue", false},
                                         LateOutcomeCase{"lateFailure", true}),
                         [](const testing::TestParamInfo<LateOutcomeCase>& row) {
                             return std::string(row.param.name);
                         });

class WithBudgetUnlimitedTest : public WithBudgetTest,
                                public testing::WithParamInterface<std::int64_t> {};

TEST_P(WithBudgetUnlimitedTest, BudgetBelowOneWaitsAsLongAsItTakes) {
    auto op = []() -> awaitable<int> {
        co_await sleepFor(1h);
        co_return 42;
    };
    // Both 0 and -5 mean no limit: the 1 h sleep completes and 42 comes back.
    EXPECT_EQ(loop.run(withBudget(op, "R", GetParam())), 42);
    EXPECT_EQ(elapsed(), 3'600'000'000);
}

INSTANTIATE_TEST_SUITE_P(Budgets, WithBudgetUnlimitedTest, testing::Values(0, -5),
                         [](const testing::TestParamInfo<std::int64_t>& row) {
                             return row.param == 0 ? std::string("zero") : std::string("negative");
                         });

TEST_F(WithBudgetTest, ValueInTimeCancelsTheTimer) {
    auto op = []() -> awaitable<std::unique_ptr<int>> {
        co_await sleepFor(5ms);
        co_return std::make_unique<int>(3);
    };
    // The 5 ms operation finishes well inside the 20 ms budget.
    const std::unique_ptr<int> value = loop.run(withBudget(op, "R", 20));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 3);
    // The budget's timer went with the answer, so time never reached 20 ms.
    EXPECT_EQ(elapsed(), 5'000);
    EXPECT_EQ(loop.scheduler().pendingTimers(loop.context()), 0U);
}

TEST_F(WithBudgetTest, VoidOperationWithAndWithoutBudget) {
    bool ran = false;
    auto op = [&ran]() -> awaitable<void> {
        co_await sleepFor(5ms);
        ran = true;
    };
    loop.run(withBudget(op, "R", 20));
    EXPECT_TRUE(ran);
    ran = false;
    // With budget 0, the void operation is still awaited to its end.
    loop.run(withBudget(op, "R", 0));
    EXPECT_TRUE(ran);
}

struct InnerFailureCase {
    const char* name;
    std::function<void()> raise;
    const char* text;
    std::int64_t failAfterMs;
};

void PrintTo(const InnerFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class WithBudgetInnerFailureTest : public WithBudgetTest,
                                   public testing::WithParamInterface<InnerFailureCase> {};

TEST_P(WithBudgetInnerFailureTest, PassesUnchanged) {
    const InnerFailureCase& row = GetParam();
    auto op = [&row]() -> awaitable<int> {
        co_await sleepFor(std::chrono::milliseconds(row.failAfterMs));
        // raise throws the row's exception after the row's failAfterMs sleep.
        row.raise();
        co_return 0;
    };
    try {
        loop.run(withBudget(op, "R", 20));
        FAIL() << "nothing thrown";
    } catch (const Error& error) {
        // Caught through the Error base; the exact text shows an inner 10 s TimeoutException is
        // passed on, not replaced by the 20 ms budget's own.
        EXPECT_STREQ(error.what(), row.text);
    }
    // The failure arrives at failAfterMs, before the 20 ms budget ends.
    EXPECT_EQ(elapsed(), row.failAfterMs * 1000);
    EXPECT_TRUE(loop.fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WithBudgetInnerFailureTest,
    testing::Values(
        InnerFailureCase{
            "innerTimeout",
            [] { throw TimeoutException(10'000'000, "Request b timed out after 10s"); },
            "TimeoutException after 0:00:10.000000: Request b timed out after 10s", 5},
        InnerFailureCase{"plain", [] { throw PlainException("boom"); }, "Exception: boom", 5},
        InnerFailureCase{"beforeFirstWait", [] { throw StateError("early"); }, "Bad state: early",
                         0}),
    [](const testing::TestParamInfo<InnerFailureCase>& row) {
        return std::string(row.param.name);
    });

struct OwnershipCase {
    const char* name;
    std::int64_t operationMs;
    std::int64_t budgetMs;
    bool fails;
};

void PrintTo(const OwnershipCase& row, std::ostream* out) {
    *out << row.name;
}

class WithBudgetOwnershipTest : public WithBudgetTest,
                                public testing::WithParamInterface<OwnershipCase> {};

TEST_P(WithBudgetOwnershipTest, ReleasesTheOperationsClosureOnceTheLoopDrains) {
    const OwnershipCase& row = GetParam();
    auto held = std::make_shared<int>(5);
    {
        // This closure holds a copy of held, and request copies op again.
        auto op = [held, ms = row.operationMs, fails = row.fails]() -> awaitable<int> {
            co_await sleepFor(std::chrono::milliseconds(ms));
            if (fails) {
                throw PlainException("failed");
            }
            co_return *held;
        };
        auto request = [op, budgetMs = row.budgetMs]() -> awaitable<void> {
            try {
                co_await withBudget(op, "R", budgetMs);
            } catch (const Error&) {
            }
        };
        loop.run(request());
    }
    // A timed-out operation is still sleeping when run returns; draining lets it finish at 60 ms
    // and free its frame.
    loop.runUntilIdle();
    // A count of 1 shows every copy of held in the closures and frames was released, in each of
    // the four cases.
    EXPECT_EQ(held.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithBudgetOwnershipTest,
                         testing::Values(OwnershipCase{"inTime", 10, 20, false},
                                         OwnershipCase{"timedOut", 60, 20, false},
                                         OwnershipCase{"failedLate", 60, 20, true},
                                         OwnershipCase{"noBudget", 60, 0, false}),
                         [](const testing::TestParamInfo<OwnershipCase>& row) {
                             return std::string(row.param.name);
                         });

// Two requests handed over in one turn, as the worker's dispatcher hands a
// burst of them: the first one's operation blocks the loop's thread for a
// while (a synchronous database step), the second one's runs after it and
// takes its own time. The second one's budget counts from its own start.
struct QueuedCase {
    const char* name;
    // How long the first operation blocks the thread.
    std::int64_t blockingMs;
    // How long the second operation takes once started.
    std::int64_t secondTakesMs;
    std::int64_t budgetMs;
    // The second one's outcome and when it came, from the start.
    bool secondTimesOut;
    std::int64_t secondEndsAtMs;
};

void PrintTo(const QueuedCase& row, std::ostream* out) {
    *out << row.name;
}

class WithBudgetQueuedTest : public WithBudgetTest,
                             public testing::WithParamInterface<QueuedCase> {};

TEST_P(WithBudgetQueuedTest, TheBudgetCountsFromTheOperationsFirstStep) {
    const QueuedCase& row = GetParam();
    // block keeps a pointer to the fake clock, so running it moves the loop's time.
    BudgetTestBlockingStep block{&loop.scheduler().fakeClock(), row.blockingMs};
    auto blocking = [block]() -> awaitable<int> {
        block.run();
        co_return 1;
    };
    auto second = [ms = row.secondTakesMs]() -> awaitable<int> {
        co_await sleepFor(std::chrono::milliseconds(ms));
        co_return 2;
    };
    std::string firstOutcome;
    std::string secondOutcome;
    std::int64_t secondEndedAt = -1;
    // Generic lambda, so one helper serves both operation types; endedAt is null for the first
    // request.
    auto request = [this](auto op, std::int64_t budgetMs, std::string* outcome,
                          std::int64_t* endedAt) -> awaitable<void> {
        try {
            *outcome = std::to_string(co_await withBudget(op, "R", budgetMs));
        } catch (const TimeoutException& timeout) {
            *outcome = timeout.what();
        }
        // Only the second request records when it ended.
        if (endedAt != nullptr) {
            *endedAt = elapsed();
        }
    };
    // Both are spawned in the same turn; the blocking operation runs first and moves the clock by
    // blockingMs before the second starts.
    spawnGuarded(loop.executor(), request(blocking, row.budgetMs, &firstOutcome, nullptr));
    spawnGuarded(loop.executor(), request(second, row.budgetMs, &secondOutcome, &secondEndedAt));
    loop.runUntilIdle();

    EXPECT_EQ(firstOutcome, "1");
    if (row.secondTimesOut) {
        EXPECT_EQ(secondOutcome, "TimeoutException after 0:00:00.020000: Request R timed out after 20ms");
    } else {
        EXPECT_EQ(secondOutcome, "2");
    }
    // For waitedLongerThanItsBudget, the second starts at 50 ms and its 5 ms sleep ends at 55 ms,
    // inside a budget counted from 50 ms, although 55 ms exceeds 20 ms from the test start.
    EXPECT_EQ(secondEndedAt, row.secondEndsAtMs * 1000);
    EXPECT_TRUE(loop.fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithBudgetQueuedTest,
    testing::Values(
        // Waited 50 ms for its turn, then took 5 ms of its 20.
        QueuedCase{"waitedLongerThanItsBudget", 50, 5, 20, false, 55},
        QueuedCase{"overranItsOwnBudget", 50, 30, 20, true, 70},
        QueuedCase{"nothingAhead", 0, 30, 20, true, 20}),
    [](const testing::TestParamInfo<QueuedCase>& row) { return std::string(row.param.name); });

// An outcome the operation decides before it first waits is the waiter's
// before the loop runs anything else: work set off meanwhile (here, a
// handler the operation posts) comes after the waiter has gone on, a
// failure as well as a value.
struct DecidedOutcomeCase {
    const char* name;
    bool fails;
    // Declared as a friend, so gtest finds this PrintTo through argument-dependent lookup.
    friend void PrintTo(const DecidedOutcomeCase& row, std::ostream* out) { *out << row.name; }
};

class WithBudgetDecidedOutcomeTest : public WithBudgetTest,
                                     public testing::WithParamInterface<DecidedOutcomeCase> {};

TEST_P(WithBudgetDecidedOutcomeTest, ReachesTheWaiterBeforeWorkPostedMeanwhile) {
    const bool fails = GetParam().fails;
    std::vector<std::string> order;
    auto op = [this, &order, fails]() -> awaitable<int> {
        // Posted before the operation returns or throws, so it is already queued when the outcome
        // exists.
        asio::post(loop.executor(), [&order] { order.emplace_back("posted meanwhile"); });
        if (fails) {
            throw StateError("database is locked");
        }
        co_return 1;
    };
    auto waiter = [&order, op]() -> awaitable<void> {
        try {
            // A 60'000 ms budget that is never reached, since the operation never waits.
            co_await withBudget(op, "R", 60'000);
            order.emplace_back("value");
        } catch (const StateError&) {
            order.emplace_back("failure");
        }
    };
    spawnGuarded(loop.executor(), waiter);
    loop.runUntilIdle();

    // In both cases the outcome entry comes first, so the waiter went on before the posted handler
    // ran.
    EXPECT_EQ(order, (std::vector<std::string>{fails ? "failure" : "value", "posted meanwhile"}));
    EXPECT_TRUE(loop.fatalTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WithBudgetDecidedOutcomeTest,
                         testing::Values(DecidedOutcomeCase{"value", false}, DecidedOutcomeCase{"failure", true}),
                         [](const testing::TestParamInfo<DecidedOutcomeCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core::async
