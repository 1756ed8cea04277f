// Dialogs opened through showDialogRoute: what a press on the window below
// does under each rule, a question opened over a dialog that closes on
// one, and the dialog kept within its window. Presses and keys go through
// the window system's path (QTest's QWindow overloads), where Qt's own
// modality drops what a modal dialog blocks.

#include "ui/foundation/dialog_route.h"

#include "ui/foundation/app_navigator.h"

#include "../support/settle.h"
#include "../support/window_frames.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <functional>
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

    // Waits until the window system has caught up with the window and
    // `dialog` and `also` holds.
    bool caughtUp(const QDialog* dialog, const std::function<bool()>& also = [] { return true; }) {
        return test::waitForWindowSystem({&m_navigator, dialog}, also, test::kUiWaitMs);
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

// A button the pointer was over as the dialog opened (Practice's gear) is
// drawn hovered no more once the dialog has closed with the pointer
// elsewhere, though the window below saw no pointer move meanwhile.
TEST_F(DialogRouteTest, AButtonLeftByThePointerWhileTheDialogWasOpenIsNotHoveredAfterIt) {
    auto* gear = new QToolButton(page());
    gear->setAutoRaise(true);
    gear->setGeometry(200, 150, 40, 40);
    gear->show();
    test::settle();
    // As the window system leaves it with the pointer over the gear.
    gear->setAttribute(Qt::WA_UnderMouse, true);

    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("options"));
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::closes, &code);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    QCursor::setPos(m_navigator.mapToGlobal(QPoint(8, 8)));
    test::settle();
    dialog->reject();
    test::settle();
    ASSERT_TRUE(code.has_value());
    EXPECT_FALSE(gear->underMouse());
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
    ASSERT_TRUE(caughtUp(dialog));
    const test::WindowPlace window = test::windowPlace(m_navigator);
    test::WindowPlace shown = test::windowPlace(*dialog);
    EXPECT_LE(shown.client.height(), window.client.height());
    EXPECT_LE(std::abs(shown.frame.center().x() - window.frame.center().x()), 1);
    EXPECT_LE(std::abs(shown.frame.center().y() - window.frame.center().y()), 1);

    // A size change while shown keeps it centred.
    dialog->resize(300, 120);
    ASSERT_TRUE(caughtUp(dialog));
    shown = test::windowPlace(*dialog);
    EXPECT_LE(std::abs(shown.frame.center().x() - window.frame.center().x()), 1);
    EXPECT_LE(std::abs(shown.frame.center().y() - window.frame.center().y()), 1);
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
    ASSERT_TRUE(caughtUp(dialog));
    EXPECT_EQ(dialog->height(), 300);

    // The window manager answers a resize late: the checks wait for it.
    m_navigator.resize(600, 200);
    ASSERT_TRUE(caughtUp(dialog, [this] { return m_navigator.size() == QSize(600, 200); }));
    dialog->resize(200, 320);
    ASSERT_TRUE(caughtUp(dialog));
    EXPECT_LE(dialog->height(), 200);

    // Back up, it has the height its code gave it before the cap cut it,
    // without asking again.
    m_navigator.resize(600, 400);
    ASSERT_TRUE(caughtUp(dialog, [this] { return m_navigator.size() == QSize(600, 400); }));
    EXPECT_EQ(dialog->height(), 300);
    dialog->reject();
    test::settle();
}

// Moved by hand, a dialog stays where the user put it as long as it lies
// inside the window, and is moved only as far as keeps it there.
TEST_F(DialogRouteTest, ADialogMovedByHandKeepsItsPlaceWhileInsideTheWindow) {
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("moved"));
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(caughtUp(dialog));
    const QRect window = test::windowPlace(m_navigator).frame;
    const QRect centred = test::windowPlace(*dialog).frame;
    // Dragged near the window's right edge.
    const QPoint by(window.right() - 10 - centred.right(), 40);
    test::moveFromOutside(*dialog, by);
    ASSERT_TRUE(caughtUp(dialog, [&] { return test::windowPlace(*dialog).frame.topLeft() == centred.topLeft() + by; }));
    const QRect moved = test::windowPlace(*dialog).frame;
    ASSERT_EQ(moved.topLeft(), centred.topLeft() + by);

    m_navigator.resize(m_navigator.width() + 100, m_navigator.height());
    ASSERT_TRUE(caughtUp(dialog, [this, window] { return test::windowPlace(m_navigator).frame.width() > window.width(); }));
    EXPECT_EQ(test::windowPlace(*dialog).frame, moved) << "kept where it was put";

    m_navigator.resize(m_navigator.width() - 150, m_navigator.height());
    ASSERT_TRUE(caughtUp(dialog, [this, window] { return test::windowPlace(m_navigator).frame.width() < window.width(); }));
    const QRect narrower = test::windowPlace(m_navigator).frame;
    const QRect kept = test::windowPlace(*dialog).frame;
    EXPECT_TRUE(narrower.contains(kept)) << "inside the window";
    EXPECT_EQ(kept.right(), narrower.right()) << "moved no further than needed";
    EXPECT_EQ(kept.top(), moved.top());
    dialog->reject();
    test::settle();
}

// A size the user gives the dialog through the window manager's frame
// stands, also when the window then changes; the fit does not fight it.
TEST_F(DialogRouteTest, ADialogResizedByHandKeepsItsSize) {
    QPointer<QDialog> dialog = makeDialog(page(), QStringLiteral("resized"));
    std::optional<int> code;
    auto opened = openInto(page(), dialog, OutsideClick::ignored, &code);
    ASSERT_TRUE(caughtUp(dialog));
    const QSize wanted = dialog->size() + QSize(100, 60);
    test::resizeFromOutside(*dialog, wanted);
    ASSERT_TRUE(caughtUp(dialog, [&] { return dialog->size() == wanted; }));

    m_navigator.resize(m_navigator.width() + 100, m_navigator.height() + 50);
    ASSERT_TRUE(caughtUp(dialog, [this] { return m_navigator.size() == QSize(700, 450); }));
    EXPECT_EQ(dialog->size(), wanted);
    dialog->reject();
    test::settle();
}

}  // namespace
}  // namespace mivor::ui
