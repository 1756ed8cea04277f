// A key held on a button, or on a control marked as acting like one, presses
// it once and a Return held in a single-line field submits it once, whether
// Qt marks the key's repeats or, as it often fails to on X11, delivers each
// as a release and a fresh press of one instant; two separate taps still act
// twice, and a button that asks for repeats, a multi-line editor and every
// other key keep their repeats. The repeats of a press that acted and moved
// the focus on (a picker that opened its menu's filter, a button that opened
// a dialog) go nowhere: they type nothing into the field that has the focus
// now and press no button there.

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
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// How the repeats come: marked, as an unmarked release and press of one
// instant (X11), or as unmarked presses alone with no release between them.
enum class Repeats { marked, unmarkedAsOnX11, pressesAlone };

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
        if (repeats != Repeats::pressesAlone) {
            sendKey(target, QEvent::KeyRelease, key, at, marked);
        }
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

// The controls a held key acts on, as the program has them.
enum class Kind { push, defaultPush, checkableTool, lineEdit, spinBox, editableCombo, actsAsButton };

// A control that is no button but acts on a button's keys, as a picker that
// opens its menu or a list whose entry they choose does.
class KeyActingWidget : public QWidget {
public:
    explicit KeyActingWidget(std::function<void()> act) : m_act(std::move(act)) {
        HeldControlKeys::actsAsButton(this);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_act();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_act;
};

// A control of `kind`, counting in `acts` each click or submit.
std::unique_ptr<QWidget> makeControl(Kind kind, int& acts) {
    const auto count = [&acts] { ++acts; };
    switch (kind) {
        case Kind::push:
        case Kind::defaultPush:
        case Kind::checkableTool: {
            std::unique_ptr<QAbstractButton> button;
            if (kind == Kind::checkableTool) {
                button = std::make_unique<QToolButton>();
                button->setCheckable(true);
            } else {
                auto push = std::make_unique<QPushButton>(QStringLiteral("Push"));
                // As a dialog's buttons are: Return and Enter press it too.
                push->setAutoDefault(kind == Kind::defaultPush);
                button = std::move(push);
            }
            QObject::connect(button.get(), &QAbstractButton::clicked, count);
            return button;
        }
        case Kind::lineEdit: {
            auto field = std::make_unique<QLineEdit>(QStringLiteral("Milchkanne"));
            QObject::connect(field.get(), &QLineEdit::returnPressed, count);
            return field;
        }
        case Kind::spinBox: {
            auto field = std::make_unique<QSpinBox>();
            QObject::connect(field.get(), &QSpinBox::editingFinished, count);
            return field;
        }
        case Kind::editableCombo: {
            auto field = std::make_unique<QComboBox>();
            field->setEditable(true);
            QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, count);
            return field;
        }
        case Kind::actsAsButton:
            return std::make_unique<KeyActingWidget>(count);
    }
    return nullptr;
}

struct HeldControlRow {
    const char* name;
    Kind kind;
    Qt::Key key;
    Repeats repeats;
    friend void PrintTo(const HeldControlRow& row, std::ostream* os) { *os << row.name; }
};

class HeldControlKeysTest : public WithFilter, public testing::TestWithParam<HeldControlRow> {};

