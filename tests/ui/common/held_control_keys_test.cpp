// A key held on a button presses it once and a Return held in a single-line
// field submits it once, whether Qt marks the key's repeats or, as it often
// fails to on X11, delivers each as a release and a fresh press of one
// instant; two separate taps still act twice, and a button that asks for
// repeats, a multi-line editor and every other key keep their repeats.

#include "ui/common/held_control_keys.h"

#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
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
    QKeyEvent event(type, key, Qt::NoModifier, test::typedTextOf(key), autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(target, &event);
}

// `key` held one second from `pressedAt`: repeats after 500 ms, 30 a second.
// Returns how many presses that made, the fresh one and the repeats.
int holdKey(QWidget* target, Qt::Key key, ulong pressedAt, Repeats repeats) {
    const bool marked = repeats == Repeats::marked;
    int presses = 1;
    sendKey(target, QEvent::KeyPress, key, pressedAt, false);
    for (ulong at = pressedAt + 500; at < pressedAt + 1000; at += 33) {
        sendKey(target, QEvent::KeyRelease, key, at, marked);
        sendKey(target, QEvent::KeyPress, key, at, marked);
        ++presses;
    }
    sendKey(target, QEvent::KeyRelease, key, pressedAt + 1000, false);
    return presses;
}

// Two taps of `key`, a hand's pace apart.
void tapTwice(QWidget* target, Qt::Key key, ulong from) {
    for (const ulong at : {from, from + 150}) {
        sendKey(target, QEvent::KeyPress, key, at, false);
        sendKey(target, QEvent::KeyRelease, key, at + 60, false);
    }
}

// Installs a filter of its own on the application for one test.
class WithFilter {
protected:
    test::ScopedHeldControlKeys m_filter;
};

struct HeldButtonRow {
    const char* name;
    Button button;
    Qt::Key key;
    Repeats repeats;
    friend void PrintTo(const HeldButtonRow& row, std::ostream* os) { *os << row.name; }
};

class HeldControlKeysTest : public WithFilter, public testing::TestWithParam<HeldButtonRow> {};

