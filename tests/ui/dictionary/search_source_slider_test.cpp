/*
 * Checks the row of SourceButtons that SearchSourceSlider builds from a SearchSourceSliderConfig.
 * The row has a gear button when onOptionsPressed is set and a deck button unless it is hidden.
 * Each dictionary then gets a lookup button and, unless lookupOnly is set, a grep button.
 * Parameter tables check each button's width, rounded corners, highlight and the gaps between
 * buttons. Other tests check labels, tool tips and callbacks, and that keyboard focus stays on the
 * chosen button when setConfig rebuilds the row.
 */
#include "ui/dictionary/search_source_slider.h"

#include "ui/common/fitted_text.h"

#include "../common/qt_printers.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Every test dictionary is deu to eng, which is why the lookup labels and tool tips below end in
// "deu → eng".
dict::v1::Dictionary sliderDictionary(const std::string& uuid, const std::string& name) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language("eng");
    return result;
}

// The second name holds markup, so the tool tip checks can prove it is shown as plain text.
const std::vector<dict::v1::Dictionary> kTwo = {sliderDictionary("d1", "Duden"), sliderDictionary("d2", "<b>Beolingus</b>")};

// One button as the table reads it: width, corners, highlight.
struct Shape {
    int width;
    bool left;
    bool right;
    bool highlighted;

    // The defaulted comparison checks all four fields, so a table row fails on any change in
    // width, corners or highlight.
    friend bool operator==(const Shape&, const Shape&) = default;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << "{" << shape.width << (shape.left ? " L" : "") << (shape.right ? " R" : "")
         << (shape.highlighted ? " lit" : "") << "}";
}

Shape shapeOf(const SourceButton* button) {
    // Every button must have the fixed height, so the tables only need to record widths.
    EXPECT_EQ(button->height(), SearchSourceSlider::kButtonHeight);
    return Shape{button->width(), button->roundedLeft(), button->roundedRight(), button->highlighted()};
}

// The slider's buttons from left to right.
std::vector<const SourceButton*> sliderButtonsOf(const SearchSourceSlider& slider) {
    std::vector<const SourceButton*> buttons;
    // The gear or the deck may be absent, and then its accessor returns null, so nulls are skipped
    // here.
    for (const SourceButton* button : {slider.gearButton(), slider.deckButton()}) {
        if (button != nullptr) {
            buttons.push_back(button);
        }
    }
    // Lookup and grep buttons are interleaved per dictionary. The grep list can be shorter, and is
    // empty when lookupOnly is set, so each index is checked first.
    for (std::size_t i = 0; i < slider.lookupButtons().size(); ++i) {
        buttons.push_back(slider.lookupButtons()[i]);
        if (i < slider.grepButtons().size()) {
            buttons.push_back(slider.grepButtons()[i]);
        }
    }
    return buttons;
}

std::vector<Shape> shapesOf(const SearchSourceSlider& slider) {
    std::vector<Shape> shapes;
    for (const SourceButton* button : sliderButtonsOf(slider)) {
        shapes.push_back(shapeOf(button));
    }
    return shapes;
}

struct SliderRow {
    const char* name;
    SearchSourceSliderConfig config;
    std::vector<Shape> shapes;
    friend void PrintTo(const SliderRow& row, std::ostream* os) { *os << row.name; }
};

// Every callback is a no-op except onOptionsPressed, which is set only when gear is true. Leaving
// it unset is what removes the gear button from the row.
SearchSourceSliderConfig config(bool gear, bool hideDeck, bool lookupOnly, std::optional<std::string> lookup,
                                 std::optional<std::string> grep,
                                 std::vector<dict::v1::Dictionary> dictionaries = kTwo) {
    SearchSourceSliderConfig result;
    result.dictionaries = std::move(dictionaries);
    result.activeLookupUuid = std::move(lookup);
    result.activeGrepUuid = std::move(grep);
    result.onDeckSelected = [] {};
    result.onLookupSelected = [](const dict::v1::Dictionary&) {};
    result.onGrepSelected = [](const dict::v1::Dictionary&) {};
    if (gear) {
        result.onOptionsPressed = [] {};
    }
    result.hideDeckButton = hideDeck;
    result.lookupOnly = lookupOnly;
    return result;
}

class SearchSourceSliderTableTest : public testing::TestWithParam<SliderRow> {};

TEST_P(SearchSourceSliderTableTest, SizesCornersAndHighlight) {
    // The slider is never shown, so widths, corners and highlight must already be set when it is
    // constructed.
    const SearchSourceSlider slider(GetParam().config);
    EXPECT_EQ(shapesOf(slider), GetParam().shapes);
}

