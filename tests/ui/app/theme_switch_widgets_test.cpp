// Widgets that take a colour of the theme's scheme rather than of the
// palette, built in the light theme and then switched: each has the colours
// of the same widget built in the theme set last, also where no picture of
// the screen would show it (a task plaque on a page not shown).

#include "ui/common/fitted_text.h"
#include "ui/controllers/practice_session.h"
#include "ui/decks/deck_card.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/practice/practice_task_slider.h"

#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

struct ThemeColourRow {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> build;
    // The theme's colours the widget draws with, in a fixed order, as
    // "#AARRGGBB".
    std::function<std::vector<std::string>(const QWidget&)> colours;

    friend void PrintTo(const ThemeColourRow& row, std::ostream* os) { *os << row.name; }
};

// A generated task on the page shown and two fixed ones on pages not shown.
std::unique_ptr<QWidget> taskSlider() {
    auto slider = std::make_unique<PracticeTaskSlider>();
    slider->resize(400, 120);
    slider->setPlaques(
        {AiTaskPlaque::ready("A generated task."), HardCodedTaskPlaque{0}, HardCodedTaskPlaque{1}});
    return slider;
}

std::string colourName(const QColor& colour) {
    return colour.name(QColor::HexArgb).toStdString();
}

std::vector<std::string> taskTextColours(const QWidget& widget) {
    std::vector<std::string> colours;
    for (const FittedText* text :
         widget.findChildren<FittedText*>(QStringLiteral("practiceTaskText"))) {
        colours.push_back(colourName(text->textColour().value_or(QColor())));
    }
    return colours;
}

std::unique_ptr<QWidget> deckCard(PredCell cell) {
    DeckCardFields fields;
    fields.deck = test::ScreenWorld::makeDeck("d1", "Deutsch");
    fields.phraseCount = 3;
    for (const PredictionPeriod& period : kPredictionPeriods) {
        fields.predictions[period.hours] = cell;
    }
    return std::make_unique<DeckCard>(fields);
}

// The text colour of every label of `widget` named `name`.
std::function<std::vector<std::string>(const QWidget&)> labelColours(QString name) {
    return [name](const QWidget& widget) {
        std::vector<std::string> colours;
        for (const QLabel* label : widget.findChildren<QLabel*>(name)) {
            colours.push_back(colourName(label->palette().color(QPalette::WindowText)));
        }
        return colours;
    };
}

class ThemeColourWidgetTest : public testing::TestWithParam<ThemeColourRow> {
protected:
    ThemeColourWidgetTest() { appThemeMode().set(ThemeMode::light); }
    ~ThemeColourWidgetTest() override { appThemeMode().set(ThemeMode::light); }
};

TEST_P(ThemeColourWidgetTest, BuiltInLightThenSwitchedHasTheColoursOfOneBuiltInThatTheme) {
    const ThemeColourRow& row = GetParam();
    // The application's own follower of the theme mode, without a fade.
    const ThemeApplier applier(nullptr);
    const std::unique_ptr<QWidget> built = row.build();
    built->show();
    test::settle();
    const std::vector<std::string> light = row.colours(*built);
    ASSERT_EQ(light.size(), 3U) << "one colour for each plaque or period";

    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        appThemeMode().set(mode);
        test::settle();
        const std::unique_ptr<QWidget> fresh = row.build();
        const char* const theme = mode == ThemeMode::dark ? "dark" : "light";
        EXPECT_EQ(row.colours(*built), row.colours(*fresh)) << theme;
        if (mode == ThemeMode::dark) {
            EXPECT_NE(row.colours(*built), light) << "the themes differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SchemeColours, ThemeColourWidgetTest,
    testing::Values(ThemeColourRow{"PracticeTaskTexts", taskSlider, taskTextColours},
                    ThemeColourRow{"DeckCardPerDayCaptions",
                                   [] { return deckCard(PredSuccess{14}); },
                                   labelColours(QStringLiteral("perDayCaption"))},
                    ThemeColourRow{"DeckCardPerDayFigures",
                                   [] { return deckCard(PredSuccess{14}); },
                                   labelColours(QStringLiteral("perDay"))},
                    ThemeColourRow{"DeckCardEstimateLinks", [] { return deckCard(PredIdle{}); },
                                   labelColours(QStringLiteral("estimate"))}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
