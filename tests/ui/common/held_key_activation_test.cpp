// A key counts as down only until its release or until no window of the
// program has the keyboard: a key pressed on a button, the keyboard taken
// to another program, its release sent there, and the key pressed again
// once the window has the keyboard back, acts.

#include "ui/common/held_control_keys.h"

#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace mivor::ui {
namespace {

class HeldKeyActivationTest : public testing::Test {
protected:
    HeldKeyActivationTest() {
        auto* layout = new QVBoxLayout(&m_window);
        m_button = new QPushButton(QStringLiteral("Open"), &m_window);
        layout->addWidget(m_button);
        QObject::connect(m_button, &QAbstractButton::clicked, [this] { ++m_clicks; });
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(test::waitUntilActive(m_window));
        m_button->setFocus(Qt::TabFocusReason);
        test::settle();
    }

    QWidget m_window;
    QPushButton* m_button = nullptr;
    int m_clicks = 0;
    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_F(HeldKeyActivationTest, APressAfterTheKeyboardLeftTheProgramActs) {
    test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Space, 10'000);
    // Another program takes the keyboard, and the release goes there. The
    // offscreen platform has no other program: its report is made here.
    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    // The button lets go of its press as its window loses the keyboard.
    m_button->clearFocus();
    m_window.activateWindow();
    ASSERT_TRUE(test::waitUntilActive(m_window));
    m_button->setFocus(Qt::TabFocusReason);
    test::settle();
    EXPECT_EQ(m_clicks, 0);

    test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Space, 14'000);
    test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Space, 14'080);
    EXPECT_EQ(m_clicks, 1);
}

}  // namespace
}  // namespace mivor::ui
