// The lookup and grep views alone, in a plain widget with its own
// LocalHistory: the one chosen dictionary, the saved grep view and its Back
// entry, the views shown, and the grep anchors taken and found again.

#include "ui/search/search_dict_views.h"

#include "ui/common/local_history.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/grep_search_results.h"

#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The dictionary id used for every choice below; only its use as a key matters.
const std::string kDictionary = "0190a000-0000-7000-8000-00000000dd01";

// Builds one matched line with one match of three characters from start. For example, "to run"
// with start 3 covers "run".
dict::v1::GrepMatchedLine grepMatchedLine(const std::string& text, std::uint32_t start) {
    dict::v1::GrepMatchedLine out;
    out.set_line_text(text);
    auto* match = out.add_grep_matches();
    match->set_start(start);
    match->set_end(start + 3);
    return out;
}

// "run" in articles X ("run fast", "to run") and Y ("run fast").
app::DictGrepResponse grepAnswer() {
    dict::v1::GrepArticle x;
    x.set_article_uuid("art-x");
    x.set_title("X");
    *x.add_grep_matched_lines() = grepMatchedLine("run fast", 0);
    *x.add_grep_matched_lines() = grepMatchedLine("to run", 3);
    dict::v1::GrepArticle y;
    y.set_article_uuid("art-y");
    y.set_title("Y");
    *y.add_grep_matched_lines() = grepMatchedLine("run fast", 0);
    app::DictGrepResponse answer;
    answer.success = true;
    answer.grepResponse.emplace();
    answer.grepResponse->set_dictionary_uuid(kDictionary);
    answer.grepResponse->set_query("run");
    *answer.grepResponse->add_grep_articles() = x;
    *answer.grepResponse->add_grep_articles() = y;
    app::GrepMatchGroup fast;
    fast.lineText = "run fast";
    fast.matches = {grepMatchedLine("run fast", 0).grep_matches(0)};
    fast.articles = {{"art-x", "X"}, {"art-y", "Y"}};
    app::GrepMatchGroup to;
    to.lineText = "to run";
    to.matches = {grepMatchedLine("to run", 3).grep_matches(0)};
    to.articles = {{"art-x", "X"}};
    answer.matchGroups = std::vector<app::GrepMatchGroup>{fast, to};
    answer.sortedGrepArticles = std::vector<dict::v1::GrepArticle>{x, y};
    return answer;
}

class SearchDictViewsTest : public testing::Test {
protected:
    SearchDictViewsTest() {
        // The history is a child of the owner and exists before the views are made.
        m_history = new LocalHistory(&m_owner);
        auto* column = new QVBoxLayout(&m_owner);
        column->setContentsMargins(0, 0, 0, 0);
        m_buttonRow = new QWidget(&m_owner);
        new QHBoxLayout(m_buttonRow);
        m_overlay = new QWidget(&m_owner);
        SearchDictViewsHandlers handlers;
        handlers.onBackToGrep = [this] { ++m_backs; };
        // Records the grouping chosen. With m_rebuildOnChoice set, it also rebuilds the grep view
        // inside the handler, while the key press is still being handled.
        handlers.onGroupingChosen = [this](GrepGrouping grouping) {
            m_chosen = grouping;
            if (m_rebuildOnChoice) {
                // As the screen does, inside the press.
                m_views->setGrouping(grouping);
                m_views->rebuild(false, true, QStringLiteral("run"));
            }
        };
        // The button row and overlay exist before the views take them; the views' widgets are
        // placed in the owner's column afterwards.
        m_views = std::make_unique<SearchDictViews>(m_owner, *m_buttonRow, *m_overlay, std::move(handlers));
        column->addWidget(m_views->lookupView());
        column->addWidget(m_views->grepView());
        column->addWidget(m_buttonRow);
        m_buttonRow->layout()->addWidget(m_views->backToGrepButton());
        m_owner.resize(400, 1600);
    }
    // The views go in the destructor body, while the owner and its child widgets still exist.
    ~SearchDictViewsTest() override { m_views.reset(); }

    // The grep answered and shown, as the screen shows it.
    void showGrep(GrepGrouping grouping = GrepGrouping::byMatch) {
        m_views->chooseGrep(kDictionary);
        m_views->startGrep();
        m_views->grepAnswered(grepAnswer());
        m_views->setGrouping(grouping);
        m_views->grepView()->show();
        m_views->rebuild(false, true, QStringLiteral("run"));
        m_owner.show();
        test::settle();
    }

