// The drawer navigator and its history over a real navigator whose route
// table knows a few names; the debug lines are read from the navigator's
// tap (the application's logger keeps nothing below information level).

#include "ui/navigation/drawer_navigator.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_observer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using testing::ElementsAre;

// Route table for the drawer tests: only the four listed names build a page, and any other name
// gets null. navigateToWith turns that null into a StateError, as the unknown-route test checks.
std::unique_ptr<Route> knownRoutes(const RouteSettings& settings) {
    static const std::vector<std::string> names{"/add", "/repeat", "/practice", "/search"};
    if (std::find(names.begin(), names.end(), settings.name) == names.end()) {
        return nullptr;
    }
    return Route::page(settings, directionFromArguments(settings.arguments),
                       [] { return new QWidget; });
}

class DrawerNavigatorTest : public testing::Test {
protected:
    // The navigator and m_lines are declared before the drawer, so the tap's target exists while
    // the drawer lives. Every test starts on "/repeat" with an empty history.
    DrawerNavigatorTest()
        : m_navigator(knownRoutes, &m_observer),
          m_drawer(core::AppLogger::instance("drawerNavigatorTest"),
                   [this](const std::string& line) { m_lines.push_back(line); }) {
        m_navigator.showInitialRoute("/repeat");
        // Counts only the navigations that went through; the no-op and failing cases must leave it
        // at zero.
        m_drawer.setOnNavigated([this] { ++m_navigatedCount; });
    }

    // from is the route the caller says it leaves, and the history records it even where the
    // navigator is already elsewhere.
    bool go(const std::string& from, const std::string& to) {
        return m_drawer.navigateToWith(&m_navigator, from, to);
    }

    // Counts the tapped lines equal to line as a whole, so a line logged twice shows up as 2.
    int count(const std::string& line) const {
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }

    RouteObserver m_observer;
    AppNavigator m_navigator;
    std::vector<std::string> m_lines;
    DrawerNavigator m_drawer;
    int m_navigatedCount = 0;
};

// --- Picking the route already shown --------------------------------------

struct SameRouteRow {
    const char* name;
    const char* route;
    // Whether the test registers a same-route callback, then whether it clears it again.
    bool registerSearchCallback;
    bool clearItAgain;
    // expected is what navigateToWith returns; callbackRuns is how often the callback must have
    // run.
    bool expected;
    int callbackRuns;
    friend void PrintTo(const SameRouteRow& row, std::ostream* os) { *os << row.name; }
};

class DrawerNavigatorSameRouteTest : public DrawerNavigatorTest,
                                     public testing::WithParamInterface<SameRouteRow> {};

