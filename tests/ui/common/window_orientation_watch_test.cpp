// The window-orientation watch: a widget learns when the window it stands in
// turns between portrait and landscape, follows a move to another window,
// and a widget without a parent watches itself.

#include "ui/common/window_orientation_watch.h"

#include "core/errors.h"
#include "ui/app/shell_fakes.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace mivor::ui {
namespace {

class WindowOrientationWatchTest : public testing::Test {
protected:
    // Touches the "main" logger before any test runs; the last test looks for its warning under
    // that name in m_log.
    WindowOrientationWatchTest() { core::AppLogger::instance("main"); }

    // A shown top-level window of `size`.
    static std::unique_ptr<QWidget> shownWindow(QSize size) {
        auto window = std::make_unique<QWidget>();
        // The layout lets tests place a child with layout()->addWidget, and waiting for exposure
        // means later resizes act on a window that is really shown.
        new QVBoxLayout(window.get());
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Each reported turn is appended to turns in order, true for landscape; the lambda holds this,
    // so a watch must be gone before the fixture is.
    WindowOrientationWatch::OnTurn recorder() {
        return [this](bool landscape) { turns.push_back(landscape); };
    }

    std::vector<bool> turns;
    test::LogSink m_log;
};

TEST_F(WindowOrientationWatchTest, TellsOnlyTheTurnsOfTheWindow) {
    const auto window = shownWindow(QSize(300, 500));
    auto* widget = new QWidget;
    window->layout()->addWidget(widget);
    // Nothing is recorded at construction: the first entry below comes from the resize to 600 by
    // 300.
    const WindowOrientationWatch watch(widget, recorder());
    EXPECT_FALSE(watch.landscape());

    window->resize(600, 300);
    window->resize(700, 300);
    EXPECT_EQ(turns, (std::vector<bool>{true})) << "a wider landscape window is no turn";
    EXPECT_TRUE(watch.landscape());

    // A square window counts as portrait.
    window->resize(400, 400);
    EXPECT_EQ(turns, (std::vector<bool>{true, false}));
}

TEST_F(WindowOrientationWatchTest, FollowsTheWidgetToAnotherWindow) {
    const auto portrait = shownWindow(QSize(300, 500));
    const auto landscape = shownWindow(QSize(600, 300));
    auto* widget = new QWidget;
    portrait->layout()->addWidget(widget);
    const WindowOrientationWatch watch(widget, recorder());

    // Re-adding the widget to the other layout moves it into the landscape window, and the watch
    // reports that as a turn from portrait.
    landscape->layout()->addWidget(widget);
    widget->show();
    EXPECT_EQ(turns, (std::vector<bool>{true}));

    portrait->resize(800, 300);
    portrait->resize(300, 800);
    EXPECT_EQ(turns, (std::vector<bool>{true})) << "the old window is no longer watched";
    landscape->resize(300, 600);
    EXPECT_EQ(turns, (std::vector<bool>{true, false}));
}

// A parentless widget is its own window, so its own resize is the turn.
TEST_F(WindowOrientationWatchTest, AWidgetWithoutAParentWatchesItself) {
    const auto widget = shownWindow(QSize(300, 500));
    const WindowOrientationWatch watch(widget.get(), recorder());
    widget->resize(600, 300);
    EXPECT_EQ(turns, (std::vector<bool>{true}));
}

TEST_F(WindowOrientationWatchTest, AFailingTurnIsLoggedAndTheNextOneStillComes) {
    const auto window = shownWindow(QSize(300, 500));
    int calls = 0;
    // The callback throws on every turn; the second resize shows that one failure does not stop
    // later calls, each failure being logged as a warning.
    const WindowOrientationWatch watch(window.get(), [&calls](bool) {
        ++calls;
        throw core::PlainException("no room");
    });
    window->resize(600, 300);
    window->resize(300, 600);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::warning,
                               "Rearranging for the window's orientation failed: Exception: no room"));
}

}  // namespace
}  // namespace mivor::ui
