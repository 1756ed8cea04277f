#pragma once

// The statistics table's body: what statsTableFace decides, so a spinner
// while loading or while the decks are still being chosen, the grey "No
// stats available." without sections, else the rows of buildStatsRows in a
// StatsTableItemModel painted by a StatsTableView, 16 px in from the left
// and with 64 px below them so that the go-up button does not cover the
// last row. A new state hands the model the new rows, which changes only the
// rows that differ (opening a year lays out only its months). Interface
// thread only.

#include "core/clock.h"
#include "ui/stats/stats_table_model.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace mivor::ui {

class BusyIndicator;
class StatsHorizontalScroll;
class StatsTableItemModel;
class StatsTableView;

// What the body shows.
struct StatsTableState {
    std::vector<app::StatsMonthSection> sections;
    std::set<std::string> expandedMonths;
    std::set<std::string> expandedYears;
    // The first deck list is still to come.
    bool decksPending = true;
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
    ~StatsTableBody() override;

    void setState(const StatsTableState& state);

    // The shown rows (none while loading or without sections).
    const StatsTableItemModel& model() const { return *m_model; }
    StatsTableView* view() const { return m_view; }
    // The shown row with this objectName, or null.
    const StatsRow* row(const QString& objectName) const;
    bool showsSpinner() const;
    bool showsEmptyState() const;

private:
    const core::Clock* m_clock;
    OnToggle m_onToggleMonth;
    OnToggle m_onToggleYear;
    StatsTableItemModel* m_model;
    QVBoxLayout* m_column;
    BusyIndicator* m_spinner;
    QLabel* m_empty;
    StatsTableView* m_view;
};

}  // namespace mivor::ui