    QWidget m_owner;
    LocalHistory* m_history = nullptr;
    QWidget* m_buttonRow = nullptr;
    QWidget* m_overlay = nullptr;
    int m_backs = 0;
    std::optional<GrepGrouping> m_chosen;
    bool m_rebuildOnChoice = false;
    std::unique_ptr<SearchDictViews> m_views;
};

TEST_F(SearchDictViewsTest, AtMostOneDictionaryIsChosen) {
    m_views->chooseLookup("a");
    EXPECT_EQ(m_views->source(), SearchSourceKey::lookup("a"));
    m_views->chooseGrep("b");
    // Choosing a grep clears the lookup dictionary, and choosing a lookup clears the grep one.
    EXPECT_EQ(m_views->lookupDictionaryUuid(), std::nullopt);
    EXPECT_EQ(m_views->source(), SearchSourceKey::grep("b"));
    m_views->chooseLookup("a");
    EXPECT_EQ(m_views->grepDictionaryUuid(), std::nullopt);
    m_views->chooseDeck();
    EXPECT_EQ(m_views->source(), SearchSourceKey::deck());
}

TEST_F(SearchDictViewsTest, ASavedGrepViewHoldsOneBackEntryThatAsksForItBack) {
    // Before any grep is shown, nothing is saved and no Back entry is made.
    EXPECT_FALSE(m_views->saveGrepView(kDictionary, "run", 40));
    EXPECT_TRUE(m_history->isEmpty());

    showGrep();
    ASSERT_TRUE(m_views->saveGrepView(kDictionary, "run", 40));
    ASSERT_TRUE(m_views->saveGrepView(kDictionary, "run", 80));
    // A single pop empties the history, so the second save did not add a second entry. That pop
    // asks for the grep view back exactly once.
    EXPECT_TRUE(m_history->popEntry());
    EXPECT_EQ(m_backs, 1);
    EXPECT_TRUE(m_history->isEmpty());

    // Dropped: the entry goes without asking for anything.
    ASSERT_TRUE(m_views->saveGrepView(kDictionary, "run", 40));
    // Dropping removes the entry without calling onBackToGrep, so m_backs stays at 1.
    m_views->dropSavedGrepView();
    EXPECT_FALSE(m_views->hasSavedGrepView());
    EXPECT_TRUE(m_history->isEmpty());
    EXPECT_EQ(m_backs, 1);
}

TEST_F(SearchDictViewsTest, RestoringTheSavedViewShowsItsGrepAndLeavesTheArticle) {
    showGrep(GrepGrouping::byArticle);
    const HighlightedLines lines = m_views->matchedLinesOf("art-x");
    ASSERT_NE(lines, nullptr);
    // Article X has two matched lines, "run fast" and "to run"; an unknown article gives null.
    EXPECT_EQ(lines->size(), 2U);
    EXPECT_EQ(m_views->matchedLinesOf("art-z"), nullptr);
    ASSERT_TRUE(m_views->saveGrepView(kDictionary, "run", 120));
    m_views->chooseLookup(kDictionary);
    m_views->startArticleLookup(" X ", "art-x", "to run", lines);
    m_views->setGrouping(GrepGrouping::byMatch);
    // The lookup query is the title with its surrounding spaces trimmed.
    EXPECT_EQ(m_views->lookupQuery(), "X");

    const std::optional<SavedGrepView> view = m_views->restoreSavedGrepView();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->query, "run");
    EXPECT_EQ(view->scrollOffset, 120);
    EXPECT_EQ(m_views->source(), SearchSourceKey::grep(kDictionary));
    // Restoring brings back the grouping in force when the view was saved, not the byMatch set
    // since.
    EXPECT_EQ(m_views->grouping(), GrepGrouping::byArticle);
    EXPECT_TRUE(m_views->grepResult().has_value());
    EXPECT_TRUE(m_views->isGrepDone());
    EXPECT_FALSE(m_views->lookupStarted());
    EXPECT_EQ(m_views->lookupArticleUuid(), std::nullopt);
    // Restoring uses up the saved view and its Back entry, so a second restore gives nothing.
    EXPECT_FALSE(m_views->hasSavedGrepView());
    EXPECT_TRUE(m_history->isEmpty());
    EXPECT_FALSE(m_views->restoreSavedGrepView().has_value());
}

struct BackButtonRow {
    const char* name;
    bool lookupMode;
    bool saved;
    bool shown;

    friend void PrintTo(const BackButtonRow& row, std::ostream* os) { *os << row.name; }
};

