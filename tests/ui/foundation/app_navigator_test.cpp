// The navigator's stack, its slides, the back navigation through a screen's
// local history, and what the route observer hears of pages, dialogs and
// pop-up menus.

#include "ui/foundation/app_navigator.h"

#include "ui/common/guarded_start.h"
#include "ui/common/local_history.h"
#include "ui/foundation/route_observer.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QVariantAnimation>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::settle;

// Records what a subscriber hears, as "<name>:<event>".
class Recorder final : public RouteAware {
public:
    // The recorder holds only a pointer to the log, so the log must outlive it; in the fixture
    // m_log is declared before m_bottom, which makes it constructed first and destroyed last.
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(&log) {}

    void didPush() override { m_log->push_back(m_name + ":push"); }
    void didPop() override { m_log->push_back(m_name + ":pop"); }
    void didPushNext() override { m_log->push_back(m_name + ":pushNext"); }
    void didPopNext() override { m_log->push_back(m_name + ":popNext"); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class AppNavigatorTest : public testing::Test {
protected:
    // The route factory accepts only "/a" and "/b" and returns nullptr for any other name, which
    // pushNamed and showInitialRoute report as false. The direction read from the arguments goes
    // into both the settings and the route, and each page is named after its route.
    AppNavigatorTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  if (settings.name != "/a" && settings.name != "/b") {
                      return nullptr;
                  }
                  const NavDirection direction = directionFromArguments(settings.arguments);
                  // The page builder captures the name by value, so it does not depend on the
                  // settings reference outliving the factory call.
                  return Route::page(RouteSettings{settings.name, direction}, direction, [name = settings.name] {
                      auto* page = new QWidget;
                      page->setObjectName(QString::fromStdString(name));
                      return page;
                  });
              },
              &m_observer) {
        // The 400 px width is the distance a page slides, so the offsets of 400 and -400 below
        // come from it.
        m_navigator.resize(400, 300);
        m_navigator.show();
        // Every test starts from "/a" as the single bottom route, at depth 1.
        EXPECT_TRUE(m_navigator.showInitialRoute("/a"));
    }

    // The destructor body runs before any member is destroyed, so m_bottom leaves the observer
    // while both still exist.
    ~AppNavigatorTest() override { m_observer.unsubscribe(&m_bottom); }

    // m_observer is declared before m_navigator, so it is already constructed when the navigator's
    // initializer takes its address.
    RouteObserver m_observer;
    AppNavigator m_navigator;
    std::vector<std::string> m_log;
    Recorder m_bottom{"a", m_log};
};

TEST_F(AppNavigatorTest, UnknownNamesYieldNoRoute) {
    EXPECT_FALSE(m_navigator.pushNamed("/nope"));
    EXPECT_FALSE(m_navigator.showInitialRoute("/nope"));
    EXPECT_EQ(m_navigator.depth(), 1U);
    EXPECT_EQ(m_navigator.currentRouteName(), "/a");
}

TEST_F(AppNavigatorTest, SlidesTheEnteringPageInFromTheSideOfItsDirection) {
    QWidget* below = m_navigator.currentRoute()->page();
    ASSERT_TRUE(m_navigator.pushNamed("/b"));
    QVariantAnimation* slide = m_navigator.transition();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->duration(), 250);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::OutCubic);
    QWidget* entering = m_navigator.currentRoute()->page();
    // A forward push starts the entering page one full width to the right.
    EXPECT_EQ(entering->x(), 400);
    slide->setCurrentTime(125);
    // At 125 of 250 ms the progress is 0.5, and OutCubic gives 1 - 0.5³ = 0.875, so x =
    // round(0.125 × 400) = 50.
    EXPECT_EQ(entering->x(), std::lround((1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5)) * 400));
    // During the slide the page below stays in place and visible. It is hidden only once the
    // transition finishes.
    EXPECT_EQ(below->x(), 0);
    EXPECT_TRUE(below->isVisible());
    m_navigator.finishTransition();
    EXPECT_EQ(entering->x(), 0);
    EXPECT_FALSE(below->isVisible());

    ASSERT_TRUE(m_navigator.pushNamed("/a", NavDirection::back));
    EXPECT_EQ(m_navigator.currentRoute()->direction(), NavDirection::back);
    // A back push enters from the left, one width out.
    EXPECT_EQ(m_navigator.currentRoute()->page()->x(), -400);
}

