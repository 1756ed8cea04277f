// The screen shell inside an application scope with a worker client over a
// scripted worker and the shared input-history controller (current deck
// D1): the three refresh paths, the pull sources, the focus rules of presses
// and taps, and the selection over the body.

#include "ui/shell/screen_shell.h"

#include "ui/app/shell_fakes.h"
#include "ui/common/active_selection_notifier.h"
#include "ui/common/backend_client_io.h"
#include "ui/common/fake_primary_channel.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/primary_clipboard_auto_copy.h"
#include "ui/common/run_task.h"
#include "ui/common/secret_store_token_storage.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/navigation/script_title.h"
#include "ui/shell/pull_to_refresh.h"

#include "core/app_logger.h"
#include "counting_refresh.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::settle;

// Deck the history controller syncs on startup; every refresh path is expected to send its sync
// with exactly this id.
constexpr const char* kShellDeck = "D1";

// The touch device is created once per process through a function-local static, so every fixture
// instance feeds touches through the same device.
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

class ScreenShellTest : public testing::Test {
protected:
    // The script answers SyncInputHistoryRequest with success before the client exists, so the
    // startup sync below gets an answer. The client is fully initialized with runTask, the history
    // controller is built over it and the manual timers, and settle lets the startup sync finish
    // before any test runs.
    ScreenShellTest() : m_script(std::make_shared<test::WorkerScript>()) {
        m_script->succeed<app::SyncInputHistoryRequest>();
        BackendClientOptions options;
        options.timers = &m_timers;
        // The platform-paths callback returns a default PlatformPaths.
        options.platformPaths = [] { return PlatformPaths{}; };
        m_client = std::make_unique<BackendClient>(
            std::make_unique<test::FakeWorkerChannel>(m_script), [](const auto&) {},
            [](const auto&) {},
            std::make_shared<SecretStoreTokenStorage>("mivor",
                                                      std::make_shared<test::MemorySecretStore>()),
            std::move(options));
        // runTask blocks until initialize completes, so the history controller below never sees an
        // uninitialized client.
        test::runTask(m_client->initialize("mivor", "/tmp/mivor.db", "/tmp"));
        m_history = std::make_unique<InputHistoryController>(*m_client, &m_timers);
        m_history->syncOnStartup(std::string(kShellDeck));
        settle();
    }

    // Teardown runs in reverse dependency order: the window holds the scope, whose data points at
    // the client and the history controller, so it goes first. The controller goes next, and the
    // client is disposed last.
    ~ScreenShellTest() override {
        m_window.reset();
        m_history.reset();
        test::runTask(m_client->dispose());
    }

    // The shell with two texts and two fields, in a scope window.
    ScreenShell& show(ScreenShellOptions options = {}, bool inScope = true) {
        // Default children are made only when the caller gave neither children nor slivers.
        // Otherwise m_first, m_second, m_field and m_otherField stay null, and tests that pass
        // their own options must not use them.
        if (options.children.empty() && !options.slivers) {
            m_first = new SelectableText(QStringLiteral("first"));
            m_second = new SelectableText(QStringLiteral("second"));
            m_field = new QLineEdit;
            m_otherField = new QLineEdit;
            options.children = {m_first, m_second, m_field, m_otherField};
        }
        // Title and onRefresh are always overwritten, so the counting refresh sees every refresh
        // the shell starts, whatever the caller set.
        options.title = QStringLiteral("Shell");
        options.onRefresh = m_refresh.function();
        // With inScope false the shell sits in a plain QWidget, so it has no application scope
        // above it and no client or history controller.
        if (inScope) {
            m_window = std::make_unique<MivorAppScope>(
                MivorAppScopeData{m_client.get(), nullptr, nullptr, m_history.get(), nullptr});
        } else {
            m_window = std::make_unique<QWidget>();
        }
        // Zero margins make the shell fill the 600x500 window, so points computed from its scroll
        // view match the window.
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_shell = new ScreenShell(std::move(options));
        layout->addWidget(m_shell);
        m_window->resize(600, 500);
        m_window->show();
        // Exposure and activation use EXPECT, so a failed wait is reported while the test still
        // runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        settle();
        // Baselines are taken after the shell has settled, so wakeUps() and syncs() count only
        // requests made after show(), never the startup sync.
        m_wakeUpsBefore = wakeUps();
        m_syncsBefore = syncs().size();
        return *m_shell;
    }

