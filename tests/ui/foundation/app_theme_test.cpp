// The palettes grown from the seed colour and the cross-fade between them.

#include "ui/foundation/app_theme.h"

#include "ui/common/greyed_control.h"
#include "ui/search/grep_search_results.h"

#include "../common/scoped_app_style.h"
#include "../support/label_contrast.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// CIE L* of a colour, the tone the scheme is built on.
double lightness(const QColor& colour) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double y =
        0.2126729 * linear(colour.redF()) + 0.7151522 * linear(colour.greenF()) + 0.0721750 * linear(colour.blueF());
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(AppThemeTest, SchemesPutTheSeedsHueAtTheirTones) {
    const QColor seed = QColor::fromRgba(kThemeSeedColor);
    const ColorScheme light = colorSchemeFromSeed(seed, ThemeMode::light);
    const ColorScheme dark = colorSchemeFromSeed(seed, ThemeMode::dark);

    EXPECT_NEAR(lightness(light.primary), 40, 0.6);
    EXPECT_NEAR(lightness(dark.primary), 80, 0.6);
    EXPECT_NEAR(lightness(light.surface), 98, 0.6);
    EXPECT_NEAR(lightness(dark.surface), 6, 0.6);
    EXPECT_NEAR(lightness(light.onSurface), 10, 0.6);
    EXPECT_NEAR(lightness(dark.onSurface), 90, 0.6);
    // The secondary roles: a muted step of the same hue, for highlights that
    // must not shout like the primary.
    EXPECT_NEAR(lightness(light.secondaryContainer), 90, 0.6);
    EXPECT_NEAR(lightness(dark.secondaryContainer), 30, 0.6);
    EXPECT_NEAR(lightness(light.onSecondaryContainer), 10, 0.6);
    EXPECT_NEAR(lightness(dark.onSecondaryContainer), 90, 0.6);
    EXPECT_NEAR(lightness(light.secondary), 40, 0.6);
    // The primary keeps the seed's blue.
    EXPECT_NEAR(light.primary.hsvHueF(), seed.hsvHueF(), 0.03);
    EXPECT_GT(light.primary.blue(), light.primary.red());
}

TEST(AppThemeTest, ToneColorsStayInsideSrgb) {
    for (double hue = 0; hue < 360; hue += 30) {
        for (double tone : {0.0, 10.0, 50.0, 90.0, 100.0}) {
            const QColor colour = toneColor(hue, 200, tone);
            EXPECT_TRUE(colour.isValid());
            EXPECT_NEAR(lightness(colour), tone, 0.6) << hue << " " << tone;
        }
    }
}

TEST(AppThemeTest, PalettesMapTheScheme) {
    const ColorScheme scheme = colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), ThemeMode::dark);
    const QPalette palette = appPalette(ThemeMode::dark);
    EXPECT_EQ(palette.color(QPalette::Window), scheme.surface);
    EXPECT_EQ(palette.color(QPalette::WindowText), scheme.onSurface);
    EXPECT_EQ(palette.color(QPalette::Highlight), scheme.primary);
    EXPECT_EQ(palette.color(QPalette::ToolTipBase), scheme.inverseSurface);
    EXPECT_NEAR(palette.color(QPalette::Disabled, QPalette::Text).alphaF(), 0.38, 0.01);
}

// A disabled button must stay a faint face with readable text: a
// translucent button colour came out of Fusion's cached faces as a solid
// black (light) or white (dark) block.
TEST(AppThemeTest, ADisabledButtonIsAFaintFaceInBothThemes) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(fusion, nullptr);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const ColorScheme scheme = colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), mode);
        QWidget window;
        window.setPalette(appPalette(mode));
        auto* button = new QPushButton(QStringLiteral("Create"), &window);
        button->setStyle(fusion.get());
        button->setEnabled(false);
        button->setGeometry(0, 0, 160, 36);
        window.resize(160, 36);
        const QImage face = window.grab().toImage();
        // Beside the text, inside the frame.
        const QColor fill = face.pixelColor(12, face.height() / 2);
        EXPECT_LT(std::abs(lightness(fill) - lightness(scheme.surface)), 25)
            << (mode == ThemeMode::dark ? "dark " : "light ") << fill.name().toStdString();
        EXPECT_EQ(appPalette(mode).color(QPalette::Disabled, QPalette::Button).alpha(), 255);
    }
}

