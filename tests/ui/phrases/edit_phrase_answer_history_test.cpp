// The answers table: ordinals, streaks with the marks applied, gaps from the
// recorded answers only, which controls can be used, and the table as the
// keyboard walks it: one Tab stop, the cell it stands on, the cell scrolled
// into view, a held key that marks once.

#include "ui/phrases/edit_phrase_answer_history.h"

#include "core/utc_time.h"

#include "../support/settle.h"
#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Creation time passed to every setData; each answer time below is an offset from it.
constexpr core::UtcMicros kT0 = 1'717'000'000'000'000;
constexpr std::int64_t kMinute = core::kMicrosPerMinute;

// Holds the timestamps that reached the toggle and delete actions, in the order of the presses, so
// a test can see which answer a press hit.
struct PressRecorder {
    std::vector<core::UtcMicros> toggled;
    std::vector<core::UtcMicros> deleted;
};

class AnswerTableTest : public ::testing::Test {
protected:
    // The first action is the toggle and the second the delete; each only records the timestamp of
    // the answer it was given.
    AnswerTableTest()
        : table(AnswerHistoryActions{[this](const core::Answer& a) { recorder.toggled.push_back(a.timestamp); },
                                     [this](const core::Answer& a) { recorder.deleted.push_back(a.timestamp); }}) {}

    // Correct, wrong, correct: a day apart.
    std::vector<core::Answer> threeAnswers() const {
        return {core::Answer(kT0 + 1 * core::kMicrosPerDay, true), core::Answer(kT0 + 2 * core::kMicrosPerDay, false),
                core::Answer(kT0 + 3 * core::kMicrosPerDay, true)};
    }

    // Display text of one cell.
    QString cell(int row, AnswerHistoryModel::Column column) const {
        return table.model()->index(row, column).data().toString();
    }
    // Rows are read top to bottom, so the newest answer comes first.
    QStringList column(AnswerHistoryModel::Column which) const {
        QStringList cells;
        for (int row = 0; row < table.model()->rowCount(); ++row) {
            cells << cell(row, which);
        }
        return cells;
    }
    bool enabled(int row, AnswerHistoryModel::Column which) const {
        return table.model()->index(row, which).data(AnswerHistoryModel::kEnabledRole).toBool();
    }

    // Declared before the table, so it is built first and destroyed after it, and the actions
    // never write into a recorder that is gone.
    PressRecorder recorder;
    EditPhraseAnswerHistory table;
};

TEST_F(AnswerTableTest, NewestFirstWithStreaksThatFollowTheMarks) {
    const auto answers = threeAnswers();
    // The arguments are the answers, the creation time, the toggled timestamps, the deleted
    // timestamps and the busy flag.
    table.setData(answers, kT0, {}, {}, false);
    // Rows run newest first: oldest correct gives 1, the middle wrong one gives 0, the newest
    // correct gives 1, so the column reads 1, 0, 1.
    EXPECT_EQ(column(AnswerHistoryModel::number), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"1", "0", "1"}));
    // Kept so the gaps can be compared after the deletion below.
    const QStringList gaps = column(AnswerHistoryModel::dt);

    // The middle (wrong) answer deleted: the streak runs past it, the gaps stay.
    table.setData(answers, kT0, {}, {answers[1].timestamp}, false);
    // With the wrong answer skipped, oldest 1 and newest 2; the deleted row shows a dash instead
    // of a streak.
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"2", QStringLiteral("\u2014"), "1"}));
    EXPECT_EQ(column(AnswerHistoryModel::dt), gaps);
    EXPECT_TRUE(table.model()->index(1, AnswerHistoryModel::number).data(Qt::FontRole).value<QFont>().strikeOut());

    // The oldest toggled to wrong: a red cross and every streak after it.
    table.setData(answers, kT0, {answers[0].timestamp}, {}, false);
    // The oldest (row 2) now counts as wrong, giving 0, the middle stays 0, the newest is 1:
    // newest first that is 1, 0, 0.
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"1", "0", "0"}));
    EXPECT_FALSE(table.model()->index(2, AnswerHistoryModel::correctness).data(AnswerHistoryModel::kCorrectRole).toBool());
    EXPECT_EQ(table.model()->index(2, AnswerHistoryModel::correctness).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Wrong \u2014 tap to mark correct"));
}