    QWindow* handle() const { return m_window->windowHandle(); }
    // Maps a widget-local point into window coordinates, the space the QTest mouse and touch calls
    // on the window expect.
    QPoint at(const QWidget* widget, QPoint local) const {
        return widget->mapTo(m_window.get(), local);
    }
    QPoint centreOf(const QWidget* widget) const { return at(widget, widget->rect().center()); }
    // A point of the body below every child.
    QPoint emptyBody() const {
        // The point is 30 px above the scroll view's bottom and centred horizontally. With 500 px
        // of window and four short children, this is below every child.
        const QWidget* view = m_shell->scrollView();
        return at(view, QPoint(view->width() / 2, view->height() - 30));
    }

    std::size_t wakeUps() const {
        // The count is relative to the baseline captured in show().
        return m_script->received<app::WakeUpRequest>().size() - m_wakeUpsBefore;
    }
    std::vector<app::SyncInputHistoryRequest> syncs() const {
        auto all = m_script->received<app::SyncInputHistoryRequest>();
        // Drops the first m_syncsBefore requests, leaving those sent after show() in order.
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m_syncsBefore));
        return all;
    }

    // A finger pulling the body down by `distance` px in steps.
    void touchPull(int distance) {
        // The finger starts 20 px below the top of the scroll view and moves in ten steps of
        // distance*step/10. For example, 200 gives 20, 40, …, 200, and 75 gives 7, 15, …, 75
        // because of integer division. It is released at the full distance.
        const QPoint start =
            at(m_shell->scrollView(), QPoint(m_shell->scrollView()->width() / 2, 20));
        QTest::touchEvent(m_window.get(), m_touch).press(0, start, m_window.get());
        for (int step = 1; step <= 10; ++step) {
            QTest::touchEvent(m_window.get(), m_touch)
                .move(0, start + QPoint(0, distance * step / 10), m_window.get());
        }
        QTest::touchEvent(m_window.get(), m_touch)
            .release(0, start + QPoint(0, distance), m_window.get());
        settle();
    }

    // A touchpad (wheel events with scroll phases) pulling down by
    // `distance` px.
    void touchpadPull(int distance) {
        // Events go straight to the viewport with sendEvent. The sequence is a ScrollBegin, ten
        // ScrollUpdates of distance/10 px with an angle delta eight times that, then a ScrollEnd.
        QWidget* viewport = m_shell->scrollView()->viewport();
        const QPointF local(viewport->width() / 2.0, 20);
        const QPointF global = viewport->mapToGlobal(local);
        const auto send = [&](Qt::ScrollPhase phase, int dy) {
            QWheelEvent event(local, global, QPoint(0, dy), QPoint(0, dy * 8), Qt::NoButton,
                              Qt::NoModifier, phase, false);
            QApplication::sendEvent(viewport, &event);
        };
        send(Qt::ScrollBegin, 0);
        for (int step = 0; step < 10; ++step) {
            // Integer division: a distance of 205 sends ten updates of 20, pulling 200 in total.
            send(Qt::ScrollUpdate, distance / 10);
        }
        send(Qt::ScrollEnd, 0);
        settle();
    }

    void wheelNotches(int count) {
        QWidget* viewport = m_shell->scrollView()->viewport();
        const QPointF local(viewport->width() / 2.0, 20);
        for (int i = 0; i < count; ++i) {
            // A notch carries no pixel delta, a 120 angle delta and no scroll phase, which is the
            // shape of a mouse wheel rather than a touchpad.
            QWheelEvent event(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        }
        settle();
    }

    // Members are built in declaration order, so m_timers exists before the constructor passes its
    // address to the client. The primary channel is built first and destroyed last.
    test::ScopedFakePrimaryChannel m_channel;
    test::ManualUiTimers m_timers;
    std::shared_ptr<test::WorkerScript> m_script;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<InputHistoryController> m_history;
    test::CountingRefresh m_refresh;
    QPointingDevice* m_touch = touchScreen();
    std::unique_ptr<QWidget> m_window;
    ScreenShell* m_shell = nullptr;
    SelectableText* m_first = nullptr;
    SelectableText* m_second = nullptr;
    QLineEdit* m_field = nullptr;
    QLineEdit* m_otherField = nullptr;
    std::size_t m_wakeUpsBefore = 0;
    std::size_t m_syncsBefore = 0;
};

