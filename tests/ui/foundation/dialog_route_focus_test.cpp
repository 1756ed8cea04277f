// Where the keyboard goes when a dialog opened over a dialog closes, for
// every dialog opened through showDialogRoute: back to the control of the
// dialog below that opened it, whichever way it closes, through the
// navigator or on its own, also when the focus of the dialog below moved
// meanwhile. A dialog over a screen is left to the screen's rule.

#include "ui/foundation/dialog_route.h"

#include "ui/foundation/app_navigator.h"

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

namespace mivor::ui {
// Its own namespace: the test sources are compiled in batches.
namespace dialog_route_focus {
namespace {

QPushButton* addButton(QDialog* dialog, const QString& name) {
    auto* button = new QPushButton(name, dialog);
    button->setObjectName(name);
    button->setAutoDefault(false);
    dialog->layout()->addWidget(button);
    return button;
}

QDialog* makeDialog(QWidget* parent, const QString& name) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    new QVBoxLayout(dialog);
    dialog->resize(200, 120);
    return dialog;
}

QCoro::Task<void> openInto(QWidget* context, QDialog* dialog, OutsideClick outside, std::optional<int>* code) {
    *code = co_await showDialogRoute(context, dialog, outside);
}

enum class WayOut { button, escape, outsideClick, windowClose };

struct FocusBackRow {
    const char* name;
    // The dialog over the dialog opens through the navigator (the page its
    // context) or on its own (the dialog below its context).
    bool throughNavigator;
    WayOut way;
    // While it is open the opener is greyed and then enabled again, which
    // moves the focus of the dialog below on.
    bool openerGreyedMeanwhile = false;
    friend void PrintTo(const FocusBackRow& row, std::ostream* os) { *os << row.name; }
};

class DialogRouteFocusBackTest : public testing::TestWithParam<FocusBackRow> {
protected:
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

    QWidget* page() const { return m_navigator.currentRoute()->page(); }

    AppNavigator m_navigator;
    QPointer<QDialog> m_outer;
    QPointer<QDialog> m_inner;
};

TEST_P(DialogRouteFocusBackTest, TheControlThatOpenedItHasTheFocusAgain) {
    const FocusBackRow& row = GetParam();
    m_outer = makeDialog(page(), QStringLiteral("outer"));
    addButton(m_outer, QStringLiteral("first"));
    QPushButton* opener = addButton(m_outer, QStringLiteral("opener"));
    addButton(m_outer, QStringLiteral("last"));
    std::optional<int> outerCode;
    auto outerTask = openInto(page(), m_outer, OutsideClick::ignored, &outerCode);
    ASSERT_TRUE(test::waitUntilActive(*m_outer));
    opener->setFocus(Qt::TabFocusReason);
    test::settle();

    const OutsideClick rule = row.way == WayOut::outsideClick ? OutsideClick::closes : OutsideClick::ignored;
    m_inner = makeDialog(m_outer, QStringLiteral("inner"));
    QPushButton* cancel = addButton(m_inner, QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, m_inner, &QDialog::reject);
    std::optional<int> innerCode;
    std::optional<QCoro::Task<void>> innerTask;
    QObject::connect(opener, &QPushButton::clicked, m_inner, [&] {
        innerTask.emplace(openInto(row.throughNavigator ? page() : m_outer.data(), m_inner, rule, &innerCode));
    });
    QTest::keyClick(opener, Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(test::waitUntilActive(*m_inner));
    if (row.openerGreyedMeanwhile) {
        opener->setEnabled(false);
        opener->setEnabled(true);
    }

    switch (row.way) {
        case WayOut::button:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case WayOut::escape:
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_inner.data(),
                            Qt::Key_Escape);
            break;
        case WayOut::outsideClick:
            QTest::mouseClick(m_outer->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            break;
        case WayOut::windowClose:
            m_inner->windowHandle()->close();
            break;
    }
    test::settle();
    ASSERT_EQ(innerCode, std::optional<int>(QDialog::Rejected));
    ASSERT_TRUE(test::waitUntilActive(*m_outer));
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), opener)
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                   : std::string("nothing"));
    EXPECT_TRUE(m_outer->isVisible());
    EXPECT_FALSE(outerCode.has_value());
}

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

}  // namespace
}  // namespace dialog_route_focus
}  // namespace mivor::ui