TEST_F(AnswerTableTest, ADeletedAnswerCannotBeToggledButCanBeUndeleted) {
    const auto answers = threeAnswers();
    // The oldest toggled then deleted: grey, not toggleable.
    table.setData(answers, kT0, {answers[0].timestamp}, {answers[0].timestamp}, false);
    // The deleted flag is read from column 0 of the oldest's row.
    EXPECT_TRUE(table.model()->index(2, 0).data(AnswerHistoryModel::kDeletedRole).toBool());
    EXPECT_FALSE(enabled(2, AnswerHistoryModel::correctness));
    EXPECT_TRUE(enabled(2, AnswerHistoryModel::deletion));
    EXPECT_EQ(cell(2, AnswerHistoryModel::deletion), QStringLiteral("Undelete"));
    EXPECT_EQ(cell(1, AnswerHistoryModel::deletion), QStringLiteral("Delete"));
    // The disabled toggle reaches no action; the delete press still goes through, and the newest
    // row's toggle passes answers[2].
    table.press(2, AnswerHistoryModel::correctness);
    EXPECT_TRUE(recorder.toggled.empty());
    table.press(2, AnswerHistoryModel::deletion);
    EXPECT_EQ(recorder.deleted, std::vector<core::UtcMicros>{answers[0].timestamp});
    table.press(0, AnswerHistoryModel::correctness);
    EXPECT_EQ(recorder.toggled, std::vector<core::UtcMicros>{answers[2].timestamp});
}

TEST_F(AnswerTableTest, BusyDisablesEveryControl) {
    // Busy set to true.
    table.setData(threeAnswers(), kT0, {}, {}, true);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(enabled(row, AnswerHistoryModel::correctness));
        EXPECT_FALSE(enabled(row, AnswerHistoryModel::deletion));
        // Presses while busy must reach neither action.
        table.press(row, AnswerHistoryModel::correctness);
        table.press(row, AnswerHistoryModel::deletion);
    }
    EXPECT_TRUE(recorder.toggled.empty());
    EXPECT_TRUE(recorder.deleted.empty());
}

TEST_F(AnswerTableTest, NoAnswersShowsTheEmptyText) {
    table.setData({}, kT0, {}, {}, false);
    EXPECT_EQ(table.model()->rowCount(), 0);
    // With no rows the view itself is hidden.
    EXPECT_TRUE(table.view()->isHidden());
}

// The sideways bar is always shown under the rows, whether the columns fit
// or not, and the table stays as tall as its rows plus the bar.
TEST_F(AnswerTableTest, TheSidewaysBarAlwaysShowsUnderTheRows) {
    table.setData(threeAnswers(), kT0, {}, {}, false);
    table.resize(1600, 400);
    table.show();
    test::settle();
    QTableView* view = table.view();
    QScrollBar* bar = view->horizontalScrollBar();
    // Height measured at the wide size, where the columns fit, is the height every later width
    // must keep.
    const int fitted = view->height();
    // Wide, then narrow, then wide again, so the bar and the height are checked both ways and
    // after coming back.
    for (const int width : {1600, 240, 1600}) {
        SCOPED_TRACE(width);
        table.resize(width, 400);
        test::settle();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->height(), 0);
        EXPECT_EQ(view->height(), fitted);
        // The last row's bottom, mapped into view coordinates, must not lie below the bar's top:
        // the bar never covers a row.
        const QRect lastRow = view->visualRect(view->model()->index(2, 0));
        EXPECT_LE(view->viewport()->mapTo(view, lastRow.bottomLeft()).y(),
                  bar->mapTo(view, QPoint(0, 0)).y());
    }
}

