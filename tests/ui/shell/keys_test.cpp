// The refresh keys, keyboard scrolling and Escape: what each key does, when
// it is left to the focused control, and when nothing happens.

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/scroll_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/navigation/help_dialog.h"
#include "ui/shell/pop_on_escape.h"
#include "ui/shell/refresh_on_keyboard.h"

#include "core/app_logger.h"
#include "counting_refresh.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::settle;

void sendKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers = {},
             bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(receiver, &press);
}

// Counts the presses of one key that its watched object receives.
class KeyPressCounter : public QObject {
public:
    explicit KeyPressCounter(int key) : m_key(key) {}

    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key) {
            ++count;
        }
        return false;
    }

private:
    int m_key;
};

// Collects the warnings of one logger.
class WarningLog {
public:
    explicit WarningLog(std::string logger)
        : m_logger(std::move(logger)), m_hook([this](const core::LogRecord& record) {
              const std::lock_guard lock(m_mutex);
              if (record.loggerName == m_logger && record.level == core::LogLevel::warning) {
                  m_warnings.push_back(record.message);
              }
          }) {}

    std::vector<std::string> warnings() {
        const std::lock_guard lock(m_mutex);
        return m_warnings;
    }

private:
    std::string m_logger;
    std::mutex m_mutex;
    std::vector<std::string> m_warnings;
    core::ScopedLogRecordHook m_hook;
};

// A window whose page holds a text field above a tall scroll view, with the
// refresh keys and keyboard scrolling over both.
class KeysTest : public testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QWidget>();
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        m_field = new QLineEdit;
        column->addWidget(m_field);
        m_view = new QScrollArea;
        auto* tall = new QWidget;
        tall->setMinimumHeight(3000);
        m_view->setWidget(tall);
        m_view->setFocusPolicy(Qt::NoFocus);
        column->addWidget(m_view, 1);
        m_controller.attach(m_view);
        m_keys = new NavigateOnKeys(&m_controller, inner, nullptr, QStringLiteral("Keys"));
        auto* outer = new QVBoxLayout(m_window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_keys);
        m_refreshKeys = new RefreshOnKeyboard(m_refresh.function(), m_window.get());
        m_window->resize(400, 400);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        settle();
    }

    QWindow* handle() const { return m_window->windowHandle(); }
    QScrollBar* bar() const { return m_view->verticalScrollBar(); }
    int pageStep() const {
        return static_cast<int>(std::lround(0.9 * m_view->viewport()->height()));
    }

    // Presses a key as the window system delivers it, and lets a running
    // page animation reach its end.
    void key(int code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(handle(), static_cast<Qt::Key>(code), modifiers);
        if (QPropertyAnimation* animation = m_keys->pageAnimation()) {
            animation->setCurrentTime(animation->duration());
        }
        settle();
    }

    test::CountingRefresh m_refresh;
    ScrollController m_controller;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_field = nullptr;
    QScrollArea* m_view = nullptr;
    NavigateOnKeys* m_keys = nullptr;
    RefreshOnKeyboard* m_refreshKeys = nullptr;
};

struct RefreshKeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool refreshes;
    friend void PrintTo(const RefreshKeyRow& row, std::ostream* os) { *os << row.name; }
};

class RefreshKeyTest : public KeysTest, public testing::WithParamInterface<RefreshKeyRow> {};

