// A painted icon that follows its button's palette, at a switch of the
// theme: the button looks as one built in the new theme, whatever state it
// is in when the theme changes. A text colour the theme gives but the
// palette does not hold follows the switch too, and only that role is the
// widget's own.

#include "ui/common/palette_follower.h"

#include "ui/common/painted_icons.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include "../support/picture_difference.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// Where the button stands when the theme changes.
enum class ButtonState { enabled, disabled, inADisabledRow };

struct StateRow {
    const char* name;
    ButtonState state;

    friend void PrintTo(const StateRow& row, std::ostream* out) { *out << row.name; }
};

// A row holding one button with a close icon in its palette's button-text
// colour, put in `state`.
class IconRow {
public:
    explicit IconRow(ButtonState state) {
        m_row.resize(60, 60);
        auto* layout = new QVBoxLayout(&m_row);
        if (state == ButtonState::inADisabledRow) {
            m_row.setEnabled(false);
        }
        m_button = new QToolButton(&m_row);
        m_button->setAutoRaise(true);
        m_button->setIconSize(QSize(24, 24));
        followPaletteIcon(*m_button, QPalette::ButtonText,
                          [](const QColor& colour) { return closeIcon(colour); });
        layout->addWidget(m_button);
        if (state == ButtonState::disabled) {
            m_button->setEnabled(false);
        }
        m_row.show();
        test::settle();
    }

    QImage picture() const {
        return m_button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    QWidget m_row;
    QToolButton* m_button = nullptr;
};

class PaletteIconSwitchTest : public testing::TestWithParam<StateRow> {
protected:
    PaletteIconSwitchTest() { appThemeMode().set(ThemeMode::light); }
    ~PaletteIconSwitchTest() override {
        appThemeMode().set(ThemeMode::light);
        m_applier.reset();
    }

    // As the application applies the theme, without its fade.
    std::unique_ptr<ThemeApplier> m_applier = std::make_unique<ThemeApplier>(nullptr);
};

TEST_P(PaletteIconSwitchTest, AfterASwitchTheButtonLooksAsOneBuiltInThatTheme) {
    const ButtonState state = GetParam().state;
    IconRow live(state);
    const QImage freshLight = live.picture();

    appThemeMode().set(ThemeMode::dark);
    test::settle();
    const QImage liveDark = live.picture();
    const QImage freshDark = IconRow(state).picture();
    ASSERT_GT(test::differingPixels(freshDark, freshLight), 0);
    EXPECT_EQ(test::differingPixels(liveDark, freshDark), 0);

    appThemeMode().set(ThemeMode::light);
    test::settle();
    EXPECT_EQ(test::differingPixels(live.picture(), freshLight), 0);
}

// A button built in a disabled row or disabled after it was built shows
// the same faded icon.
TEST(PaletteIconTest, ADisabledButtonFadesItsIconOnce) {
    appThemeMode().set(ThemeMode::light);
    const ThemeApplier applier(nullptr);
    EXPECT_EQ(test::differingPixels(IconRow(ButtonState::inADisabledRow).picture(),
                                    IconRow(ButtonState::disabled).picture()),
              0);
}

TEST(TextColourFollowerTest, TakesTheThemesColourOncePerSwitchAndInheritsTheRest) {
    appThemeMode().set(ThemeMode::light);
    const ThemeApplier applier(nullptr);
    QWidget parent;
    auto* label = new QLabel(QStringLiteral("per day:"), &parent);
    int asked = 0;
    followTextColour(*label, [&asked] {
        ++asked;
        return appGreen();
    });
    parent.show();
    test::settle();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), appGreen());
    const QColor lightWindow = label->palette().color(QPalette::Window);

    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        asked = 0;
        appThemeMode().set(mode);
        test::settle();
        // Its own change of palette is not followed again.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), appGreen());
        EXPECT_EQ(label->palette().color(QPalette::Window),
                  parent.palette().color(QPalette::Window));
        if (mode == ThemeMode::dark) {
            EXPECT_NE(label->palette().color(QPalette::Window), lightWindow);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(States, PaletteIconSwitchTest,
                         testing::Values(StateRow{"Enabled", ButtonState::enabled},
                                         StateRow{"Disabled", ButtonState::disabled},
                                         StateRow{"InADisabledRow", ButtonState::inADisabledRow}),
                         [](const testing::TestParamInfo<StateRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace mivor::ui
