// Where the keyboard goes when a dialog opened over a dialog closes, for
// every dialog opened through showDialogRoute: back to the control of the
// dialog below that opened it, whichever way it closes, through the
// navigator or on its own, also when the focus of the dialog below moved
// meanwhile. Over a screen, whichever way it closes: back to a button that
// only opened it, so the next Tab goes on from there; a button that changes
// data at one press gives way to the screen's anchor, so Space changes
// nothing and the next Tab starts at the first control.

#include "ui/foundation/dialog_route.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/opener_button.h"

#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui {
// Its own namespace: the test sources are compiled in batches.
namespace dialog_route_focus {
namespace {

// Adds a named button to a dialog that already has a layout, as makeDialog gives it. The object
// name is what failure messages print. Auto default is off, so a focused button does not become
// the dialog's default button.
QPushButton* addButton(QDialog* dialog, const QString& name) {
    auto* button = new QPushButton(name, dialog);
    button->setObjectName(name);
    button->setAutoDefault(false);
    dialog->layout()->addWidget(button);
    return button;
}

// Builds a hidden dialog owned by parent. Constructing a QVBoxLayout with the dialog as its parent
// installs it as the dialog's layout, which addButton needs.
QDialog* makeDialog(QWidget* parent, const QString& name) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    new QVBoxLayout(dialog);
    dialog->resize(200, 120);
    return dialog;
}

// Coroutine that awaits showDialogRoute and writes its result to *code. Until the dialog closes,
// code stays empty, which is how the tests tell an open dialog from a closed one. The caller keeps
// the returned task alive until the test ends.
QCoro::Task<void> openInto(QWidget* context, QDialog* dialog, OutsideClick outside, std::optional<int>* code) {
    *code = co_await showDialogRoute(context, dialog, outside);
}

// The ways the tests close a dialog: its cancel button, Escape, a click outside it, and a close of
// its window.
enum class WayOut { button, escape, outsideClick, windowClose };

// One row of the table. The name is the test's suffix and also what gtest prints for the row.
struct FocusBackRow {
    const char* name;
    // The dialog over the dialog opens through the navigator (the page its
    // context) or on its own (the dialog below its context).
    bool throughNavigator;
    WayOut way;
    // While it is open the opener is greyed and then enabled again, which
    // moves the focus of the dialog below on.
    bool openerGreyedMeanwhile = false;
    // Without PrintTo, gtest would print the row as raw bytes in failure messages.
    friend void PrintTo(const FocusBackRow& row, std::ostream* os) { *os << row.name; }
};

// Fixture: a navigator window showing one page at "/decks", plus the two dialogs a test opens over
// it. Both are held by QPointer, so the destructor reads null for a dialog that is already gone.
class DialogRouteFocusBackTest : public testing::TestWithParam<FocusBackRow> {
protected:
    // The route factory ignores the path and builds a plain empty QWidget page, with the forward
    // direction in both the settings and the route.
    DialogRouteFocusBackTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                                     [] { return new QWidget; });
              },
              nullptr) {
        m_navigator.setGeometry(40, 40, 600, 400);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    // Rejects any dialog still visible, inner first, so the upper route ends before the one below
    // it. Then both are deleted. If the outer went first, it would take its child inner dialog
    // with it and m_inner would read null, so delete would do nothing.
    ~DialogRouteFocusBackTest() override {
        for (QDialog* dialog : {m_inner.data(), m_outer.data()}) {
            if (dialog != nullptr && dialog->isVisible()) {
                dialog->reject();
                test::settle();
            }
        }
        delete m_inner;
        delete m_outer;
        test::settle();
    }

    // The current route's page: the parent of the outer dialog, and the context of any dialog
    // opened through the navigator.
    QWidget* page() const { return m_navigator.currentRoute()->page(); }

    AppNavigator m_navigator;
    QPointer<QDialog> m_outer;
    QPointer<QDialog> m_inner;
};

