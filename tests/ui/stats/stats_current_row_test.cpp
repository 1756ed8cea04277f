// The keyboard's current row of the statistics table as rows come and go.

#include "ui/stats/stats_current_row.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace mivor::ui {
namespace {

// Tests StatsCurrentRow, the index of the keyboard's row, through a table of named cases. Each
// case starts a fresh object, optionally places it with set(), applies one change (enter, step,
// rows inserted, removed or replaced) and compares index() with the expected optional row. With no
// rows left, the index becomes empty. A second test checks that step() reports whether the index
// moved.
struct Case {
    const char* name;
    std::optional<int> start;
    std::function<void(StatsCurrentRow&)> change;
    std::optional<int> expected;
};

TEST(StatsCurrentRowTest, StaysOnItsRowAsRowsComeAndGo) {
    // The insert and remove calls take a first and last index, so 3 to 4 is two rows. Row 6 moves
    // to 8 on insertion and to 4 on removal. A row inside the removed range lands on the row just
    // before it (4 becomes 2), and removing from 0 leaves no row before, so the index empties.
    const std::vector<Case> cases{
        {"enters on the first row", std::nullopt, [](StatsCurrentRow& row) { row.enter(5); }, 0},
        {"enters where it was", 3, [](StatsCurrentRow& row) { row.enter(5); }, 3},
        {"enters on the last row when fewer are left", 7, [](StatsCurrentRow& row) { row.enter(5); }, 4},
        {"no row without rows", 2, [](StatsCurrentRow& row) { row.enter(0); }, std::nullopt},
        {"Down", 2, [](StatsCurrentRow& row) { row.step(1, 5); }, 3},
        {"Up", 2, [](StatsCurrentRow& row) { row.step(-1, 5); }, 1},
        {"Down stops at the last", 4, [](StatsCurrentRow& row) { row.step(1, 5); }, 4},
        {"Up stops at the first", 0, [](StatsCurrentRow& row) { row.step(-1, 5); }, 0},
        {"a step without a current row enters", std::nullopt, [](StatsCurrentRow& row) { row.step(1, 5); }, 0},
        {"rows opened below it", 2, [](StatsCurrentRow& row) { row.rowsInserted(3, 4); }, 2},
        {"rows opened above it", 6, [](StatsCurrentRow& row) { row.rowsInserted(3, 4); }, 8},
        {"rows opened at its place push it down", 3, [](StatsCurrentRow& row) { row.rowsInserted(3, 4); }, 5},
        {"rows closed below it", 2, [](StatsCurrentRow& row) { row.rowsRemoved(3, 4); }, 2},
        {"rows closed above it", 6, [](StatsCurrentRow& row) { row.rowsRemoved(3, 4); }, 4},
        {"its own row closed: onto the row that closed it", 4, [](StatsCurrentRow& row) { row.rowsRemoved(3, 4); },
         2},
        {"every row gone", 1, [](StatsCurrentRow& row) { row.rowsRemoved(0, 5); }, std::nullopt},
        {"rows replaced, its place still there", 3, [](StatsCurrentRow& row) { row.rowsReplaced(8); }, 3},
        {"rows replaced by fewer", 6, [](StatsCurrentRow& row) { row.rowsReplaced(4); }, 3},
        {"rows replaced by none", 1, [](StatsCurrentRow& row) { row.rowsReplaced(0); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case keeps one case's index from leaking into the next.
        StatsCurrentRow row;
        if (c.start) {
            row.set(*c.start);
        }
        c.change(row);
        EXPECT_EQ(row.index(), c.expected);
    }
}

TEST(StatsCurrentRowTest, AStepSaysWhetherItMoved) {
    StatsCurrentRow row;
    // With no current row, an Up enters at row 0 and counts as a move. A second Up stays at 0, two
    // Downs reach 2, the third Down stops at the last row, and a step over zero rows moves
    // nothing.
    EXPECT_TRUE(row.step(-1, 3));
    EXPECT_FALSE(row.step(-1, 3));
    EXPECT_TRUE(row.step(1, 3));
    EXPECT_TRUE(row.step(1, 3));
    EXPECT_FALSE(row.step(1, 3));
    EXPECT_FALSE(row.step(1, 0));
}

}  // namespace
}  // namespace mivor::ui
