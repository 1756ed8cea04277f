// Return and keypad Enter on a focused button do what Space does, on a
// screen as in a dialog, whatever the button's class: Qt's push and tool
// buttons (a tool button with a menu opens it) and each of the program's own
// buttons. The key goes no further: the button's parent, which would take
// it (the history pop-up's list chooses its entry), never sees it. A
// checkable button keeps Qt's rule: Space toggles it, Return goes on. A
// held Return presses once. On a screen, as in a dialog, the focused push
// button is the default, drawn so, and no button is while a field has the
// focus.

#include "ui/common/decision_button.h"
#include "ui/common/go_up_button.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/input_toggle.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/foundation/dialog_route.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/phrases/edit_phrase_form.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/repeat/review_panel_controls.h"

#include "../support/settle.h"
#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace return_key_test {
namespace {

// Where the button stands, and what counts as its acting.
struct Made {
    QAbstractButton* button;
    // Checkable: Space toggles it, Return goes on.
    bool toggles = false;
};

struct ButtonRow {
    const char* name;
    // Makes the button in `host`; each act adds one to `acts`.
    std::function<Made(QWidget* host, int& acts)> make;
    friend void PrintTo(const ButtonRow& row, std::ostream* os) { *os << row.name; }
};

Made push(QWidget* host, int& acts) {
    auto* button = new QPushButton(QStringLiteral("Delete"), host);
    QObject::connect(button, &QAbstractButton::clicked, [&acts] { ++acts; });
    return {button};
}

Made tool(QWidget* host, int& acts) {
    auto* button = new QToolButton(host);
    button->setText(QStringLiteral("Swap"));
    QObject::connect(button, &QAbstractButton::clicked, [&acts] { ++acts; });
    return {button};
}

Made toolWithMenu(QWidget* host, int& acts) {
    auto* button = new QToolButton(host);
    button->setText(QStringLiteral("⋮"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Delete"));
    button->setMenu(menu);
    // The menu runs its own loop until it closes.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&acts, menu] {
        ++acts;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    return {button};
}

Made segment(QWidget* host, int& acts) {
    auto* button = new QToolButton(host);
    button->setText(QStringLiteral("Fuzzy"));
    button->setCheckable(true);
    QObject::connect(button, &QAbstractButton::toggled, [&acts] { ++acts; });
    return {button, true};
}

Made checkBox(QWidget* host, int& acts) {
    auto* button = new QCheckBox(QStringLiteral("Case insensitive"), host);
    QObject::connect(button, &QAbstractButton::toggled, [&acts] { ++acts; });
    return {button, true};
}

Made decision(QWidget* host, int& acts) {
    return {new DecisionButton(DecisionButton::Icon::check, Qt::darkGreen, [&acts] { ++acts; }, QString(), host)};
}

Made thumb(QWidget* host, int& acts) {
    auto* button = new ReviewPanelIconButton(ReviewPanelIconButton::Glyph::thumbUp, QColor(), QString(), host);
    button->setOnTap([&acts] { ++acts; });
    return {button};
}

Made iForgot(QWidget* host, int& acts) {
    return {new IForgotButton([&acts] { ++acts; }, host)};
}

Made skip(QWidget* host, int& acts) {
    auto* button = new ReviewPanelSkipButton(QStringLiteral("Skip"), host);
    QObject::connect(button, &QAbstractButton::clicked, [&acts] { ++acts; });
    return {button};
}

Made typingToggle(QWidget* host, int& acts) {
    return {new InputToggle(false, [&acts] { ++acts; }, host)};
}

Made goUp(QWidget* host, int& acts) {
    auto* button = new GoUpButton([&acts] { ++acts; }, host);
    button->show();
    return {button};
}

Made drawerTile(QWidget* host, int& acts) {
    auto* drawer = new MivorDrawer(host);
    drawer->openDrawer();
    for (QAbstractButton* tile : drawer->findChildren<QAbstractButton*>()) {
        if (tile->objectName().startsWith(QStringLiteral("drawerTile_")) && !tile->isCheckable()) {
            QObject::connect(tile, &QAbstractButton::clicked, [&acts] { ++acts; });
            return {tile};
        }
    }
    ADD_FAILURE() << "no drawer tile";
    return {nullptr};
}

const ButtonRow kButtons[] = {
    {"Push", push},
    {"Tool", tool},
    {"ToolWithMenu", toolWithMenu},
    {"Segment", segment},
    {"CheckBox", checkBox},
    {"DecisionTick", decision},
    {"Thumb", thumb},
    {"IForgot", iForgot},
    {"Skip", skip},
    {"TypingToggle", typingToggle},
    {"GoUp", goUp},
    {"DrawerTile", drawerTile},
};

enum class Host { screen, dialog };

struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const KeyRow kKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Space", Qt::Key_Space, Qt::NoModifier},
};

// A parent that takes the keys no child took, as the history pop-up's list
// takes Return.
class KeyCatcher : public QWidget {
public:
    int returns = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ++returns;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The button in its window, shown with the keyboard on it.
class FocusedButton {
public:
    FocusedButton(const ButtonRow& row, Host host) {
        if (host == Host::dialog) {
            auto* dialog = new QDialog;
            // A second choice, which Return must not press.
            m_other = new QPushButton(QStringLiteral("Cancel"), dialog);
            m_other->setObjectName(QStringLiteral("cancel"));
            m_window.reset(dialog);
        } else {
            m_window = std::make_unique<QWidget>();
        }
        m_window->resize(420, 420);
        auto* layout = new QVBoxLayout(m_window.get());
        m_catcher = new KeyCatcher;
        layout->addWidget(m_catcher, 1);
        if (m_other != nullptr) {
            layout->addWidget(m_other);
        }
        m_made = row.make(m_catcher, m_acts);
        if (m_made.button != nullptr) {
            m_made.button->setGeometry(10, 10, 200, 100);
        }
        if (host == Host::dialog) {
            openDialogWindow(static_cast<QDialog*>(m_window.get()), OutsideClick::ignored);
        } else {
            m_window->show();
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test::kUiWaitMs));
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get(), test::kUiWaitMs));
        if (m_made.button != nullptr) {
            // Some are no Tab stops of their own: the focus is given.
            m_made.button->setFocus(Qt::TabFocusReason);
        }
        test::settle();
    }