TEST(AppThemeTest, AChangeFadesFromTheOldLookAndTheApplierRestoresThePalette) {
    appThemeMode().set(ThemeMode::light);
    const QPalette before = QApplication::palette();
    QWidget window;
    window.resize(300, 200);
    window.show();
    {
        ThemeApplier applier(&window);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  appPalette(ThemeMode::light).color(QPalette::Window));
        EXPECT_EQ(applier.runningFade(), nullptr);

        appThemeMode().set(ThemeMode::dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), appPalette(ThemeMode::dark).color(QPalette::Window));
        QVariantAnimation* fade = applier.runningFade();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), 200);
        auto* snapshot = window.findChild<QLabel*>(QStringLiteral("themeCrossFade"));
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->geometry(), window.rect());

        fade->setCurrentTime(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("themeCrossFade")), nullptr);
        appThemeMode().set(ThemeMode::light);
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
}

// Widgets a style sheet styles, which Qt leaves out when it hands a new
// application palette down: after a switch each has the palette a widget
// made in the new theme has, keeping the colours its style sheet gives.
enum class Styled { ownStyleSheet, focusedWithABorder, childOfStyled, styleSheetColour };

struct StyledRow {
    const char* name;
    Styled styled;
};

void PrintTo(const StyledRow& row, std::ostream* out) {
    *out << row.name;
}

class StyledWidgetSwitchTest : public testing::TestWithParam<StyledRow> {};

TEST_P(StyledWidgetSwitchTest, TakesTheNewThemesPaletteBothWays) {
    const StyledRow& row = GetParam();
    appThemeMode().set(ThemeMode::light);
    const QColor red(0xd3, 0x2f, 0x2f);
    QWidget window;
    window.resize(300, 200);
    window.show();
    ThemeApplier applier(&window);
    // A window with a palette of its own stops the application's.
    window.setPalette(QPalette());
    auto* holder = new QWidget(&window);
    QWidget* watched = nullptr;
    switch (row.styled) {
        case Styled::ownStyleSheet: {
            auto* field = new QLineEdit(holder);
            field->setStyleSheet(QStringLiteral("QLineEdit { padding: 4px; }"));
            watched = field;
            break;
        }
        case Styled::focusedWithABorder: {
            // The look of the focused state is drawn from the style
            // sheet's own rule, which the style keeps.
            auto* field = new QLineEdit(holder);
            field->setStyleSheet(QStringLiteral(
                "QLineEdit { padding: 4px; } QLineEdit:focus { border: 2px solid #2196f3; }"));
            field->setGeometry(0, 0, 200, 30);
            watched = field;
            break;
        }
        case Styled::childOfStyled:
            holder->setStyleSheet(QStringLiteral("QWidget { margin: 0px; }"));
            watched = new QLabel(QStringLiteral("text"), holder);
            break;
        case Styled::styleSheetColour: {
            auto* label = new QLabel(QStringLiteral("text"), holder);
            label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(red.name()));
            watched = label;
            break;
        }
    }
    holder->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    watched->setFocus();
    QCoreApplication::processEvents();

    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        appThemeMode().set(mode);
        const QPalette expected = appPalette(mode);
        for (const QPalette::ColorRole role :
             {QPalette::Base, QPalette::Window, QPalette::Highlight}) {
            EXPECT_EQ(watched->palette().color(role), expected.color(role)) << "role " << role;
        }
        if (row.styled == Styled::focusedWithABorder) {
            ASSERT_TRUE(watched->hasFocus());
            // Inside the border and before the text.
            EXPECT_EQ(watched->grab().toImage().pixelColor(4, 15).rgb(),
                      expected.color(QPalette::Base).rgb());
        }
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
            EXPECT_EQ(watched->palette().color(role),
                      row.styled == Styled::styleSheetColour ? red : expected.color(role))
                << "role " << role;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    StyleSheets, StyledWidgetSwitchTest,
    testing::Values(StyledRow{"FieldWithItsOwn", Styled::ownStyleSheet},
                    StyledRow{"FocusedFieldWithABorder", Styled::focusedWithABorder},
                    StyledRow{"ChildOfAStyledWidget", Styled::childOfStyled},
                    StyledRow{"LabelColouredByItsOwn", Styled::styleSheetColour}),
    [](const testing::TestParamInfo<StyledRow>& row) { return std::string(row.param.name); });

struct OutlineRow {
    const char* name;
    ThemeMode mode;
    // The field's own style sheet (the search field sets its padding).
    const char* styleSheet;
};

void PrintTo(const OutlineRow& row, std::ostream* out) {
    *out << row.name;
}

class TextFieldOutlineTest : public testing::TestWithParam<OutlineRow> {};

