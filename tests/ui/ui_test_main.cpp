// Runs the interface tests inside a QApplication. Test discovery starts this
// binary at build time, where no display may exist, so the offscreen platform
// is the default unless the environment names another (Xvfb runs do).

#include "ui/common/focus_mark.h"
#include "ui/foundation/return_key.h"
#include "ui/support/turns_end_with_their_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace {

// The application keeps the modifiers of the last simulated key or mouse
// event as the keys held, and a simulated Ctrl release still reports Ctrl:
// after a Ctrl shortcut in one test, a plain tap in a later one would read as
// a Ctrl-tap. Every test starts with no key held, whichever ran before it.
class NoKeyHeldAtStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        QWidget receiver;
        QTest::keyRelease(&receiver, Qt::Key_Control);
        // Nor is a button's key still down in the program's account of held
        // keys: a test may end between a press and its release.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
            QTest::keyRelease(&receiver, key);
        }
        // Nor does a key pressed before show the focus: every test starts
        // as after a press of the mouse, whichever ran before it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver, &press);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    // As in the program, where its style keeps it: the focus shows after a
    // key, whichever style a test draws with.
    const mivor::ui::FocusMarkRule focusMarks;
    // As in the program: Return presses a focused button on every screen.
    mivor::ui::installReturnKeyRule();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new NoKeyHeldAtStart);
    testing::UnitTest::GetInstance()->listeners().Append(new mivor::test::TurnsEndWithTheirTest);
    return RUN_ALL_TESTS();
}