// A refresh key is taken before the focused field and before any shortcut;
// any other key reaches the field as usual.
TEST_P(RefreshKeyTest, RefreshKeysAreTakenBeforeTheFieldAndAnyShortcut) {
    const RefreshKeyRow& row = GetParam();
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(row.modifiers | row.key), m_window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
    m_field->setFocus();
    KeyPressCounter fieldKeys(row.key);
    m_field->installEventFilter(&fieldKeys);

    key(row.key, row.modifiers);
    EXPECT_EQ(m_refresh.calls, row.refreshes ? 1 : 0);
    if (row.refreshes) {
        EXPECT_EQ(fieldKeys.count, 0);
        EXPECT_EQ(shortcuts, 0);
    } else {
        // As usual: the field types it, or its shortcut takes it.
        EXPECT_EQ(fieldKeys.count + shortcuts, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefreshKeyTest,
    testing::Values(RefreshKeyRow{"F5", Qt::Key_F5, Qt::NoModifier, true},
                    RefreshKeyRow{"ShiftF5", Qt::Key_F5, Qt::ShiftModifier, true},
                    RefreshKeyRow{"CtrlR", Qt::Key_R, Qt::ControlModifier, true},
                    RefreshKeyRow{"MetaR", Qt::Key_R, Qt::MetaModifier, true},
                    RefreshKeyRow{"CtrlShiftR", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier,
                                  true},
                    RefreshKeyRow{"R", Qt::Key_R, Qt::NoModifier, false},
                    RefreshKeyRow{"AltR", Qt::Key_R, Qt::AltModifier, false}),
    [](const testing::TestParamInfo<RefreshKeyRow>& row) { return std::string(row.param.name); });

TEST_F(KeysTest, OneRefreshAtATimeAndRepeatsAreIgnored) {
    m_refresh.hold = true;
    key(Qt::Key_F5);
    key(Qt::Key_F5);
    sendKey(m_field, Qt::Key_F5, {}, true);
    EXPECT_EQ(m_refresh.calls, 1);
    EXPECT_TRUE(m_refreshKeys->isRunning());

    m_refresh.release();
    settle();
    EXPECT_FALSE(m_refreshKeys->isRunning());
    key(Qt::Key_F5);
    EXPECT_EQ(m_refresh.calls, 2);
    m_refresh.release();
    settle();
}

TEST_F(KeysTest, AFailedRefreshIsLoggedAndTheNextKeyRefreshesAgain) {
    WarningLog log("RefreshOnKeyboard");
    m_refresh.failWith = "no network";
    key(Qt::Key_F5);
    settle();
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"Refresh failed: Exception: no network"});
    EXPECT_FALSE(m_refreshKeys->isRunning());
    key(Qt::Key_F5);
    EXPECT_EQ(m_refresh.calls, 2);
}

// The screen is covered (a dialog route or another page over it): its keys
// do nothing, also when a key reaches one of its widgets directly.
TEST(RefreshOnKeyboardRouteTest, ACoveredScreenIgnoresTheKeys) {
    test::CountingRefresh refresh;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* navigator = new AppNavigator(
        [](const RouteSettings& settings) {
            return Route::page(settings, NavDirection::forward, [] { return new QLineEdit; });
        },
        nullptr);
    layout->addWidget(navigator);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(navigator->showInitialRoute("/page"));
    QWidget* page = navigator->currentRoute()->page();
    new RefreshOnKeyboard(refresh.function(), page);

    QTest::keyClick(page, Qt::Key_F5);
    EXPECT_EQ(refresh.calls, 1);

    HelpDialog dialog(QStringLiteral("How it works"), &window);
    navigator->showDialog(&dialog);
    settle();
    QTest::keyClick(page, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_F5);
    EXPECT_EQ(refresh.calls, 1);
    dialog.accept();
    settle();

    navigator->pushNamed("/other");
    navigator->finishTransition();
    settle();
    QTest::keyClick(page, Qt::Key_F5);
    EXPECT_EQ(refresh.calls, 1);
    navigator->pop();
    navigator->finishTransition();
    settle();
    QTest::keyClick(page, Qt::Key_F5);
    EXPECT_EQ(refresh.calls, 2);
}

TEST_F(KeysTest, PageKeysScrollNinetyPercentOfTheViewAlsoFromAField) {
    m_field->setFocus();
    settle();
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar()->value(), pageStep());
    // Holding the key: each repeat scrolls another page.
    sendKey(m_field, Qt::Key_PageDown, {}, true);
    m_keys->pageAnimation()->setCurrentTime(NavigateOnKeys::kPageDurationMs);
    EXPECT_EQ(bar()->value(), 2 * pageStep());
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(m_field->hasFocus());
}

TEST_F(KeysTest, HomeAndEndJumpOnlyWithoutAFocusedField) {
    bar()->setValue(500);
    m_field->setFocus();
    settle();
    // Even when they reach the scope, the field keeps Home and End.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(m_keys, &end);
    EXPECT_FALSE(end.isAccepted());
    EXPECT_EQ(bar()->value(), 500);

    m_field->clearFocus();
    settle();
    key(Qt::Key_End);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(KeysTest, NoViewOrTwoViewsLeaveThePageKeysAlone) {
    QScrollArea second;
    m_controller.attach(&second);
    for (int code : {Qt::Key_PageDown, Qt::Key_End}) {
        key(code);
        EXPECT_EQ(bar()->value(), 0) << code;
    }
    m_controller.detach(&second);
    m_controller.detach(m_view);
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar()->value(), 0);
    m_controller.attach(m_view);
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar()->value(), pageStep());
}