// The four ways a refresh can be started that the parameterized test drives.
enum class RefreshPath { touchPull, touchpadPull, keyF5, button };

struct RefreshPathRow {
    const char* name;
    RefreshPath path;
    // PrintTo lets gtest print the row by its name instead of its bytes.
    friend void PrintTo(const RefreshPathRow& row, std::ostream* os) { *os << row.name; }
};

class RefreshPathTest : public ScreenShellTest,
                        public testing::WithParamInterface<RefreshPathRow> {};

// Each path, on a body shorter than its view: one wake-up, one immediate
// sync of the current deck, one run of the screen's refresh.
TEST_P(RefreshPathTest, EachPathWakesSyncsAndRefreshesOnce) {
    ScreenShell& shell = show();
    // A zero scroll maximum means the body is already at its top, so a downward pull is a
    // pull-to-refresh and not a scroll.
    ASSERT_EQ(shell.scrollView()->verticalScrollBar()->maximum(), 0);
    switch (GetParam().path) {
        case RefreshPath::touchPull:
            touchPull(200);
            break;
        case RefreshPath::touchpadPull:
            touchpadPull(200);
            break;
        case RefreshPath::keyF5:
            QTest::keyClick(handle(), Qt::Key_F5);
            break;
        case RefreshPath::button:
            QTest::mouseClick(shell.topMenu()->refreshButton(), Qt::LeftButton);
            break;
    }
    settle();
    EXPECT_EQ(wakeUps(), 1U);
    const auto sent = syncs();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent.front().deckUuid, kShellDeck);
    // Each path asks for an immediate sync, not one limited to pending history.
    EXPECT_TRUE(sent.front().immediate);
    EXPECT_FALSE(sent.front().onlyIfPending);
    EXPECT_EQ(m_refresh.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshPathTest,
                         testing::Values(RefreshPathRow{"TouchPull", RefreshPath::touchPull},
                                         RefreshPathRow{"TouchpadPull", RefreshPath::touchpadPull},
                                         RefreshPathRow{"F5", RefreshPath::keyF5},
                                         RefreshPathRow{"Button", RefreshPath::button}),
                         [](const testing::TestParamInfo<RefreshPathRow>& row) {
                             // The row's name becomes the test-name suffix, such as
                             // Rows/RefreshPathTest.EachPathWakesSyncsAndRefreshesOnce/F5.
                             return std::string(row.param.name);
                         });

TEST_F(ScreenShellTest, ShortPullsAndWheelNotchesNeverRefresh) {
    ScreenShell& shell = show();
    // Ten mouse-wheel notches, then a touch pull and a touchpad pull each at half the arm
    // distance. None of them may refresh or leave the indicator shown.
    wheelNotches(10);
    touchPull(static_cast<int>(shell.pullToRefresh()->armDistance() / 2));
    touchpadPull(static_cast<int>(shell.pullToRefresh()->armDistance() / 2));
    EXPECT_EQ(m_refresh.calls, 0);
    EXPECT_EQ(wakeUps(), 0U);
    EXPECT_FALSE(shell.pullToRefresh()->indicator()->isVisible());
}