// Opens an outer dialog over the page and focuses its middle button. Space opens the inner dialog,
// which then closes the row's way. Afterwards the opener must hold the focus, and the outer dialog
// must still be open with no result.
TEST_P(DialogRouteFocusBackTest, TheControlThatOpenedItHasTheFocusAgain) {
    const FocusBackRow& row = GetParam();
    m_outer = makeDialog(page(), QStringLiteral("outer"));
    addButton(m_outer, QStringLiteral("first"));
    QPushButton* opener = addButton(m_outer, QStringLiteral("opener"));
    addButton(m_outer, QStringLiteral("last"));
    std::optional<int> outerCode;
    // The outer dialog ignores outside clicks, so the click the outsideClick rows make can only
    // concern the inner dialog.
    auto outerTask = openInto(page(), m_outer, OutsideClick::ignored, &outerCode);
    ASSERT_TRUE(test::waitUntilActive(*m_outer));
    // Tab is given as the reason so that the focus looks as if the keyboard reached it.
    opener->setFocus(Qt::TabFocusReason);
    test::settle();

    // Only the outsideClick rows let a click outside close the inner dialog, so each row closes by
    // its own way alone.
    const OutsideClick rule = row.way == WayOut::outsideClick ? OutsideClick::closes : OutsideClick::ignored;
    // In every row the inner dialog is a child of the outer one; only the context passed to the
    // route changes.
    m_inner = makeDialog(m_outer, QStringLiteral("inner"));
    QPushButton* cancel = addButton(m_inner, QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, m_inner, &QDialog::reject);
    std::optional<int> innerCode;
    std::optional<QCoro::Task<void>> innerTask;
    // The inner dialog opens from the opener's clicked signal, as it would for a user. The lambda
    // captures locals by reference; they live to the end of the test. m_inner is the context
    // object, so the connection ends with the inner dialog.
    QObject::connect(opener, &QPushButton::clicked, m_inner, [&] {
        innerTask.emplace(openInto(row.throughNavigator ? page() : m_outer.data(), m_inner, rule, &innerCode));
    });
    // Space on a focused push button clicks it.
    QTest::keyClick(opener, Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(test::waitUntilActive(*m_inner));
    // Toggled back at once, so the opener ends enabled and focusable again. What remains is only
    // the change to the outer dialog's focus.
    if (row.openerGreyedMeanwhile) {
        opener->setEnabled(false);
        opener->setEnabled(true);
    }

    switch (row.way) {
        case WayOut::button:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case WayOut::escape:
            // Escape goes to the focus widget if there is one, and otherwise to the inner dialog
            // itself.
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_inner.data(),
                            Qt::Key_Escape);
            break;
        case WayOut::outsideClick:
            // Clicks near the top-left corner of the outer dialog's window, the window beneath the
            // inner one.
            QTest::mouseClick(m_outer->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            break;
        case WayOut::windowClose:
            // Closes through the QWindow, as the window system would, not through a QDialog slot.
            m_inner->windowHandle()->close();
            break;
    }
    test::settle();
    // Every way out must finish the inner route as rejected. An empty value means the task has not
    // finished.
    ASSERT_EQ(innerCode, std::optional<int>(QDialog::Rejected));
    ASSERT_TRUE(test::waitUntilActive(*m_outer));
    test::settle();
    // For the failure message: the name of the widget that has the focus, or "nothing".
    EXPECT_EQ(QApplication::focusWidget(), opener)
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                   : std::string("nothing"));
    EXPECT_TRUE(m_outer->isVisible());
    EXPECT_FALSE(outerCode.has_value());
}

// Each way out is run both through the navigator and on its own, and two more rows grey the opener
// meanwhile. The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogRouteFocusBackTest,
    testing::Values(FocusBackRow{"ButtonThroughTheNavigator", true, WayOut::button},
                    FocusBackRow{"EscapeThroughTheNavigator", true, WayOut::escape},
                    FocusBackRow{"OutsideClickThroughTheNavigator", true, WayOut::outsideClick},
                    FocusBackRow{"WindowCloseThroughTheNavigator", true, WayOut::windowClose},
                    FocusBackRow{"ButtonOnItsOwn", false, WayOut::button},
                    FocusBackRow{"EscapeOnItsOwn", false, WayOut::escape},
                    FocusBackRow{"OutsideClickOnItsOwn", false, WayOut::outsideClick},
                    FocusBackRow{"WindowCloseOnItsOwn", false, WayOut::windowClose},
                    FocusBackRow{"OpenerGreyedMeanwhileButton", true, WayOut::button, true},
                    FocusBackRow{"OpenerGreyedMeanwhileEscape", false, WayOut::escape, true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- A dialog over a screen -------------------------------------------------

enum class Opener {
    // Its press only opens the dialog (marked so).
    opensOnly,
    // Its press changes data and then opens the dialog.
    changesData,
};

struct ScreenFocusBackRow {
    const char* name;
    Opener opener;
    WayOut way;
    friend void PrintTo(const ScreenFocusBackRow& row, std::ostream* os) { *os << row.name; }
};

// A screen as every screen is built: its controls inside its anchor, the
// keyboard rule of NavigateOnKeys; three buttons, the middle one opening a
// dialog over the screen through the navigator.
class DialogOverScreenFocusBackTest : public testing::TestWithParam<ScreenFocusBackRow> {
protected:
    // Each page is a NavigateOnKeys built around a container of three named buttons. button()
    // finds those buttons with findChild under the page.
    DialogOverScreenFocusBackTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                                     [] {
                                         auto* controls = new QWidget;
                                         new QVBoxLayout(controls);
                                         for (const char* name : {"first", "opener", "last"}) {
                                             auto* button = new QPushButton(QString::fromUtf8(name), controls);
                                             button->setObjectName(QString::fromUtf8(name));
                                             controls->layout()->addWidget(button);
                                         }
                                         return new NavigateOnKeys(nullptr, controls, nullptr,
                                                                   QStringLiteral("Screen"));
                                     });
              },
              nullptr) {
        m_navigator.setGeometry(40, 40, 600, 400);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
        // The window is activated and awaited because a widget only becomes
        // QApplication::focusWidget while its window is active, and the test steers by key clicks.
        m_navigator.activateWindow();
        EXPECT_TRUE(test::waitUntilActive(m_navigator));
        test::settle();
    }

    // Rejects the dialog if it is still open, so its route finishes, then deletes it. delete on a
    // null QPointer does nothing.
    ~DialogOverScreenFocusBackTest() override {
        if (m_dialog != nullptr && m_dialog->isVisible()) {
            m_dialog->reject();
            test::settle();
        }
        delete m_dialog;
        test::settle();
    }

    // Searches the current page's descendants by object name; returns null if no button has that
    // name.
    QPushButton* button(const char* name) const {
        return m_navigator.currentRoute()->page()->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    static std::string nameOf(const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    }

    AppNavigator m_navigator;
    QPointer<QDialog> m_dialog;
};

