#include "ui/phrases/edit_phrase_answer_history.h"

#include "core/format_duration.h"
#include "core/review_scheduling.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/painted_icons.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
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
// row, and EditPhraseAnswerHistory ties them to a view and reports presses
// to the editor. Nothing here changes an answer: a press only asks the
// editor to mark it.

namespace mivor::ui {
namespace {

constexpr const char* kEditPhraseAnswerHistoryLogger = "main";
const QColor kAnswerGrey(0x9e, 0x9e, 0x9e);
const QColor kAnswerGreen(0x43, 0xa0, 0x47);
const QColor kAnswerRed(0xe5, 0x39, 0x35);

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

bool isControl(int column) {
    return column == AnswerHistoryModel::correctness || column == AnswerHistoryModel::deletion;
}

QString correctnessTooltip(bool correct) {
    return correct ? QStringLiteral("Correct \u2014 tap to mark wrong") : QStringLiteral("Wrong \u2014 tap to mark correct");
}

}  // namespace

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

AnswerHistoryModel::AnswerHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void AnswerHistoryModel::setData(std::vector<core::Answer> answers, core::UtcMicros createdAt, AnswerMarks toggled,
                                 AnswerMarks deleted, bool busy) {
    beginResetModel();
    m_answers = std::move(answers);
    m_toggled = std::move(toggled);
    m_deleted = std::move(deleted);
    m_busy = busy;
    m_streaks = answerStreaks(m_answers, m_toggled, m_deleted);
    m_gaps = answerGapHours(m_answers, createdAt);
    endResetModel();
}

const core::Answer& AnswerHistoryModel::answerAt(int row) const {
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
            return QString::number(at + 1);
        case date: {
            constexpr double kMicrosPerHour = 3'600'000'000.0;
            const double interval = static_cast<double>(m_answers.back().timestamp - answer.timestamp) / kMicrosPerHour;
            return formatAnswerTimestamp(answer.timestamp, interval);
        }
        case dt:
            return QString::fromStdString(core::formatDuration(m_gaps[at]));
        case streak:
            return m_streaks[at] ? QString::number(*m_streaks[at]) : QStringLiteral("\u2014");
        case deletion:
            return deleted ? QStringLiteral("Undelete") : QStringLiteral("Delete");
        default:
            return {};
        }
    case Qt::ToolTipRole:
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
            const QColor colour = deleted ? kAnswerGrey : (correct ? kAnswerGreen : kAnswerRed);
            return correct ? checkCircleIcon(colour, 20) : cancelCircleIcon(colour, 20);
        }
        return {};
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
    if (!isControl(index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(2, 2, -2, -2);
    button.state = QStyle::State_Raised;
    if (index.data(AnswerHistoryModel::kEnabledRole).toBool()) {
        button.state |= QStyle::State_Enabled;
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
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

// key: the table's key handling: Space, Return and keypad Enter on the
// current control cell do what a click does.
bool AnswerControlDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (isControl(index.column()) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint()) &&
            index.data(AnswerHistoryModel::kEnabledRole).toBool()) {
            const int row = index.row();
            const int column = index.column();
            callGuarded([this, row, column] { m_onPressed(row, column); }, kEditPhraseAnswerHistoryLogger,
                        "Answer control failed");
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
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
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("answerHistoryTable"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new AnswerControlDelegate(
        [this](int row, int control) { press(row, static_cast<AnswerHistoryModel::Column>(control)); }, m_view));
    m_view->verticalHeader()->hide();
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int i = 0; i < AnswerHistoryModel::kColumnTotal; ++i) {
        m_view->setColumnWidth(i, kColumns[static_cast<std::size_t>(i)].width);
    }
    column->addWidget(m_view);
    setData({}, 0, {}, {}, false);
}

void EditPhraseAnswerHistory::setData(std::vector<core::Answer> answers, core::UtcMicros createdAt,
                                      AnswerMarks toggled, AnswerMarks deleted, bool busy) {
    const bool empty = answers.empty();
    m_model->setData(std::move(answers), createdAt, std::move(toggled), std::move(deleted), busy);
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
    if (!m_model->index(row, column).data(AnswerHistoryModel::kEnabledRole).toBool()) {
        return;
    }
    const core::Answer answer = m_model->answerAt(row);
    const auto& action = column == AnswerHistoryModel::correctness ? m_actions.onToggleCorrectness
                                                                   : m_actions.onToggleDeletion;
    if (action) {
        callGuarded([&action, &answer] { action(answer); }, kEditPhraseAnswerHistoryLogger, "Answer control failed");
    }
}

}  // namespace mivor::ui
