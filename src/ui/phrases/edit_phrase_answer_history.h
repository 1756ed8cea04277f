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
// long history costs no widgets per row. Interface thread only.

#include "core/answer_history.h"
#include "core/utc_time.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QTableView;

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
// enabled one into onPressed(row, column).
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
    QTableView* view() const { return m_view; }
    // Presses a row's control as a click does (nothing when disabled).
    void press(int row, AnswerHistoryModel::Column column);

private:
    AnswerHistoryActions m_actions;
    AnswerHistoryModel* m_model;
    QTableView* m_view;
    QLabel* m_empty;
};

}  // namespace mivor::ui
