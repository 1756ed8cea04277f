// A widget marked as a tap target does at a fresh press of Space, Select,
// Return or keypad Enter what its tap does, once, and nothing at any other
// key: a held key's repeats, a key with a modifier (Ctrl+Return belongs to
// shortcuts) and other keys pass it by. Each marked widget below reads its
// keys through the one rule, and is reached here through its mark, as the
// Tab chain's check finds it.

#include "ui/common/tap_target.h"

#include "ui/common/phrase_card.h"
#include "ui/repeat/review_panel_controls.h"
#include "ui/stats/stats_period_selector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace mivor::ui {
namespace {

struct MarkedWidgetRow {
    const char* name;
    // Makes the widget with `onTap` as its tap.
    std::function<std::unique_ptr<QWidget>(std::function<void()> onTap)> make;
    friend void PrintTo(const MarkedWidgetRow& row, std::ostream* os) { *os << row.name; }
};

struct TapKeyRow {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool heldRepeat;
    bool taps;
    friend void PrintTo(const TapKeyRow& row, std::ostream* os) { *os << row.name; }
};

const MarkedWidgetRow kMarkedWidgets[] = {
    {"PhraseCard",
     [](std::function<void()> onTap) -> std::unique_ptr<QWidget> {
         PhraseCardFields fields;
         fields.phrase.content = "Guten Morgen";
         fields.phrase.cue = "Good morning";
         fields.trailing = new QPushButton(QStringLiteral("menu"));
         fields.onTap = std::move(onTap);
         return std::make_unique<PhraseCard>(std::move(fields));
     }},
    {"ReviewCueArea",
     [](std::function<void()> onTap) -> std::unique_ptr<QWidget> {
         auto area = std::make_unique<ReviewPanelCueArea>();
         area->setCue(QStringLiteral("Good morning"));
         area->setOnTap(std::move(onTap));
         return area;
     }},
    {"StatsPeriodField",
     [](std::function<void()> onTap) -> std::unique_ptr<QWidget> {
         return std::make_unique<StatsPeriodField>(std::move(onTap));
     }},
};

const TapKeyRow kTapKeys[] = {
    {"Space", Qt::Key_Space, Qt::NoModifier, false, true},
    {"Select", Qt::Key_Select, Qt::NoModifier, false, true},
    {"Return", Qt::Key_Return, Qt::NoModifier, false, true},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, false, true},
    {"HeldSpaceRepeat", Qt::Key_Space, Qt::NoModifier, true, false},
    {"HeldReturnRepeat", Qt::Key_Return, Qt::NoModifier, true, false},
    {"ShiftSpace", Qt::Key_Space, Qt::ShiftModifier, false, false},
    {"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, false, false},
    {"AltKeypadEnter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false, false},
    {"Letter", Qt::Key_A, Qt::NoModifier, false, false},
    {"Down", Qt::Key_Down, Qt::NoModifier, false, false},
};

// The one widget `root` holds (itself included) that is marked.
QWidget* markedIn(QWidget& root) {
    QWidget* found = isTapTarget(root) ? &root : nullptr;
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (isTapTarget(*child)) {
            EXPECT_EQ(found, nullptr) << "more than one marked widget";
            found = child;
        }
    }
    return found;
}

class TapKeyTest : public testing::TestWithParam<std::tuple<MarkedWidgetRow, TapKeyRow>> {};

TEST_P(TapKeyTest, AFreshPressOfAButtonKeyTapsOnce) {
    const auto& [widgetRow, keyRow] = GetParam();
    int taps = 0;
    const std::unique_ptr<QWidget> widget = widgetRow.make([&taps] { ++taps; });
    QWidget* target = markedIn(*widget);
    ASSERT_NE(target, nullptr);

    QKeyEvent press(QEvent::KeyPress, keyRow.key, keyRow.modifiers, QString(), keyRow.heldRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, keyRow.key, keyRow.modifiers, QString(), keyRow.heldRepeat);
    QApplication::sendEvent(target, &release);

    EXPECT_EQ(taps, keyRow.taps ? 1 : 0);
    EXPECT_EQ(press.isAccepted(), keyRow.taps) << "a tap key is taken, any other passes on";
}

INSTANTIATE_TEST_SUITE_P(MarkedWidgets, TapKeyTest,
                         testing::Combine(testing::ValuesIn(kMarkedWidgets), testing::ValuesIn(kTapKeys)),
                         [](const testing::TestParamInfo<TapKeyTest::ParamType>& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

}  // namespace
}  // namespace mivor::ui
