#pragma once

// The statistics table's rows as a Qt table model: one row per StatsRow
// (buildStatsRows decides them), nine columns, each cell's content from
// statsRowCells. A new list of rows changes only what differs from the shown
// one: the rows kept at both ends stay (a kept row whose content changed
// reports dataChanged) and only the run between them is removed and
// inserted, so opening or closing a year or a month touches only its own
// rows. Interface thread only.

#include "ui/stats/stats_table_model.h"

#include <QAbstractTableModel>

#include <array>
#include <vector>

namespace mivor::ui {

class StatsTableItemModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // The row's objectName ("stats_year_row_2024", ...).
        RowNameRole = Qt::UserRole + 1,
        // The row's toggle's objectName; empty when it has none.
        ToggleNameRole,
        // Whether a toggleable row is open.
        ExpandedRole,
    };

    explicit StatsTableItemModel(QObject* parent = nullptr);

    // Shows `rows`, changing only the rows that differ (see above).
    void setRows(std::vector<StatsRow> rows);

    const std::vector<StatsRow>& rows() const { return m_rows; }
    // The row at `index` (0 ≤ index < rowCount()).
    const StatsRow& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    const std::array<StatsCellContent, 9>& cells(int index) const { return m_cells[static_cast<std::size_t>(index)]; }
    // The index of the row with this objectName; -1 when none is shown.
    int indexOf(const QString& objectName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the cell's main text; alignment: its column's; foreground:
    // its colour when it has one; the roles above for every column.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal: the column's label, its description as the tooltip.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<StatsRow> m_rows;
    std::vector<std::array<StatsCellContent, 9>> m_cells;
};

}  // namespace mivor::ui
