/*
 * Shows a phrase's answers as a table and turns presses on its controls into calls to the editor's
 * actions. The editor feeds everything through EditPhraseAnswerHistory::setData, which resets the
 * model (streaks and gaps are computed there, once), has the table restore its current cell, and
 * fixes the table's height to hold every row. The model keeps answers oldest first but serves row
 * 0 as the newest. A click or tap key on a control cell reaches the delegate's editorEvent, which
 * calls press through a lambda. press checks again that the control is enabled, then calls the
 * matching action under callGuarded.
 */
#include "ui/phrases/edit_phrase_answer_history.h"

#include "core/format_duration.h"
#include "core/review_scheduling.h"
#include "ui/common/focus_mark.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_key_watch.h"
#include "ui/common/painted_icons.h"
#include "ui/common/scroll_into_view.h"
#include "ui/common/tap_target.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

// The answers table: AnswerHistoryModel turns the decoded answers and the
// editor's marks into rows (the streak counted as if the marks were
// applied), AnswerControlDelegate paints and hit-tests the two controls of a
// row, AnswerHistoryTable is the view the keyboard walks cell by cell, and
// EditPhraseAnswerHistory ties them together and reports presses to the
// editor. Nothing here changes an answer: a press only asks the editor to
// mark it.

namespace mivor::ui {
namespace {

// The logger name handed to callGuarded when a press fails.
constexpr const char* kEditPhraseAnswerHistoryLogger = "main";
const QColor kAnswerGrey(0x9e, 0x9e, 0x9e);
const QColor kAnswerGreen(0x43, 0xa0, 0x47);
const QColor kAnswerRed(0xe5, 0x39, 0x35);

// One entry per column, indexed by the Column enum value. data, headerData and the constructor all
// read it by column number, so its order must follow that enum.
struct ColumnSpec {
    const char* header;
    const char* tooltip;
    int width;
    bool centred;
};

const std::array<ColumnSpec, AnswerHistoryModel::kColumnTotal> kColumns{{
    {"#", "Answer number", 40, true},
    {"Date", "Date and time of the answer", 176, false},
    {"\u0394t", "Time elapsed since the previous answer (or since the phrase was created for the first answer)", 88,
     false},
    {"nc",
     "The correct-answer streak at this point in history (consecutive correct answers at the tail, resetting to "
     "zero after each mistake)",
     48, true},
    {"\u2713/\u2717", "Whether this answer was correct \u2014 tap to toggle", 56, true},
    {"Delete", "Remove this answer from the history", 96, true},
}};

// The columns the delegate draws as buttons. They are also exempt from the grey strike-out of
// deleted rows, so Undelete stays readable.
bool isControl(int column) {
    return column == AnswerHistoryModel::correctness || column == AnswerHistoryModel::deletion;
}

QString correctnessTooltip(bool correct) {
    return correct ? QStringLiteral("Correct \u2014 tap to mark wrong") : QStringLiteral("Wrong \u2014 tap to mark correct");
}

}  // namespace

// Deleted answers get no streak and leave the counter as it was. For example, correct, correct,
// wrong, correct gives 1, 2, 0, 1; toggling the third gives 1, 2, 3, 4; deleting the second
// instead gives 1, none, 0, 1.
std::vector<std::optional<int>> answerStreaks(const std::vector<core::Answer>& answers, const AnswerMarks& toggled,
                                              const AnswerMarks& deleted) {
    std::vector<std::optional<int>> streaks;
    streaks.reserve(answers.size());
    int counter = 0;
    for (const core::Answer& answer : answers) {
        if (deleted.count(answer.timestamp) != 0) {
            streaks.emplace_back();
            continue;
        }
        // != on two bools acts as exclusive or, so a toggle mark flips the recorded correctness.
        const bool correct = answer.correct != (toggled.count(answer.timestamp) != 0);
        counter = correct ? counter + 1 : 0;
        streaks.emplace_back(counter);
    }
    return streaks;
}

std::vector<double> answerGapHours(const std::vector<core::Answer>& answers, core::UtcMicros createdAt) {
    constexpr double kMicrosPerHour = 3'600'000'000.0;
    std::vector<double> gaps;
    gaps.reserve(answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const core::UtcMicros reference = i == 0 ? createdAt : answers[i - 1].timestamp;
        // The marks play no part here. For example, created at hour 0 with answers at hours 2 and
        // 5 gives gaps of 2.0 and 3.0 hours.
        const core::UtcMicros difference = answers[i].timestamp - reference;
        if (difference >= core::kMicrosPerSecond) {
            gaps.push_back(static_cast<double>(difference) / kMicrosPerHour);
        } else if (i == 0) {
            gaps.push_back(0.0);
        } else {
            // Two answers within a second: the gap the schedule asked for says
            // more than a near-zero difference.
            const std::vector<core::Answer> before(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(i));
            const core::UtcMicros scheduled = core::computeNextRepeatAt(before, createdAt);
            gaps.push_back(std::max(0.0, static_cast<double>(scheduled - reference) / kMicrosPerHour));
        }
    }
    return gaps;
}

std::optional<AnswerCellAt> answerTableCurrentCell(const std::vector<core::Answer>& answers,
                                                   const std::optional<AnswerCell>& last) {
    if (answers.empty()) {
        return std::nullopt;
    }
    if (last) {
        // Searches by timestamp, so the remembered cell follows its answer when rows shift. The
        // first match, the oldest, wins on equal timestamps.
        for (std::size_t at = 0; at < answers.size(); ++at) {
            if (answers[at].timestamp == last->answer) {
                // Turns the oldest-first index into a newest-first row: with 5 answers, a match at
                // index 1 is row 3. The column is kept as it was.
                return AnswerCellAt{static_cast<int>(answers.size() - 1 - at), last->column};
            }
        }
    }
    // Reached when there is no remembered cell or its answer is no longer listed.
    return AnswerCellAt{0, AnswerHistoryModel::correctness};
}

AnswerHistoryModel::AnswerHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void AnswerHistoryModel::setData(std::vector<core::Answer> answers, core::UtcMicros createdAt, AnswerMarks toggled,
                                 AnswerMarks deleted, bool busy) {
    // The reset clears the view's current index, which is why AnswerHistoryTable::rowsReplaced
    // must follow.
    beginResetModel();
    m_answers = std::move(answers);
    m_toggled = std::move(toggled);
    m_deleted = std::move(deleted);
    m_busy = busy;
    // Computing streaks and gaps here leaves data() with plain lookups by index.
    m_streaks = answerStreaks(m_answers, m_toggled, m_deleted);
    m_gaps = answerGapHours(m_answers, createdAt);
    endResetModel();
}

const core::Answer& AnswerHistoryModel::answerAt(int row) const {
    // at() throws std::out_of_range for a row outside 0 to rowCount() - 1, since answerIndex then
    // wraps around.
    return m_answers.at(answerIndex(row));
}

int AnswerHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_answers.size());
}

int AnswerHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnTotal;
}

QVariant AnswerHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::size_t at = answerIndex(index.row());
    const core::Answer& answer = m_answers[at];
    const bool deleted = m_deleted.count(answer.timestamp) != 0;
    const bool correct = answer.correct != (m_toggled.count(answer.timestamp) != 0);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case number:
            // The ordinal counts from the oldest, so the top row shows the largest number.
            return QString::number(at + 1);
        case date: {
            constexpr double kMicrosPerHour = 3'600'000'000.0;
            // Hours from this answer to the newest one, so the newest passes 0.
            const double interval = static_cast<double>(m_answers.back().timestamp - answer.timestamp) / kMicrosPerHour;
            return formatAnswerTimestamp(answer.timestamp, interval);
        }
        case dt:
            return QString::fromStdString(core::formatDuration(m_gaps[at]));
        case streak:
            // A deleted answer shows a dash in place of its streak.
            return m_streaks[at] ? QString::number(*m_streaks[at]) : QStringLiteral("\u2014");
        case deletion:
            return deleted ? QStringLiteral("Undelete") : QStringLiteral("Delete");
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // Only the correctness cells have a tooltip here; header tooltips come from headerData.
        return column == correctness ? QVariant(correctnessTooltip(correct)) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[static_cast<std::size_t>(column)].centred
                                       ? Qt::Alignment(Qt::AlignCenter)
                                       : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        return deleted && !isControl(column) ? QVariant(kAnswerGrey) : QVariant();
    case Qt::FontRole:
        if (deleted && !isControl(column)) {
            QFont font;
            font.setPointSizeF(10);
            font.setStrikeOut(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        if (column == correctness) {
            // The icon's shape follows the effective correctness, and its colour turns grey when
            // the row is deleted.
            const QColor colour = deleted ? kAnswerGrey : (correct ? kAnswerGreen : kAnswerRed);
            return correct ? checkCircleIcon(colour, 20) : cancelCircleIcon(colour, 20);
        }
        return {};
    // Busy disables both controls. A deleted row disables only the correctness control, so
    // Undelete stays usable. Other columns give an invalid QVariant, whose toBool() is false.
    case kEnabledRole:
        if (column == correctness) {
            return !m_busy && !deleted;
        }
        if (column == deletion) {
            return !m_busy;
        }
        return {};
    case kCorrectRole:
        return correct;
    case kDeletedRole:
        return deleted;
    default:
        return {};
    }
}

