/*
 * Checks that HistoryCardTrailing builds its options menu from the callbacks and texts in
 * HistoryCardTrailingFields, and that each menu entry runs its callback when reached by its object
 * name as key. It also checks that the buttons show their state in tooltips. Calls hands out
 * fields whose callbacks record their names, so each test compares the recorded order with the
 * menu's order. setFields is checked for changing the fields in place while keeping the same
 * buttons, for building the menu only when it opens, and for letting a callback that calls it run
 * to its end.
 */
#include "ui/common/history_card_trailing.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Records which callback ran.
struct Calls {
    // Names of the callbacks that ran, in the order they ran.
    std::vector<std::string> names;
    // The initial query given to the last search call.
    QString query;

    // With withOptional false the i-forgot and both copy callbacks stay unset, so a menu made from
    // these fields has no such entries.
    HistoryCardTrailingFields fields(bool withOptional) {
        HistoryCardTrailingFields result;
        result.correct = true;
        result.onToggleCorrect = [this] { names.push_back("toggle_correct"); };
        result.onCancel = [this] { names.push_back("cancel"); };
        result.onUnpostpone = [this] { names.push_back("unpostpone"); };
        result.onToggleDetails = [this] { names.push_back("toggle_details"); };
        result.onSelect = [this] { names.push_back("select"); };
        // Both search entries land here; only the query tells them apart, "Hund" for the content
        // and "dog" for the cue.
        result.onSearch = [this](QWidget*, const QString& initialQuery) {
            names.push_back("search");
            query = initialQuery;
        };
        result.content = QStringLiteral("Hund");
        result.cue = QStringLiteral("dog");
        if (withOptional) {
            result.onIForgot = [this] { names.push_back("i_forgot"); };
            result.onCopyContent = [this] { names.push_back("copy_content"); };
            result.onCopyCue = [this] { names.push_back("copy_cue"); };
        }
        return result;
    }
};

// Object names of the menu's actions, in menu order; the tests use them as the entries' keys.
std::vector<std::string> keysOf(const QMenu& menu) {
    std::vector<std::string> keys;
    for (const QAction* action : menu.actions()) {
        keys.push_back(action->objectName().toStdString());
    }
    return keys;
}

TEST(HistoryCardTrailingTest, MenuEntriesFollowTheGivenCallbacksAndTexts) {
    Calls calls;
    HistoryCardTrailing all(calls.fields(true));
    EXPECT_EQ(keysOf(*all.menu()),
              (std::vector<std::string>{"select", "cancel", "unpostpone", "i_forgot", "toggle_correct",
                                        "copy_content", "copy_cue", "search_content", "search_cue"}));

    // Without the optional callbacks and with a cue of blanks only, the copy entries and
    // search_cue drop out, so a blank cue counts as no cue.
    HistoryCardTrailingFields bare = calls.fields(false);
    bare.cue = QStringLiteral("   ");
    bare.correct = false;
    HistoryCardTrailing minimal(std::move(bare));
    EXPECT_EQ(keysOf(*minimal.menu()),
              (std::vector<std::string>{"select", "cancel", "unpostpone", "toggle_correct",
                                        "search_content"}));
    // The toggle entry names the state it would set: correct false reads as marking correct, and
    // the full menu with correct true reads as marking wrong. It sits at index 3 in the minimal
    // menu but at 4 in the full one, behind i_forgot.
    EXPECT_EQ(minimal.menu()->actions().at(3)->text(), "Mark answer as correct");
    EXPECT_EQ(all.menu()->actions().at(4)->text(), "Mark answer as wrong");
}

TEST(HistoryCardTrailingTest, EachKeyRunsItsCallback) {
    Calls calls;
    HistoryCardTrailing trailing(calls.fields(true));
    // Triggering in menu order runs search_content before search_cue, so the cue's query is the
    // one left; selectKey then runs the content search by its key.
    for (QAction* action : trailing.menu()->actions()) {
        action->trigger();
    }
    EXPECT_EQ(calls.names,
              (std::vector<std::string>{"select", "cancel", "unpostpone", "i_forgot", "toggle_correct",
                                        "copy_content", "copy_cue", "search", "search"}));
    EXPECT_EQ(calls.query, "dog");
    trailing.selectKey(QStringLiteral("search_content"));
    EXPECT_EQ(calls.query, "Hund");
}