// Picking the shown route never navigates or records history. Only "/search" with a callback still
// set returns true and runs it once. The callback is not run for "/repeat" even when one is
// registered. Each false result logs exactly one no-op line naming the route.
TEST_P(DrawerNavigatorSameRouteTest, RunsOnlyTheSearchCallbackAndNeverNavigates) {
    const SameRouteRow& row = GetParam();
    int runs = 0;
    if (row.registerSearchCallback) {
        m_drawer.setSameRouteCallback([&runs] { ++runs; });
    }
    if (row.clearItAgain) {
        m_drawer.clearSameRouteCallback();
    }
    Route* before = m_navigator.currentRoute();

    EXPECT_EQ(go(row.route, row.route), row.expected);

    EXPECT_EQ(runs, row.callbackRuns);
    EXPECT_EQ(m_navigator.currentRoute(), before);
    EXPECT_EQ(m_drawer.history().depth(), 0u);
    EXPECT_EQ(m_navigatedCount, 0);
    const std::string noOp =
        std::string("DrawerNavigator: navigateTo no-op (already on ") + row.route + ")";
    EXPECT_EQ(count(noOp), row.expected ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DrawerNavigatorSameRouteTest,
    testing::Values(SameRouteRow{"RepeatWithoutCallback", "/repeat", false, false, false, 0},
                    SameRouteRow{"RepeatWhileSearchHasOne", "/repeat", true, false, false, 0},
                    SameRouteRow{"SearchWithCallback", "/search", true, false, true, 1},
                    SameRouteRow{"SearchAfterItWasCleared", "/search", true, true, false, 0}),
    [](const testing::TestParamInfo<SameRouteRow>& row) { return std::string(row.param.name); });

// --- Navigating forward ---------------------------------------------------

TEST_F(DrawerNavigatorTest, ReplacesTheScreenAndRemembersTheRouteLeft) {
    int backActionRuns = 0;
    // The back action is only stored with its route. The navigation below must neither run it nor
    // drop it.
    m_drawer.setNextBackAction([&backActionRuns] { ++backActionRuns; }, "/add");

    // The new screen replaces the old one, so depth stays 1, and only the route left goes into the
    // history.
    EXPECT_TRUE(go("/repeat", "/add"));

    EXPECT_EQ(m_navigator.currentRouteName(), "/add");
    EXPECT_EQ(m_navigator.depth(), 1u);
    EXPECT_THAT(m_drawer.history().entries(), ElementsAre("/repeat"));
    EXPECT_EQ(m_navigatedCount, 1);
    EXPECT_EQ(count("DrawerNavigator: forward /repeat \u2192 /add (history depth=1)"), 1);

    // The same route left twice in a row is kept once.
    EXPECT_TRUE(go("/repeat", "/practice"));
    EXPECT_THAT(m_drawer.history().entries(), ElementsAre("/repeat"));
    EXPECT_EQ(count("DrawerNavigator: forward /repeat \u2192 /practice (history depth=1)"), 1);

    // The stored back action is never run by a navigation.
    EXPECT_EQ(backActionRuns, 0);
    EXPECT_EQ(m_drawer.nextBackRoute(), "/add");
}

// Even i goes "/repeat"→"/add" and odd i goes back, so the 21 routes left alternate and none is
// skipped as a repeat. The last push, i = 20, drops the oldest "/repeat". That leaves "/add" first
// and "/repeat" newest, with one eviction line at depth 20.
TEST_F(DrawerNavigatorTest, TwentyOnePushesKeepTheNewestTwenty) {
    for (int i = 0; i < 21; ++i) {
        const bool even = i % 2 == 0;
        ASSERT_TRUE(go(even ? "/repeat" : "/add", even ? "/add" : "/repeat"));
    }

    ASSERT_EQ(m_drawer.history().depth(), DrawerHistory::kMaxDepth);
    EXPECT_EQ(m_drawer.history().entries().front(), "/add");
    EXPECT_EQ(m_drawer.history().entries().back(), "/repeat");
    EXPECT_EQ(count("DrawerHistory: evicted oldest entry /repeat (depth=20)"), 1);
    EXPECT_EQ(count("DrawerNavigator: forward /repeat \u2192 /add (history depth=20)"), 1);
    EXPECT_EQ(m_navigatedCount, 21);

    // Clearing logs the depth it had, here 20.
    m_drawer.clear();
    EXPECT_EQ(m_drawer.history().depth(), 0u);
    EXPECT_EQ(count("DrawerHistory: cleared (was depth=20)"), 1);
}

// A null navigator returns false without throwing. An unknown route throws a StateError whose text
// names it. In both cases the route, the history and the navigation count stay as they were.
TEST_F(DrawerNavigatorTest, AGoneNavigatorOrAnUnknownRouteChangesNothing) {
    EXPECT_FALSE(m_drawer.navigateToWith(nullptr, "/repeat", "/add"));

    try {
        go("/repeat", "/nowhere");
        FAIL() << "no error for an unknown route";
    } catch (const core::StateError& error) {
        EXPECT_NE(std::string(error.what()).find("/nowhere"), std::string::npos) << error.what();
    }

    EXPECT_EQ(m_navigator.currentRouteName(), "/repeat");
    EXPECT_EQ(m_drawer.history().depth(), 0u);
    EXPECT_EQ(m_navigatedCount, 0);
}

// Only a repeat of the newest entry is skipped. Of the five pushes, the second "/a" and the last
// "/a" are dropped, so "/a" after "/b" is kept.
TEST(DrawerHistoryTest, SkipsOnlyARepeatOfTheNewestEntry) {
    DrawerHistory history({});
    for (const char* route : {"/a", "/a", "/b", "/a", "/a"}) {
        history.push(route);
    }
    EXPECT_THAT(history.entries(), ElementsAre("/a", "/b", "/a"));
}

}  // namespace
}  // namespace mivor::ui
