// A key held on a button presses it once, whether Qt marks the key's
// repeats or, as it often fails to on X11, delivers each as a release and a
// fresh press of one instant; two separate taps still press twice, and a
// button that asks for repeats keeps them.

#include "ui/common/held_button_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

namespace mivor::ui {
namespace {

enum class Button { push, defaultPush, checkableTool };
enum class Repeats { marked, unmarkedAsOnX11 };

std::unique_ptr<QAbstractButton> makeButton(Button kind) {
    switch (kind) {
        case Button::push:
            return std::make_unique<QPushButton>(QStringLiteral("Push"));
        case Button::defaultPush: {
            auto button = std::make_unique<QPushButton>(QStringLiteral("Default"));
            // As a dialog's buttons are: Return and Enter press it too.
            button->setAutoDefault(true);
            return button;
        }
        case Button::checkableTool: {
            auto button = std::make_unique<QToolButton>();
            button->setCheckable(true);
            return button;
        }
    }
    return nullptr;
}

void sendKey(QWidget* target, QEvent::Type type, Qt::Key key, ulong timestamp, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                    autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(target, &event);
}

// `key` held one second from `pressedAt`: repeats after 500 ms, 30 a second.
void holdKey(QWidget* target, Qt::Key key, ulong pressedAt, Repeats repeats) {
    const bool marked = repeats == Repeats::marked;
    sendKey(target, QEvent::KeyPress, key, pressedAt, false);
    for (ulong at = pressedAt + 500; at < pressedAt + 1000; at += 33) {
        sendKey(target, QEvent::KeyRelease, key, at, marked);
        sendKey(target, QEvent::KeyPress, key, at, marked);
    }
    sendKey(target, QEvent::KeyRelease, key, pressedAt + 1000, false);
}

struct HeldButtonRow {
    const char* name;
    Button button;
    Qt::Key key;
    Repeats repeats;
    friend void PrintTo(const HeldButtonRow& row, std::ostream* os) { *os << row.name; }
};

class HeldButtonKeysTest : public testing::TestWithParam<HeldButtonRow> {
protected:
    HeldButtonKeysTest() { qApp->installEventFilter(&m_filter); }
    ~HeldButtonKeysTest() override { qApp->removeEventFilter(&m_filter); }

    HeldButtonKeys m_filter;
};

TEST_P(HeldButtonKeysTest, AHeldKeyPressesOnceAndTwoTapsPressTwice) {
    const HeldButtonRow& row = GetParam();
    const std::unique_ptr<QAbstractButton> button = makeButton(row.button);
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });

    holdKey(button.get(), row.key, 10'000, row.repeats);
    EXPECT_EQ(clicks, 1) << "held";

    // Two taps of one key, a hand's pace apart, are two presses.
    for (const ulong at : {20'000UL, 20'150UL}) {
        sendKey(button.get(), QEvent::KeyPress, row.key, at, false);
        sendKey(button.get(), QEvent::KeyRelease, row.key, at + 60, false);
    }
    EXPECT_EQ(clicks, 3) << "tapped twice";

    if (button->isCheckable()) {
        EXPECT_TRUE(button->isChecked()) << "three presses leave it chosen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ButtonsKeysAndRepeats, HeldButtonKeysTest,
    testing::Values(
        HeldButtonRow{"PushSpaceMarked", Button::push, Qt::Key_Space, Repeats::marked},
        HeldButtonRow{"PushSpaceUnmarked", Button::push, Qt::Key_Space, Repeats::unmarkedAsOnX11},
        HeldButtonRow{"DefaultReturnMarked", Button::defaultPush, Qt::Key_Return, Repeats::marked},
        HeldButtonRow{"DefaultEnterUnmarked", Button::defaultPush, Qt::Key_Enter,
                      Repeats::unmarkedAsOnX11},
        HeldButtonRow{"ToggleSpaceMarked", Button::checkableTool, Qt::Key_Space, Repeats::marked},
        HeldButtonRow{"ToggleSpaceUnmarked", Button::checkableTool, Qt::Key_Space,
                      Repeats::unmarkedAsOnX11}),
    [](const testing::TestParamInfo<HeldButtonRow>& row) { return row.param.name; });

// A button that repeats while held (a stepper's arrow) keeps doing so, and
// keys that press no button pass untouched.
TEST(HeldButtonKeysPassTest, AnAutoRepeatingButtonAndOtherKeysAreLeftAlone) {
    HeldButtonKeys filter;
    qApp->installEventFilter(&filter);
    QPushButton stepper(QStringLiteral("+"));
    stepper.setAutoDefault(true);
    stepper.setAutoRepeat(true);
    int clicks = 0;
    QObject::connect(&stepper, &QAbstractButton::clicked, [&clicks] { ++clicks; });

    holdKey(&stepper, Qt::Key_Return, 10'000, Repeats::marked);
    EXPECT_GT(clicks, 1);

    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    letter.setTimestamp(30'000);
    EXPECT_FALSE(filter.eventFilter(&stepper, &letter));
    qApp->removeEventFilter(&filter);
}

// Installed once however often it is asked.
TEST(HeldButtonKeysPassTest, InstallsOneFilterOnTheApplication) {
    HeldButtonKeys::install();
    HeldButtonKeys::install();
    std::vector<HeldButtonKeys*> filters;
    for (QObject* child : qApp->children()) {
        if (auto* filter = dynamic_cast<HeldButtonKeys*>(child)) {
            filters.push_back(filter);
        }
    }
    EXPECT_EQ(filters.size(), 1U);
    // The tests after this one in the same process run without it.
    for (HeldButtonKeys* filter : filters) {
        delete filter;
    }
}

}  // namespace
}  // namespace mivor::ui
