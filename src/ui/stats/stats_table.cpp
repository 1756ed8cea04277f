#include "ui/stats/stats_table.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/stats/stats_cell_widget.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// The statistics table's widgets: StatsRowWidget paints one row from its
// StatsRow, StatsTableHeader the labels, and StatsTableBody turns the rows of
// buildStatsRows into widgets, reusing a row's widget while its contents did
// not change so that opening a year does not rebuild the whole table. The
// figures themselves come from the model; nothing here computes them.

namespace mivor::ui {
namespace {

constexpr int kToggleIconSize = 18;
constexpr int kHeaderPeriodInset = 32;
constexpr int kLeftMargin = 16;
constexpr int kBottomMargin = 64;
constexpr int kStateMargin = 32;

// The 6 px that end every row, shaded like the effort group.
class StatsFiller final : public QWidget {
public:
    StatsFiller() { setFixedWidth(kStatsFillerWidth); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), *statsGroupBackgroundColor(StatsColumnGroup::effort, statsIsDark(*this)));
    }
};

// A header cell: the label on the column's shading.
class StatsHeaderCell final : public QLabel {
public:
    explicit StatsHeaderCell(const StatsColumnInfo& info) : m_column(info.column) {
        setText(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())));
        setTextFormat(Qt::PlainText);
        setToolTip(QString::fromUtf8(info.description.data(), static_cast<qsizetype>(info.description.size())));
        setFixedWidth(info.width);
        QFont headerFont = font();
        headerFont.setPixelSize(12);
        headerFont.setWeight(QFont::DemiBold);
        setFont(headerFont);
        if (info.column == StatsColumn::period) {
            setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setContentsMargins(kHeaderPeriodInset, 0, 0, 0);
        } else {
            setAlignment(Qt::AlignCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (const std::optional<QColor> shade = statsColumnBackgroundColor(m_column, statsIsDark(*this))) {
            QPainter painter(this);
            painter.fillRect(rect(), *shade);
        }
        QLabel::paintEvent(event);
    }

private:
    StatsColumn m_column;
};

QHBoxLayout* tightRow(QWidget* widget) {
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// --- Row -----------------------------------------------------------------------

StatsRowWidget::StatsRowWidget(const StatsRow& row, StatsHorizontalScroll& scroll, std::function<void()> onToggle,
                               QWidget* parent)
    : QWidget(parent), m_row(row), m_onToggle(std::move(onToggle)) {
    setObjectName(row.objectName());
    const std::array<StatsCellContent, 9> cells = statsRowCells(row);

    QToolButton* toggleButton = nullptr;
    if (row.toggleable) {
        toggleButton = new QToolButton;
        toggleButton->setObjectName(row.toggleObjectName());
        toggleButton->setAutoRaise(true);
        toggleButton->setFocusPolicy(Qt::NoFocus);
        toggleButton->setIconSize(QSize(kToggleIconSize, kToggleIconSize));
        toggleButton->setFixedSize(kToggleIconSize, kToggleIconSize);
        toggleButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
        toggleButton->setIcon(statsChevronIcon(row.expanded ? ChevronDirection::down : ChevronDirection::right,
                                               palette().color(QPalette::WindowText), kToggleIconSize));
        connect(toggleButton, &QToolButton::clicked, this, [this] { toggle(); });
    }

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    const bool total = isTotalRow(row.kind);
    outer->setContentsMargins(0, total || row.dividerBefore ? 1 : 0, 0, total ? 1 : 0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    outer->addLayout(line);

    auto* period = new StatsCellWidget(StatsColumn::period, cells[0], kStatsPeriodWidth, toggleButton);
    if (row.toggleable) {
        period->setCursor(Qt::PointingHandCursor);
    }
    line->addWidget(period);

    auto* stripContent = new QWidget;
    QHBoxLayout* stripRow = tightRow(stripContent);
    for (std::size_t i = 1; i < kStatsColumns.size(); ++i) {
        stripRow->addWidget(new StatsCellWidget(kStatsColumns[i].column, cells[i], kStatsColumns[i].width));
    }
    stripRow->addWidget(new StatsFiller);
    m_strip = new StatsStrip(scroll, stripContent, kStatsStripWidth);
    line->addWidget(m_strip, 1);
}

void StatsRowWidget::toggle() {
    if (m_row.toggleable) {
        callGuarded(m_onToggle, "main", "Toggling a statistics row failed");
    }
}

void StatsRowWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor lineColour = palette().color(QPalette::Mid);
    if (isTotalRow(m_row.kind)) {
        painter.fillRect(QRect(0, 0, width(), 1), lineColour);
        painter.fillRect(QRect(0, height() - 1, width(), 1), lineColour);
    } else if (m_row.dividerBefore) {
        painter.setPen(QPen(lineColour, 0.5));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
}

void StatsRowWidget::mousePressEvent(QMouseEvent* event) {
    // A row that toggles takes its taps; the others leave them to the
    // selection around the table.
    if (m_row.toggleable && event->button() == Qt::LeftButton) {
        m_press = event->position();
        event->accept();
        return;
    }
    event->ignore();
}

void StatsRowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_press || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF down = *m_press;
    m_press.reset();
    event->accept();
    const QPointF moved = event->position() - down;
    if (std::hypot(moved.x(), moved.y()) <= QApplication::startDragDistance()) {
        toggle();
    }
}

// --- Header --------------------------------------------------------------------

StatsTableHeader::StatsTableHeader(StatsHorizontalScroll& scroll, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stats_table_header"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFixedHeight(kHeight);
    QHBoxLayout* row = tightRow(this);
    row->setContentsMargins(kLeftMargin, 0, 0, 0);
    row->addWidget(new StatsHeaderCell(kStatsColumns[0]));
    auto* stripContent = new QWidget;
    QHBoxLayout* stripRow = tightRow(stripContent);
    for (std::size_t i = 1; i < kStatsColumns.size(); ++i) {
        stripRow->addWidget(new StatsHeaderCell(kStatsColumns[i]));
    }
    stripRow->addWidget(new StatsFiller);
    m_strip = new StatsStrip(scroll, stripContent, kStatsStripWidth);
    row->addWidget(m_strip, 1);
}

// --- Body ----------------------------------------------------------------------

StatsTableBody::StatsTableBody(StatsHorizontalScroll& scroll, const core::Clock& clock, OnToggle onToggleMonth,
                               OnToggle onToggleYear, QWidget* parent)
    : QWidget(parent),
      m_scroll(&scroll),
      m_clock(&clock),
      m_onToggleMonth(std::move(onToggleMonth)),
      m_onToggleYear(std::move(onToggleYear)) {
    setObjectName(QStringLiteral("stats_table_body"));
    setCursor(Qt::IBeamCursor);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kLeftMargin, 0, 0, kBottomMargin);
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
}

