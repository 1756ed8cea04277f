/*
 * Builds the table body widget and switches it between three faces. setState asks statsTableFace
 * which face to show. For the rows face it builds rows with buildStatsRows, using today's local
 * date read from the clock. For the other faces it hands the model an empty list. The layout holds
 * either the view alone, or the spinner or the empty label between two spacings, and it is rebuilt
 * only when the visible face differs from what the widgets already show. Clicks on year and month
 * rows reach the owner through the two toggle callbacks, which receive the row's periodKey.
 */
#include "ui/stats/stats_table.h"

#include "ui/common/busy_indicator.h"
#include "ui/stats/stats_columns.h"
#include "ui/stats/stats_table_item_model.h"
#include "ui/stats/stats_table_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

// The statistics table's body: the rows of buildStatsRows go into one
// StatsTableItemModel that StatsTableView paints, so no widget stands for a
// row or a cell and opening a year changes only its rows. The figures come
// from the model; nothing here computes them.

namespace mivor::ui {
namespace {

constexpr int kBottomMargin = 64;
// Gap placed both above and below the spinner or the empty label.
constexpr int kStateMargin = 32;

}  // namespace

StatsTableBody::StatsTableBody(StatsHorizontalScroll& scroll, const core::Clock& clock, OnToggle onToggleMonth,
                               OnToggle onToggleYear, QWidget* parent)
    : QWidget(parent),
      m_clock(&clock),
      m_onToggleMonth(std::move(onToggleMonth)),
      m_onToggleYear(std::move(onToggleYear)),
      m_model(new StatsTableItemModel(this)) {
    setObjectName(QStringLiteral("stats_table_body"));
    setCursor(Qt::IBeamCursor);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kStatsTableLeftMargin, 0, 0, kBottomMargin);
    m_column->setSpacing(0);

    m_spinner = new BusyIndicator(this);
    m_spinner->setObjectName(QStringLiteral("stats_loading"));
    m_spinner->hide();
    m_empty = new QLabel(QStringLiteral("No stats available."), this);
    m_empty->setObjectName(QStringLiteral("stats_empty_state"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->hide();
    // Only year and month rows call back. A click on a day or total row does nothing here.
    m_view = new StatsTableView(*m_model, scroll, [this](const StatsRow& row) {
        if (row.kind == StatsRowKind::year) {
            m_onToggleYear(row.periodKey);
        } else if (row.kind == StatsRowKind::month) {
            m_onToggleMonth(row.periodKey);
        }
    });
    // The view starts in the layout. A first setState with the rows face therefore keeps it there
    // and returns early.
    m_column->addWidget(m_view);
}

StatsTableBody::~StatsTableBody() = default;

void StatsTableBody::setState(const StatsTableState& state) {
    // Loading or pending decks give the spinner even when sections exist. Only an idle state with
    // no sections gives the empty label.
    const StatsTableFace face = statsTableFace({state.decksPending, state.loading, !state.sections.empty()});
    std::vector<StatsRow> rows;
    if (face == StatsTableFace::rows) {
        StatsTableInput input;
        input.sections = state.sections;
        input.expandedMonths = state.expandedMonths;
        input.expandedYears = state.expandedYears;
        input.periodFrom = state.periodFrom;
        input.periodTo = state.periodTo;
        input.today = core::localCivil(m_clock->now());
        rows = buildStatsRows(input);
    }
    // This runs for every face. With the spinner or empty face the list is empty, so the model
    // clears and row() returns null.
    m_model->setRows(std::move(rows));

    const bool spinner = face == StatsTableFace::spinner;
    const bool empty = face == StatsTableFace::noStats;
    // All three conditions hold when the shown face already matches the wanted one, so the layout
    // is left as it is.
    if (spinner == m_spinner->isVisibleTo(this) && empty == m_empty->isVisibleTo(this) &&
        m_column->count() > 0) {
        return;
    }
    // Deleting the layout items removes spacers and widget wrappers only. The spinner, label and
    // view stay alive as children of this body.
    while (m_column->count() > 0) {
        delete m_column->takeAt(0);
    }
    m_spinner->setVisible(spinner);
    m_empty->setVisible(empty);
    m_view->setVisible(!spinner && !empty);
    if (spinner || empty) {
        m_column->addSpacing(kStateMargin);
        // The cast gives both branches of the conditional the same pointer type.
        m_column->addWidget(spinner ? static_cast<QWidget*>(m_spinner) : m_empty, 0, Qt::AlignHCenter);
        m_column->addSpacing(kStateMargin);
    } else {
        m_column->addWidget(m_view);
    }
}

const StatsRow* StatsTableBody::row(const QString& objectName) const {
    const int index = m_model->indexOf(objectName);
    // The pointer refers into the model's row vector, so the next setState can invalidate it.
    return index < 0 ? nullptr : &m_model->row(index);
}

bool StatsTableBody::showsSpinner() const {
    return m_spinner->isVisibleTo(this);
}

bool StatsTableBody::showsEmptyState() const {
    return m_empty->isVisibleTo(this);
}

}  // namespace mivor::ui
