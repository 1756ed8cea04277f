// Dialogs opened through showDialogRoute: what a press on the window below
// does under each rule, a question opened over a dialog that closes on
// one, and the dialog kept within its window. Presses and keys go through
// the window system's path (QTest's QWindow overloads), where Qt's own
// modality drops what a modal dialog blocks.

#include "ui/foundation/dialog_route.h"

#include "ui/foundation/app_navigator.h"

#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>

namespace mivor::ui {
namespace {

// A window holding a navigator with one page.
class DialogRouteTest : public testing::Test {
protected:
    DialogRouteTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward},
                                     NavDirection::forward, [] { return new QWidget; });
              },
              nullptr) {
        m_navigator.setGeometry(40, 40, 600, 400);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    QWidget* page() const { return m_navigator.currentRoute()->page(); }

    // A press and release on the window below, away from any dialog.
    void clickOutside() {
        QTest::mouseClick(m_navigator.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        test::settle();
    }

    AppNavigator m_navigator;
};

QDialog* makeDialog(QWidget* parent, const QString& name) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("Body"), dialog));
    dialog->resize(160, 80);
    return dialog;
}

QCoro::Task<void> openInto(QWidget* context, QDialog* dialog, OutsideClick outside,
                           std::optional<int>* code) {
    *code = co_await showDialogRoute(context, dialog, outside);
}

TEST_F(DialogRouteTest, APressOnTheWindowBelowClosesOnlyADialogThatClosesOnOne) {
    QPointer<QDialog> closing = makeDialog(page(), QStringLiteral("closing"));
    std::optional<int> closedWith;
    auto first = openInto(page(), closing, OutsideClick::closes, &closedWith);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(closing, test::kUiWaitMs));
    EXPECT_EQ(m_navigator.depth(), 2U);

    clickOutside();
    EXPECT_EQ(closedWith, static_cast<int>(QDialog::Rejected));
    EXPECT_FALSE(closing->isVisible());
    EXPECT_EQ(m_navigator.depth(), 1U);

    QPointer<QDialog> staying = makeDialog(page(), QStringLiteral("staying"));
    std::optional<int> stayedWith;
    auto second = openInto(page(), staying, OutsideClick::ignored, &stayedWith);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(staying, test::kUiWaitMs));
    clickOutside();
    EXPECT_FALSE(stayedWith.has_value());
    EXPECT_TRUE(staying->isVisible());
    staying->reject();
    test::settle();
    EXPECT_EQ(stayedWith, static_cast<int>(QDialog::Rejected));
}

// While a dialog that closes on a press outside is open, the window below
// takes no input of its own.
TEST_F(DialogRouteTest, TheWindowBelowADialogThatClosesOnAPressTakesNoInput) {
    int pagePresses = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int* count) : m_count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) {
                ++*m_count;
            }
            return false;
        }
        int* m_count;
    } counter(&pagePresses);
    page()->installEventFilter(&counter);
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("closing"));
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::closes, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    clickOutside();
    EXPECT_EQ(pagePresses, 0);
    EXPECT_TRUE(code.has_value());
}

TEST_F(DialogRouteTest, AQuestionOpenedOverADialogKeepsItOpenAtAPressBelow) {
    QPointer<QDialog> outer = makeDialog(page(), QStringLiteral("outer"));
    std::optional<int> outerCode;
    auto outerTask = openInto(page(), outer, OutsideClick::closes, &outerCode);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outer, test::kUiWaitMs));
    QPointer<QDialog> question = makeDialog(outer, QStringLiteral("question"));
    std::optional<int> questionCode;
    auto questionTask = openInto(outer, question, OutsideClick::ignored, &questionCode);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, test::kUiWaitMs));

    clickOutside();
    EXPECT_TRUE(outer->isVisible());
    EXPECT_TRUE(question->isVisible());
    EXPECT_FALSE(outerCode.has_value());

    question->reject();
    test::settle();
    clickOutside();
    EXPECT_EQ(outerCode, static_cast<int>(QDialog::Rejected));
}

TEST_F(DialogRouteTest, ADialogIsAtMostAsTallAsItsWindowAndCentredOnIt) {
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("tall"));
    dialog->resize(200, 900);
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    test::settle();
    const QRect window = m_navigator.frameGeometry();
    const QRect frame = dialog->frameGeometry();
    EXPECT_LE(frame.height(), window.height());
    EXPECT_LE(std::abs(frame.center().x() - window.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - window.center().y()), 1);

    // A size change while shown keeps it centred.
    dialog->resize(300, 120);
    test::settle();
    EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - window.center().x()), 1);
    EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - window.center().y()), 1);
    dialog->reject();
    test::settle();
}

TEST_F(DialogRouteTest, ANarrowDialogIsWidenedToShowItsWholeTitle) {
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("small"));
    dialog->setWindowTitle(QStringLiteral("Save the changes?"));
    dialog->resize(60, 60);
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    test::settle();
    EXPECT_GT(dialog->width(),
              QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()));
    dialog->reject();
    test::settle();
}

// Records the dialog's size when its window is made.
class WindowMade final : public QObject {
public:
    std::optional<QSize> size;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && !size) {
            size = static_cast<QWidget*>(watched)->size();
        }
        return false;
    }
};

TEST_F(DialogRouteTest, ADialogsWindowIsMadeAtTheSizeItIsShownAt) {
    // Not sized by its own code: showing it gives it its size.
    auto* dialog = new QDialog(page());
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("A body of some width"), dialog));
    WindowMade made;
    dialog->installEventFilter(&made);
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    test::settle();
    ASSERT_TRUE(made.size.has_value());
    EXPECT_EQ(*made.size, dialog->size());
    dialog->reject();
    test::settle();
}

// Each size is checked once the window manager (if any) has answered the
// resize, as the X server shows it and the program has taken it in.
TEST_F(DialogRouteTest, TheHeightCapFollowsTheWindowDownAndUpAgain) {
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("tall"));
    dialog->resize(200, 300);
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    EXPECT_TRUE(test::waitForClientSize(*dialog, QSize(200, 300)));

    m_navigator.resize(600, 200);
    ASSERT_TRUE(test::waitForClientSize(m_navigator, QSize(600, 200)));
    dialog->resize(200, 320);
    EXPECT_TRUE(test::waitForShownGeometry(
        *dialog,
        [this](const test::ShownGeometry& shown) {
            const std::optional<test::ShownGeometry> window = test::shownGeometry(m_navigator);
            return window && shown.frame.height() <= window->frame.height();
        },
        "a frame no taller than the window's"));

    m_navigator.resize(600, 400);
    ASSERT_TRUE(test::waitForClientSize(m_navigator, QSize(600, 400)));
    dialog->resize(200, 300);
    EXPECT_TRUE(test::waitForClientSize(*dialog, QSize(200, 300)));
    dialog->reject();
    test::settle();
}

}  // namespace
}  // namespace mivor::ui