TEST_F(KeysTest, TheAnchorTakesTheFocusWhenNothingElseHasIt) {
    EXPECT_EQ(QApplication::focusWidget(), m_keys);
    EXPECT_EQ(m_keys->objectName(), QStringLiteral("NavigateOnKeys(Keys)"));
    m_field->setFocus();
    settle();
    EXPECT_TRUE(m_field->hasFocus());
    m_field->clearFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_keys);
    // So the page keys work at once.
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar()->value(), pageStep());
}

TEST(NavigateOnKeysPagingTest, EndJumpsThroughThePagingControllerWithoutLoadingAPage) {
    int nearBottom = 0;
    InfiniteScrollController paging([&nearBottom] { ++nearBottom; }, [] {});
    QScrollArea view;
    auto* tall = new QWidget;
    tall->setMinimumHeight(3000);
    view.setWidget(tall);
    paging.attach(&view);
    NavigateOnKeys keys(nullptr, nullptr, &paging);
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    sendKey(&keys, Qt::Key_End);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_EQ(nearBottom, 0);
    sendKey(&keys, Qt::Key_Home);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// A screen's anchor over a text field, a plain widget that takes the focus
// (as a picker's face does) and a "Delete" button, in that focus order; it
// counts the application's events it watches.
class WatchingAnchor : public NavigateOnKeys {
public:
    WatchingAnchor() : NavigateOnKeys(nullptr, new QWidget) {
        auto* column = new QVBoxLayout(child());
        field = new QLineEdit;
        face = new QWidget;
        face->setFocusPolicy(Qt::StrongFocus);
        face->setMinimumHeight(20);
        button = new QPushButton(QStringLiteral("Delete"));
        column->addWidget(field);
        column->addWidget(face);
        column->addWidget(button);
    }

    QLineEdit* field = nullptr;
    QWidget* face = nullptr;
    QPushButton* button = nullptr;
    int watched = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        ++watched;
        return NavigateOnKeys::eventFilter(object, event);
    }
};

// How many times `anchor` sees one event sent anywhere in the application.
int watchedOfOneEvent(WatchingAnchor& anchor) {
    anchor.watched = 0;
    QObject target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    return anchor.watched;
}

// A shown window whose navigator makes a WatchingAnchor for every route.
class FocusRuleTest : public testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_navigator = new AppNavigator(
            [this](const RouteSettings& settings) {
                return Route::page(settings, NavDirection::forward, [this, name = settings.name] {
                    auto* anchor = new WatchingAnchor;
                    m_anchors[name] = anchor;
                    return anchor;
                });
            },
            nullptr);
        layout->addWidget(m_navigator);
        m_window.resize(400, 300);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        ASSERT_TRUE(m_navigator->showInitialRoute("/first"));
        settle();
        ASSERT_NE(first(), nullptr);
    }

    WatchingAnchor* first() { return m_anchors["/first"].data(); }
    WatchingAnchor* second() { return m_anchors["/second"].data(); }

    void push() {
        m_navigator->pushNamed("/second");
        m_navigator->finishTransition();
        settle();
    }
    void pop() {
        m_navigator->pop();
        m_navigator->finishTransition();
        settle();
    }

    QWidget m_window;
    AppNavigator* m_navigator = nullptr;
    std::map<std::string, QPointer<WatchingAnchor>> m_anchors;
};

TEST_F(FocusRuleTest, AnArrivingScreenTakesTheFocusFromWhatQtHandedItAndWatchesNoEvents) {
    EXPECT_EQ(QApplication::focusWidget(), first());
    first()->field->setFocus();
    // Pushed over a field, the page is shown, the page below hidden: Qt
    // would hand the focus to the new page's next widget.
    push();
    ASSERT_NE(second(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), second());
    // The rule reads the focus changes only: no screen, shown or covered,
    // watches every event of the application.
    EXPECT_EQ(watchedOfOneEvent(*first()), 0);
    EXPECT_EQ(watchedOfOneEvent(*second()), 0);
}