// Fusion outlines a field in a darker window colour, which the dark
// theme's near-black window swallows: the outline takes the scheme's.
TEST_P(TextFieldOutlineTest, AnUnfocusedFieldIsOutlinedInTheSchemesOutlineColour) {
    const OutlineRow& row = GetParam();
    const test::ScopedAppStyle style;
    const ColorScheme scheme = colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), row.mode);
    // The application's palette, as the program sets it: a field with a
    // style sheet takes that one, not its parent's.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(appPalette(row.mode));
    QWidget window;
    window.resize(220, 50);
    auto* field = new QLineEdit(&window);
    field->setStyleSheet(QString::fromUtf8(row.styleSheet));
    field->setGeometry(10, 10, 200, 30);

    const QImage image = window.grab().toImage();
    // The field's left edge, half way down.
    const QColor edge = image.pixelColor(10, 25);
    EXPECT_LT(std::abs(lightness(edge) - lightness(scheme.outline)), 3) << edge.name().toStdString();
    EXPECT_GT(std::abs(lightness(edge) - lightness(scheme.surface)), 30) << edge.name().toStdString();
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TextFieldOutlineTest,
    testing::Values(OutlineRow{"Light", ThemeMode::light, ""}, OutlineRow{"Dark", ThemeMode::dark, ""},
                    OutlineRow{"DarkWithPadding", ThemeMode::dark, "QLineEdit { padding: 4px; }"}),
    [](const testing::TestParamInfo<OutlineRow>& row) { return std::string(row.param.name); });

class ThemeModeTest : public testing::TestWithParam<ThemeMode> {};

// A check box shows its box, and a toggle its chosen segment, in both
// themes: Fusion draws the box's frame and the pressed segment a step darker
// than the window, which the dark theme's near-black window swallows.
TEST_P(ThemeModeTest, CheckBoxesAndTheChosenSegmentStandOutInTheSchemesColours) {
    const ThemeMode mode = GetParam();
    const test::ScopedAppStyle style;
    const ColorScheme scheme = colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), mode);
    const ThemeMode modeBefore = appThemeMode().value();
    appThemeMode().set(mode);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(appPalette(mode));
    QWidget window;
    window.resize(240, 80);
    auto* box = new QCheckBox(&window);
    box->setGeometry(10, 10, 30, 30);
    auto* chosen = new QToolButton(&window);
    auto* other = new QToolButton(&window);
    QButtonGroup group;
    int x = 60;
    for (QToolButton* segment : {chosen, other}) {
        segment->setText(QStringLiteral("all"));
        segment->setCheckable(true);
        segment->setGeometry(x, 10, 80, 30);
        group.addButton(segment);
        x += 80;
    }
    chosen->setChecked(true);

    const QImage image = window.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QColor frame =
        image.pixelColor(box->mapTo(&window, QPoint(indicator.left(), indicator.center().y())));
    EXPECT_LT(std::abs(lightness(frame) - lightness(scheme.outline)), 5)
        << frame.name().toStdString();
    EXPECT_GT(std::abs(lightness(frame) - lightness(scheme.surface)), 30)
        << frame.name().toStdString();

    // Inside each segment, clear of its label.
    const auto fillOf = [&image](const QToolButton* segment) {
        return image.pixelColor(segment->geometry().topLeft() + QPoint(4, segment->height() / 2));
    };
    const QColor chosenFill = fillOf(chosen);
    const QColor otherFill = fillOf(other);
    EXPECT_LT(std::abs(lightness(chosenFill) - lightness(scheme.secondaryContainer)), 2)
        << chosenFill.name().toStdString();
    EXPECT_LT(std::abs(lightness(otherFill) - lightness(scheme.surface)), 2)
        << otherFill.name().toStdString();
    const QColor otherEdge =
        image.pixelColor(other->geometry().right(), other->geometry().center().y());
    EXPECT_GT(std::abs(lightness(otherEdge) - lightness(scheme.surface)), 30)
        << otherEdge.name().toStdString();

    QApplication::setPalette(before);
    appThemeMode().set(modeBefore);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ThemeModeTest,
                         testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const testing::TestParamInfo<ThemeMode>& row) {
                             return std::string(row.param == ThemeMode::dark ? "Dark" : "Light");
                         });

enum class SegmentLabel { plain, styleSheetColour, disabled };

struct SegmentLabelRow {
    const char* name;
    ThemeMode mode;
    SegmentLabel label;
};

void PrintTo(const SegmentLabelRow& row, std::ostream* out) {
    *out << row.name;
}

