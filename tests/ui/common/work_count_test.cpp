// The count of work under way and the wait until none is: what a later
// step (an entry that must see what the work ends with) relies on.

#include "ui/common/work_count.h"

#include "task_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace mivor::ui {
namespace {

TEST(WorkCountTest, WithNothingHeldTheWaitEndsAtOnce) {
    WorkCount work;
    EXPECT_TRUE(work.idle());
    test::TaskProbe<void> waiting(work.untilIdle());
    EXPECT_TRUE(waiting.done());
}

// The waiter resumes in a later turn than the release, and work held again
// before it does is waited for as well.
TEST(WorkCountTest, TheWaitOutlastsEveryHoldAndResumesAfterTheReleasingStep) {
    WorkCount work;
    WorkCount::Hold first = work.hold();
    WorkCount::Hold second = work.hold();
    test::TaskProbe<void> waiting(work.untilIdle());
    first.release();
    test::pumpEvents();
    EXPECT_FALSE(waiting.done()) << "one hold is left";
    second.release();
    EXPECT_TRUE(work.idle());
    EXPECT_FALSE(waiting.done()) << "not inside the release";
    WorkCount::Hold again = work.hold();
    test::pumpEvents();
    EXPECT_FALSE(waiting.done()) << "held again before the waiter ran";
    again = WorkCount::Hold();
    test::pumpEvents();
    EXPECT_TRUE(waiting.done());
}

// A hold moved on counts once; one outliving its counter (a coroutine of a
// screen already gone) lets go harmlessly.
TEST(WorkCountTest, AMovedHoldCountsOnceAndMayOutliveItsCounter) {
    std::optional<WorkCount::Hold> kept;
    {
        WorkCount work;
        WorkCount::Hold hold = work.hold();
        kept.emplace(std::move(hold));
        hold.release();
        EXPECT_FALSE(work.idle());
        kept->release();
        kept->release();
        EXPECT_TRUE(work.idle());
        kept.emplace(work.hold());
    }
    kept.reset();
}

}  // namespace
}  // namespace mivor::ui
