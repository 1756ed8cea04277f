// The refresh and help buttons and the route subscription of screens, on a
// bare navigator (no application): the refresh button's own busy state and
// failure log, and which routes popped over a screen reach it.

#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/refresh_button.h"
#include "ui/navigation/route_subscriber_mixin.h"
#include "ui/navigation/script_title.h"

#include "core/errors.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/one_shot.h"
#include "ui/common/selectable_text.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_observer.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace mivor::ui {
namespace {

using test::settle;

// The refresh's task waits on the gate, and a failure set on the gate comes out of this task; the
// first refresh test shows that by the warning the button logs.
QCoro::Task<void> awaitGate(OneShot<bool> gate) {
    co_await gate;
}

// Each refresh waits for its own gate, which the test opens or fails.
struct GatedRefresh {
    // Holds one gate for each refresh the button has started, in start order; the tests reach the
    // refresh now waiting through back().
    std::vector<OneShot<bool>> gates;

    // The callable captures this, so this GatedRefresh must outlive every call. Each call adds a
    // gate first and then returns a task waiting on it, so gates.size() counts the refreshes
    // started.
    RefreshFunction function() {
        return [this] {
            gates.emplace_back();
            return awaitGate(gates.back());
        };
    }
};

// Checks one refresh at a time and recovery: the first click starts a refresh, and a second click
// while it runs starts none, so there is still one gate. Failing that gate ends the run, enables
// the button again and logs a warning. A third click then starts a new refresh, which is gate two.
TEST(RefreshButtonTest, RunsOneRefreshAtATimeAndRecoversFromAFailure) {
    test::LogSink log;
    GatedRefresh refresh;
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new RefreshButton(refresh.function(), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    // The focus checks below only hold in the active window, so the test waits until the field
    // really has the focus before it clicks.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, test::kUiWaitMs));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isRunning());
    EXPECT_FALSE(button->isEnabled());
    // Starting a refresh also takes the focus off the field that held it.
    EXPECT_FALSE(field->hasFocus());
    // The button is disabled now, so this click reaches no refresh function.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(refresh.gates.size(), 1U);

    // The text logged is "Exception: " followed by the message given here.
    refresh.gates.back().fail(std::make_exception_ptr(core::PlainException("boom")));
    settle();
    EXPECT_FALSE(button->isRunning());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(log.contains("RefreshButton", core::LogLevel::warning, "Refresh failed: Exception: boom"));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(refresh.gates.size(), 2U);
    refresh.gates.back().complete(true);
    settle();
    EXPECT_FALSE(button->isRunning());
}

// The button is destroyed while its refresh still waits. The refresh failing later must still log
// its warning under the button's logger name.
TEST(RefreshButtonTest, ARefreshOutlivingItsButtonEndsQuietly) {
    test::LogSink log;
    GatedRefresh refresh;
    auto button = std::make_unique<RefreshButton>(refresh.function());
    // click() needs no shown widget; this button has no parent and is never shown.
    button->click();
    ASSERT_EQ(refresh.gates.size(), 1U);
    button.reset();

    refresh.gates.back().fail(std::make_exception_ptr(core::PlainException("late")));
    settle();
    EXPECT_TRUE(log.contains("RefreshButton", core::LogLevel::warning, "Refresh failed: Exception: late"));
}

// --- Routes popped over a screen ------------------------------------------

class SubscribedScreen final : public QWidget, public RouteSubscriberMixin {
public:
    // Passes the screen itself and the observer to the mixin, which subscribes the screen to the
    // route showing it. The help button is a child carrying rich text.
    explicit SubscribedScreen(RouteObserver* observer)
        : RouteSubscriberMixin(this, observer), help(new HelpButton(QStringLiteral("<b>Read</b> me"), this)) {}

    // Each callback only counts its calls, so the test can check how often it ran after each step.
    void didPush() override { ++pushed; }
    void didPushNext() override { ++pushedNext; }
    void didPopNext() override { ++poppedNext; }

    HelpButton* help;
    int pushed = 0;
    int pushedNext = 0;
    int poppedNext = 0;
};

class RouteSubscriberMixinTest : public testing::Test {
protected:
    // The observer and the window are declared before the navigator, so both exist when the
    // navigator takes their addresses. The navigator is a child of the window, and the observer is
    // destroyed last.
    RouteSubscriberMixinTest()
        : m_navigator(new AppNavigator([this](const RouteSettings& settings) { return makeRoute(settings); },
                                       &m_observer, &m_window)) {
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_navigator);
        m_window.resize(400, 300);
        m_window.show();
    }

    // The factory runs only when the route builds its page, so m_host stays null until "/host" is
    // shown. Every other name gets a plain widget.
    std::unique_ptr<Route> makeRoute(const RouteSettings& settings) {
        if (settings.name == "/host") {
            return Route::page(settings, NavDirection::forward, [this] {
                m_host = new SubscribedScreen(&m_observer);
                return m_host;
            });
        }
        return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
    }

    RouteObserver m_observer;
    QWidget m_window;
    AppNavigator* m_navigator;
    SubscribedScreen* m_host = nullptr;
};

TEST_F(RouteSubscriberMixinTest, EveryRoutePoppedRightAboveTheScreenReachesIt) {
    ASSERT_TRUE(m_navigator->showInitialRoute("/host"));
    settle();
    ASSERT_NE(m_host, nullptr);
    EXPECT_EQ(m_host->pushed, 1);
    // The subscription is bound to the route showing the screen, here the current one.
    EXPECT_EQ(m_host->subscribedRoute(), m_navigator->currentRoute());

    // A page.
    m_navigator->pushNamed("/other");
    m_navigator->finishTransition();
    EXPECT_EQ(m_host->pushedNext, 1);
    m_navigator->pop();
    m_navigator->finishTransition();
    EXPECT_EQ(m_host->poppedNext, 1);

    // The help dialog, closed with its button.
    m_host->help->click();
    settle();
    // openDialog() returns the dialog only while it is shown; after it closes it is null again.
    HelpDialog* dialog = m_host->help->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(m_navigator->depth(), 2U);
    // While the dialog is on top, at depth 2, the screen's route is no longer current.
    EXPECT_FALSE(m_navigator->routeOfPage(m_host)->isCurrent());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Help"));
    EXPECT_EQ(dialog->textWidget()->text(), QStringLiteral("<b>Read</b> me"));
    auto* gotIt = dialog->findChild<QPushButton*>(QStringLiteral("gotItButton"));
    ASSERT_NE(gotIt, nullptr);
    EXPECT_EQ(gotIt->text(), QStringLiteral("Got it"));
    gotIt->click();
    settle();
    // The help dialog counts as the second route popped right above the screen, after the page.
    EXPECT_EQ(m_host->poppedNext, 2);
    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_EQ(m_host->help->openDialog(), nullptr);

    // A pop-up menu, dismissed.
    QMenu menu(m_host);
    menu.addAction(QStringLiteral("Copy"));
    auto shown = m_navigator->showMenu(&menu, m_host->mapToGlobal(QPoint(10, 10)));
    settle();
    // Count three: the page, the help dialog and now the menu were each pushed right above the
    // screen.
    EXPECT_EQ(m_host->pushedNext, 3);
    menu.hide();
    settle();
    EXPECT_EQ(m_host->poppedNext, 3);

    // Showing the screen again subscribes nothing anew.
    m_host->hide();
    m_host->show();
    EXPECT_EQ(m_host->pushed, 1);
    EXPECT_EQ(m_observer.subscriberCount(m_navigator->currentRoute()), 1U);
}

// --- The title ----------------------------------------------------------

struct TitleRow {
    // The window size decides the orientation: a width above the height is landscape.
    const char* name;
    QSize window;
    bool scaledDown;
    friend void PrintTo(const TitleRow& row, std::ostream* os) { *os << row.name; }
};

class ScriptTitleTest : public testing::TestWithParam<TitleRow> {};

// The title gets a narrow 80×40 box for a long text. Its draw scale must fall strictly between 0
// and 1 in the 600×900 and 700×700 windows, and stay exactly 1 in the 1280×800 one. So a square
// window counts with the portrait one.
TEST_P(ScriptTitleTest, ShrinksALongTitleOnlyInAPortraitOrSquareWindow) {
    QWidget window;
    window.resize(GetParam().window);
    auto* title = new ScriptTitle(QStringLiteral("A rather long screen title"), &window);
    title->setGeometry(0, 0, 80, 40);
    window.show();
    if (GetParam().scaledDown) {
        EXPECT_LT(title->drawScale(), 1.0);
        EXPECT_GT(title->drawScale(), 0.0);
    } else {
        EXPECT_EQ(title->drawScale(), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ScriptTitleTest,
                         testing::Values(TitleRow{"Landscape", QSize(1280, 800), false},
                                         TitleRow{"Portrait", QSize(600, 900), true},
                                         TitleRow{"Square", QSize(700, 700), true}),
                         [](const testing::TestParamInfo<TitleRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
