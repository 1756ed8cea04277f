// Host handlers called from a widget's event handlers: an unset one is
// nothing, the arguments arrive, a handler may replace itself while it runs,
// and a throw is logged under the widget's name instead of leaving.

#include "ui/common/guarded_start.h"

#include "core/errors.h"
#include "ui/app/shell_fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

TEST(InvokeHostTest, RunsTheHandlerWithItsArgumentsOrNothing) {
    std::function<void(int, bool)> handler;
    invokeHost("Panel", "onGrade", handler, 1, true);

    std::vector<std::string> seen;
    const std::string tag = "graded";
    handler = [&seen, &handler, tag](int value, bool correct) {
        // The host rebuilds the widget's handlers from inside one.
        handler = {};
        seen.push_back(tag + " " + std::to_string(value) + (correct ? " right" : " wrong"));
    };
    invokeHost("Panel", "onGrade", handler, 2, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"graded 2 wrong"}));
    EXPECT_FALSE(handler);
}

TEST(InvokeHostTest, AThrowIsLoggedUnderTheWidgetsName) {
    core::AppLogger::instance("main");
    const test::LogSink log;
    const std::function<void()> handler = [] { throw core::PlainException("host gone"); };
    invokeHost("PracticeReviewPanel", "onSkip", handler);
    EXPECT_TRUE(log.contains("main", core::LogLevel::warning, "PracticeReviewPanel: onSkip failed: Exception: host gone"));
}

}  // namespace
}  // namespace mivor::ui
