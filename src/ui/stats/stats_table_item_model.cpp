/*
 * Keeps the shown rows and their precomputed cells in two vectors that always have the same length
 * and are aligned index by index. data reads the cells directly, so painting never recomputes
 * them. setRows identifies rows by kind and periodKey. It keeps the matching prefix and suffix,
 * removes the old middle and inserts the new one under the proper begin/end notifications. It then
 * compares each kept row with its new content and reports changed ones as contiguous dataChanged
 * runs. headerData serves column labels and descriptions from kStatsColumns.
 */
#include "ui/stats/stats_table_item_model.h"

#include "ui/stats/stats_columns.h"

#include <iterator>
#include <optional>
#include <utility>

namespace mivor::ui {
namespace {

// Taken from kStatsColumns, which must have the same size as the nine-cell arrays in m_cells.
constexpr int kStatsColumnCount = static_cast<int>(kStatsColumns.size());

// The same row of the table (a year, month, day or total), whatever it shows.
bool sameRow(const StatsRow& a, const StatsRow& b) {
    return a.kind == b.kind && a.periodKey == b.periodKey;
}

// Every column aligns its text to the top, whatever its horizontal alignment.
Qt::Alignment alignmentOf(StatsColumn column) {
    switch (statsColumnInfo(column).alignment) {
        case StatsCellAlignment::start:
            return Qt::AlignLeft | Qt::AlignTop;
        case StatsCellAlignment::centre:
            return Qt::AlignHCenter | Qt::AlignTop;
        case StatsCellAlignment::end:
            return Qt::AlignRight | Qt::AlignTop;
    }
    // Reached only for a value outside the three enumerators.
    return Qt::AlignLeft | Qt::AlignTop;
}

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StatsTableItemModel::StatsTableItemModel(QObject* parent) : QAbstractTableModel(parent) {}

void StatsTableItemModel::setRows(std::vector<StatsRow> rows) {
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = rows.size();
    std::size_t head = 0;
    // head counts the leading rows whose kind and periodKey match, whether or not their content
    // matches.
    while (head < oldCount && head < newCount && sameRow(m_rows[head], rows[head])) {
        ++head;
    }
    std::size_t tail = 0;
    // Bounding tail by the counts left after head keeps the prefix and suffix from overlapping.
    // Example: old [Top, Y2024, Y2023, Bottom] and new [Top, Y2024, M202412, M202411, Y2023,
    // Bottom] give head 2 and tail 2. Nothing is removed and rows 2 and 3 are inserted.
    while (tail < oldCount - head && tail < newCount - head &&
           sameRow(m_rows[oldCount - 1 - tail], rows[newCount - 1 - tail])) {
        ++tail;
    }

    if (oldCount - tail > head) {
        // The removed range is the half-open interval [head, oldCount - tail), given to Qt as an
        // inclusive last index.
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(oldCount - tail - 1));
        const auto first = static_cast<std::ptrdiff_t>(head);
        const auto last = static_cast<std::ptrdiff_t>(oldCount - tail);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last);
        m_cells.erase(m_cells.begin() + first, m_cells.begin() + last);
        endRemoveRows();
    }
    if (newCount - tail > head) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(newCount - tail - 1));
        std::vector<std::array<StatsCellContent, 9>> cells;
        cells.reserve(newCount - tail - head);
        for (std::size_t i = head; i < newCount - tail; ++i) {
            cells.push_back(statsRowCells(rows[i]));
        }
        const auto at = static_cast<std::ptrdiff_t>(head);
        // Only the middle slice of rows is moved out. The kept entries in rows stay intact for the
        // comparison loop below.
        m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin() + at),
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(newCount - tail)));
        m_cells.insert(m_cells.begin() + at, std::make_move_iterator(cells.begin()),
                       std::make_move_iterator(cells.end()));
        endInsertRows();
    }

    // The kept rows at both ends may show something else now (a toggle
    // opened, a divider, new figures): each run of changed rows is one
    // change.
    std::optional<int> runStart;
    const auto endRun = [this, &runStart](int end) {
        if (runStart) {
            emit dataChanged(index(*runStart, 0), index(end - 1, kStatsColumnCount - 1));
            runStart.reset();
        }
    };
    // After the insert, m_rows lines up with rows, so i names the same row in both. Inserted rows
    // count as not kept and close any open run.
    for (std::size_t i = 0; i < newCount; ++i) {
        const bool kept = i < head || i >= newCount - tail;
        // A kept row is replaced, and its cells rebuilt, only when operator== finds a difference.
        if (kept && !(m_rows[i] == rows[i])) {
            m_rows[i] = std::move(rows[i]);
            m_cells[i] = statsRowCells(m_rows[i]);
            if (!runStart) {
                runStart = static_cast<int>(i);
            }
        } else {
            endRun(static_cast<int>(i));
        }
    }
    // Closes a run that reaches the last row.
    endRun(static_cast<int>(newCount));
}

int StatsTableItemModel::indexOf(const QString& objectName) const {
    // Linear search over the shown rows. The first match wins.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].objectName() == objectName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int StatsTableItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StatsTableItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kStatsColumnCount;
}

QVariant StatsTableItemModel::data(const QModelIndex& index, int role) const {
    // This rejects indexes from other models and any row or column outside the shown range before
    // the vectors are indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const StatsRow& shown = row(index.row());
    const StatsCellContent& cell = cells(index.row())[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return cell.mainText;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignmentOf(kStatsColumns[static_cast<std::size_t>(index.column())].column));
        case Qt::ForegroundRole:
            return cell.textColor ? QVariant(*cell.textColor) : QVariant();
        // These custom roles return the same row-level value in every column.
        case RowNameRole:
            return shown.objectName();
        case ToggleNameRole:
            return shown.toggleObjectName();
        case ExpandedRole:
            return shown.expanded;
        default:
            return {};
    }
}

QVariant StatsTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections yield an empty QVariant.
    if (orientation != Qt::Horizontal || section < 0 || section >= kStatsColumnCount) {
        return {};
    }
    const StatsColumnInfo& info = kStatsColumns[static_cast<std::size_t>(section)];
    switch (role) {
        case Qt::DisplayRole:
            return fromView(info.label);
        case Qt::ToolTipRole:
            return fromView(info.description);
        default:
            return {};
    }
}

}  // namespace mivor::ui
