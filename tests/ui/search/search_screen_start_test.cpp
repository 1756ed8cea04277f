// The search screen while its decks load: what the user types and an
// Enter pressed meanwhile act once the deck is known, the deck's last
// search never replaces the typed query, and the query field stays where
// it is when the deck row arrives.

#include "ui/search/search_screen.h"

#include "ui/decks_common/deck_dropdown.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"

#include "../support/timed_input.h"
#include "search_screen_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QSize>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

// How Enter is pressed while the decks load.
enum class Enter { none, once, threeTimes, held };

struct StartRow {
    const char* name;
    // Typed while the decks load; empty: nothing.
    QString typed;
    Enter enter;
    // The typed query's 300 ms pause ends before the decks arrive.
    bool pauseEndsFirst;
    // What the field holds and the screen searched once the decks came.
    QString field;
    std::vector<std::string> searched;
};

std::ostream& operator<<(std::ostream& out, const StartRow& row) {
    return out << row.name;
}

// D1's last search is "cat 3"; the decks are held until the test lets
// them go.
class SearchStartTest : public SearchRecordingTest, public testing::WithParamInterface<StartRow> {
protected:
    SearchStartTest() {
        m_world.latestSearchQuery[kD1] = {"cat 3", ""};
        m_hold = is<app::DeckGetAllRequest>;
    }

    void releaseDecks() {
        m_hold = nullptr;
        release(is<app::DeckGetAllRequest>);
    }

