#pragma once

// The keyboard's current row of the statistics table: an index into its
// rows that stays on its row as the rows around it come and go. Rows
// inserted or removed above it move it with them; when its own row goes
// (its year or month closed by a click) it lands on the row just above the
// removed ones, the row that closed them. Pure value type; any thread.

#include <optional>

namespace mivor::ui {

class StatsCurrentRow {
public:
    // The current row; absent before the table first takes the keyboard,
    // and after its row went with no row above it.
    std::optional<int> index() const { return m_index; }

    // The table, holding `rowCount` rows, takes the keyboard: the current
    // row stays where it was, or is the first row. None without rows.
    void enter(int rowCount);
    // Up (`by` -1) or Down (+1): the neighbouring row, stopping at the first
    // and the last. Enters first when there is no current row. Answers
    // whether the current row changed.
    bool step(int by, int rowCount);
    // A row the user chose by pointer.
    void set(int index) { m_index = index; }

    // The rows [first, last] were inserted / removed.
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    // Every row was replaced by `rowCount` others: the current row stays
    // when there is still a row at its place.
    void rowsReplaced(int rowCount);

private:
    std::optional<int> m_index;
};

}  // namespace mivor::ui