struct FocusReturnRow {
    const char* name;
    // Where the focus is before the page is pushed.
    QWidget* (*held)(WatchingAnchor&);
    // Where it is once the page popped: the held widget or the anchor.
    bool backOnTheHeld;
    friend void PrintTo(const FocusReturnRow& row, std::ostream* os) { *os << row.name; }
};

class FocusReturnTest : public FocusRuleTest, public testing::WithParamInterface<FocusReturnRow> {};

TEST_P(FocusReturnTest, APoppedPageGivesTheFocusBackToTheHeldWidgetUnlessItIsAButton) {
    QWidget* held = GetParam().held(*first());
    held->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), held);
    push();
    // Typing on the page pushed over, then going back.
    QTest::keyClick(m_window.windowHandle(), Qt::Key_X);
    pop();
    EXPECT_EQ(QApplication::focusWidget(), GetParam().backOnTheHeld ? held : first());
}

INSTANTIATE_TEST_SUITE_P(
    Held, FocusReturnTest,
    testing::Values(
        FocusReturnRow{"Field", [](WatchingAnchor& a) -> QWidget* { return a.field; }, true},
        FocusReturnRow{"PlainWidget", [](WatchingAnchor& a) -> QWidget* { return a.face; }, true},
        FocusReturnRow{"Anchor", [](WatchingAnchor& a) -> QWidget* { return &a; }, true},
        FocusReturnRow{"Button", [](WatchingAnchor& a) -> QWidget* { return a.button; }, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FocusRuleTest, AHeldWidgetHiddenMeanwhileLeavesTheFocusToTheAnchor) {
    first()->field->setFocus();
    push();
    first()->field->hide();
    pop();
    EXPECT_EQ(QApplication::focusWidget(), first());
}

struct HandedOnRow {
    const char* name;
    void (*takeAway)(QWidget&);
    friend void PrintTo(const HandedOnRow& row, std::ostream* os) { *os << row.name; }
};

class HandedOnFocusTest : public FocusRuleTest, public testing::WithParamInterface<HandedOnRow> {};

// Qt hands the focus of a widget it hides or disables to the next one in
// the chain, the plain widget here, then the button: the anchor takes it.
TEST_P(HandedOnFocusTest, AFocusQtHandsOnGoesToTheAnchor) {
    for (QWidget* focused : {static_cast<QWidget*>(first()->field), first()->face}) {
        SCOPED_TRACE(focused->metaObject()->className());
        focused->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        GetParam().takeAway(*focused);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), first());
    }
    // A focus given by choice stays, the button's too.
    first()->button->setFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), first()->button);
}

INSTANTIATE_TEST_SUITE_P(Ways, HandedOnFocusTest,
                         testing::Values(HandedOnRow{"Hidden", [](QWidget& w) { w.hide(); }},
                                         HandedOnRow{"Disabled",
                                                     [](QWidget& w) { w.setEnabled(false); }}),
                         [](const auto& row) { return std::string(row.param.name); });

// Back in a window whose focused widget was hidden meanwhile, Qt gives the
// focus to the first widget of the chain: the anchor takes it.
TEST_F(FocusRuleTest, TheWindowActivatedWithItsFocusHiddenGivesTheFocusToTheAnchor) {
    first()->field->setFocus();
    settle();
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    first()->field->hide();
    settle();

    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), first());
}

TEST(PopOnEscapeTest, EscapeFromAFocusedControlCallsBackOnceAndStops) {
    int escapes = 0;
    int reachedParent = 0;
    class Parent : public QWidget {
    public:
        explicit Parent(int& count) : m_count(count) {}

    protected:
        void keyPressEvent(QKeyEvent* event) override {
            ++m_count;
            QWidget::keyPressEvent(event);
        }

    private:
        int& m_count;
    };
    Parent window(reachedParent);
    auto* field = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new PopOnEscape([&escapes] { ++escapes; }, field));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    sendKey(field, Qt::Key_Escape, {}, true);
    EXPECT_EQ(escapes, 1);
    // Only the repeat went past it.
    EXPECT_EQ(reachedParent, 1);
}

}  // namespace
}  // namespace mivor::ui
