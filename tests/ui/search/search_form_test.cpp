/*
 * Drives the search form and the search options dialog through real key clicks, button clicks and
 * model moves, with a manual timer source standing in for time. Each handler the form is built
 * with appends its own name to a shared list, so a test reads which handlers ran, in what order
 * and how often. The form tests cover the 300 ms debounce, what Enter does, which changes arm no
 * timer, the history button and the invalid-query colour. The dialog tests check that option
 * segments, row drags and resets each report through their handler, and what the dialog builds
 * when it has no dictionaries.
 */
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"

#include "../common/manual_ui_timers.h"
#include "../support/settle.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

class SearchFormTest : public testing::Test {
protected:
    // The three handlers are, in order, the debounced search, the explicit submit and the history
    // request. Each records a fixed word, so expectations compare plain word lists.
    SearchFormTest()
        : m_form(SearchFormHandlers{[this] { m_calls.push_back("search"); },
                                    [this] { m_calls.push_back("explicit"); },
                                    [this] { m_calls.push_back("history"); }},
                 &m_timers) {
        // Showing the form, focusing the field and settling come first, so key clicks reach the
        // field and the focus check after Enter has a focus to compare against.
        m_form.show();
        m_form.field()->setFocus();
        test::settle();
    }

    test::ManualUiTimers m_timers;
    std::vector<std::string> m_calls;
    SearchForm m_form;
};

// The three keys arrive with no virtual time between them, so the search is due 300 ms after the
// last one. At 299 ms nothing has run, at 300 ms exactly one search runs, and a further second
// adds none.
TEST_F(SearchFormTest, QuickKeysSearchOnce300msAfterTheLast) {
    QTest::keyClicks(m_form.field(), "kat");
    m_timers.advance(299ms);
    EXPECT_TRUE(m_calls.empty());
    m_timers.advance(1ms);
    EXPECT_EQ(m_calls, std::vector<std::string>{"search"});
    m_timers.advance(1s);
    EXPECT_EQ(m_calls.size(), 1U);
}

TEST_F(SearchFormTest, EnterSubmitsAtOnceKeepsFocusAndCancelsTheTimer) {
    QTest::keyClicks(m_form.field(), "ka");
    // Enter calls the explicit handler and then the search, in that order. The debounce armed by
    // "ka" never fires afterwards, so the count stays at two.
    QTest::keyClick(m_form.field(), Qt::Key_Return);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"explicit", "search"}));
    m_timers.advance(1s);
    EXPECT_EQ(m_calls.size(), 2U);
    EXPECT_EQ(m_form.focusWidget(), m_form.field());
}

// Every change here comes from the program, not the keyboard, so none of them arm the debounce.
// Decapitalising turns "Kat " into "kat", lowering the first letter and dropping the trailing
// space. The clear button shows only while there is text.
TEST_F(SearchFormTest, ProgramChangesStartNoTimer) {
    m_form.field()->setText("Kat ");
    EXPECT_FALSE(m_form.isDebouncing());
    EXPECT_TRUE(m_form.clearButton()->isVisible());
    m_form.decapitalise();
    EXPECT_EQ(m_form.field()->text(), QStringLiteral("kat"));
    m_form.clearButton()->click();
    EXPECT_TRUE(m_form.field()->text().isEmpty());
    EXPECT_FALSE(m_form.clearButton()->isVisible());
    m_form.field()->setText("x");
    m_form.clear();
    m_timers.advance(1s);
    EXPECT_TRUE(m_calls.empty());
}

