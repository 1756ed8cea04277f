/*
 * Checks that confirmDelete opens a modal question named "confirmDeleteDialog" over the given
 * widget and that its task ends true only when Delete is chosen. The parameterised test opens the
 * dialog, checks its title, its plain-text message, its button order and its first focus, and then
 * closes it the way one table row says. The result is then compared with that row's expectation. A
 * second test runs the same call over a navigator page and checks that the dialog is pushed as a
 * route and popped once answered.
 */
#include "ui/foundation/confirm_delete.h"

#include "ui/foundation/app_navigator.h"

#include "../common/run_task.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// One way of closing the dialog: `name` labels the case in output and in the test name, and
// `expected` is the result the task must end with.
struct ConfirmCloseRow {
    const char* name;
    std::function<void(QDialog&)> close;
    bool expected;

    friend void PrintTo(const ConfirmCloseRow& row, std::ostream* os) { *os << row.name; }
};

// A key as the user presses it: to the dialog's window, which hands it to
// the focused button.
void press(QDialog& dialog, Qt::Key key) {
    QTest::keyClick(dialog.windowHandle(), key);
}

class ConfirmDeleteTest : public testing::TestWithParam<ConfirmCloseRow> {};

TEST_P(ConfirmDeleteTest, CompletesWithTrueOnlyForDelete) {
    QWidget context;
    context.show();
    // The task is kept unawaited here; the next line expects the dialog to exist as soon as this
    // call returns.
    auto task = confirmDelete(&context, QStringLiteral("<b>Delete</b> \"Hund\"?"));
    auto* dialog = context.findChild<QDialog*>(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(dialog, nullptr);
    // Its own window has the keyboard (Qt's "active" already holds while
    // the window below has it, as under a window manager at first).
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    // No title is passed, so the dialog falls back to its default title.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), "Delete phrase?");
    const auto* message = dialog->findChild<QLabel*>(QStringLiteral("message"));
    // The `<b>` in the text must show as written, not as bold.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // "Cancel" then "Delete", the focus on "Cancel".
    const auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    const auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    // Each button's top-left corner is mapped into dialog coordinates, so a smaller x means the
    // button stands further left.
    EXPECT_LT(cancel->mapTo(dialog, QPoint()).x(), remove->mapTo(dialog, QPoint()).x());
    EXPECT_EQ(QApplication::focusWidget(), cancel);

    // Runs the row's closing action while the dialog is open and the task is still pending.
    GetParam().close(*dialog);
    // A bounded wait: a dialog that misses its rule fails the test instead
    // of hanging it.
    EXPECT_EQ(test::runTask(std::move(task)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ConfirmDeleteTest,
    testing::Values(
        ConfirmCloseRow{"Delete",
                 [](QDialog& dialog) {
                     QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("deleteButton")),
                                       Qt::LeftButton);
                 },
                 true},
        ConfirmCloseRow{"Cancel",
                 [](QDialog& dialog) {
                     QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                       Qt::LeftButton);
                 },
                 false},
        ConfirmCloseRow{"Escape", [](QDialog& dialog) { press(dialog, Qt::Key_Escape); }, false},
        ConfirmCloseRow{"ReturnWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Return); }, false},
        ConfirmCloseRow{"EnterWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Enter); }, false},
        ConfirmCloseRow{"SpaceWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Space); }, false},
        ConfirmCloseRow{"ReturnOnDelete",
                 [](QDialog& dialog) {
                     // A single Tab moves the focus from Cancel to Delete, so the key after it
                     // acts on Delete.
                     press(dialog, Qt::Key_Tab);
                     press(dialog, Qt::Key_Return);
                 },
                 true},
        ConfirmCloseRow{"SpaceOnDelete",
                 [](QDialog& dialog) {
                     press(dialog, Qt::Key_Tab);
                     press(dialog, Qt::Key_Space);
                 },
                 true},
        ConfirmCloseRow{"WindowClosed", [](QDialog& dialog) { dialog.close(); }, false}),
    [](const testing::TestParamInfo<ConfirmCloseRow>& row) { return std::string(row.param.name); });

// Under a navigator the question is a dialog route: it covers the page while
// open, and it carries the caller's title.
TEST(ConfirmDeleteUnderNavigatorTest, OpensAsADialogRoute) {
    // Every route name maps to a page holding a blank widget, so the "/decks" route has a page to
    // host the dialog.
    AppNavigator navigator(
        [](const RouteSettings& settings) -> std::unique_ptr<Route> {
            return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                               [] { return new QWidget; });
        },
        nullptr);
    navigator.resize(400, 300);
    navigator.show();
    ASSERT_TRUE(navigator.showInitialRoute("/decks"));
    QWidget* page = navigator.currentRoute()->page();

    auto task = confirmDelete(page, QStringLiteral("Delete \"Reisen\"?"), QStringLiteral("Delete deck?"));
    auto* dialog = page->findChild<QDialog*>(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Delete deck?");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), "Delete deck?");
    // Depth 2 means the page plus the dialog's own route.
    EXPECT_EQ(navigator.depth(), 2U);
    EXPECT_FALSE(Route::of(page)->isCurrent());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    EXPECT_TRUE(test::runTask(std::move(task)));
    // Lets the navigator finish popping the dialog route before the depth is read.
    test::settle();
    EXPECT_EQ(navigator.depth(), 1U);
    EXPECT_TRUE(Route::of(page)->isCurrent());
}

}  // namespace
}  // namespace mivor::ui