TEST_F(AppNavigatorTest, APopPlaysTheSlideBackwardsAndThenDeletesThePage) {
    ASSERT_TRUE(m_navigator.pushNamed("/b"));
    m_navigator.finishTransition();
    QPointer<QWidget> leaving = m_navigator.currentRoute()->page();

    ASSERT_TRUE(m_navigator.pop());
    QVariantAnimation* slide = m_navigator.transition();
    ASSERT_NE(slide, nullptr);
    // A pop replays the slide backward, so time 0 is the push's starting pose and puts the leaving
    // page back at x = 400.
    EXPECT_EQ(slide->direction(), QAbstractAnimation::Backward);
    EXPECT_EQ(leaving->x(), 0);
    slide->setCurrentTime(0);
    EXPECT_EQ(leaving->x(), 400);
    // The stack is already back on "/a" while the slide is still running.
    EXPECT_EQ(m_navigator.currentRouteName(), "/a");
    m_navigator.finishTransition();
    // The leaving page is removed by a deferred delete, so posted DeferredDelete events must be
    // flushed before the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());
    EXPECT_FALSE(m_navigator.pop()) << "the last route stays";
}

TEST_F(AppNavigatorTest, ReplacementLeavesNothingToGoBackTo) {
    // Empty arguments leave the direction to directionFromArguments' default.
    auto replacement = m_navigator.generateRoute(RouteSettings{"/b", {}});
    ASSERT_TRUE(m_navigator.pushReplacement(std::move(replacement)));
    m_navigator.finishTransition();
    EXPECT_EQ(m_navigator.depth(), 1U);
    EXPECT_EQ(m_navigator.currentRouteName(), "/b");
    EXPECT_FALSE(m_navigator.maybePop());
}

TEST_F(AppNavigatorTest, PushAndRemoveAllLeavesTheNewRouteAlone) {
    m_navigator.pushNamed("/b");
    m_navigator.finishTransition();
    auto* dialog = new QDialog(m_navigator.currentRoute()->page());
    bool dialogDone = false;
    startGuarded(
        [](AppNavigator& navigator, QDialog* shown, bool& done) -> QCoro::Task<void> {
            co_await navigator.showDialog(shown);
            done = true;
        }(m_navigator, dialog, dialogDone),
        "test", "dialog");
    // A dialog shown through showDialog counts as a route of its own, which makes the stack "/a",
    // "/b" and the dialog.
    ASSERT_EQ(m_navigator.depth(), 3U);

    ASSERT_TRUE(m_navigator.pushAndRemoveAll(m_navigator.generateRoute(RouteSettings{"/a", {}})));
    m_navigator.finishTransition();
    // settle lets the dialog's coroutine resume after pushAndRemoveAll has dropped that dialog
    // route.
    settle();
    EXPECT_EQ(m_navigator.depth(), 1U);
    EXPECT_EQ(m_navigator.currentRouteName(), "/a");
    EXPECT_TRUE(dialogDone);
    EXPECT_FALSE(m_navigator.maybePop());
    // A null route is refused and the stack is left as it was.
    EXPECT_FALSE(m_navigator.pushAndRemoveAll(nullptr));
    EXPECT_EQ(m_navigator.depth(), 1U);
}

TEST_F(AppNavigatorTest, BackNavigationUndoesTheScreensLocalHistoryFirst) {
    ASSERT_TRUE(m_navigator.pushNamed("/b"));
    m_navigator.finishTransition();
    auto* history = new LocalHistory(m_navigator.currentRoute()->page());
    int undone = 0;
    history->addEntry([&undone] { ++undone; });

    // While the page's LocalHistory has an entry, maybePop undoes that entry and keeps the route.
    // The second call finds the history empty and pops "/b".
    EXPECT_TRUE(m_navigator.maybePop());
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(m_navigator.currentRouteName(), "/b");
    EXPECT_TRUE(m_navigator.maybePop());
    EXPECT_EQ(m_navigator.currentRouteName(), "/a");
}

