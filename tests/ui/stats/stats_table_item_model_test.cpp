// The statistics table's Qt model over the rows: each new list of rows
// reaches the view as the smallest change (rows removed or inserted only
// where they differ, kept rows that show something else as dataChanged),
// and the model then holds exactly the new rows.

#include "ui/stats/stats_table_item_model.h"

#include "../common/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Every answer counts as correct, so two sections built here differ only in their keys and answer
// counts.
app::StatsMonthSection monthSection(const std::string& key, std::int64_t answers) {
    app::StatsMonthSection section;
    section.month = key;
    section.nAnswers = answers;
    section.nCorrectAnswers = answers;
    return section;
}

// Like monthSection, but for one day in a month's day list; the key becomes the row's name suffix,
// as in stats_day_row_20240315.
app::StatsDayRow itemDayRow(const std::string& key, std::int64_t answers) {
    app::StatsDayRow row;
    row.day = key;
    row.nAnswers = answers;
    row.nCorrectAnswers = answers;
    return row;
}

// 2023-11 to 2024-03; March 2024 has two days, February an empty day list.
StatsTableInput inputWith(std::set<std::string> years, std::set<std::string> months) {
    // Only the expansion sets vary between calls, so two inputs built here differ in which rows
    // are open and never in their figures.
    StatsTableInput input;
    input.sections = {monthSection("202311", 4), monthSection("202312", 5), monthSection("202401", 6),
                      monthSection("202402", 7), monthSection("202403", 8)};
    // February gets an empty day list, which leaves its month row without a toggle, as the
    // ToggleNameRole check further down shows.
    input.sections[3].dailyRows = std::vector<app::StatsDayRow>{};
    // The days keep this order in the rows, the 15th before the 2nd, so the cases list
    // stats_day_row_20240315 first.
    input.sections[4].dailyRows = std::vector<app::StatsDayRow>{itemDayRow("20240315", 3), itemDayRow("20240302", 5)};
    input.expandedYears = std::move(years);
    input.expandedMonths = std::move(months);
    // A fixed today keeps the period figures the same on every run, and with them the cells
    // compared after each change.
    input.today = core::CivilDateTime{2024, 3, 15, 12, 0, 0, 0};
    return input;
}

using Names = std::vector<std::string>;

// One expansion toggle: the open years and months before and after it, and the row names the model
// must announce as removed, inserted and changed, each in announcement order.
struct ChangeCase {
    const char* name;
    std::set<std::string> yearsBefore;
    std::set<std::string> monthsBefore;
    std::set<std::string> yearsAfter;
    std::set<std::string> monthsAfter;
    Names removed;
    Names inserted;
    Names changed;
};

// Lets googletest print a failing case by its name instead of dumping the struct.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

// What the model announced, by row name.
struct Announced {
    Names removed;
    Names inserted;
    Names changed;
    // Counts modelReset signals; every change here must arrive as row and data signals, so the
    // tests expect zero.
    int resets = 0;
};

