#pragma once

// The "Answers" table of the phrase editor: every recorded answer, newest
// first, with its ordinal, time, the gap to the answer before, the correct-
// answer streak and two controls per row (flip the correctness, delete or
// undelete). The controls only mark answers; the editor applies the marks on
// Save. The table shows the marks at once: flipped answers with their new
// correctness, deleted ones grey and struck through, and the streak as if
// the marks were applied. The gaps come from the recorded answers alone.
//
// Model/view: one row per answer, the controls painted by a delegate, so a
// long history costs no widgets per row. By key the table is one Tab stop
// (Tab and Shift+Tab leave it at once); inside it the arrow keys move the
// current cell, which shows the focus mark, and Space, Select, Return and
// keypad Enter on a control's cell do what a click does. Interface thread
// only.

#include "core/answer_history.h"
#include "core/utc_time.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;

namespace mivor::ui {

// The marks of the editor: answers identified by their decoded timestamps.
using AnswerMarks = std::set<core::UtcMicros>;

// The streak after each answer (oldest first): deleted answers get none and
// are skipped; the others count up on an effectively correct answer and
// reset to 0 on a wrong one.
std::vector<std::optional<int>> answerStreaks(const std::vector<core::Answer>& answers, const AnswerMarks& toggled,
                                              const AnswerMarks& deleted);

// The gap before each answer (oldest first) in hours: to the answer before
// (or createdAt for the oldest) when at least one second; below that 0 for
// the oldest and the scheduled gap (never negative) for the others.
std::vector<double> answerGapHours(const std::vector<core::Answer>& answers, core::UtcMicros createdAt);

// A cell of the table by what it shows: the answer's timestamp and the
// column (AnswerHistoryModel::Column).
struct AnswerCell {
    core::UtcMicros answer = 0;
    int column = 0;
    friend bool operator==(const AnswerCell&, const AnswerCell&) = default;
};

// A cell of the table by where it is: row 0 is the newest answer.
struct AnswerCellAt {
    int row = 0;
    int column = 0;
    friend bool operator==(const AnswerCellAt&, const AnswerCellAt&) = default;
};

// The cell the keyboard stands on in the table of `answers` (oldest first,
// shown newest first): `last`, the cell the user was last on, while its
// answer is shown; else the newest answer's correctness cell. Absent
// without answers.
std::optional<AnswerCellAt> answerTableCurrentCell(const std::vector<core::Answer>& answers,
                                                   const std::optional<AnswerCell>& last);

class AnswerHistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { number, date, dt, streak, correctness, deletion };
    static constexpr int kColumnTotal = 6;
    // The data of the control columns: true when the control can be used.
    static constexpr int kEnabledRole = Qt::UserRole + 1;
    // Of the correctness column: the effective correctness (bool).
    static constexpr int kCorrectRole = Qt::UserRole + 2;
    // Of every column: whether the row's answer is marked deleted.
    static constexpr int kDeletedRole = Qt::UserRole + 3;

    explicit AnswerHistoryModel(QObject* parent = nullptr);

    void setData(std::vector<core::Answer> answers, core::UtcMicros createdAt, AnswerMarks toggled,
                 AnswerMarks deleted, bool busy);

    // The answer shown in a row (row 0 is the newest).
    const core::Answer& answerAt(int row) const;
    // Every answer shown, oldest first.
    const std::vector<core::Answer>& answers() const { return m_answers; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::size_t answerIndex(int row) const { return m_answers.size() - 1 - static_cast<std::size_t>(row); }

    std::vector<core::Answer> m_answers;
    AnswerMarks m_toggled;
    AnswerMarks m_deleted;
    std::vector<std::optional<int>> m_streaks;
    std::vector<double> m_gaps;
    bool m_busy = false;
};

// Paints the two control columns as flat buttons and turns a click on an
// enabled one, or Space, Select, Return or keypad Enter on it as the
// table's current cell, into onPressed(row, column); a held key acts once.
// The current cell shows the focus mark by its rule (common/focus_mark):
// a control's as a button's, any other cell's round the cell.
class AnswerControlDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    AnswerControlDelegate(std::function<void(int row, int column)> onPressed, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<void(int, int)> m_onPressed;
};

// The table's view. Tab and Shift+Tab leave it at once; the arrow keys
// move the current cell. When the table takes the focus by key, and
// whenever its rows are replaced while it has the focus, the current cell
// is the one answerTableCurrentCell picks; a cell the keyboard moves to is
// scrolled into view, sideways in the table and in the page around it.
// The keys of a control's cell go to the delegate, as a click does; on any
// other cell they do nothing.
class AnswerHistoryTable : public QTableView {
    Q_OBJECT

public:
    explicit AnswerHistoryTable(AnswerHistoryModel& model, QWidget* parent = nullptr);

    // The model's rows were replaced: the current cell is put back.
    void rowsReplaced();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void placeCurrent();
    void reveal(const QModelIndex& index);

    AnswerHistoryModel& m_model;
    // The cell the user was last on while the table had the focus.
    std::optional<AnswerCell> m_last;
};

struct AnswerHistoryActions {
    std::function<void(const core::Answer&)> onToggleCorrectness;
    std::function<void(const core::Answer&)> onToggleDeletion;
};

class EditPhraseAnswerHistory : public QWidget {
    Q_OBJECT

public:
    explicit EditPhraseAnswerHistory(AnswerHistoryActions actions, QWidget* parent = nullptr);

    void setData(std::vector<core::Answer> answers, core::UtcMicros createdAt, AnswerMarks toggled,
                 AnswerMarks deleted, bool busy);

    AnswerHistoryModel* model() const { return m_model; }
    AnswerHistoryTable* view() const { return m_view; }
    // Presses a row's control as a click does (nothing when disabled).
    void press(int row, AnswerHistoryModel::Column column);

private:
    AnswerHistoryActions m_actions;
    AnswerHistoryModel* m_model;
    AnswerHistoryTable* m_view;
    QLabel* m_empty;
};

}  // namespace mivor::ui