QVariant AnswerHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnTotal) {
        return {};
    }
    const ColumnSpec& spec = kColumns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(spec.header);
    case Qt::ToolTipRole:
        return QString::fromUtf8(spec.tooltip);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(spec.centred ? Qt::Alignment(Qt::AlignCenter)
                                                : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

AnswerControlDelegate::AnswerControlDelegate(std::function<void(int, int)> onPressed, QObject* parent)
    : QStyledItemDelegate(parent), m_onPressed(std::move(onPressed)) {}

void AnswerControlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The current cell of a focused table: the mark by its rule, which the
    // style's own focus frame of an item does not keep (it shows after a
    // click as well).
    const bool marked = (option.state & QStyle::State_HasFocus) != 0 &&
                        (option.state & QStyle::State_KeyboardFocusChange) != 0;
    if (!isControl(index.column())) {
        // The style's own item focus frame is removed; the inset focus mark replaces it only when
        // the focus came by keyboard.
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (marked) {
            const QColor base = option.palette.color(QPalette::Base);
            drawFocusMark(*painter, QRectF(option.rect).adjusted(1, 1, -1, -1), option.palette, base, base);
        }
        return;
    }
    // Insetting the rect by 2 pixels leaves a gap between adjacent buttons. A disabled control is
    // drawn without State_Enabled, so it looks disabled.
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(2, 2, -2, -2);
    button.state = QStyle::State_Raised;
    if (index.data(AnswerHistoryModel::kEnabledRole).toBool()) {
        button.state |= QStyle::State_Enabled;
    }
    if (marked) {
        // Drawn by the style as on a focused button, enabled or not.
        button.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    }
    button.features = QStyleOptionButton::Flat;
    if (index.column() == AnswerHistoryModel::correctness) {
        button.icon = index.data(Qt::DecorationRole).value<QIcon>();
        button.iconSize = QSize(20, 20);
    } else {
        button.text = index.data(Qt::DisplayRole).toString();
    }
    button.palette = option.palette;
    const QWidget* widget = option.widget;
    // The view's style is used when there is one, so the button matches the table; otherwise the
    // application style.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

// key: the KeyPress branch below: the table hands it Space, Return and
// keypad Enter on its current control cell, which do what a click does.
bool AnswerControlDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    // Acts on a left-button release inside the cell and only when the control is enabled. Any
    // other mouse event, including a click on a disabled control, goes on to the base class.
    if (isControl(index.column()) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint()) &&
            index.data(AnswerHistoryModel::kEnabledRole).toBool()) {
            const int row = index.row();
            const int column = index.column();
            // Row and column are copied into the lambda. callGuarded receives the logger name and
            // the failure message.
            callGuarded([this, row, column] { m_onPressed(row, column); }, kEditPhraseAnswerHistoryLogger,
                        "Answer control failed");
            return true;
        }
    }
    if (isControl(index.column()) && event->type() == QEvent::KeyPress &&
        isTapKeyStroke(*static_cast<QKeyEvent*>(event))) {
        // The table hands its current cell's keys here. A held key's
        // repeats do nothing, so holding it flips or deletes once; a
        // disabled control takes the key and does nothing.
        const bool repeat =
            option.widget != nullptr && HeldKeyWatch::instance().isActingRepeat(*event, *option.widget, false);
        if (!repeat && index.data(AnswerHistoryModel::kEnabledRole).toBool()) {
            const int row = index.row();
            const int column = index.column();
            callGuarded([this, row, column] { m_onPressed(row, column); }, kEditPhraseAnswerHistoryLogger,
                        "Answer control failed");
        }
        // The key is consumed even when it was a repeat or the control was disabled.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

AnswerHistoryTable::AnswerHistoryTable(AnswerHistoryModel& model, QWidget* parent)
    : QTableView(parent), m_model(model) {
    // Watching from the start, so that a key already down when the table
    // first asks about it is known.
    HeldKeyWatch::instance();
    setModel(&m_model);
    // One stop: Tab leaves the table; the arrow keys move within it.
    setTabKeyNavigation(false);
    // The table scrolls to a cell the keyboard moved to (reveal), never to
    // one set while the user is elsewhere.
    setAutoScroll(false);
}

// The reset in AnswerHistoryModel::setData has just dropped the current index. Without the focus,
// the cell is placed later, by focusInEvent.
void AnswerHistoryTable::rowsReplaced() {
    if (hasFocus()) {
        placeCurrent();
    }
}

void AnswerHistoryTable::placeCurrent() {
    const std::optional<AnswerCellAt> cell = answerTableCurrentCell(m_model.answers(), m_last);
    if (!cell) {
        return;
    }
    const QModelIndex index = m_model.index(cell->row, cell->column);
    if (index != currentIndex()) {
        // This goes through the selection model, so currentChanged runs and records and reveals
        // the cell. NoUpdate leaves the selection alone.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

void AnswerHistoryTable::focusInEvent(QFocusEvent* event) {
    // A click makes the cell under it current itself.
    const bool byKey = event->reason() != Qt::MouseFocusReason;
    if (byKey) {
        // The cell is placed before the base handler runs, so the base handler already sees it as
        // current.
        placeCurrent();
    }
    QTableView::focusInEvent(event);
    if (byKey && currentIndex().isValid()) {
        reveal(currentIndex());
    }
}

void AnswerHistoryTable::keyPressEvent(QKeyEvent* event) {
    if (isTapKeyStroke(*event)) {
        // To the delegate, as a click goes; on no cell or a cell that is no
        // control the key goes nowhere else either (Return would reach the
        // page around the table).
        event->accept();
        if (currentIndex().isValid()) {
            // edit() passes the key event to the delegate's editorEvent, which acts only on
            // control columns.
            edit(currentIndex(), QAbstractItemView::AnyKeyPressed, event);
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void AnswerHistoryTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Changes made without the focus, such as the reset in setData, must not overwrite the user's
    // last cell.
    if (!current.isValid() || !hasFocus()) {
        return;
    }
    // The answer's timestamp is stored rather than the row. If the user stands on row 0 and a new
    // answer arrives, their answer moves to row 1 and placeCurrent puts the cell back on row 1.
    m_last = AnswerCell{m_model.answerAt(current.row()).timestamp, current.column()};
    reveal(current);
}

void AnswerHistoryTable::reveal(const QModelIndex& index) {
    // Sideways within the table first, then the page to the cell.
    scrollTo(index, QAbstractItemView::EnsureVisible);
    scrollIntoView(*viewport(), visualRect(index));
}

EditPhraseAnswerHistory::EditPhraseAnswerHistory(AnswerHistoryActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("editPhraseAnswerHistory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Answers"), this);
    title->setObjectName(QStringLiteral("answersTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    m_empty = new QLabel(QStringLiteral("No answers yet"), this);
    m_empty->setObjectName(QStringLiteral("noAnswersYet"));
    m_empty->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
    column->addWidget(m_empty);

    m_model = new AnswerHistoryModel(this);
    m_view = new AnswerHistoryTable(*m_model, this);
    m_view->setObjectName(QStringLiteral("answerHistoryTable"));
    // The delegate calls back only for the two control columns, so the cast always lands on
    // correctness or deletion.
    m_view->setItemDelegate(new AnswerControlDelegate(
        [this](int row, int control) { press(row, static_cast<AnswerHistoryModel::Column>(control)); }, m_view));
    m_view->verticalHeader()->hide();
    // With no selection and no edit triggers, only the current cell moves, and keys reach the
    // delegate only through keyPressEvent.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No vertical bar is needed, because setData sizes the table to hold every row.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int i = 0; i < AnswerHistoryModel::kColumnTotal; ++i) {
        m_view->setColumnWidth(i, kColumns[static_cast<std::size_t>(i)].width);
    }
    column->addWidget(m_view);
    // Starts empty, so the "No answers yet" label shows and the table is hidden.
    setData({}, 0, {}, {}, false);
}

void EditPhraseAnswerHistory::setData(std::vector<core::Answer> answers, core::UtcMicros createdAt,
                                      AnswerMarks toggled, AnswerMarks deleted, bool busy) {
    // Read before the move, since answers is empty afterwards.
    const bool empty = answers.empty();
    m_model->setData(std::move(answers), createdAt, std::move(toggled), std::move(deleted), busy);
    m_view->rowsReplaced();
    m_empty->setVisible(empty);
    m_view->setVisible(!empty);
    if (!empty) {
        // The page scrolls, not the table: show every row, and the sideways
        // bar under them.
        int height = m_view->horizontalHeader()->height() +
                     m_view->horizontalScrollBar()->sizeHint().height() + 4;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            height += m_view->rowHeight(row);
        }
        m_view->setFixedHeight(height);
    }
}

void EditPhraseAnswerHistory::press(int row, AnswerHistoryModel::Column column) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // The same check as the delegate's, so a direct call to press obeys the disabled state too.
    if (!m_model->index(row, column).data(AnswerHistoryModel::kEnabledRole).toBool()) {
        return;
    }
    // A copy, so the action's argument stays valid even if the action replaces the model's data.
    const core::Answer answer = m_model->answerAt(row);
    const auto& action = column == AnswerHistoryModel::correctness ? m_actions.onToggleCorrectness
                                                                   : m_actions.onToggleDeletion;
    // A missing action makes the press do nothing.
    if (action) {
        callGuarded([&action, &answer] { action(answer); }, kEditPhraseAnswerHistoryLogger, "Answer control failed");
    }
}

}  // namespace mivor::ui