TEST_P(HeldControlKeysTest, AHeldKeyPressesOnceAndTwoTapsPressTwice) {
    const HeldButtonRow& row = GetParam();
    const std::unique_ptr<QAbstractButton> button = makeButton(row.button);
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });

    holdKey(button.get(), row.key, 10'000, row.repeats);
    EXPECT_EQ(clicks, 1) << "held";

    tapTwice(button.get(), row.key, 20'000);
    EXPECT_EQ(clicks, 3) << "tapped twice";

    if (button->isCheckable()) {
        EXPECT_TRUE(button->isChecked()) << "three presses leave it chosen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ButtonsKeysAndRepeats, HeldControlKeysTest,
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

// --- Single-line fields ---------------------------------------------------

enum class Field { lineEdit, spinBox, editableCombo };

// A single-line field of `kind`, counting in `submits` each time it
// submits its text.
std::unique_ptr<QWidget> makeField(Field kind, int& submits) {
    const auto count = [&submits] { ++submits; };
    switch (kind) {
        case Field::lineEdit: {
            auto field = std::make_unique<QLineEdit>(QStringLiteral("Milchkanne"));
            QObject::connect(field.get(), &QLineEdit::returnPressed, count);
            return field;
        }
        case Field::spinBox: {
            auto field = std::make_unique<QSpinBox>();
            QObject::connect(field.get(), &QSpinBox::editingFinished, count);
            return field;
        }
        case Field::editableCombo: {
            auto field = std::make_unique<QComboBox>();
            field->setEditable(true);
            QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, count);
            return field;
        }
    }
    return nullptr;
}

struct HeldFieldRow {
    const char* name;
    Field field;
    Qt::Key key;
    Repeats repeats;
    friend void PrintTo(const HeldFieldRow& row, std::ostream* os) { *os << row.name; }
};

class HeldFieldKeysTest : public WithFilter, public testing::TestWithParam<HeldFieldRow> {};

TEST_P(HeldFieldKeysTest, AHeldReturnSubmitsOnceAndTwoTapsSubmitTwice) {
    const HeldFieldRow& row = GetParam();
    int submits = 0;
    const std::unique_ptr<QWidget> field = makeField(row.field, submits);

    holdKey(field.get(), row.key, 10'000, row.repeats);
    EXPECT_EQ(submits, 1) << "held";

    tapTwice(field.get(), row.key, 20'000);
    EXPECT_EQ(submits, 3) << "tapped twice";
}

INSTANTIATE_TEST_SUITE_P(
    FieldsKeysAndRepeats, HeldFieldKeysTest,
    testing::Values(HeldFieldRow{"LineEditReturnMarked", Field::lineEdit, Qt::Key_Return, Repeats::marked},
                    HeldFieldRow{"LineEditReturnUnmarked", Field::lineEdit, Qt::Key_Return,
                                 Repeats::unmarkedAsOnX11},
                    HeldFieldRow{"LineEditEnterUnmarked", Field::lineEdit, Qt::Key_Enter,
                                 Repeats::unmarkedAsOnX11},
                    HeldFieldRow{"SpinBoxReturnUnmarked", Field::spinBox, Qt::Key_Return,
                                 Repeats::unmarkedAsOnX11},
                    HeldFieldRow{"EditableComboReturnMarked", Field::editableCombo, Qt::Key_Return,
                                 Repeats::marked},
                    HeldFieldRow{"EditableComboReturnUnmarked", Field::editableCombo, Qt::Key_Return,
                                 Repeats::unmarkedAsOnX11}),
    [](const testing::TestParamInfo<HeldFieldRow>& row) { return row.param.name; });

// Keys held where their repeats do no harm act on every repeat: a held
// Return types new lines in a multi-line editor, and a held letter or
// Backspace types or erases on in a line edit.
struct RepeatingRow {
    const char* name;
    Qt::Key key;
    Repeats repeats;
    std::function<std::unique_ptr<QWidget>()> make;
    // How often the key acted on the widget.
    std::function<int(const QWidget&)> acts;
    friend void PrintTo(const RepeatingRow& row, std::ostream* os) { *os << row.name; }
};

const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

std::vector<RepeatingRow> repeatingRows() {
    const auto plainText = [] { return std::make_unique<QPlainTextEdit>(); };
    const auto newLines = [](const QWidget& editor) {
        return static_cast<const QPlainTextEdit&>(editor).blockCount() - 1;
    };
    const auto typed = [](const QWidget& field) {
        return static_cast<int>(static_cast<const QLineEdit&>(field).text().size());
    };
    const auto erased = [](const QWidget& field) {
        return static_cast<int>(kAlphabet.size() - static_cast<const QLineEdit&>(field).text().size());
    };
    return {
        {"PlainTextReturnMarked", Qt::Key_Return, Repeats::marked, plainText, newLines},
        {"PlainTextReturnUnmarked", Qt::Key_Return, Repeats::unmarkedAsOnX11, plainText, newLines},
        {"TextEditEnterUnmarked", Qt::Key_Enter, Repeats::unmarkedAsOnX11,
         [] { return std::make_unique<QTextEdit>(); },
         [](const QWidget& editor) { return static_cast<const QTextEdit&>(editor).document()->blockCount() - 1; }},
        {"LineEditLetterUnmarked", Qt::Key_A, Repeats::unmarkedAsOnX11, [] { return std::make_unique<QLineEdit>(); },
         typed},
        {"LineEditBackspaceMarked", Qt::Key_Backspace, Repeats::marked,
         [] { return std::make_unique<QLineEdit>(kAlphabet); }, erased},
        {"LineEditBackspaceUnmarked", Qt::Key_Backspace, Repeats::unmarkedAsOnX11,
         [] { return std::make_unique<QLineEdit>(kAlphabet); }, erased},
    };
}

class KeepsRepeatingTest : public WithFilter, public testing::TestWithParam<RepeatingRow> {};

TEST_P(KeepsRepeatingTest, EveryPressOfTheHeldKeyActs) {
    const RepeatingRow& row = GetParam();
    const std::unique_ptr<QWidget> widget = row.make();
    const int presses = holdKey(widget.get(), row.key, 10'000, row.repeats);
    EXPECT_GT(presses, 1);
    EXPECT_EQ(row.acts(*widget), presses);
}

INSTANTIATE_TEST_SUITE_P(EditorsAndOtherKeys, KeepsRepeatingTest, testing::ValuesIn(repeatingRows()),
                         [](const testing::TestParamInfo<RepeatingRow>& row) { return row.param.name; });

// A button that repeats while held (a stepper's arrow) keeps doing so, and
// keys that press no button pass untouched.
TEST(HeldControlKeysPassTest, AnAutoRepeatingButtonAndOtherKeysAreLeftAlone) {
    HeldControlKeys filter;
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
TEST(HeldControlKeysPassTest, InstallsOneFilterOnTheApplication) {
    HeldControlKeys::install();
    HeldControlKeys::install();
    std::vector<HeldControlKeys*> filters;
    for (QObject* child : qApp->children()) {
        if (auto* filter = dynamic_cast<HeldControlKeys*>(child)) {
            filters.push_back(filter);
        }
    }
    EXPECT_EQ(filters.size(), 1U);
    // The tests after this one in the same process run without it.
    for (HeldControlKeys* filter : filters) {
        delete filter;
    }
}

}  // namespace
}  // namespace mivor::ui