TEST_F(AppNavigatorTest, ObserverHearsOfPagesAboveASubscriber) {
    Route* bottom = m_navigator.currentRoute();
    m_observer.subscribe(&m_bottom, bottom);
    // The duplicate subscription adds nothing; the single "a:push" comes from subscribing to the
    // route that is already current.
    m_observer.subscribe(&m_bottom, bottom);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:push"}));

    // The pushNamed result completes when the route is popped; the test pops with the value
    // "done".
    auto result = m_navigator.pushNamed("/b");
    ASSERT_TRUE(result);
    Recorder top("b", m_log);
    m_observer.subscribe(&top, m_navigator.currentRoute());
    m_navigator.pop(std::string("done"));
    // Pushing "/b" tells the subscriber below with pushNext. On the pop, that subscriber hears
    // popNext before the top one hears pop.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:push", "a:pushNext", "b:push", "a:popNext", "b:pop"}));
    EXPECT_TRUE(result->isCompleted());
    m_observer.unsubscribe(&top);
    EXPECT_EQ(Route::of(bottom->page()), bottom);
}

TEST_F(AppNavigatorTest, ObserverHearsOfDialogsAndMenusBeforeTheirOpenerResumes) {
    m_observer.subscribe(&m_bottom, m_navigator.currentRoute());
    QWidget* page = m_navigator.currentRoute()->page();

    auto* dialog = new QDialog(page);
    int dialogResult = -1;
    std::vector<std::string> seenOnResume;
    startGuarded(
        [](AppNavigator& navigator, QDialog* shown, int& result, std::vector<std::string>& log,
           std::vector<std::string>& seen) -> QCoro::Task<void> {
            result = co_await navigator.showDialog(shown);
            seen = log;
        }(m_navigator, dialog, dialogResult, m_log, seenOnResume),
        "test", "dialog");
    EXPECT_EQ(m_navigator.depth(), 2U);
    // A dialog's route has no page. While it is up, the page below is not current.
    EXPECT_FALSE(m_navigator.currentRoute()->page());
    EXPECT_FALSE(Route::of(page)->isCurrent()) << "a dialog covers the screen";
    dialog->accept();
    settle();
    EXPECT_EQ(dialogResult, QDialog::Accepted);
    // seenOnResume is copied as the coroutine resumes, so "a:popNext" was already logged before
    // showDialog returned.
    EXPECT_EQ(seenOnResume, (std::vector<std::string>{"a:push", "a:pushNext", "a:popNext"}));
    EXPECT_TRUE(Route::of(page)->isCurrent());

    m_log.clear();
    auto* menu = new QMenu(page);
    QAction* chosen = menu->addAction(QStringLiteral("Pick"));
    QAction* picked = nullptr;
    bool menuDone = false;
    startGuarded(
        [](AppNavigator& navigator, QMenu* shown, QAction*& result, bool& done) -> QCoro::Task<void> {
            result = co_await navigator.showMenu(shown, QPoint(10, 10));
            done = true;
        }(m_navigator, menu, picked, menuDone),
        "test", "menu");
    // Opening a menu tells the subscriber below with pushNext, just as a page or dialog would.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:pushNext"}));
    chosen->trigger();
    // The triggered action becomes the result, and hiding the menu ends the wait.
    menu->hide();
    settle();
    EXPECT_TRUE(menuDone);
    EXPECT_EQ(picked, chosen);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:pushNext", "a:popNext"}));
    EXPECT_EQ(m_navigator.depth(), 1U);

    // Popping a dialog's route closes the dialog.
    auto* second = new QDialog(page);
    int secondResult = -1;
    startGuarded(
        [](AppNavigator& navigator, QDialog* shown, int& result) -> QCoro::Task<void> {
            result = co_await navigator.showDialog(shown);
        }(m_navigator, second, secondResult),
        "test", "dialog");
    // maybePop on the dialog's route closes the dialog, which then reports Rejected.
    EXPECT_TRUE(m_navigator.maybePop());
    settle();
    EXPECT_EQ(secondResult, QDialog::Rejected);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(m_navigator.depth(), 1U);
}

}  // namespace
}  // namespace mivor::ui
