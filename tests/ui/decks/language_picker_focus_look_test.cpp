// The language picker looks focused while its menu is open, after Tab
// brought the focus to it and after a choice made by key; a choice made
// with the mouse gives it the focus back (Tab goes on from there) without
// the focused look, as any control the mouse focused shows the focus only
// from the next key on. "Looks focused" is read from the pixels: the picker
// as drawn against the same picker once the focus has moved on.

#include "ui/decks/language_dropdown.h"

#include "../common/scoped_app_style.h"
#include "../support/picture_difference.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <ostream>
#include <string>

namespace mivor::ui {
namespace language_picker_look {
namespace {

// Each row starts from the Before button, tabs onto the picker, then plays its own steps through
// the fixture's press helper or mouse clicks. The picker is grabbed in that state. Any open menu
// is then closed and the focus is moved to After with a neutral reason, so the second grab is the
// picker without any focus look. The test passes when "some pixel differs" between the two grabs
// agrees with the row's looksFocused flag.
enum class Step { tabIn, menuOpen, choiceByKey, choiceByMouse, keyAfterMouseChoice };

// One parameter row: name becomes the test name suffix, and looksFocused says whether the first
// grab must differ from the unfocused reference.
struct LookRow {
    const char* name;
    Step step;
    bool looksFocused;

    // Lets gtest print the row by its name in failure messages instead of dumping the struct's
    // bytes.
    friend void PrintTo(const LookRow& row, std::ostream* out) { *out << row.name; }
};

class LanguagePickerLookTest : public testing::TestWithParam<LookRow> {
protected:
    // The layout order Before, picker, After is what makes one Tab from Before land on the picker.
    LanguagePickerLookTest() {
        auto* row = new QHBoxLayout(&m_window);
        m_before = new QPushButton(QStringLiteral("Before"), &m_window);
        row->addWidget(m_before);
        LanguageDropdownFields fields;
        fields.selected = "eng";
        // The callback feeds the chosen code back through setFields, so the picker's fields carry
        // the choice as a host would store it.
        fields.onSelected = [this](const std::string& code) {
            LanguageDropdownFields chosen = m_picker->fields();
            chosen.selected = code;
            m_picker->setFields(chosen);
        };
        m_picker = new LanguageDropdown(QStringLiteral("source"), fields, &m_window);
        row->addWidget(m_picker);
        m_after = new QPushButton(QStringLiteral("After"), &m_window);
        row->addWidget(m_after);
        m_window.resize(600, 80);
        m_window.show();
        m_window.activateWindow();
        // Key events only reach a focus widget of the active window, so the window must be active
        // before any press is sent.
        EXPECT_TRUE(test::waitUntilActive(m_window));
        // The focus starts on Before so that the first Tab in every row moves it onto the picker.
        m_before->setFocus(Qt::OtherFocusReason);
        test::settle();
    }

    // An assertion that fails mid-test can leave the menu open; closing it here keeps the popup
    // from outliving the fixture.
    ~LanguagePickerLookTest() override {
        if (m_picker->isMenuOpen()) {
            m_picker->closeMenu();
        }
        test::settle();
    }

    // Keys go to whatever holds the focus now, which may be inside the open menu rather than the
    // picker itself.
    static void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
        test::settle();
    }

    // Both grabs are converted to one format so differingPixels compares like with like.
    QImage picture() const { return m_picker->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    test::ScopedAppStyle m_style;
    QWidget m_window;
    QPushButton* m_before = nullptr;
    LanguageDropdown* m_picker = nullptr;
    QPushButton* m_after = nullptr;
};

TEST_P(LanguagePickerLookTest, LooksFocusedOnlyWhereTheKeyboardBroughtTheFocus) {
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), m_picker);
    switch (GetParam().step) {
        case Step::tabIn:
            break;
        case Step::menuOpen:
            press(Qt::Key_Space);
            ASSERT_TRUE(m_picker->isMenuOpen());
            break;
        case Step::choiceByKey:
            press(Qt::Key_Space);
            ASSERT_TRUE(m_picker->isMenuOpen());
            // Tab, Down and Return go to whatever holds the focus inside the open menu, and end in
            // a choice made by key.
            press(Qt::Key_Tab);
            press(Qt::Key_Down);
            press(Qt::Key_Return);
            break;
        case Step::choiceByMouse:
        case Step::keyAfterMouseChoice: {
            QTest::mouseClick(m_picker, Qt::LeftButton);
            test::settle();
            ASSERT_TRUE(m_picker->isMenuOpen());
            QWidget* german = m_picker->menu()->findChild<QWidget*>(QStringLiteral("source_language_option_deu"));
            ASSERT_NE(german, nullptr);
            QTest::mouseClick(german, Qt::LeftButton);
            test::settle();
            if (GetParam().step == Step::keyAfterMouseChoice) {
                // Shift changes nothing in the picker, but it is a key press after the mouse
                // choice.
                press(Qt::Key_Shift);
            }
            break;
        }
    }
    // Every row except menuOpen must end with the menu closed and the focus back on the picker, so
    // the grab shows the state the row names.
    if (GetParam().step != Step::menuOpen) {
        ASSERT_FALSE(m_picker->isMenuOpen());
        ASSERT_EQ(QApplication::focusWidget(), m_picker);
    }
    const QImage shown = picture();
    if (m_picker->isMenuOpen()) {
        m_picker->closeMenu();
        test::settle();
    }
    m_after->setFocus(Qt::OtherFocusReason);
    test::settle();
    // A single differing pixel counts as a focused look.
    EXPECT_EQ(test::differingPixels(shown, picture()) > 0, GetParam().looksFocused);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LanguagePickerLookTest,
    testing::Values(LookRow{"AfterTab", Step::tabIn, true}, LookRow{"MenuOpen", Step::menuOpen, true},
                    LookRow{"ChoiceByKey", Step::choiceByKey, true},
                    LookRow{"ChoiceByMouse", Step::choiceByMouse, false},
                    LookRow{"KeyAfterAChoiceByMouse", Step::keyAfterMouseChoice, true}),
    [](const testing::TestParamInfo<LookRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace language_picker_look
}  // namespace mivor::ui