class SearchBackButtonTest : public SearchDictViewsTest, public testing::WithParamInterface<BackButtonRow> {};

TEST_P(SearchBackButtonTest, BackToGrepShowsOnlyInLookupModeWithASavedView) {
    const BackButtonRow& row = GetParam();
    showGrep();
    if (row.saved) {
        ASSERT_TRUE(m_views->saveGrepView(kDictionary, "run", 0));
    }
    if (row.lookupMode) {
        m_views->chooseLookup(kDictionary);
    }
    // The first flag is lookup mode and the second shows the grep view, always opposite here.
    m_views->rebuild(row.lookupMode, !row.lookupMode, QStringLiteral("run"));
    // isVisibleTo checks visibility relative to the owner.
    EXPECT_EQ(m_views->backToGrepButton()->isVisibleTo(&m_owner), row.shown);
}

// Only a lookup with a saved grep view shows the button.
INSTANTIATE_TEST_SUITE_P(Modes, SearchBackButtonTest,
                         testing::Values(BackButtonRow{"lookupWithSavedView", true, true, true},
                                         BackButtonRow{"lookupWithout", true, false, false},
                                         BackButtonRow{"grepWithSavedView", false, true, false}),
                         [](const testing::TestParamInfo<BackButtonRow>& row) { return row.param.name; });

TEST_F(SearchDictViewsTest, TheGrepCardsFollowTheAnswerAndTheGrouping) {
    showGrep();
    ASSERT_NE(m_views->grepCards(), nullptr);
    EXPECT_EQ(m_views->grepCards()->cards().size(), 2U);
    m_views->setGrouping(GrepGrouping::byArticle);
    m_views->rebuild(false, true, QStringLiteral("run"));
    ASSERT_NE(m_views->grepCards(), nullptr);
    EXPECT_EQ(m_views->grepCards()->cards().size(), 2U);
    // With an answer in hand there is no failure label.
    EXPECT_EQ(m_views->grepFailureLabel(), nullptr);

    // With both flags false, the header and cards are removed.
    m_views->rebuild(false, false, QStringLiteral("run"));
    EXPECT_EQ(m_views->grepHeader(), nullptr);
    EXPECT_EQ(m_views->grepCards(), nullptr);

    // Loading: the header alone.
    m_views->startGrep();
    m_views->rebuild(false, true, QStringLiteral("run"));
    EXPECT_NE(m_views->grepHeader(), nullptr);
    EXPECT_EQ(m_views->grepCards(), nullptr);
}