// Example row: with the gear present, the gear and deck are 32 px each and share one pill, with
// the left corner on the gear and the right on the deck. Without the gear, the deck alone is 64
// px, rounded on both ends. Each dictionary is an 80 px lookup rounded left plus a 32 px grep
// rounded right. A lookup without a grep is rounded on both ends.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchSourceSliderTableTest,
    testing::Values(
        // Gear and deck form one pill; the deck is lit while no id is set.
        SliderRow{"DeckActiveWithGear", config(true, false, false, std::nullopt, std::nullopt),
                  {{32, true, false, false}, {32, false, true, true}, {80, true, false, false},
                   {32, false, true, false}, {80, true, false, false}, {32, false, true, false}}},
        SliderRow{"GrepActiveWithoutGear", config(false, false, false, std::nullopt, "d2"),
                  {{64, true, true, false}, {80, true, false, false}, {32, false, true, false},
                   {80, true, false, false}, {32, false, true, true}}},
        SliderRow{"LookupActive", config(true, false, false, "d1", std::nullopt),
                  {{32, true, false, false}, {32, false, true, false}, {80, true, false, true},
                   {32, false, true, false}, {80, true, false, false}, {32, false, true, false}}},
        // While a history entry is recovered: an id that matches nothing
        // lights nothing, not even the deck.
        SliderRow{"UnknownIdLightsNothing", config(true, false, false, "recovering", std::nullopt),
                  {{32, true, false, false}, {32, false, true, false}, {80, true, false, false},
                   {32, false, true, false}, {80, true, false, false}, {32, false, true, false}}},
        SliderRow{"DialogLookupsOnly", config(false, true, true, "d2", std::nullopt),
                  {{80, true, true, false}, {80, true, true, true}}},
        SliderRow{"NoDictionaries", config(true, false, false, std::nullopt, std::nullopt, {}),
                  {{32, true, false, false}, {32, false, true, true}}},
        SliderRow{"NothingAtAll", config(true, true, true, std::nullopt, std::nullopt, {}), {}}),
    [](const testing::TestParamInfo<SliderRow>& row) { return std::string(row.param.name); });

// The room between neighbouring buttons, left to right, as laid out.
struct SliderGapRow {
    const char* name;
    SearchSourceSliderConfig config;
    std::vector<int> gaps;
    friend void PrintTo(const SliderGapRow& row, std::ostream* os) { *os << row.name; }
};

class SearchSourceSliderGapTest : public testing::TestWithParam<SliderGapRow> {};

TEST_P(SearchSourceSliderGapTest, ButtonsStandApartByTheirGaps) {
    SearchSourceSlider slider(GetParam().config);
    slider.resize(800, 80);
    slider.show();
    test::settle();
    const std::vector<const SourceButton*> buttons = sliderButtonsOf(slider);
    std::vector<int> gaps;
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        // QRect::right() is x + width - 1, so the extra 1 makes touching buttons count as 0. For
        // example, a gear at x 0 and width 32 has right 31, and a deck at x 35 gives 35 - 31 - 1 =
        // 3.
        gaps.push_back(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1);
    }
    EXPECT_EQ(gaps, GetParam().gaps);
}

// With the gear absent, the deck is followed directly by an 8 px dictionary gap. With lookups
// only, the one gap is the 8 px gap between the two dictionaries.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchSourceSliderGapTest,
    testing::Values(
        // 3 px inside the gear-and-deck pill and inside each lookup-and-grep
        // pair, 8 px before each dictionary.
        SliderGapRow{"GearDeckAndTwoPairs",
                     config(true, false, false, std::nullopt, std::nullopt),
                     {3, 8, 3, 8, 3}},
        SliderGapRow{
            "GearAndDeckAlone", config(true, false, false, std::nullopt, std::nullopt, {}), {3}},
        SliderGapRow{"DeckWithoutGear",
                     config(false, false, false, std::nullopt, std::nullopt),
                     {8, 3, 8, 3}},
        SliderGapRow{
            "DialogLookupsOnly", config(false, true, true, std::nullopt, std::nullopt), {8}}),
    [](const testing::TestParamInfo<SliderGapRow>& row) { return std::string(row.param.name); });