TEST_F(ScreenShellTest, KeysPullAndButtonKeepTheirOwnBusyStates) {
    ScreenShell& shell = show();
    // hold keeps each refresh run pending until release(), so the busy state of each path can be
    // observed.
    m_refresh.hold = true;
    QTest::mouseClick(shell.topMenu()->refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shell.topMenu()->refreshButton()->isRunning());
    QTest::keyClick(handle(), Qt::Key_F5);
    touchPull(200);
    // The button, F5 and the pull each started a run of their own while the button's run was still
    // pending, giving three calls.
    EXPECT_EQ(m_refresh.calls, 3);
    EXPECT_TRUE(shell.pullToRefresh()->indicator()->isVisible());
    // Each path is busy on its own now.
    QTest::keyClick(handle(), Qt::Key_F5);
    touchPull(200);
    // While their own runs are pending, F5 and the pull add no calls.
    EXPECT_EQ(m_refresh.calls, 3);
    // Releasing ends every pending run, so the button stops spinning and the pull leaves its
    // refreshing state.
    m_refresh.release();
    settle();
    EXPECT_FALSE(shell.topMenu()->refreshButton()->isRunning());
    EXPECT_FALSE(shell.pullToRefresh()->isRefreshing());
}

TEST_F(ScreenShellTest, AFailingRefreshOnThePullIsLoggedNotThrown) {
    show();
    std::vector<std::string> warnings;
    // The hook keeps only warnings logged under the PullToRefresh logger name.
    core::ScopedLogRecordHook hook([&warnings](const core::LogRecord& record) {
        if (record.loggerName == "PullToRefresh" && record.level == core::LogLevel::warning) {
            warnings.push_back(record.message);
        }
    });
    m_refresh.failWith = "offline";
    touchPull(200);
    // The failure of the screen's refresh reaches the log as a warning, not as an exception out of
    // the pull.
    EXPECT_EQ(warnings, std::vector<std::string>{"Refresh failed: Exception: offline"});
    touchPull(200);
    // A second pull still runs the refresh, so the failure did not leave the pull stuck as busy.
    EXPECT_EQ(m_refresh.calls, 2);
}

// The body takes touches whole (for the pull), so a touch that does not
// move must still reach the control under it as a click.
TEST_F(ScreenShellTest, ATouchThatDoesNotMoveClicksTheControlUnderIt) {
    ScreenShellOptions options;
    auto* button = new QPushButton(QStringLiteral("Go"));
    options.children = {button};
    show(std::move(options));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    const QPoint point = centreOf(button);
    QTest::touchEvent(m_window.get(), m_touch).press(0, point, m_window.get());
    // A 3 px drift is the "does not move" case: it must still produce one click and no refresh.
    QTest::touchEvent(m_window.get(), m_touch).move(0, point + QPoint(0, 3), m_window.get());
    QTest::touchEvent(m_window.get(), m_touch).release(0, point + QPoint(0, 3), m_window.get());
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(m_refresh.calls, 0);
}

TEST_F(ScreenShellTest, OutsideTheApplicationScopeOnlyTheScreensRefreshRuns) {
    // Outside a scope, F5 runs the screen's refresh but sends no wake-up and no sync, since there
    // is no client to send them through.
    show({}, false);
    QTest::keyClick(handle(), Qt::Key_F5);
    settle();
    EXPECT_EQ(m_refresh.calls, 1);
    EXPECT_EQ(wakeUps(), 0U);
    EXPECT_TRUE(syncs().empty());
}

// Where the press lands: the empty body, the second field, the focused field itself, or the title
// of the top menu.
enum class PressTarget { emptyBody, otherField, ownField, topBarTitle };

struct FocusRow {
    const char* name;
    PressTarget target;
    Qt::MouseButton button;
    // The two flags expect the focus state sampled between press and release, and again after
    // release.
    bool fieldFocusedAfterPress;  // any text field
    bool fieldFocusedAfterRelease;
    friend void PrintTo(const FocusRow& row, std::ostream* os) { *os << row.name; }
};

class PressFocusTest : public ScreenShellTest, public testing::WithParamInterface<FocusRow> {};

