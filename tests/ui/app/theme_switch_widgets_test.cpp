// Widgets that take a colour of the theme's scheme, or set a label's own
// colour from the palette, built in the light theme and then switched: each
// has the colours of the same widget built in the theme set last, also where
// no picture of the screen would show it (a task plaque on a page not shown,
// a dialog left open while Settings' "Load defaults" changes the theme).

#include "ui/common/fitted_text.h"
#include "ui/controllers/practice_session.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/recalc_results_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_task_slider.h"

#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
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
    // The pages away from the one in sight are built a turn later.
    test::settle();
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

// One job done, one failed with its error text.
std::unique_ptr<QWidget> recalcResults() {
    return std::make_unique<RecalcResultsDialog>(
        RecalculationResult{std::nullopt, true},
        RecalculationResult{std::string("disk I/O error"), false});
}

// Every label of the dialog whose colour is its own: the outcomes and the
// error text.
std::vector<std::string> recalcColours(const QWidget& widget) {
    const auto& dialog = dynamic_cast<const RecalcResultsDialog&>(widget);
    std::vector<std::string> colours;
    for (const QLabel* label :
         {dialog.scheduleOutcome(), dialog.statsOutcome(), dialog.statsError()}) {
        colours.push_back(colourName(label->palette().color(QPalette::WindowText)));
    }
    return colours;
}

// An evaluation shown at once: the task text and the muted "Score" beside
// the badge.
std::unique_ptr<QWidget> evaluation() {
    PracticeEvaluationDialogFields fields;
    fields.evaluate = []() -> QCoro::Task<EvaluateAnswerResult> {
        co_return EvaluateAnswerResult{8, "Good."};
    };
    fields.phrases = {test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning")};
    fields.taskText = "Add a time reference.";
    fields.userAnswer = "Guten Morgen heute";
    auto dialog = std::make_unique<PracticeEvaluationDialog>(std::move(fields));
    test::settle();
    return dialog;
}

std::vector<std::string> evaluationColours(const QWidget& widget) {
    std::vector<std::string> colours = taskTextColours(widget);
    for (const QLabel* label :
         widget.findChildren<QLabel*>(QStringLiteral("practiceScoreCaption"))) {
        colours.push_back(colourName(label->palette().color(QPalette::WindowText)));
    }
    return colours;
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
    ASSERT_FALSE(light.empty()) << "the widget shows what the row reads";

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
                                   labelColours(QStringLiteral("estimate"))},
                    ThemeColourRow{"RecalcResultsDialog", recalcResults, recalcColours},
                    ThemeColourRow{"PracticeEvaluationDialog", evaluation, evaluationColours}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