// The history button stays disabled until a deck UUID is set. An invalid query is drawn red by
// putting "#d32f2f" into the field's style sheet, and marking the query valid again removes it.
TEST_F(SearchFormTest, HistoryNeedsADeckAndInvalidDrawsRed) {
    EXPECT_FALSE(m_form.historyButton()->isEnabled());
    m_form.setDeckUuid(std::string("D"));
    ASSERT_TRUE(m_form.historyButton()->isEnabled());
    m_form.historyButton()->click();
    EXPECT_EQ(m_calls, std::vector<std::string>{"history"});
    m_form.setQueryInvalid(true);
    EXPECT_TRUE(m_form.field()->styleSheet().contains(QStringLiteral("#d32f2f")));
    m_form.setQueryInvalid(false);
    EXPECT_FALSE(m_form.field()->styleSheet().contains(QStringLiteral("#d32f2f")));
}

// --- The options dialog on its own --------------------------------------------

dict::v1::Dictionary formDictionary(const std::string& uuid, const std::string& name) {
    // Every dictionary made here reads deu to eng. Only the UUID and the name tell two of them
    // apart.
    dict::v1::Dictionary out;
    out.set_dictionary_uuid(uuid);
    out.set_name(name);
    out.set_source_language("deu");
    out.set_target_language("eng");
    return out;
}

// Reduces a list to its UUIDs in order, so a reported order compares as a plain string list.
std::vector<std::string> dictionaryUuids(const std::vector<dict::v1::Dictionary>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) {
        out.push_back(d.dictionary_uuid());
    }
    return out;
}

// Each segment click reports the whole options with just one field changed. The first click sets
// mode to substr and leaves field at its default. Dragged rows report the list's final order once
// the move is done.
TEST(SearchOptionsDialogTest, SegmentsChangeOneFieldAndDragsReportTheFinalOrder) {
    std::vector<db::SearchOptions> options;
    std::vector<std::vector<std::string>> orders;
    int resets = 0;
    SearchOptionsDialog dialog(
        db::SearchOptions{}, {formDictionary("A", "Alpha"), formDictionary("B", "Beta"), formDictionary("C", "Gamma")},
        SearchOptionsDialogHandlers{
            [&](const db::SearchOptions& o) { options.push_back(o); },
            [&](const std::vector<dict::v1::Dictionary>& l) { orders.push_back(dictionaryUuids(l)); },
            [&] { ++resets; }});
    dialog.segment(QStringLiteral("mode_substr"))->click();
    ASSERT_EQ(options.size(), 1U);
    EXPECT_EQ(options[0].mode, db::SearchMode::substr);
    EXPECT_EQ(options[0].field, db::SearchOptions{}.field);
    dialog.segment(QStringLiteral("sort_lastAnswer"))->click();
    EXPECT_EQ(options.back().sortField, db::SearchSortField::lastAnswer);

    QAbstractItemModel* model = dialog.dictionaryList()->model();
    // In place: nothing.
    model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 1);
    EXPECT_TRUE(orders.empty());
    // The first down to the end: the model's destination is one past it.
    ASSERT_TRUE(model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    ASSERT_EQ(orders.size(), 1U);
    EXPECT_EQ(orders[0], (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(dictionaryUuids(dialog.dictionaries()), orders[0]);

    // The reset calls its handler once and shows the original order A, B, C again. Reverting
    // replaces the list with exactly the given two dictionaries.
    dialog.resetOrder();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(dictionaryUuids(dialog.dictionaries()), (std::vector<std::string>{"A", "B", "C"}));
    dialog.revertDictionaries({formDictionary("C", "Gamma"), formDictionary("A", "Alpha")});
    EXPECT_EQ(dialog.dictionaryList()->count(), 2);
}

TEST(SearchOptionsDialogTest, NoDictionariesShowsTheNoteAndNoReset) {
    // An empty dictionary list builds neither the list nor the reset button, so both getters
    // return null. A child named "no_dictionaries" takes their place, and empty handlers are
    // enough here.
    SearchOptionsDialog dialog(db::SearchOptions{}, {}, {});
    EXPECT_EQ(dialog.dictionaryList(), nullptr);
    EXPECT_EQ(dialog.resetButton(), nullptr);
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("no_dictionaries")), nullptr);
}

}  // namespace
}  // namespace mivor::ui
