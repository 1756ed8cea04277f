#pragma once

// The statistics table's widgets: the header row and the body with its
// rows. Every row is a fixed Period cell and a strip of the other eight
// cells and the 6 px filler, which scrolls sideways with every other strip
// (StatsHorizontalScroll). The body shows a spinner while loading, the grey
// "No stats available." without sections, else the rows of buildStatsRows,
// keeping the widget of each row that did not change. A year, and a month
// with day rows, toggles on a tap anywhere on the row or on its toggle.
// Interface thread only.

#include "core/clock.h"
#include "ui/stats/stats_table_model.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace mivor::ui {

class BusyIndicator;
class StatsHorizontalScroll;
class StatsStrip;

// One row of the table (a total, year, month or day).
class StatsRowWidget : public QWidget {
    Q_OBJECT

public:
    // `onToggle` runs on a tap when the row is toggleable. `scroll` must
    // outlive the row.
    StatsRowWidget(const StatsRow& row, StatsHorizontalScroll& scroll, std::function<void()> onToggle,
                   QWidget* parent = nullptr);

    const StatsRow& row() const { return m_row; }
    StatsStrip* strip() const { return m_strip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void toggle();

    StatsRow m_row;
    std::function<void()> m_onToggle;
    StatsStrip* m_strip = nullptr;
    std::optional<QPointF> m_press;
};

// The header row: each column's label (Period left with a 32 px inset, the
// others centred) on its shading, its description as the tooltip.
class StatsTableHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;

    explicit StatsTableHeader(StatsHorizontalScroll& scroll, QWidget* parent = nullptr);

    StatsStrip* strip() const { return m_strip; }

private:
    StatsStrip* m_strip;
};

// What the body shows.
struct StatsTableState {
    std::vector<app::StatsMonthSection> sections;
    std::set<std::string> expandedMonths;
    std::set<std::string> expandedYears;
    bool loading = false;
    std::optional<std::string> periodFrom;
    std::optional<std::string> periodTo;
};

class StatsTableBody : public QWidget {
    Q_OBJECT

public:
    using OnToggle = std::function<void(const std::string& key)>;

    // `scroll` and `clock` must outlive the body; the clock is read once per
    // setState for today's local date.
    StatsTableBody(StatsHorizontalScroll& scroll, const core::Clock& clock, OnToggle onToggleMonth,
                   OnToggle onToggleYear, QWidget* parent = nullptr);

    void setState(const StatsTableState& state);

    // The shown rows in order (empty while loading or without sections).
    std::vector<StatsRowWidget*> rows() const;
    StatsRowWidget* row(const QString& objectName) const;
    bool showsSpinner() const;
    bool showsEmptyState() const;

private:
    StatsHorizontalScroll* m_scroll;
    const core::Clock* m_clock;
    OnToggle m_onToggleMonth;
    OnToggle m_onToggleYear;
    QVBoxLayout* m_column;
    BusyIndicator* m_spinner;
    QLabel* m_empty;
    std::vector<StatsRowWidget*> m_rows;
    // Every row widget of the shown sections by objectName, shown or not.
    std::map<QString, StatsRowWidget*> m_cache;
    std::vector<app::StatsMonthSection> m_sections;
};

}  // namespace mivor::ui