TEST_F(SearchDictViewsTest, AFailedGrepShowsTheServicesTextAsPlainText) {
    m_views->chooseGrep(kDictionary);
    m_views->startGrep();
    app::DictGrepResponse refused;
    refused.success = false;
    refused.error = "<b>Too many matches</b>";
    m_views->grepAnswered(refused);
    m_views->rebuild(false, true, QStringLiteral("run"));
    ASSERT_NE(m_views->grepFailureLabel(), nullptr);
    EXPECT_EQ(m_views->grepFailureLabel()->text(), QStringLiteral("<b>Too many matches</b>"));
    // The error text is shown as plain text: its tags stay literal characters and are not
    // rendered.
    EXPECT_EQ(m_views->grepFailureLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(m_views->grepResult().has_value());

    m_views->startGrep();
    // A failure with no answer shows the fixed message below.
    m_views->grepFailed();
    m_views->rebuild(false, true, QStringLiteral("run"));
    ASSERT_NE(m_views->grepFailureLabel(), nullptr);
    EXPECT_EQ(m_views->grepFailureLabel()->text(), QStringLiteral("Search failed. Please try again"));
}

TEST_F(SearchDictViewsTest, AGrepAnchorTakenAtACardFindsThatCardByItsKey) {
    showGrep();
    const std::vector<QLabel*>& cards = m_views->grepCards()->cards();
    ASSERT_EQ(cards.size(), 2U);
    // Each card list entry is a label, and its parent is the card whose box is measured.
    QWidget* second = cards[1]->parentWidget();
    const int top = second->mapTo(&m_owner, QPoint()).y();
    // The point is halfway down the second card, well inside it.
    const GrepListScrollAnchor taken = m_views->grepAnchorAt(&m_owner, top + second->height() / 2);
    EXPECT_EQ(taken.anchorIndex, 1);
    EXPECT_EQ(taken.anchorKey, std::optional<std::string>("to run"));
    EXPECT_EQ(taken.grouping, GrepGrouping::byMatch);

    // The key wins over a stale index.
    GrepListScrollAnchor stale = taken;
    stale.anchorIndex = 0;
    stale.fractionIntoAnchor = 0.0;
    // With fraction 0, the offset is the found card's top.
    EXPECT_EQ(m_views->grepAnchorOffset(stale, &m_owner), std::optional<int>(top));
    // Off the page nothing is found.
    QWidget elsewhere;
    // Against another widget the card cannot be mapped, so no offset results.
    EXPECT_EQ(m_views->grepAnchorOffset(stale, &elsewhere), std::nullopt);
}

TEST_F(SearchDictViewsTest, ALookupAnswerOpensWhereItWasLeftWithTheGrepsLines) {
    m_views->chooseLookup(kDictionary);
    m_views->startLookup("run");
    EXPECT_TRUE(m_views->lookupStarted());
    app::DictLookupResponse answer;
    answer.success = true;
    dict::v1::ArticleList list;
    list.add_articles()->set_article_uuid("art-run");
    // One article list, holding "art-run", is filed under the query "run".
    answer.articles.emplace().emplace_back("run", list);
    GrepAux aux;
    aux.matchedLines = {grepMatchedLine("run fast", 0)};
    // The lookup answer comes with a scroll position to open at and the grep's matched lines.
    m_views->lookupAnswered(answer, ArticleScrollPosition{3, 0.5, 0.0}, aux);
    ASSERT_TRUE(m_views->lookupArticle().has_value());
    EXPECT_EQ(m_views->lookupArticle()->article_uuid(), "art-run");
    EXPECT_FALSE(m_views->isLookupLoading());
    EXPECT_FALSE(m_views->isLookupFailed());

    m_views->clearLookupAnswer();
    // Clearing the answer also clears the started state.
    EXPECT_FALSE(m_views->lookupStarted());
    m_views->startLookup("walk");
    m_views->lookupFailed();
    EXPECT_TRUE(m_views->isLookupFailed());
    // A failed lookup still counts as started.
    EXPECT_TRUE(m_views->lookupStarted());
}

// The grouping switch is made anew with the grep view at each choice: the
// switch chosen by key keeps the keyboard in the new view, and so does a
// focused switch the view is made anew around; the next Tab goes on from
// it.
struct GroupingKeyRow {
    const char* name;
    const char* button;
    Qt::Key key;
    GrepGrouping chosen;
    friend void PrintTo(const GroupingKeyRow& row, std::ostream* os) { *os << row.name; }
};

class SearchGroupingKeyTest : public SearchDictViewsTest, public testing::WithParamInterface<GroupingKeyRow> {};

TEST_P(SearchGroupingKeyTest, TheSwitchPressedKeepsTheFocusInTheViewMadeAnew) {
    const GroupingKeyRow& row = GetParam();
    // Each choice now rebuilds the view, so the header's buttons are replaced while the key is
    // handled.
    m_rebuildOnChoice = true;
    showGrep();
    m_owner.activateWindow();
    // Focus only moves within an active window, so the test stops if activation never comes.
    ASSERT_TRUE(test::waitUntilActive(m_owner));
    // The button is found by object name at each call, because every rebuild makes a new header.
    const auto button = [this, &row] {
        return m_views->grepHeader()->findChild<QPushButton*>(QString::fromLatin1(row.button));
    };
    // Used in failure messages: the focused widget's object name, or "nothing".
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    ASSERT_NE(button(), nullptr);
    // Keyboard focus, as if reached by Tab.
    button()->setFocus(Qt::TabFocusReason);
    test::settle();
    QTest::keyClick(button(), row.key);
    test::settle();
    ASSERT_EQ(m_chosen, row.chosen);
    ASSERT_EQ(m_views->grouping(), row.chosen);
    // After the rebuild made inside the press, focus rests on the new button with the same name.
    EXPECT_EQ(QApplication::focusWidget(), button()) << name(QApplication::focusWidget());
    // A rebuild from outside the press must also leave focus on the new button.
    m_views->rebuild(false, true, QStringLiteral("run"));
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), button()) << name(QApplication::focusWidget());
}

// The view starts grouped by match, so the second row presses the switch already in force and
// still expects the choice to be reported.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchGroupingKeyTest,
    testing::Values(GroupingKeyRow{"ByArticleBySpace", "grep_by_article", Qt::Key_Space, GrepGrouping::byArticle},
                    GroupingKeyRow{"ByMatchAgainBySpace", "grep_by_match", Qt::Key_Space, GrepGrouping::byMatch}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