// With a field focused: where a press or tap leaves the typing.
TEST_P(PressFocusTest, PressesOutsideTheFieldsEndTheTyping) {
    const FocusRow& row = GetParam();
    ScreenShell& shell = show();
    m_field->setFocus();
    settle();
    ASSERT_TRUE(m_field->hasFocus());
    // While a field has the focus, the selection area must not be able to take it.
    EXPECT_FALSE(shell.selectionArea()->canRequestFocus());

    QPoint point;
    switch (row.target) {
        case PressTarget::emptyBody:
            point = emptyBody();
            break;
        case PressTarget::otherField:
            point = centreOf(m_otherField);
            break;
        case PressTarget::ownField:
            point = centreOf(m_field);
            break;
        case PressTarget::topBarTitle:
            point = centreOf(shell.topMenu()->titleWidget());
            break;
    }
    // The check between press and release separates the rows that drop the focus on the press from
    // the tap on the top bar. That tap drops it only on release.
    QTest::mousePress(handle(), row.button, {}, point);
    EXPECT_EQ(SelectionAreaKeyboardGuardMixin::isTextFieldFocused(), row.fieldFocusedAfterPress);
    QTest::mouseRelease(handle(), row.button, {}, point);
    settle();
    EXPECT_EQ(SelectionAreaKeyboardGuardMixin::isTextFieldFocused(), row.fieldFocusedAfterRelease);
    // Once no field has the focus, the selection may take it again.
    EXPECT_EQ(shell.selectionArea()->canRequestFocus(), !row.fieldFocusedAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PressFocusTest,
    testing::Values(
        FocusRow{"LeftOnEmptyBody", PressTarget::emptyBody, Qt::LeftButton, false, false},
        FocusRow{"RightOnEmptyBody", PressTarget::emptyBody, Qt::RightButton, false, false},
        FocusRow{"MiddleOnEmptyBody", PressTarget::emptyBody, Qt::MiddleButton, true, true},
        FocusRow{"LeftInAnotherField", PressTarget::otherField, Qt::LeftButton, true, true},
        FocusRow{"LeftInTheField", PressTarget::ownField, Qt::LeftButton, true, true},
        FocusRow{"TapOnTheEmptyTopBar", PressTarget::topBarTitle, Qt::LeftButton, true, false}),
    [](const testing::TestParamInfo<FocusRow>& row) { return std::string(row.param.name); });

TEST_F(ScreenShellTest, ADragOverTwoChildrenCopiesEachOnItsOwnLine) {
    ScreenShell& shell = show();
    QApplication::clipboard()->clear();
    // The drag starts near the top-left of the first text and ends at the last pixel of the
    // second. The move through the midpoint crosses both children.
    const QPoint from = at(m_first, QPoint(0, 2));
    const QPoint to = at(m_second, QPoint(m_second->width() - 1, m_second->height() - 1));
    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(handle(), (from + to) / 2);
    QTest::mouseMove(handle(), to);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    settle();
    // Each selected child contributes its text followed by a newline, so two children give
    // "first\nsecond\n".
    EXPECT_EQ(shell.selectionArea()->selectedContent(), QStringLiteral("first\nsecond\n"));
    EXPECT_TRUE(shell.activeSelectionNotifier()->hasActive());
    ASSERT_FALSE(m_channel->sent.empty());
    // Making the selection already sends its text to the primary channel, before any copy key.
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("first\nsecond\n"));

    m_channel->sent.clear();
    // Ctrl+C fills the clipboard and sends the text to the channel exactly once more.
    QTest::keyClick(handle(), Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n"));
    EXPECT_EQ(m_channel->sent, std::vector<QString>{QStringLiteral("first\nsecond\n")});

    // A click clears it: nothing goes to the primary selection.
    m_channel->sent.clear();
    // A click on the empty body clears the selection and sends nothing to the channel.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, emptyBody());
    settle();
    EXPECT_FALSE(shell.activeSelectionNotifier()->hasActive());
    EXPECT_TRUE(m_channel->sent.empty());
}

TEST_F(ScreenShellTest, SliversReplaceThePaddedChildren) {
    ScreenShellOptions options;
    auto* sliver = new SelectableText(QStringLiteral("sliver"));
    auto* child = new SelectableText(QStringLiteral("child"));
    // With slivers set, show() adds no default children, and the given children are not shown.
    options.slivers = std::vector<QWidget*>{sliver};
    options.children = {child};
    ScreenShell& shell = show(std::move(options));
    EXPECT_TRUE(sliver->isVisible());
    EXPECT_FALSE(child->isVisible());
    // The sliver sits at the content's origin, with none of the padding the children get.
    EXPECT_EQ(sliver->mapTo(shell.content(), QPoint(0, 0)), QPoint(0, 0));
}

TEST_F(ScreenShellTest, ChildrenArePaddedAroundTheList) {
    ScreenShellOptions options;
    options.topPadding = 5;
    ScreenShell& shell = show(std::move(options));
    // Children are inset 16 px on each side and by topPadding at the top: the first child sits at
    // (16, 5) and is 32 px narrower than the content.
    EXPECT_EQ(m_first->mapTo(shell.content(), QPoint(0, 0)), QPoint(16, 5));
    EXPECT_EQ(m_first->width(), shell.content()->width() - 32);
}

TEST_F(ScreenShellTest, OnlyTheOverlaysOwnControlsTakeThePointer) {
    ScreenShellOptions options;
    auto* overlay = new QWidget;
    // The button is a child of the overlay at (10, 10) with size 60x30; the point (20, 20) used
    // below lies inside it.
    auto* goUp = new QPushButton(QStringLiteral("Up"), overlay);
    goUp->setGeometry(10, 10, 60, 30);
    options.overlay = overlay;
    ScreenShell& shell = show(std::move(options));
    int clicks = 0;
    QObject::connect(goUp, &QPushButton::clicked, [&clicks] { ++clicks; });

    QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf(goUp));
    EXPECT_EQ(clicks, 1);
    // Elsewhere the press reaches the body's selection.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, emptyBody());
    // lastTapDownPosition is in global coordinates, so it is compared with the window point mapped
    // to global.
    ASSERT_TRUE(shell.lastTapDownPosition().has_value());
    EXPECT_EQ(shell.lastTapDownPosition()->toPoint(), m_window->mapToGlobal(emptyBody()));
    // With its control hidden, the whole overlay lets the pointer through.
    goUp->hide();
    settle();
    // Once the button is hidden, a press at the spot it covered reaches the body and updates the
    // tap-down position.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, at(overlay, QPoint(20, 20)));
    EXPECT_EQ(shell.lastTapDownPosition()->toPoint(),
              m_window->mapToGlobal(at(overlay, QPoint(20, 20))));
}

