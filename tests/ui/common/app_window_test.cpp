/*
 * Exercises AppWindow's page switching and close handling on a shown window. It opens on a busy
 * page that holds a busyIndicator child, and showFailure swaps in a centred plain-text label.
 * showFrame takes the caller's widget and disposes of the one it replaces, and a close handler,
 * when set, takes over closing.
 */
#include "ui/common/app_window.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QTest>

namespace mivor::ui {
namespace {

TEST(AppWindowTest, StartsOnTheBusyPageAndShowsAFailureAsPlainText) {
    AppWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Mivor"));
    EXPECT_EQ(window.currentPage(), window.busyPage());
    EXPECT_NE(window.busyPage()->findChild<QWidget*>(QStringLiteral("busyIndicator")), nullptr);

    // Markup in the message checks that the label shows it literally after the fixed prefix rather
    // than rendering it as rich text.
    window.showFailure(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(window.currentPage(), window.failureLabel());
    EXPECT_EQ(window.failureLabel()->text(), QStringLiteral("Failed to start app: <b>x</b>"));
    EXPECT_EQ(window.failureLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.failureLabel()->alignment(), Qt::AlignCenter);
}

TEST(AppWindowTest, TakesOverTheFrameAndReplacesAnEarlierOne) {
    AppWindow window;
    auto* first = new QWidget;
    window.showFrame(first);
    EXPECT_EQ(window.currentPage(), first);
    QPointer<QWidget> firstGuard(first);

    auto* second = new QWidget;
    window.showFrame(second);
    EXPECT_EQ(window.frame(), second);
    // The replaced frame goes through deferred deletion, so the posted delete events must run
    // before the guard can read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstGuard.isNull());
}

TEST(AppWindowTest, CloseGoesToTheHandlerWhenOneIsSet) {
    AppWindow window;
    window.show();
    int asked = 0;
    window.setCloseHandler([&asked] { ++asked; });
    // With a handler set, close() reports false and the window stays visible; the handler runs
    // exactly once.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());

    // An empty handler restores ordinary closing, so close() succeeds and hides the window.
    window.setCloseHandler({});
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace mivor::ui