// Opens a dialog from the screen's middle button, then closes it the row's way. Afterwards it
// checks where the focus went and what the next Space and Tab do.
TEST_P(DialogOverScreenFocusBackTest, TheFocusGoesBackToAnOpenerAndToTheAnchorFromAButtonThatChangesData) {
    const ScreenFocusBackRow& row = GetParam();
    QPushButton* opener = button("opener");
    ASSERT_NE(opener, nullptr);
    QWidget* page = m_navigator.currentRoute()->page();
    int changes = 0;
    if (row.opener == Opener::opensOnly) {
        // Marked before the press, because the mark is what decides where the focus returns.
        markOpensOnly(*opener);
    }
    const OutsideClick rule = row.way == WayOut::outsideClick ? OutsideClick::closes : OutsideClick::ignored;
    m_dialog = makeDialog(page, QStringLiteral("over"));
    QPushButton* cancel = addButton(m_dialog, QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    std::optional<int> code;
    std::optional<QCoro::Task<void>> task;
    // For changesData rows, each press adds one to changes before the dialog opens. A later press
    // of the opener would therefore show up in the count.
    QObject::connect(opener, &QPushButton::clicked, m_dialog, [&] {
        if (row.opener == Opener::changesData) {
            ++changes;
        }
        task.emplace(openInto(page, m_dialog, rule, &code));
    });
    // Reached by Tab and pressed with Space, as a user does.
    button("first")->setFocus(Qt::TabFocusReason);
    // The assertion proves Tab order reaches the opener straight after "first".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), opener) << nameOf(QApplication::focusWidget());
    QTest::keyClick(opener, Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(test::waitUntilActive(*m_dialog));
    // Counted after the opening press: any later increase means a key pressed the opener again.
    const int changesBefore = changes;

    switch (row.way) {
        case WayOut::button:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case WayOut::escape:
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_dialog.data(),
                            Qt::Key_Escape);
            break;
        case WayOut::outsideClick:
            // Clicks near the top-left corner of the navigator window, the window beneath the
            // dialog.
            QTest::mouseClick(m_navigator.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            break;
        case WayOut::windowClose:
            m_dialog->windowHandle()->close();
            break;
    }
    test::settle();
    ASSERT_EQ(code, std::optional<int>(QDialog::Rejected));
    ASSERT_TRUE(test::waitUntilActive(m_navigator));
    test::settle();

    QWidget* focused = QApplication::focusWidget();
    // For an opener that only opens, the focus is back on it, and Tab moves on to "last", the next
    // button in layout order.
    if (row.opener == Opener::opensOnly) {
        EXPECT_EQ(focused, opener) << nameOf(focused);
        QTest::keyClick(focused != nullptr ? focused : page, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button("last")) << nameOf(QApplication::focusWidget());
        return;
    }
    // For a data changer, the focus sits on the NavigateOnKeys page itself, not on any of its
    // buttons.
    EXPECT_NE(qobject_cast<NavigateOnKeys*>(focused), nullptr) << nameOf(focused);
    // No key changes data, and the next Tab starts at the first control.
    QTest::keyClick(focused != nullptr ? focused : page, Qt::Key_Space);
    test::settle();
    // An unchanged count shows the opener was not pressed, and the dialog stays closed because
    // nothing reopened it.
    EXPECT_EQ(changes, changesBefore);
    EXPECT_FALSE(m_dialog->isVisible());
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : page, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button("first")) << nameOf(QApplication::focusWidget());
}

// Each opener kind is combined with each of the four ways out, giving eight rows.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogOverScreenFocusBackTest,
    testing::Values(ScreenFocusBackRow{"OpenerByButton", Opener::opensOnly, WayOut::button},
                    ScreenFocusBackRow{"OpenerByEscape", Opener::opensOnly, WayOut::escape},
                    ScreenFocusBackRow{"OpenerByOutsideClick", Opener::opensOnly, WayOut::outsideClick},
                    ScreenFocusBackRow{"OpenerByWindowClose", Opener::opensOnly, WayOut::windowClose},
                    ScreenFocusBackRow{"DataChangerByButton", Opener::changesData, WayOut::button},
                    ScreenFocusBackRow{"DataChangerByEscape", Opener::changesData, WayOut::escape},
                    ScreenFocusBackRow{"DataChangerByOutsideClick", Opener::changesData, WayOut::outsideClick},
                    ScreenFocusBackRow{"DataChangerByWindowClose", Opener::changesData, WayOut::windowClose}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace dialog_route_focus
}  // namespace mivor::ui
