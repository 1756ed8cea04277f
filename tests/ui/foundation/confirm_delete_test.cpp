#include "ui/foundation/confirm_delete.h"

#include "ui/foundation/app_navigator.h"

#include "../support/settle.h"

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

struct CloseRow {
    const char* name;
    std::function<void(QDialog&)> close;
    bool expected;

    friend void PrintTo(const CloseRow& row, std::ostream* os) { *os << row.name; }
};

// A key as the user presses it: to the dialog's window, which hands it to
// the focused button.
void press(QDialog& dialog, Qt::Key key) {
    QTest::keyClick(dialog.windowHandle(), key);
}

class ConfirmDeleteTest : public testing::TestWithParam<CloseRow> {};

TEST_P(ConfirmDeleteTest, CompletesWithTrueOnlyForDelete) {
    QWidget context;
    context.show();
    auto task = confirmDelete(&context, QStringLiteral("<b>Delete</b> \"Hund\"?"));
    auto* dialog = context.findChild<QDialog*>(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, test::kUiWaitMs));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), "Delete phrase?");
    const auto* message = dialog->findChild<QLabel*>(QStringLiteral("message"));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // "Cancel" then "Delete", the focus on "Cancel".
    const auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    const auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    EXPECT_LT(cancel->mapTo(dialog, QPoint()).x(), remove->mapTo(dialog, QPoint()).x());
    EXPECT_EQ(QApplication::focusWidget(), cancel);

    GetParam().close(*dialog);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ConfirmDeleteTest,
    testing::Values(
        CloseRow{"Delete",
                 [](QDialog& dialog) {
                     QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("deleteButton")),
                                       Qt::LeftButton);
                 },
                 true},
        CloseRow{"Cancel",
                 [](QDialog& dialog) {
                     QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                       Qt::LeftButton);
                 },
                 false},
        CloseRow{"Escape", [](QDialog& dialog) { press(dialog, Qt::Key_Escape); }, false},
        CloseRow{"ReturnWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Return); }, false},
        CloseRow{"EnterWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Enter); }, false},
        CloseRow{"SpaceWithNothingMoved", [](QDialog& dialog) { press(dialog, Qt::Key_Space); }, false},
        CloseRow{"ReturnOnDelete",
                 [](QDialog& dialog) {
                     press(dialog, Qt::Key_Tab);
                     press(dialog, Qt::Key_Return);
                 },
                 true},
        CloseRow{"SpaceOnDelete",
                 [](QDialog& dialog) {
                     press(dialog, Qt::Key_Tab);
                     press(dialog, Qt::Key_Space);
                 },
                 true},
        CloseRow{"WindowClosed", [](QDialog& dialog) { dialog.close(); }, false}),
    [](const testing::TestParamInfo<CloseRow>& row) { return std::string(row.param.name); });

// Under a navigator the question is a dialog route: it covers the page while
// open, and it carries the caller's title.
TEST(ConfirmDeleteUnderNavigatorTest, OpensAsADialogRoute) {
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
    EXPECT_EQ(navigator.depth(), 2U);
    EXPECT_FALSE(Route::of(page)->isCurrent());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    test::settle();
    EXPECT_EQ(navigator.depth(), 1U);
    EXPECT_TRUE(Route::of(page)->isCurrent());
}

}  // namespace
}  // namespace mivor::ui
