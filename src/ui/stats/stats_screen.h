#pragma once

// The statistics screen (route "/stats"): for one deck at a time, a table
// of learning statistics by year, month and day over a chosen range of
// months, with the range's totals above and below.
//
// Flow and invariants:
// - Loads go through StatsController only. Every load takes a new
//   ticket; only the newest load's answer or failure applies (sections,
//   opened rows, the loading flag, the red bar), so an older deck's answer
//   arriving late never shows under the deck now chosen.
// - A load opens every year and the months that carry day rows.
// - The period is screen state only: each visit starts with the open period;
//   a deck change keeps it; Ok reloads only when it changed.
// - Coming back to the route (a route above closed) refreshes the deck list
//   and adopts the last used deck; the statistics reload only when the deck
//   changed.
// - The table's header is pinned at the top of the view while the rows
//   scroll under it; sideways scrolling is one offset shared by the header,
//   every row and the scrollbar along the bottom (StatsHorizontalScroll).
//
// Interface thread only.

#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "ui/foundation/screen_action.h"
#include "ui/navigation/route_subscriber_mixin.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPropertyAnimation;
class QScrollBar;

namespace mivor::ui {

class DeckDropdown;
class DeckChoice;
class DecksController;
class GoUpButton;
class RouteObserver;
class ScreenShell;
class ScrollController;
class SettingsControllerImpl;
class StatsController;
class StatsHorizontalScroll;
class StatsPeriodField;
class StatsPeriodSelectorOverlay;
class StatsTableBody;
class StatsTableHeader;
class UiTimerFactory;

// The screen's help: an introduction, then one line per column.
QString statsHelpText();

// What the screen is built from. The three controllers are required and
// must outlive the screen.
struct StatsScreenDependencies {
    StatsController* statsController = nullptr;
    DecksController* decksController = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    // The application's route observer; null: the screen hears no routes.
    RouteObserver* routeObserver = nullptr;
    // Today's date for the per-day figures and the pickers' year; null: the
    // system clock. Must outlive the screen.
    const core::Clock* clock = nullptr;
    // The period selector's red-border timer; null: real timers.
    UiTimerFactory* timers = nullptr;
    // The database file, named by the deck list's failure while the database
    // has never opened; empty: not named.
    std::string databasePath;
};

class StatsScreen : public QWidget, public RouteSubscriberMixin {
    Q_OBJECT

public:
    // Starts choosing the deck and loading its statistics at once.
    explicit StatsScreen(StatsScreenDependencies dependencies, QWidget* parent = nullptr);
    ~StatsScreen() override;

    // --- State (for tests) ------------------------------------------------------
    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const std::optional<std::string>& periodFrom() const { return m_periodFrom; }
    const std::optional<std::string>& periodTo() const { return m_periodTo; }
    const std::vector<app::StatsMonthSection>& sections() const { return m_sections; }
    const std::set<std::string>& expandedMonths() const { return m_expandedMonths; }
    const std::set<std::string>& expandedYears() const { return m_expandedYears; }
    bool loading() const { return m_loading; }

    // --- Widgets ----------------------------------------------------------------
    ScreenShell* shell() const { return m_shell; }
    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    StatsPeriodField* periodField() const { return m_periodField; }
    StatsTableHeader* tableHeader() const { return m_tableHeader; }
    StatsTableBody* tableBody() const { return m_body; }
    QScrollBar* horizontalScrollBar() const { return m_horizontalBar; }
    StatsHorizontalScroll& horizontalScroll() const { return *m_horizontalScroll; }
    GoUpButton* goUpButton() const { return m_goUp; }
    // The open period selector, or null.
    StatsPeriodSelectorOverlay* periodOverlay() const;
    // Whether the pinned header is drawn raised (rows pass under it).
    bool headerElevated() const { return m_headerElevated; }

    // --- Actions ----------------------------------------------------------------
    // The deck dropdown's choice.
    void changeDeck(const std::string& deckUuid);
    void toggleMonth(const std::string& monthKey);
    void toggleYear(const std::string& year);
    // The period field's tap: opens the selector, or closes it when open.
    void togglePeriodSelector();
    void closePeriodSelector();
    // Ok in the selector.
    void applyPeriod(std::optional<std::string> from, std::optional<std::string> to);
    // The go-up button: scrolls to the top over 300 ms (ease-out).
    void goUp();
    // Reloads the statistics of the chosen deck; completes when applied or
    // dropped. Never throws.
    QCoro::Task<void> reloadStats();

protected:
    void didPopNext() override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> initialize();
    QCoro::Task<void> selectDeck(bool reload);
    QCoro::Task<void> saveLastUsedDeck(std::string deckUuid);
    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    void rebuild();
    void rebuildTable();
    void placeHeader();
    void onVerticalScroll(int value);

    StatsController* m_statsController;
    DecksController* m_decksController;
    SettingsControllerImpl* m_settingsController;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;
    std::unique_ptr<DeckChoice> m_deckChoice;

    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<std::string> m_selectedDeckUuid;
    std::optional<std::string> m_periodFrom;
    std::optional<std::string> m_periodTo;
    std::vector<app::StatsMonthSection> m_sections;
    std::set<std::string> m_expandedMonths;
    std::set<std::string> m_expandedYears;
    bool m_loading = false;
    Newest m_loads;
    bool m_headerElevated = false;

    StatsHorizontalScroll* m_horizontalScroll = nullptr;
    ScrollController* m_verticalScroll = nullptr;
    ScreenShell* m_shell = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    StatsPeriodField* m_periodField = nullptr;
    QWidget* m_headerSlot = nullptr;
    StatsTableHeader* m_tableHeader = nullptr;
    QWidget* m_headerShadow = nullptr;
    StatsTableBody* m_body = nullptr;
    QScrollBar* m_horizontalBar = nullptr;
    GoUpButton* m_goUp = nullptr;
    QPointer<QPropertyAnimation> m_goUpAnimation;
    QPointer<QWidget> m_periodOverlay;
};

}  // namespace mivor::ui