// On a platform with a primary selection (the Xvfb run): a selection in
// the body reaches the real X selection, and a middle click on a field of
// the body pastes the X selection there once.
TEST_F(ScreenShellTest, X11SelectionsReachTheRealPrimarySelectionAndPasteOnce) {
    // Only platforms whose clipboard supports a selection run this test; others skip it.
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "no primary selection on this platform";
    }
    // The primary channel is cleared and the auto-copy installed before the shell is shown.
    // uninstall at the end still runs after failed EXPECTs, since none of them abort.
    PrimaryClipboard::setChannel(nullptr);
    PrimaryClipboardAutoCopy::install();
    show();
    const QPoint from = at(m_first, QPoint(0, 2));
    const QPoint to = at(m_second, QPoint(m_second->width() - 1, m_second->height() - 1));
    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(handle(), to);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    settle();
    // The dragged text appears in the platform's selection clipboard, joined as in the drag test.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection),
              QStringLiteral("first\nsecond\n"));

    // The X selection holds "XY", the other field holds "ab", and the focus is in the first field,
    // so the paste has to move the focus as well.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"), QClipboard::Selection);
    m_otherField->setText(QStringLiteral("ab"));
    m_field->setFocus();
    settle();
    // The middle click lands 5 px from the right end of the other field, so the paste goes after
    // "ab".
    QTest::mouseClick(handle(), Qt::MiddleButton, {},
                      at(m_otherField, QPoint(m_otherField->width() - 5, 5)));
    settle();
    // Exactly one copy of "XY" is appended, and the clicked field takes the focus.
    EXPECT_EQ(m_otherField->text(), QStringLiteral("abXY"));
    EXPECT_TRUE(m_otherField->hasFocus());
    PrimaryClipboardAutoCopy::uninstall();
}

}  // namespace
}  // namespace mivor::ui