    QAbstractButton* button() const { return m_made.button; }
    bool toggles() const { return m_made.toggles; }
    int acts() const { return m_acts; }
    int caught() const { return m_catcher->returns; }
    QWidget* window() const { return m_window.get(); }
    QPushButton* other() const { return m_other; }

private:
    int m_acts = 0;
    std::unique_ptr<QWidget> m_window;
    QPushButton* m_other = nullptr;
    KeyCatcher* m_catcher = nullptr;
    Made m_made;
};

class FocusedButtonKeyTest : public testing::TestWithParam<std::tuple<ButtonRow, Host, KeyRow>> {};

TEST_P(FocusedButtonKeyTest, ReturnAndKeypadEnterDoWhatSpaceDoes) {
    const auto& [row, host, key] = GetParam();
    FocusedButton shown(row, host);
    ASSERT_NE(shown.button(), nullptr);
    ASSERT_TRUE(shown.button()->hasFocus());
    int otherClicks = 0;
    if (shown.other() != nullptr) {
        QObject::connect(shown.other(), &QAbstractButton::clicked, [&otherClicks] { ++otherClicks; });
    }

    QTest::keyClick(shown.window()->windowHandle(), key.key, key.modifiers);
    test::settle();

    const bool space = key.key == Qt::Key_Space;
    if (shown.toggles()) {
        EXPECT_EQ(shown.acts(), space ? 1 : 0);
        // Return goes on to whatever takes it.
        EXPECT_EQ(shown.caught(), space ? 0 : 1);
    } else {
        EXPECT_EQ(shown.acts(), 1);
        EXPECT_EQ(shown.caught(), 0) << "the key went on to the button's parent";
    }
    EXPECT_EQ(otherClicks, 0);
    EXPECT_TRUE(shown.window()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfButton, FocusedButtonKeyTest,
    testing::Combine(testing::ValuesIn(kButtons), testing::Values(Host::screen, Host::dialog),
                     testing::ValuesIn(kKeys)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) == Host::dialog ? "_InADialog_" : "_OnAScreen_") +
               std::get<2>(row.param).name;
    });

enum class Repeats { marked, unmarkedAsOnX11 };

