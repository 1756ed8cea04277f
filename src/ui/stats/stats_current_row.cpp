/*
 * Keeps the keyboard's current row index in step with row insertions, removals and replacements.
 * Arrow steps move it only within [0, rowCount - 1].
 */
#include "ui/stats/stats_current_row.h"

#include <algorithm>

namespace mivor::ui {

void StatsCurrentRow::enter(int rowCount) {
    if (rowCount <= 0) {
        m_index.reset();
    } else {
        // An existing index is clamped to the new count; without one, row 0 is taken. For example,
        // index 7 with 5 rows becomes 4.
        m_index = std::clamp(m_index.value_or(0), 0, rowCount - 1);
    }
}

bool StatsCurrentRow::step(int by, int rowCount) {
    const std::optional<int> before = m_index;
    if (!m_index) {
        enter(rowCount);
    } else if (rowCount > 0) {
        m_index = std::clamp(*m_index + by, 0, rowCount - 1);
    }
    // Comparing with the earlier value lets a step at an edge report no change, as Up does from
    // row 0.
    return m_index != before;
}

void StatsCurrentRow::rowsInserted(int first, int last) {
    // An insertion at or above the current row shifts it down by the inserted count. For example,
    // inserting rows 2–4 while on row 3 moves it to 6.
    if (m_index && *m_index >= first) {
        *m_index += last - first + 1;
    }
}

void StatsCurrentRow::rowsRemoved(int first, int last) {
    if (!m_index) {
        return;
    }
    // Rows wholly above it shift it up by the number removed.
    if (*m_index > last) {
        *m_index -= last - first + 1;
    } else if (*m_index >= first) {
        // Its row went: the row above the removed ones closed them.
        if (first > 0) {
            m_index = first - 1;
        } else {
            m_index.reset();
        }
    }
}

void StatsCurrentRow::rowsReplaced(int rowCount) {
    if (m_index && *m_index >= rowCount) {
        m_index = rowCount > 0 ? std::optional<int>(rowCount - 1) : std::nullopt;
    }
}

}  // namespace mivor::ui