class SegmentLabelTest : public testing::TestWithParam<SegmentLabelRow> {};

// The chosen segment's label is drawn for the fill the style gives it, in
// both themes, also where a screen's style sheet names a text colour meant
// for another fill (white on the light theme's pale container read 1.3:1);
// a disabled chosen segment keeps the disabled text.
TEST_P(SegmentLabelTest, TheChosenSegmentsLabelReadsOnItsFill) {
    const SegmentLabelRow& row = GetParam();
    const test::ScopedAppStyle style;
    const ColorScheme scheme = colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), row.mode);
    const ThemeMode modeBefore = appThemeMode().value();
    appThemeMode().set(row.mode);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(appPalette(row.mode));
    {
        QWidget window;
        window.resize(200, 60);
        if (row.label == SegmentLabel::styleSheetColour) {
            window.setStyleSheet(QStringLiteral("QToolButton { padding: 4px; } QToolButton:checked { color: "
                                                "palette(highlighted-text); }"));
        }
        auto* segment = new QToolButton(&window);
        segment->setText(QStringLiteral("MWM"));
        QFont font = segment->font();
        font.setPixelSize(20);
        font.setBold(true);
        segment->setFont(font);
        segment->setCheckable(true);
        segment->setChecked(true);
        segment->setEnabled(row.label != SegmentLabel::disabled);
        segment->setGeometry(10, 10, 180, 40);

        const QImage image = segment->grab().toImage();
        const test::LabelContrast read = test::labelContrast(image, segment->rect().adjusted(3, 3, -3, -3));
        RecordProperty("contrast", testing::PrintToString(read));
        if (row.label == SegmentLabel::disabled) {
            const QPalette& palette = QApplication::palette();
            const QColor fill = palette.color(QPalette::Disabled, QPalette::Button);
            const QColor text = palette.color(QPalette::Disabled, QPalette::ButtonText);
            const double alpha = text.alphaF();
            const QColor expected = QColor::fromRgbF(
                static_cast<float>(fill.redF() + (text.redF() - fill.redF()) * alpha),
                static_cast<float>(fill.greenF() + (text.greenF() - fill.greenF()) * alpha),
                static_cast<float>(fill.blueF() + (text.blueF() - fill.blueF()) * alpha));
            EXPECT_LT(std::abs(lightness(read.fill) - lightness(fill)), 2) << testing::PrintToString(read);
            EXPECT_LT(std::abs(lightness(read.label) - lightness(expected)), 3) << testing::PrintToString(read);
        } else {
            EXPECT_LT(std::abs(lightness(read.fill) - lightness(scheme.secondaryContainer)), 2)
                << testing::PrintToString(read);
            EXPECT_LT(std::abs(lightness(read.label) - lightness(scheme.onSecondaryContainer)), 3)
                << testing::PrintToString(read);
            EXPECT_GE(read.ratio, 4.5) << testing::PrintToString(read);
        }
    }
    QApplication::setPalette(before);
    appThemeMode().set(modeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    BothThemes, SegmentLabelTest,
    testing::Values(SegmentLabelRow{"LightPlain", ThemeMode::light, SegmentLabel::plain},
                    SegmentLabelRow{"DarkPlain", ThemeMode::dark, SegmentLabel::plain},
                    SegmentLabelRow{"LightStyleSheetColour", ThemeMode::light, SegmentLabel::styleSheetColour},
                    SegmentLabelRow{"DarkStyleSheetColour", ThemeMode::dark, SegmentLabel::styleSheetColour},
                    SegmentLabelRow{"LightDisabled", ThemeMode::light, SegmentLabel::disabled},
                    SegmentLabelRow{"DarkDisabled", ThemeMode::dark, SegmentLabel::disabled}),
    [](const testing::TestParamInfo<SegmentLabelRow>& row) { return std::string(row.param.name); });

// Every focused push button that Return presses is the default, which Fusion
// outlines in the highlight whether it has the focus or not; one that has
// the focus and is no default (a checkable one, as the grouping switch of the
// search results) is not outlined so, or it would look like the default.
// The focus shows as the program's ring alone.
TEST(AppThemeTest, AFocusedPushButtonThatIsNoDefaultIsNotOutlinedAsTheDefault) {
    const test::ScopedAppStyle style;
    QStyle* app = QApplication::style();
    const auto panel = [app](QStyle::State extra, bool asDefault) {
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 96, 32);
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled | QStyle::State_Raised | extra;
        if (asDefault) {
            option.features |= QStyleOptionButton::DefaultButton;
        }
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(option.palette.color(QPalette::Window));
        QPainter painter(&image);
        app->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, nullptr);
        painter.end();
        return image;
    };
    const QStyle::State focusShown = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    EXPECT_EQ(panel(focusShown, false), panel(QStyle::State_None, false));
    EXPECT_NE(panel(focusShown, false), panel(focusShown, true));
}