TEST(HistoryCardTrailingTest, KeyOfAnEntryNotShownDoesNothing) {
    Calls calls;
    HistoryCardTrailing trailing(calls.fields(false));
    // Keys of entries left out of the menu, and a key no entry has, call nothing.
    trailing.selectKey(QStringLiteral("i_forgot"));
    trailing.selectKey(QStringLiteral("copy_cue"));
    trailing.selectKey(QStringLiteral("nope"));
    EXPECT_TRUE(calls.names.empty());
}

TEST(HistoryCardTrailingTest, ButtonsShowStateByTooltipAndMenuIsDisabledWhileSelecting) {
    Calls calls;
    HistoryCardTrailingFields input = calls.fields(false);
    input.detailsVisible = true;
    input.selectionActive = true;
    HistoryCardTrailing trailing(std::move(input));
    EXPECT_EQ(trailing.correctnessButton()->toolTip(), "Correct");
    EXPECT_EQ(trailing.detailsButton()->toolTip(), "Hide phrase details");
    EXPECT_EQ(trailing.optionsButton()->toolTip(), "Options");
    EXPECT_FALSE(trailing.optionsButton()->isEnabled());

    trailing.show();
    // Clicks on the correctness and details buttons reach their callbacks directly, without going
    // through the menu.
    QTest::mouseClick(trailing.correctnessButton(), Qt::LeftButton);
    QTest::mouseClick(trailing.detailsButton(), Qt::LeftButton);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"toggle_correct", "toggle_details"}));

    HistoryCardTrailingFields other = calls.fields(false);
    other.correct = false;
    HistoryCardTrailing wrong(std::move(other));
    EXPECT_EQ(wrong.correctnessButton()->toolTip(), "Wrong");
    EXPECT_EQ(wrong.detailsButton()->toolTip(), "Show phrase details");
    EXPECT_TRUE(wrong.optionsButton()->isEnabled());
}

TEST(HistoryCardTrailingTest, NewFieldsShowInPlaceAndTheMenuIsMadeWhenItOpens) {
    Calls calls;
    HistoryCardTrailing trailing(calls.fields(false));
    std::vector<std::vector<std::string>> shownMenus;
    HistoryCardTrailingFields next = calls.fields(true);
    next.correct = false;
    next.detailsVisible = true;
    // showMenu stands in for showing the menu, so the test records which entries the menu held at
    // the moment it opened.
    next.showMenu = [&shownMenus](QMenu* menu, QPoint) { shownMenus.push_back(keysOf(*menu)); };
    QToolButton* correctness = trailing.correctnessButton();
    trailing.setFields(std::move(next));

    // setFields keeps the existing button object and only updates its tooltip.
    EXPECT_EQ(trailing.correctnessButton(), correctness);
    EXPECT_EQ(correctness->toolTip(), "Wrong");
    EXPECT_EQ(trailing.detailsButton()->toolTip(), "Hide phrase details");
    trailing.show();
    QTest::mouseClick(trailing.optionsButton(), Qt::LeftButton);
    ASSERT_EQ(shownMenus.size(), 1U);
    EXPECT_EQ(shownMenus[0],
              (std::vector<std::string>{"select", "cancel", "unpostpone", "i_forgot", "toggle_correct",
                                        "copy_content", "copy_cue", "search_content", "search_cue"}));
    // The menu built at opening follows the new fields, so the toggle text reflects correct false.
    EXPECT_EQ(trailing.menu()->actions().at(4)->text(), "Mark answer as correct");

    // While selecting, the menu neither opens nor takes input.
    HistoryCardTrailingFields selecting = trailing.fields();
    selecting.selectionActive = true;
    trailing.setFields(std::move(selecting));
    // While selecting, openMenu reaches no showMenu, so the count stays at one.
    trailing.openMenu();
    EXPECT_EQ(shownMenus.size(), 1U);
    EXPECT_FALSE(trailing.optionsButton()->isEnabled());
}

TEST(HistoryCardTrailingTest, ACallbackThatReplacesTheFieldsRunsToItsEnd) {
    Calls calls;
    HistoryCardTrailingFields input = calls.fields(false);
    HistoryCardTrailing* self = nullptr;
    int ran = 0;
    // The callback replaces the fields, its own slot included, while it is running; ran reaching 1
    // shows that the rest of its body still ran.
    input.onCancel = [&self, &ran, &calls] {
        self->setFields(calls.fields(false));
        ++ran;
    };
    HistoryCardTrailing trailing(std::move(input));
    // Set after construction and before selectKey can run the callback.
    self = &trailing;
    trailing.selectKey(QStringLiteral("cancel"));
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace mivor::ui