// Where the keyboard stands when the table takes the focus or its rows are
// replaced: the cell the user was last on while its answer is shown, else
// the newest answer's correctness cell.
TEST(AnswerTableCurrentCellTest, TheLastCellWhileItsAnswerIsShownElseTheNewestCorrectness) {
    // Times one microsecond apart; only their order and identity matter here.
    const std::vector<core::Answer> three = {core::Answer(kT0 + 1, true), core::Answer(kT0 + 2, false),
                                             core::Answer(kT0 + 3, true)};
    struct Case {
        const char* name;
        std::vector<core::Answer> answers;
        std::optional<AnswerCell> last;
        std::optional<AnswerCellAt> expected;
    };
    // The last cell is named by timestamp and column, the expected one by row and column; kT0 + 1
    // is the oldest, so it sits in row 2.
    const std::vector<Case> cases{
        {"no answers", {}, AnswerCell{kT0 + 1, AnswerHistoryModel::deletion}, std::nullopt},
        {"never on the table", three, std::nullopt, AnswerCellAt{0, AnswerHistoryModel::correctness}},
        {"on the oldest's Delete", three, AnswerCell{kT0 + 1, AnswerHistoryModel::deletion},
         AnswerCellAt{2, AnswerHistoryModel::deletion}},
        {"on a date cell", three, AnswerCell{kT0 + 2, AnswerHistoryModel::date},
         AnswerCellAt{1, AnswerHistoryModel::date}},
        {"its answer gone (deleted and saved)", {three[0], three[2]}, AnswerCell{kT0 + 2, AnswerHistoryModel::deletion},
         AnswerCellAt{0, AnswerHistoryModel::correctness}},
        {"a newer answer came: the same answer, one row lower",
         {three[0], three[1], three[2], core::Answer(kT0 + 4, false)}, AnswerCell{kT0 + 3, AnswerHistoryModel::deletion},
         AnswerCellAt{1, AnswerHistoryModel::deletion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked on the free function alone, with no widget.
        EXPECT_EQ(answerTableCurrentCell(c.answers, c.last), c.expected);
    }
}

// The table between two buttons in a shown, active window.
class AnswerTableKeysTest : public AnswerTableTest {
protected:
    AnswerTableKeysTest() {
        // The layout makes the window the table's parent, between the two buttons.
        auto* column = new QVBoxLayout(&window);
        before = new QPushButton(QStringLiteral("before"));
        after = new QPushButton(QStringLiteral("after"));
        column->addWidget(before);
        column->addWidget(&table);
        column->addWidget(after);
        table.setData(threeAnswers(), kT0, {}, {}, false);
        window.resize(700, 400);
        window.show();
        window.activateWindow();
        // Every key test needs an active window, since key clicks only move focus in one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, test::kUiWaitMs));
    }

    // The window is destroyed before the base class's table member and would delete its children;
    // unparenting first keeps it from deleting a member object.
    ~AnswerTableKeysTest() override { table.setParent(nullptr); }

    QModelIndex at(int row, AnswerHistoryModel::Column which) const { return table.model()->index(row, which); }

    QWidget window;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(AnswerTableKeysTest, TabAndShiftTabLeaveTheTableAtOnceAndTheArrowsMoveWithinIt) {
    QTableView* view = table.view();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view);
    // Entering by Tab with no earlier cell lands on the newest answer's correctness cell.
    EXPECT_EQ(view->currentIndex(), at(0, AnswerHistoryModel::correctness));

    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);
    // Down moves to row 1; Right steps from correctness to deletion.
    EXPECT_EQ(view->currentIndex(), at(1, AnswerHistoryModel::deletion));
    EXPECT_EQ(QApplication::focusWidget(), view);
    // A single Tab leaves the table; it does not step through its cells.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);

    // Back in by Shift+Tab: on the cell it left, and out again at once.
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->currentIndex(), at(1, AnswerHistoryModel::deletion));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // A mark replaces the rows: the keyboard stays on its cell.
    view->setFocus(Qt::TabFocusReason);
    // Space on row 1's deletion cell presses Delete for answers[1].
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(recorder.deleted, std::vector<core::UtcMicros>{threeAnswers()[1].timestamp});
    const auto answers = threeAnswers();
    // Stands in for the caller answering the press with rows that have that answer deleted.
    table.setData(answers, kT0, {}, {answers[1].timestamp}, false);
    EXPECT_EQ(view->currentIndex(), at(1, AnswerHistoryModel::deletion));
    EXPECT_EQ(QApplication::focusWidget(), view);
}