TEST(SearchSourceSliderTest, LabelsTooltipsAndPresses) {
    std::vector<std::string> pressed;
    SearchSourceSliderConfig values = config(true, false, false, std::nullopt, std::nullopt);
    values.onDeckSelected = [&pressed] { pressed.push_back("deck"); };
    values.onOptionsPressed = [&pressed] { pressed.push_back("gear"); };
    values.onLookupSelected = [&pressed](const dict::v1::Dictionary& d) { pressed.push_back("lookup " + d.name()); };
    values.onGrepSelected = [&pressed](const dict::v1::Dictionary& d) { pressed.push_back("grep " + d.name()); };
    SearchSourceSlider slider(values);
    slider.resize(400, 60);
    slider.show();
    test::settle();

    EXPECT_EQ(slider.gearButton()->toolTip(), QStringLiteral("Search options"));
    EXPECT_EQ(slider.deckButton()->toolTip(), QStringLiteral("Search the deck"));
    EXPECT_EQ(slider.deckButton()->fittedLabel()->text(), QStringLiteral("Deck"));
    // A lookup label is the name over its language pair, fitted between 6 and 16 point. The grep
    // button shows a fixed ".*" instead.
    EXPECT_EQ(slider.lookupButtons()[0]->fittedLabel()->text(), QStringLiteral("Duden\ndeu → eng"));
    EXPECT_EQ(slider.lookupButtons()[0]->fittedLabel()->minFontSize(), 6);
    EXPECT_EQ(slider.lookupButtons()[0]->fittedLabel()->maxFontSize(), 16);
    EXPECT_EQ(slider.grepButtons()[0]->text(), QStringLiteral(".*"));
    // A dictionary's name in a tool tip is plain text, whatever it holds.
    EXPECT_EQ(slider.lookupButtons()[1]->toolTip(),
              Qt::convertFromPlainText(QStringLiteral("Search <b>Beolingus</b> (deu → eng)"), Qt::WhiteSpaceNormal));
    EXPECT_EQ(slider.grepButtons()[1]->toolTip(),
              Qt::convertFromPlainText(QStringLiteral("Grep <b>Beolingus</b> (deu → eng)"), Qt::WhiteSpaceNormal));

    slider.gearButton()->click();
    slider.deckButton()->click();
    slider.lookupButtons()[1]->click();
    slider.grepButtons()[0]->click();
    // Each lookup or grep button passes its own dictionary to the handler, so index 1 reports the
    // second name and index 0 the first.
    EXPECT_EQ(pressed, (std::vector<std::string>{"gear", "deck", "lookup <b>Beolingus</b>", "grep Duden"}));

    // Without a deck handler the deck button is disabled.
    values.onDeckSelected = nullptr;
    // setConfig rebuilds from the new values. An empty deck handler keeps the deck button in the
    // row but disables it.
    slider.setConfig(values);
    EXPECT_FALSE(slider.deckButton()->isEnabled());
}

// The row is made anew at each change of the choice, as the screen's
// handler of a press makes it: a source chosen by key keeps the keyboard on
// its button in the new row, and so does a focused button the row is made
// anew around; the next Tab goes on from it.
struct SourceKeyRow {
    // button is a function rather than a stored pointer because a rebuild can replace the buttons,
    // so it must fetch from the slider as it is now.
    const char* name;
    // The button, by the slider made now.
    SourceButton* (*button)(const SearchSourceSlider&);
    Qt::Key key;
    friend void PrintTo(const SourceKeyRow& row, std::ostream* os) { *os << row.name; }
};

class SearchSourceSliderKeyTest : public testing::TestWithParam<SourceKeyRow> {};

TEST_P(SearchSourceSliderKeyTest, TheButtonPressedKeepsTheFocusInTheRowMadeAnew) {
    const SourceKeyRow& row = GetParam();
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    // The slider starts from an empty config and gets its real one from setConfig, the same path
    // the rebuilds use. The buttons before and after it give Tab somewhere to go in each
    // direction.
    auto* slider = new SearchSourceSlider({}, &window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(slider);
    column->addWidget(after);
    // As the screen does: the choice is highlighted by a new row.
    const auto choose = [slider](std::optional<std::string> lookup, std::optional<std::string> grep) {
        QMetaObject::invokeMethod(slider, [slider, lookup, grep] {
            SearchSourceSliderConfig next = config(true, false, false, lookup, grep);
            slider->setConfig(next);
        }, Qt::QueuedConnection);
    };
    SearchSourceSliderConfig values = config(true, false, false, std::string("d1"), std::nullopt);
    const auto rebuilding = [&choose, &values] {
        values.onDeckSelected = [choose] { choose(std::nullopt, std::nullopt); };
        values.onLookupSelected = [choose](const dict::v1::Dictionary& d) { choose(d.dictionary_uuid(), std::nullopt); };
        values.onGrepSelected = [choose](const dict::v1::Dictionary& d) { choose(std::nullopt, d.dictionary_uuid()); };
    };
    rebuilding();
    slider->setConfig(values);
    window.resize(500, 200);
    window.show();
    window.activateWindow();
    // Focus is only given inside an active window, so the test waits for activation before setting
    // it.
    ASSERT_TRUE(test::waitUntilActive(window));
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    row.button(*slider)->setFocus(Qt::TabFocusReason);
    test::settle();
    // Pressed, and made anew around it from elsewhere.
    QTest::keyClick(QApplication::focusWidget(), row.key);
    test::settle();
    SourceButton* now = row.button(*slider);
    EXPECT_EQ(QApplication::focusWidget(), now) << name(QApplication::focusWidget());
    // A rebuild with no press behind it must also keep focus on the button at the same place in
    // the row.
    slider->setConfig(values);
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), row.button(*slider)) << name(QApplication::focusWidget());
    // Tab must move forward from the kept button: it must not fall back to the button before the
    // slider or lose focus entirely.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), before);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

// Each row uses a different activation key: Space, Return and keypad Enter, on the deck, a lookup
// and a grep button.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchSourceSliderKeyTest,
    testing::Values(
        SourceKeyRow{"DeckBySpace", [](const SearchSourceSlider& s) { return s.deckButton(); }, Qt::Key_Space},
        SourceKeyRow{"SecondLookupByReturn", [](const SearchSourceSlider& s) { return s.lookupButtons().at(1); },
                     Qt::Key_Return},
        SourceKeyRow{"FirstGrepByKeypadEnter", [](const SearchSourceSlider& s) { return s.grepButtons().at(0); },
                     Qt::Key_Enter}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