void sendKey(QWidget* target, QEvent::Type type, ulong timestamp, bool autoRepeat) {
    QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(target, &event);
}

class HeldReturnTest : public testing::TestWithParam<std::tuple<ButtonRow, Repeats>> {
protected:
    test::ScopedHeldControlKeys m_heldKeys;
};

// Held a second, with the desktop's repeat: one press.
TEST_P(HeldReturnTest, AHeldReturnPressesOnce) {
    const auto& [row, repeats] = GetParam();
    FocusedButton shown(row, Host::screen);
    ASSERT_NE(shown.button(), nullptr);
    const bool marked = repeats == Repeats::marked;
    sendKey(shown.button(), QEvent::KeyPress, 10'000, false);
    for (ulong at = 10'660; at < 11'660; at += 40) {
        // The window system sends each to whatever has the focus then.
        QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown.button();
        sendKey(focused, QEvent::KeyRelease, at, marked);
        sendKey(focused, QEvent::KeyPress, at, marked);
    }
    QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown.button();
    sendKey(focused, QEvent::KeyRelease, 11'660, false);
    test::settle();
    EXPECT_EQ(shown.acts(), 1);
    EXPECT_EQ(shown.caught(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ButtonsThatAct, HeldReturnTest,
    testing::Combine(testing::Values(kButtons[0], kButtons[1], kButtons[5], kButtons[6], kButtons[7], kButtons[8],
                                     kButtons[9], kButtons[10], kButtons[11]),
                     testing::Values(Repeats::marked, Repeats::unmarkedAsOnX11)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) == Repeats::marked ? "_Marked" : "_UnmarkedAsOnX11");
    });

// The buttons drawn as the default: each looks otherwise than it does as no
// default.
std::vector<QString> drawnAsDefault(const std::vector<QPushButton*>& buttons) {
    std::vector<QString> drawn;
    for (QPushButton* button : buttons) {
        const QImage shown = button->grab().toImage();
        const bool wasDefault = button->isDefault();
        button->setDefault(!wasDefault);
        const QImage other = button->grab().toImage();
        button->setDefault(wasDefault);
        if (wasDefault && shown != other) {
            drawn.push_back(button->objectName());
        }
    }
    return drawn;
}

std::vector<QString> defaults(const std::vector<QPushButton*>& buttons) {
    std::vector<QString> named;
    for (const QPushButton* button : buttons) {
        if (button->isDefault()) {
            named.push_back(button->objectName());
        }
    }
    return named;
}

// The editor's action row on a screen: its "Save" is no default of its own,
// and whichever push button has the focus is, drawn so, and no other.
TEST(ScreenDefaultButtonTest, OnlyTheFocusedPushButtonIsTheDefault) {
    QWidget screen;
    screen.resize(480, 200);
    auto* layout = new QVBoxLayout(&screen);
    auto* field = new QLineEdit(&screen);
    field->setObjectName(QStringLiteral("cue"));
    layout->addWidget(field);
    QPushButton* remove = nullptr;
    QPushButton* iForgot = nullptr;
    QPushButton* save = nullptr;
    layout->addWidget(makeEditPhraseActionRow(QStringLiteral("edit"), remove, iForgot, save, &screen));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen, test::kUiWaitMs));
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen, test::kUiWaitMs));
    const std::vector<QPushButton*> buttons{remove, iForgot, save};

    field->setFocus(Qt::TabFocusReason);
    test::settle();
    EXPECT_EQ(defaults(buttons), std::vector<QString>{});
    EXPECT_EQ(drawnAsDefault(buttons), std::vector<QString>{});
    for (QPushButton* button : buttons) {
        button->setFocus(Qt::TabFocusReason);
        test::settle();
        EXPECT_EQ(defaults(buttons), std::vector<QString>{button->objectName()});
        // "Delete" draws its own face, the same either way.
        EXPECT_EQ(drawnAsDefault(buttons), button->styleSheet().isEmpty() ? std::vector<QString>{button->objectName()}
                                                                          : std::vector<QString>{});
    }
    field->setFocus(Qt::TabFocusReason);
    test::settle();
    EXPECT_EQ(defaults(buttons), std::vector<QString>{});
}

}  // namespace
}  // namespace return_key_test
}  // namespace mivor::ui