void StatsTableBody::setState(const StatsTableState& state) {
    // One layout pass at the end instead of one per row added.
    m_column->setEnabled(false);
    while (m_column->count() > 0) {
        delete m_column->takeAt(0);
    }
    m_spinner->setVisible(state.loading);
    m_empty->setVisible(!state.loading && state.sections.empty());

    std::vector<StatsRow> rows;
    if (!state.loading && !state.sections.empty()) {
        StatsTableInput input;
        input.sections = state.sections;
        input.expandedMonths = state.expandedMonths;
        input.expandedYears = state.expandedYears;
        input.periodFrom = state.periodFrom;
        input.periodTo = state.periodTo;
        input.today = core::localCivil(m_clock->now());
        rows = buildStatsRows(input);
    }

    // Rows of the same sections that are only hidden (a closed year or
    // month) keep their widgets for when they show again; a load drops them.
    if (state.sections != m_sections) {
        m_sections = state.sections;
        for (auto& [name, widget] : m_cache) {
            widget->hide();
            widget->deleteLater();
        }
        m_cache.clear();
    }
    std::vector<StatsRowWidget*> shown;
    for (const StatsRow& row : rows) {
        const QString name = row.objectName();
        const auto kept = m_cache.find(name);
        if (kept != m_cache.end() && kept->second->row() == row) {
            shown.push_back(kept->second);
            continue;
        }
        if (kept != m_cache.end()) {
            // A row may be the one whose tap started this change: it goes
            // later.
            kept->second->hide();
            kept->second->deleteLater();
            m_cache.erase(kept);
        }
        std::function<void()> onToggle;
        if (row.kind == StatsRowKind::year) {
            onToggle = [this, key = row.periodKey] { m_onToggleYear(key); };
        } else if (row.kind == StatsRowKind::month) {
            onToggle = [this, key = row.periodKey] { m_onToggleMonth(key); };
        }
        auto* widget = new StatsRowWidget(row, *m_scroll, std::move(onToggle), this);
        m_cache.emplace(name, widget);
        shown.push_back(widget);
    }
    for (StatsRowWidget* widget : m_rows) {
        if (std::find(shown.begin(), shown.end(), widget) == shown.end()) {
            widget->hide();
        }
    }
    m_rows = std::move(shown);

    if (state.loading) {
        m_column->addSpacing(kStateMargin);
        m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
        m_column->addSpacing(kStateMargin);
    } else if (m_rows.empty()) {
        m_column->addSpacing(kStateMargin);
        m_column->addWidget(m_empty, 0, Qt::AlignHCenter);
        m_column->addSpacing(kStateMargin);
    }
    for (StatsRowWidget* widget : m_rows) {
        m_column->addWidget(widget);
        widget->show();
    }
    m_column->setEnabled(true);
    m_column->activate();
}

std::vector<StatsRowWidget*> StatsTableBody::rows() const {
    return m_rows;
}

StatsRowWidget* StatsTableBody::row(const QString& objectName) const {
    for (StatsRowWidget* widget : m_rows) {
        if (widget->objectName() == objectName) {
            return widget;
        }
    }
    return nullptr;
}

bool StatsTableBody::showsSpinner() const {
    return m_spinner->isVisibleTo(this);
}

bool StatsTableBody::showsEmptyState() const {
    return m_empty->isVisibleTo(this);
}

}  // namespace mivor::ui
