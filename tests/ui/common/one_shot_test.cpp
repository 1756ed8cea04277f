/*
 * Checks that a coroutine awaiting a OneShot is resumed only on a later event-loop turn, whether
 * it started waiting before or after the end. It also checks that the first outcome, a value or a
 * failure, is the one kept and that listeners run when the shot fails.
 */
#include "ui/common/one_shot.h"

#include "core/errors.h"

#include "task_probe.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace mivor::ui {
namespace {

// The shot is taken by value, yet completing the test's own object resumes this waiter, so the
// copies see one outcome.
QCoro::Task<int> await(OneShot<int> shot) {
    const int value = co_await shot;
    co_return value;
}

TEST(OneShotTest, TheWaiterResumesInALaterTurnWithTheFirstOutcome) {
    OneShot<int> shot;
    test::TaskProbe<int> waiter(await(shot));

    EXPECT_TRUE(shot.complete(7));
    // The completing step finishes before the waiter runs.
    EXPECT_FALSE(waiter.done());
    // After the first completion, a second value and a failure both return false, and 7 stays the
    // outcome.
    EXPECT_FALSE(shot.complete(8));
    EXPECT_FALSE(shot.fail(std::make_exception_ptr(core::StateError("late"))));
    test::pumpEvents();
    ASSERT_TRUE(waiter.done());
    EXPECT_EQ(waiter.value(), 7);
}

TEST(OneShotTest, AFailureIsThrownToTheWaiterAndSeenByListeners) {
    OneShot<int> shot;
    int listened = 0;
    shot.whenDone([&listened] { ++listened; });
    // The listener runs during fail itself, which the next check relies on without pumping events.
    shot.fail(std::make_exception_ptr(core::StateError("gone")));
    EXPECT_EQ(listened, 1);
    EXPECT_NE(shot.failure(), nullptr);

    // Awaiting an ended completion still resumes in a later turn.
    test::TaskProbe<int> waiter(await(shot));
    EXPECT_FALSE(waiter.done());
    test::pumpEvents();
    ASSERT_TRUE(waiter.done());
    EXPECT_EQ(waiter.errorText(), "Bad state: gone");
}

}  // namespace
}  // namespace mivor::ui
