// The answers table: ordinals, streaks with the marks applied, gaps from the
// recorded answers only, and which controls can be used.

#include "ui/phrases/edit_phrase_answer_history.h"

#include "core/utc_time.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableView>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr core::UtcMicros kT0 = 1'717'000'000'000'000;
constexpr std::int64_t kMinute = core::kMicrosPerMinute;

struct PressRecorder {
    std::vector<core::UtcMicros> toggled;
    std::vector<core::UtcMicros> deleted;
};

class AnswerTableTest : public ::testing::Test {
protected:
    AnswerTableTest()
        : table(AnswerHistoryActions{[this](const core::Answer& a) { recorder.toggled.push_back(a.timestamp); },
                                     [this](const core::Answer& a) { recorder.deleted.push_back(a.timestamp); }}) {}

    // Correct, wrong, correct: a day apart.
    std::vector<core::Answer> threeAnswers() const {
        return {core::Answer(kT0 + 1 * core::kMicrosPerDay, true), core::Answer(kT0 + 2 * core::kMicrosPerDay, false),
                core::Answer(kT0 + 3 * core::kMicrosPerDay, true)};
    }

    QString cell(int row, AnswerHistoryModel::Column column) const {
        return table.model()->index(row, column).data().toString();
    }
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

    PressRecorder recorder;
    EditPhraseAnswerHistory table;
};

TEST_F(AnswerTableTest, NewestFirstWithStreaksThatFollowTheMarks) {
    const auto answers = threeAnswers();
    table.setData(answers, kT0, {}, {}, false);
    EXPECT_EQ(column(AnswerHistoryModel::number), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"1", "0", "1"}));
    const QStringList gaps = column(AnswerHistoryModel::dt);

    // The middle (wrong) answer deleted: the streak runs past it, the gaps stay.
    table.setData(answers, kT0, {}, {answers[1].timestamp}, false);
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"2", QStringLiteral("\u2014"), "1"}));
    EXPECT_EQ(column(AnswerHistoryModel::dt), gaps);
    EXPECT_TRUE(table.model()->index(1, AnswerHistoryModel::number).data(Qt::FontRole).value<QFont>().strikeOut());

    // The oldest toggled to wrong: a red cross and every streak after it.
    table.setData(answers, kT0, {answers[0].timestamp}, {}, false);
    EXPECT_EQ(column(AnswerHistoryModel::streak), (QStringList{"1", "0", "0"}));
    EXPECT_FALSE(table.model()->index(2, AnswerHistoryModel::correctness).data(AnswerHistoryModel::kCorrectRole).toBool());
    EXPECT_EQ(table.model()->index(2, AnswerHistoryModel::correctness).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Wrong \u2014 tap to mark correct"));
}

TEST_F(AnswerTableTest, ADeletedAnswerCannotBeToggledButCanBeUndeleted) {
    const auto answers = threeAnswers();
    // The oldest toggled then deleted: grey, not toggleable.
    table.setData(answers, kT0, {answers[0].timestamp}, {answers[0].timestamp}, false);
    EXPECT_TRUE(table.model()->index(2, 0).data(AnswerHistoryModel::kDeletedRole).toBool());
    EXPECT_FALSE(enabled(2, AnswerHistoryModel::correctness));
    EXPECT_TRUE(enabled(2, AnswerHistoryModel::deletion));
    EXPECT_EQ(cell(2, AnswerHistoryModel::deletion), QStringLiteral("Undelete"));
    EXPECT_EQ(cell(1, AnswerHistoryModel::deletion), QStringLiteral("Delete"));
    table.press(2, AnswerHistoryModel::correctness);
    EXPECT_TRUE(recorder.toggled.empty());
    table.press(2, AnswerHistoryModel::deletion);
    EXPECT_EQ(recorder.deleted, std::vector<core::UtcMicros>{answers[0].timestamp});
    table.press(0, AnswerHistoryModel::correctness);
    EXPECT_EQ(recorder.toggled, std::vector<core::UtcMicros>{answers[2].timestamp});
}

TEST_F(AnswerTableTest, BusyDisablesEveryControl) {
    table.setData(threeAnswers(), kT0, {}, {}, true);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(enabled(row, AnswerHistoryModel::correctness));
        EXPECT_FALSE(enabled(row, AnswerHistoryModel::deletion));
        table.press(row, AnswerHistoryModel::correctness);
        table.press(row, AnswerHistoryModel::deletion);
    }
    EXPECT_TRUE(recorder.toggled.empty());
    EXPECT_TRUE(recorder.deleted.empty());
}

TEST_F(AnswerTableTest, NoAnswersShowsTheEmptyText) {
    table.setData({}, kT0, {}, {}, false);
    EXPECT_EQ(table.model()->rowCount(), 0);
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
    const int fitted = view->height();
    for (const int width : {1600, 240, 1600}) {
        SCOPED_TRACE(width);
        table.resize(width, 400);
        test::settle();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->height(), 0);
        EXPECT_EQ(view->height(), fitted);
        const QRect lastRow = view->visualRect(view->model()->index(2, 0));
        EXPECT_LE(view->viewport()->mapTo(view, lastRow.bottomLeft()).y(),
                  bar->mapTo(view, QPoint(0, 0)).y());
    }
}

TEST(AnswerGapTest, GapsComeFromTheRecordedTimesOrTheSchedule) {
    struct Case {
        const char* name;
        std::vector<core::Answer> answers;
        std::vector<std::string> expected;
    };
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
        for (int row = model.rowCount() - 1; row >= 0; --row) {
            shown.push_back(model.index(row, AnswerHistoryModel::dt).data().toString().toStdString());
        }
        EXPECT_EQ(shown, c.expected);
    }
}

}  // namespace
}  // namespace mivor::ui