TEST_P(HeldControlKeysTest, AHeldKeyActsOnceAndTwoTapsActTwice) {
    const HeldControlRow& row = GetParam();
    int acts = 0;
    const std::unique_ptr<QWidget> control = makeControl(row.kind, acts);

    holdKey(control.get(), row.key, 10'000, row.repeats);
    EXPECT_EQ(acts, 1) << "held";

    tapTwice(control.get(), row.key, 20'000);
    EXPECT_EQ(acts, 3) << "tapped twice";

    const auto* button = qobject_cast<const QAbstractButton*>(control.get());
    if (button != nullptr && button->isCheckable()) {
        EXPECT_TRUE(button->isChecked()) << "three presses leave it chosen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ControlsKeysAndRepeats, HeldControlKeysTest,
    testing::Values(
        HeldControlRow{"PushSpaceMarked", Kind::push, Qt::Key_Space, Repeats::marked},
        HeldControlRow{"PushSpaceUnmarked", Kind::push, Qt::Key_Space, Repeats::unmarkedAsOnX11},
        HeldControlRow{"DefaultReturnMarked", Kind::defaultPush, Qt::Key_Return, Repeats::marked},
        HeldControlRow{"DefaultEnterUnmarked", Kind::defaultPush, Qt::Key_Enter, Repeats::unmarkedAsOnX11},
        HeldControlRow{"ToggleSpaceMarked", Kind::checkableTool, Qt::Key_Space, Repeats::marked},
        HeldControlRow{"ToggleSpaceUnmarked", Kind::checkableTool, Qt::Key_Space, Repeats::unmarkedAsOnX11},
        HeldControlRow{"LineEditReturnMarked", Kind::lineEdit, Qt::Key_Return, Repeats::marked},
        HeldControlRow{"LineEditReturnUnmarked", Kind::lineEdit, Qt::Key_Return, Repeats::unmarkedAsOnX11},
        HeldControlRow{"LineEditEnterUnmarked", Kind::lineEdit, Qt::Key_Enter, Repeats::unmarkedAsOnX11},
        HeldControlRow{"SpinBoxReturnUnmarked", Kind::spinBox, Qt::Key_Return, Repeats::unmarkedAsOnX11},
        HeldControlRow{"EditableComboReturnMarked", Kind::editableCombo, Qt::Key_Return, Repeats::marked},
        HeldControlRow{"EditableComboReturnUnmarked", Kind::editableCombo, Qt::Key_Return,
                       Repeats::unmarkedAsOnX11},
        HeldControlRow{"ActsAsButtonSpaceMarked", Kind::actsAsButton, Qt::Key_Space, Repeats::marked},
        HeldControlRow{"ActsAsButtonSpaceUnmarked", Kind::actsAsButton, Qt::Key_Space, Repeats::unmarkedAsOnX11},
        HeldControlRow{"ActsAsButtonReturnUnmarked", Kind::actsAsButton, Qt::Key_Return,
                       Repeats::unmarkedAsOnX11},
        HeldControlRow{"PushSpacePressesAlone", Kind::push, Qt::Key_Space, Repeats::pressesAlone},
        HeldControlRow{"DefaultReturnPressesAlone", Kind::defaultPush, Qt::Key_Return, Repeats::pressesAlone},
        HeldControlRow{"ToggleSpacePressesAlone", Kind::checkableTool, Qt::Key_Space, Repeats::pressesAlone},
        HeldControlRow{"LineEditReturnPressesAlone", Kind::lineEdit, Qt::Key_Return, Repeats::pressesAlone},
        HeldControlRow{"EditableComboReturnPressesAlone", Kind::editableCombo, Qt::Key_Return,
                       Repeats::pressesAlone},
        HeldControlRow{"ActsAsButtonSpacePressesAlone", Kind::actsAsButton, Qt::Key_Space, Repeats::pressesAlone},
        HeldControlRow{"ActsAsButtonEnterPressesAlone", Kind::actsAsButton, Qt::Key_Enter, Repeats::pressesAlone}),
    [](const testing::TestParamInfo<HeldControlRow>& row) { return row.param.name; });

// The press goes to `opener`, which acts and moves the focus on; the
// repeats and the release go to `focused` from then on, as a window system
// sends them to the focus.
void holdAcross(QWidget* opener, QWidget* focused, Qt::Key key, ulong pressedAt, Repeats repeats) {
    const bool marked = repeats == Repeats::marked;
    sendKey(opener, QEvent::KeyPress, key, pressedAt, false);
    for (ulong at = pressedAt + 660; at < pressedAt + 1860; at += 40) {
        if (repeats != Repeats::pressesAlone) {
            sendKey(focused, QEvent::KeyRelease, key, at, marked);
        }
        sendKey(focused, QEvent::KeyPress, key, at, marked);
    }
    sendKey(focused, QEvent::KeyRelease, key, pressedAt + 1860, false);
}

enum class MovedTo { field, button };

struct MovedRow {
    const char* name;
    Qt::Key key;
    MovedTo to;
    Repeats repeats;
    friend void PrintTo(const MovedRow& row, std::ostream* os) { *os << row.name; }
};

class HeldKeyAfterItActedTest : public WithFilter, public testing::TestWithParam<MovedRow> {};

TEST_P(HeldKeyAfterItActedTest, ItsRepeatsActOnNothingTheFocusMovedTo) {
    const MovedRow& row = GetParam();
    int opened = 0;
    KeyActingWidget opener([&opened] { ++opened; });
    QLineEdit field;
    int submitted = 0;
    QObject::connect(&field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    QPushButton button(QStringLiteral("Cancel"));
    button.setAutoDefault(true);
    int clicked = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicked] { ++clicked; });
    QWidget* focused = row.to == MovedTo::field ? static_cast<QWidget*>(&field) : &button;

    holdAcross(&opener, focused, row.key, 10'000, row.repeats);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(submitted, 0);
    EXPECT_EQ(clicked, 0);

    // The key pressed afresh where the focus is now acts there.
    tapTwice(focused, row.key, 20'000);
    if (row.to == MovedTo::button) {
        EXPECT_EQ(clicked, 2);
    } else if (row.key == Qt::Key_Space) {
        EXPECT_EQ(field.text(), QStringLiteral("  "));
    } else {
        EXPECT_EQ(submitted, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenersAndRepeats, HeldKeyAfterItActedTest,
    testing::Values(MovedRow{"SpaceIntoAFieldMarked", Qt::Key_Space, MovedTo::field, Repeats::marked},
                    MovedRow{"SpaceIntoAFieldUnmarked", Qt::Key_Space, MovedTo::field, Repeats::unmarkedAsOnX11},
                    MovedRow{"ReturnIntoAFieldUnmarked", Qt::Key_Return, MovedTo::field, Repeats::unmarkedAsOnX11},
                    MovedRow{"EnterOntoAButtonMarked", Qt::Key_Enter, MovedTo::button, Repeats::marked},
                    MovedRow{"SpaceOntoAButtonUnmarked", Qt::Key_Space, MovedTo::button, Repeats::unmarkedAsOnX11},
                    MovedRow{"SpaceIntoAFieldPressesAlone", Qt::Key_Space, MovedTo::field, Repeats::pressesAlone},
                    MovedRow{"ReturnIntoAFieldPressesAlone", Qt::Key_Return, MovedTo::field, Repeats::pressesAlone},
                    MovedRow{"EnterOntoAButtonPressesAlone", Qt::Key_Enter, MovedTo::button, Repeats::pressesAlone}),
    [](const testing::TestParamInfo<MovedRow>& row) { return row.param.name; });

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
        {"PlainTextReturnPressesAlone", Qt::Key_Return, Repeats::pressesAlone, plainText, newLines},
        {"LineEditLetterPressesAlone", Qt::Key_A, Repeats::pressesAlone, [] { return std::make_unique<QLineEdit>(); },
         typed},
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