// A narrow table: the cell the keyboard moves to comes into view sideways,
// and a mark that replaces the rows leaves the sideways scroll where it is.
TEST_F(AnswerTableKeysTest, TheKeyboardsCellComesIntoViewAndAMarkKeepsTheScroll) {
    // At 200 wide the columns no longer fit, so sideways scrolling is needed.
    window.resize(200, 400);
    test::settle();
    QTableView* view = table.view();
    QScrollBar* bar = view->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const auto shown = [view](const QModelIndex& index) {
        return view->viewport()->rect().contains(view->visualRect(index));
    };
    view->setFocus(Qt::TabFocusReason);
    test::settle();
    // The correctness cell is not the leftmost column, so bringing it into view scrolls right.
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(shown(at(0, AnswerHistoryModel::correctness)));

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(shown(at(0, AnswerHistoryModel::deletion)));
    const int scrolled = bar->value();
    const auto answers = threeAnswers();
    // Toggling the newest answer replaces all rows; the sideways scroll must not move.
    table.setData(answers, kT0, {answers[2].timestamp}, {}, false);
    test::settle();
    EXPECT_EQ(bar->value(), scrolled);

    // Five Lefts are more than enough to reach the first column; extra presses stay there.
    for (int left = 0; left < 5; ++left) {
        QTest::keyClick(view, Qt::Key_Left);
    }
    EXPECT_EQ(view->currentIndex(), at(0, AnswerHistoryModel::number));
    // Reaching the number column scrolls fully back to the left.
    EXPECT_EQ(bar->value(), 0);
}

// The name becomes the test's name through the naming lambda below.
struct AnswerHeldRow {
    const char* name;
    Qt::Key key;
    test::Repeats repeats;
};

class AnswerTableHeldKeyTest : public AnswerTableKeysTest, public testing::WithParamInterface<AnswerHeldRow> {};

// A key held on a control's cell marks its answer once, however its
// repeats arrive.
TEST_P(AnswerTableHeldKeyTest, AHeldKeyMarksOnce) {
    const AnswerHeldRow& row = GetParam();
    table.view()->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_EQ(table.view()->currentIndex(), at(0, AnswerHistoryModel::correctness));
    // The key is held for 1500 ms, and each callback settles the UI so every repeat is handled
    // before the next one.
    test::holdKeyAt(row.key, 1000, std::chrono::milliseconds(1500), [](ulong) { test::settle(); }, row.repeats);
    // Exactly one toggle, of the newest answer, which is the one on row 0.
    EXPECT_EQ(recorder.toggled, std::vector<core::UtcMicros>{threeAnswers()[2].timestamp});
}

// Four ways repeats can arrive, across Space, Return and Enter.
INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerTableHeldKeyTest,
    testing::Values(AnswerHeldRow{"SpaceMarked", Qt::Key_Space, test::Repeats::marked},
                    AnswerHeldRow{"SpaceUnmarkedAsOnX11", Qt::Key_Space, test::Repeats::unmarkedAsOnX11},
                    AnswerHeldRow{"ReturnPressesAlone", Qt::Key_Return, test::Repeats::pressesAlone},
                    AnswerHeldRow{"EnterUnmarkedAsOnX11", Qt::Key_Enter, test::Repeats::unmarkedAsOnX11}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AnswerGapTest, GapsComeFromTheRecordedTimesOrTheSchedule) {
    struct Case {
        const char* name;
        std::vector<core::Answer> answers;
        std::vector<std::string> expected;
    };
    // The first answer's gap is measured from creation, and half a second rounds down to "0 sec".
    // A second answer 0.3 s later shows the scheduled 2 min instead. The third shows its real
    // two-hour gap.
    const std::vector<Case> cases{
        {"ten minutes after creation", {core::Answer(kT0 + 10 * kMinute, true)}, {"10 min"}},
        {"within a second of creation", {core::Answer(kT0 + 500'000, true)}, {"0 sec"}},
        {"a second answer 0.3 s later takes the scheduled gap",
         {core::Answer(kT0 + 10 * kMinute, true), core::Answer(kT0 + 10 * kMinute + 300'000, true)},
         {"10 min", "2 min"}},
        {"two hours later",
         {core::Answer(kT0 + 10 * kMinute, true), core::Answer(kT0 + 10 * kMinute + 300'000, true),
          core::Answer(kT0 + 10 * kMinute + 300'000 + 2 * core::kMicrosPerHour, true)},
         {"10 min", "2 min", "2 h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerHistoryModel model;
        model.setData(c.answers, kT0, {}, {}, false);
        std::vector<std::string> shown;
        // Reading bottom to top gives the answers oldest first, matching the order of each
        // expected list.
        for (int row = model.rowCount() - 1; row >= 0; --row) {
            shown.push_back(model.index(row, AnswerHistoryModel::dt).data().toString().toStdString());
        }
        EXPECT_EQ(shown, c.expected);
    }
}

}  // namespace
}  // namespace mivor::ui