// Runs change while recording the model's signals, turning each announced range into row names
// read from the model at that moment.
Announced listen(StatsTableItemModel& model, const std::function<void()>& change) {
    Announced announced;
    // Qt signals give inclusive ranges, so last itself is read.
    const auto names = [&model](int first, int last, Names& into) {
        for (int i = first; i <= last; ++i) {
            into.push_back(model.row(i).objectName().toStdString());
        }
    };
    // Context object for every connection below: it is destroyed on return and the connections go
    // with it, so later setRows calls cannot write into a finished Announced.
    QObject guard;
    // Removed rows are named in rowsAboutToBeRemoved because the model no longer holds them
    // afterwards; inserted rows are named in rowsInserted, once they exist.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &guard,
                     [&](const QModelIndex&, int first, int last) { names(first, last, announced.removed); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &guard,
                     [&](const QModelIndex&, int first, int last) { names(first, last, announced.inserted); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &guard,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // A changed row must be announced across all nine columns, 0 to 8, not
                         // only across the cells that differ.
                         EXPECT_EQ(from.column(), 0);
                         EXPECT_EQ(to.column(), 8);
                         names(from.row(), to.row(), announced.changed);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &guard, [&] { ++announced.resets; });
    change();
    return announced;
}

class StatsTableItemModelChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(StatsTableItemModelChangeTest, OnlyTheRowsThatDifferChange) {
    const ChangeCase& c = GetParam();
    StatsTableItemModel model;
    // The first load happens outside listen, so only the toggle's signals are recorded.
    model.setRows(buildStatsRows(inputWith(c.yearsBefore, c.monthsBefore)));
    // Built before listening, so the checks below compare the model against exactly the list it
    // was given.
    const std::vector<StatsRow> after = buildStatsRows(inputWith(c.yearsAfter, c.monthsAfter));

    const Announced announced = listen(model, [&] { model.setRows(after); });

    EXPECT_EQ(announced.removed, c.removed);
    EXPECT_EQ(announced.inserted, c.inserted);
    EXPECT_EQ(announced.changed, c.changed);
    EXPECT_EQ(announced.resets, 0);
    // Besides the signals, the final rows and every row's rendered cells must equal the new list.
    EXPECT_EQ(model.rows(), after);
    for (int i = 0; i < model.rowCount(); ++i) {
        EXPECT_EQ(model.cells(i), statsRowCells(after[static_cast<std::size_t>(i)])) << i;
    }
}

const std::set<std::string> kBothYears{"2023", "2024"};
const std::set<std::string> kMarch{"202403"};

// In CloseTheOlderYear the stats_year_row_2023 row stays, its two months leave newest first, and
// the year row is reported changed because its open state differs; closing 2024 takes March's days
// with it even though March stays in the open months.
INSTANTIATE_TEST_SUITE_P(
    Toggles, StatsTableItemModelChangeTest,
    testing::Values(
        ChangeCase{"CloseTheOlderYear", kBothYears, kMarch, {"2024"}, kMarch,
                   Names{"stats_month_row_202312", "stats_month_row_202311"}, Names{},
                   Names{"stats_year_row_2023"}},
        ChangeCase{"OpenTheOlderYear", {"2024"}, kMarch, kBothYears, kMarch, Names{},
                   Names{"stats_month_row_202312", "stats_month_row_202311"}, Names{"stats_year_row_2023"}},
        ChangeCase{"CloseTheNewerYearWithItsDays", kBothYears, kMarch, {"2023"}, kMarch,
                   Names{"stats_month_row_202403", "stats_day_row_20240315", "stats_day_row_20240302",
                         "stats_month_row_202402", "stats_month_row_202401"},
                   Names{}, Names{"stats_year_row_2024"}},
        ChangeCase{"CloseAMonth", kBothYears, kMarch, kBothYears, {}, Names{"stats_day_row_20240315",
                                                                             "stats_day_row_20240302"},
                   Names{}, Names{"stats_month_row_202403"}},
        ChangeCase{"OpenAMonth", kBothYears, {}, kBothYears, kMarch, Names{},
                   Names{"stats_day_row_20240315", "stats_day_row_20240302"}, Names{"stats_month_row_202403"}},
        ChangeCase{"NothingChanged", kBothYears, kMarch, kBothYears, kMarch, Names{}, Names{}, Names{}}),
    [](const testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

TEST(StatsTableItemModelTest, ANewLoadReplacesTheRowsAndNewFiguresShowAsChanges) {
    StatsTableItemModel model;
    const Announced first =
        listen(model, [&] { model.setRows(buildStatsRows(inputWith(kBothYears, kMarch))); });
    // From an empty model every row is inserted: two totals, two years, five months and March's
    // two days make 11.
    EXPECT_EQ(first.inserted.size(), 11u);
    EXPECT_EQ(first.inserted.front(), "stats_aggregate_top_row");
    EXPECT_EQ(first.inserted.back(), "stats_aggregate_bottom_row");

    // The same rows with other figures: every row that shows them changes in
    // place; rows stay where they are.
    StatsTableInput more = inputWith(kBothYears, kMarch);
    // Raising November 2023's answers to 40 while its correct count stays at 4 touches only the
    // rows whose figures include that month: both totals, year 2023 and November itself.
    more.sections[0].nAnswers = 40;
    const Announced second = listen(model, [&] { model.setRows(buildStatsRows(more)); });
    EXPECT_TRUE(second.removed.empty());
    EXPECT_TRUE(second.inserted.empty());
    EXPECT_EQ(second.changed, (Names{"stats_aggregate_top_row", "stats_year_row_2023", "stats_month_row_202311",
                                     "stats_aggregate_bottom_row"}));

    // An empty list removes all 11 rows.
    const Announced emptied = listen(model, [&] { model.setRows({}); });
    EXPECT_EQ(emptied.removed.size(), 11u);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(StatsTableItemModelTest, TheDataRolesAndTheHeaderCarryTheRowsAndColumns) {
    StatsTableItemModel model;
    model.setRows(buildStatsRows(inputWith(kBothYears, kMarch)));
    const int year = model.indexOf(QStringLiteral("stats_year_row_2024"));
    ASSERT_GE(year, 0);
    // indexOf gives -1 for a name the model does not hold.
    EXPECT_EQ(model.indexOf(QStringLiteral("stats_year_row_1999")), -1);
    EXPECT_EQ(model.data(model.index(year, 0)).toString(), QStringLiteral("2024"));
    // Column 6 of the 2024 row adds up its months' counts: 6 + 7 + 8 = 21.
    EXPECT_EQ(model.data(model.index(year, 6)).toString(), QStringLiteral("21"));
    EXPECT_EQ(model.data(model.index(year, 0), StatsTableItemModel::ToggleNameRole).toString(),
              QStringLiteral("stats_year_toggle_2024"));
    // True because kBothYears opens 2024.
    EXPECT_TRUE(model.data(model.index(year, 0), StatsTableItemModel::ExpandedRole).toBool());
    const int february = model.indexOf(QStringLiteral("stats_month_row_202402"));
    // February's empty day list leaves ToggleNameRole empty, read here at column 3.
    EXPECT_TRUE(model.data(model.index(february, 3), StatsTableItemModel::ToggleNameRole).toString().isEmpty());
    EXPECT_EQ(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("sec/rep"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("The time period for this row."));
    EXPECT_EQ(model.columnCount(), 9);
}

}  // namespace
}  // namespace mivor::ui