// A push button with a long text, framed or flat (the drawer's link): its
// letters keep 3 px clear of the focus ring, which lies 3 px in from the
// edge and is 2 px wide. The letters are the pixels that differ from the
// same button drawn without its text at the same size.
TEST(AppThemeTest, ThePushButtonsRingStandsClearOfItsLetters) {
    const test::ScopedAppStyle style;
    for (const bool flat : {false, true}) {
        for (const char* text : {"+ NEW DECK", "Add many...", "mivor.invalid", "OK"}) {
            SCOPED_TRACE(std::string(text) + (flat ? " flat" : " framed"));
            QPushButton button(QString::fromUtf8(text));
            button.setFlat(flat);
            button.resize(button.sizeHint());
            const QImage lettered = button.grab().toImage();
            button.setText(QString());
            const QImage bare = button.grab().toImage();
            ASSERT_EQ(lettered.size(), bare.size());
            int left = lettered.width();
            int right = -1;
            for (int y = 0; y < lettered.height(); ++y) {
                for (int x = 0; x < lettered.width(); ++x) {
                    if (lettered.pixel(x, y) != bare.pixel(x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            ASSERT_GE(right, 0) << "no letters";
            constexpr int kClear = 3 + 2 + 3;
            EXPECT_GE(left, kClear);
            EXPECT_GE(lettered.width() - 1 - right, kClear);
        }
    }
}

// The case on a screen: the grep results' grouping switch, whose chosen
// choice is a checkable push button that Return does not press. Reached by
// the keyboard it shows the ring, set in from its edge, and its edge stays
// as it is without the focus.
TEST(AppThemeTest, TheFocusedChosenGroupingChoiceShowsTheRingAndNoDefaultOutline) {
    const test::ScopedAppStyle style;
    app::GrepMatchGroup group;
    group.lineText = "run";
    GrepListSearchResults results({group}, {}, GrepGrouping::byMatch, {}, false);
    results.resize(480, 240);
    results.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&results, test::kUiWaitMs));
    results.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&results, test::kUiWaitMs));
    auto* chosen = results.findChild<QPushButton*>(QStringLiteral("grep_by_match"));
    auto* other = results.findChild<QPushButton*>(QStringLiteral("grep_by_article"));
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(chosen->isChecked());
    other->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_FALSE(chosen->hasFocus());
    const QImage plain = chosen->grab().toImage();

    // From the other choice, as the keyboard goes.
    QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
    test::settle();
    ASSERT_TRUE(chosen->hasFocus());
    EXPECT_FALSE(chosen->isDefault());
    const QImage focused = chosen->grab().toImage();
    ASSERT_EQ(focused.size(), plain.size());
    EXPECT_NE(focused, plain) << "no ring";
    // The outermost two pixels all round, where Fusion's outline lies; the
    // ring starts three pixels in.
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const bool edge = x < 2 || y < 2 || x >= plain.width() - 2 || y >= plain.height() - 2;
            if (edge && focused.pixel(x, y) != plain.pixel(x, y)) {
                ++changed;
            }
        }
    }
    EXPECT_EQ(changed, 0);
}

// A push button waiting for its own work is greyed: drawn as the disabled
// button is, though it stays enabled (and so keeps the keyboard focus).
TEST(AppThemeTest, AGreyedPushButtonLooksDisabled) {
    const test::ScopedAppStyle style;
    QPushButton greyed(QStringLiteral("Move"));
    QPushButton disabled(QStringLiteral("Move"));
    QPushButton plain(QStringLiteral("Move"));
    for (QPushButton* button : {&greyed, &disabled, &plain}) {
        button->resize(96, 32);
    }
    disabled.setEnabled(false);
    setGreyed(greyed, true);
    EXPECT_TRUE(greyed.isEnabled());
    EXPECT_EQ(greyed.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(greyed.grab().toImage(), disabled.grab().toImage());
    EXPECT_NE(greyed.grab().toImage(), plain.grab().toImage());
    setGreyed(greyed, false);
    EXPECT_EQ(greyed.focusPolicy(), plain.focusPolicy());
    EXPECT_EQ(greyed.grab().toImage(), plain.grab().toImage());
}

}  // namespace
}  // namespace mivor::ui