    void pressEnter(Enter how) {
        QLineEdit* field = screen().form()->field();
        switch (how) {
            case Enter::none:
                break;
            case Enter::once:
                QTest::keyClick(field, Qt::Key_Return);
                break;
            case Enter::threeTimes:
                for (int i = 0; i < 3; ++i) {
                    QTest::keyClick(field, Qt::Key_Return);
                    settle();
                }
                break;
            case Enter::held:
                m_window->scope()->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(m_window->scope(), test::kUiWaitMs));
                field->setFocus();
                test::holdKeyAt(Qt::Key_Return, 10'000, 1000ms, [](ulong) { test::settle(); },
                                test::Repeats::unmarkedAsOnX11, 500ms, 33ms, test::Delivery::asWindowSystem);
                break;
        }
        settle();
    }

    std::vector<std::string> searchedQueries() const {
        std::vector<std::string> queries;
        for (const auto& search : sent<app::SearchPhrasesRequest>()) {
            queries.push_back(search.query);
        }
        return queries;
    }

    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(SearchStartTest, WhatWasTypedWhileTheDecksLoadedActsOnceThen) {
    const StartRow& row = GetParam();
    SearchScreen& shown = open();
    ASSERT_FALSE(shown.selectedDeckUuid().has_value());
    if (!row.typed.isEmpty()) {
        keys(row.typed);
    }
    pressEnter(row.enter);
    if (row.pauseEndsFirst) {
        advance(300ms);
    }
    EXPECT_TRUE(sent<app::SearchPhrasesRequest>().empty());

    releaseDecks();
    advance(300ms);
    EXPECT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.form()->field()->text(), row.field);
    EXPECT_EQ(searchedQueries(), row.searched);
    EXPECT_EQ(shownContents(), row.searched);
    if (row.typed.isEmpty()) {
        return;
    }
    // Recorded once, as a query typed with the deck known is: at the Enter,
    // else after five quiet seconds.
    advance(5s);
    ASSERT_EQ(m_world.historyItems.size(), 1U);
    EXPECT_EQ(m_world.historyItems[0].content, row.typed.toStdString());
    ASSERT_EQ(records("deck").size(), 1U);
    EXPECT_EQ(records("deck")[0].query, row.typed.toStdString());
    EXPECT_EQ(count<app::GetLatestSearchQueryRequest>(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    DecksHeld, SearchStartTest,
    testing::Values(StartRow{"NothingTypedShowsTheLastSearch", "", Enter::none, true, "cat 3", {"cat 3"}},
                    StartRow{"TypedItsPauseOver", "dog", Enter::none, true, "dog", {"dog"}},
                    StartRow{"TypedWithinItsPause", "dog", Enter::none, false, "dog", {"dog"}},
                    StartRow{"TypedAndEnter", "dog", Enter::once, false, "dog", {"dog"}},
                    StartRow{"TypedAndThreeEnters", "dog", Enter::threeTimes, true, "dog", {"dog"}},
                    StartRow{"TypedAndEnterHeld", "dog", Enter::held, false, "dog", {"dog"}}),
    [](const testing::TestParamInfo<StartRow>& row) { return std::string(row.param.name); });

TEST_F(SearchStartTest, AnInitialQueryIsSearchedWithoutTheLastSearch) {
    m_hold = nullptr;
    open();
    ASSERT_EQ(count<app::GetLatestSearchQueryRequest>(), 1U);
    m_hold = is<app::DeckGetAllRequest>;
    startGuarded(SearchScreen::navigateTo(m_navigator, dependencies(std::string("cat 1"))), "test", "push");
    m_navigator->finishTransition();
    settle();
    SearchScreen& pushed = screen();
    ASSERT_FALSE(pushed.selectedDeckUuid().has_value());

    releaseDecks();
    EXPECT_EQ(pushed.form()->field()->text(), QStringLiteral("cat 1"));
    EXPECT_EQ(shownContents(), std::vector<std::string>{"cat 1"});
    EXPECT_EQ(count<app::GetLatestSearchQueryRequest>(), 1U);
}

// The gear pressed while the decks, the options and the deck's dictionary
// order load opens the dialog once they are known, with the saved options
// and the deck's dictionaries, not the defaults and "none"; closed
// unchanged, it saves nothing over the saved options.
TEST_F(SearchStartTest, TheGearPressedWhileLoadingOpensTheOptionsInForceOnceKnown) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    m_world.searchOptions = defaultSearchOptions().copyWith({.mode = db::SearchMode::regex});
    m_hold = [](const app::ToWorker& request) {
        return request.holds<app::DeckGetAllRequest>() || request.holds<app::GetDictionaryOrderRequest>();
    };
    SearchScreen& shown = open();
    auto* gear = shown.sourceSlider()->findChild<QAbstractButton*>(QStringLiteral("searchOptionsGear"));
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.optionsDialog(), nullptr);

    release(is<app::DeckGetAllRequest>);
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.optionsDialog(), nullptr);

    m_hold = nullptr;
    release(is<app::GetDictionaryOrderRequest>);
    SearchOptionsDialog* dialog = shown.optionsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->segment(QStringLiteral("mode_regex"))->isChecked());
    ASSERT_NE(dialog->dictionaryList(), nullptr);
    EXPECT_EQ(dialog->dictionaryList()->count(), 1);
    dialog->closeButton()->click();
    settle();
    EXPECT_EQ(shown.optionsDialog(), nullptr);
    EXPECT_EQ(count<app::SearchOptionsSaveRequest>(), 0U);
    EXPECT_EQ(shown.options().mode, db::SearchMode::regex);
}

// The deck row keeps its room while the decks load: a click aimed at the
// field meanwhile lands on it after they came.
TEST_F(SearchStartTest, TheFieldStaysInPlaceWhenTheDeckRowArrives) {
    // No last search: the field stays empty, without its clear button.
    m_world.latestSearchQuery.clear();
    SearchScreen& shown = open();
    QLineEdit* field = shown.form()->field();
    ASSERT_TRUE(shown.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());
    const QPoint loadingAt = field->mapTo(&shown, QPoint(0, 0));
    const QSize loadingSize = field->size();

    releaseDecks();
    ASSERT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Deutsch"));
    const QPoint at = field->mapTo(&shown, QPoint(0, 0));
    EXPECT_EQ(at.x(), loadingAt.x());
    EXPECT_EQ(at.y(), loadingAt.y());
    EXPECT_EQ(field->width(), loadingSize.width());
    EXPECT_EQ(field->height(), loadingSize.height());
}

}  // namespace
}  // namespace mivor::ui::search_test
