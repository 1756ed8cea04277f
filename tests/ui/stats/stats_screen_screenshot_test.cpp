// Pictures of the statistics screen over two years of a deck, in three window
// sizes and both themes (also with a year closed and a row's text selected),
// of the period selector in its side-by-side (landscape) and stacked
// (portrait) layouts, and of the screen while its deck list is on its way,
// for looking at by eye.
// Written only when MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets
// it); skipped otherwise.

#include "ui/stats/stats_screen.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/common/selection_area.h"
#include "ui/shell/screen_shell.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_period_selector.h"
#include "ui/stats/stats_table.h"
#include "ui/stats/stats_table_item_model.h"
#include "ui/stats/stats_table_view.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scoped_time_zone.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// Saves pictures of the statistics screen for inspection by eye. It fills a scripted world with
// one deck's ten months and some day rows and opens the screen in a navigator window built for
// each size and theme. Then it grabs the window as it is, scrolled, with a year closed and text
// selected, and with the period selector open after a refused pick. StatsWindow owns the fake
// clock, manual timers, scripted client and controllers that the screen reads, and can hold the
// deck list unanswered to capture the loading state. The ScreenshotTest base supplies the output
// folder.
const std::string kStatsDeck = "0190a000-0000-7000-8000-0000000000d1";

// 2023-06 to 2024-03 with day rows in February (previous) and March 2024.
void fillWorld(test::ScreenWorld& world) {
    world.decks = {test::ScreenWorld::makeDeck(kStatsDeck, "Deutsch")};
    world.lastUsedDeck = kStatsDeck;
    // The running total makes each month's lpqIn equal the previous month's lpqOut.
    double lpq = 0;
    int index = 0;
    for (const char* key : {"202306", "202307", "202308", "202309", "202310", "202311", "202312", "202401", "202402",
                            "202403"}) {
        app::StatsMonthSection section;
        section.month = key;
        // Values grow with the month's index; for example, index 0 has 10 new phrases, 120 answers
        // of which 111 are correct, and 3000 s. Index 4, October 2023, gets -0.75 so a loss shows
        // in the table.
        section.nNewPhrases = 10 + index * 3;
        section.nAnswers = 120 + index * 17;
        section.nCorrectAnswers = section.nAnswers - 9 - index;
        section.sessionDurationSeconds = 3000 + index * 420;
        section.learnedPhraseQuantity = index == 4 ? -0.75 : 2.5 + index * 0.4;
        section.lpqIn = lpq;
        lpq += section.learnedPhraseQuantity;
        section.lpqOut = lpq;
        world.statsSections[kStatsDeck].push_back(section);
        ++index;
    }
    // March 2024, the last section, gets four day rows, newest first.
    auto& days = world.statsSections[kStatsDeck].back().dailyRows.emplace();
    for (const char* key : {"20240315", "20240314", "20240311", "20240302"}) {
        app::StatsDayRow row;
        row.day = key;
        row.nNewPhrases = 2;
        row.nAnswers = 31;
        row.nCorrectAnswers = 27;
        row.sessionDurationSeconds = 600;
        row.learnedPhraseQuantity = 0.4;
        days.push_back(row);
    }
    // Index 8, February 2024, gets an empty list of days rather than none.
    world.statsSections[kStatsDeck][8].dailyRows = std::vector<app::StatsDayRow>{};
}

// Builds the world, lets it answer the scripted client, and creates a navigator window whose only
// route is "/stats". That route builds a StatsScreen from this object's controllers, clock and
// timers, so the object must outlive the screen.
class StatsWindow {
public:
    explicit StatsWindow(QSize size) {
        fillWorld(m_world);
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name != "/stats") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward, [this] {
                    StatsScreenDependencies deps;
                    deps.statsController = &m_stats;
                    deps.decksController = &m_decks;
                    deps.settingsController = &m_settings;
                    deps.routeObserver = &m_observer;
                    deps.clock = &m_clock;
                    deps.timers = &m_timers;
                    return new StatsScreen(deps);
                });
            },
            &m_observer, size);
        m_navigator = m_window->navigator();
    }

    ~StatsWindow() {
        m_window.reset();
    }

    // Copying is removed because the route factory captures this.
    StatsWindow(const StatsWindow&) = delete;
    StatsWindow& operator=(const StatsWindow&) = delete;

    // Returns null if the window never shows; otherwise it settles and pumps events so the first
    // requests are answered before the page is returned.
    StatsScreen* open() {
        m_navigator->showInitialRoute("/stats");
        m_window->scope()->show();
        if (!QTest::qWaitForWindowExposed(m_window->scope())) {
            return nullptr;
        }
        test::settle();
        test::pumpEvents();
        return qobject_cast<StatsScreen*>(m_navigator->currentRoute()->page());
    }

    QWidget* window() const { return m_window->scope(); }

    // Holds the deck list unanswered (as a busy worker would) until
    // releaseDecks().
    void holdDecks() {
        // The predicate keeps deck-list requests unanswered while every other request is served.
        m_world.hold = [](const app::ToWorker& message) { return message.holds<app::DeckGetAllRequest>(); };
    }
    void releaseDecks() {
        m_world.hold = {};
        // Clears the hold, then answers the deck-list requests held so far.
        m_world.release(m_client, [](const app::ToWorker& message) { return message.holds<app::DeckGetAllRequest>(); });
    }

private:
    test::ScopedTimeZone m_zone{"Europe/Berlin"};
    test::LogSink m_log;
    // 2024-03-15 12:00 in Berlin.
    test::FakeClock m_clock{core::fromUtcCivil(core::CivilDateTime{2024, 3, 15, 11, 0, 0, 0})};
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    StatsController m_stats{m_client};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

class StatsScreenScreenshotTest : public test::ScreenshotTest {
protected:
    StatsScreenScreenshotTest() { core::AppLogger::instance("main"); }

    QString name(QSize size, ThemeMode mode, const char* what) const {
        // For example, "<folder>/stats_1280x800_light_table.png".
        return QStringLiteral("%1/stats_%2x%3_%4_%5.png")
            .arg(m_folder)
            .arg(size.width())
            .arg(size.height())
            .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
            .arg(QString::fromLatin1(what));
    }
};

TEST_F(StatsScreenScreenshotTest, TwoYearsScrolledAndThePeriodSelectorInBothThemes) {
    // Each size and theme gets a fresh window, so the pictures do not share scroll, toggle or
    // selection state.
    for (const QSize size : {QSize(1280, 800), QSize(800, 1000), QSize(420, 900)}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            // The theme and palette are set before the window is built, so the screen is drawn in
            // them from the start.
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            StatsWindow stats(size);
            StatsScreen* screen = stats.open();
            ASSERT_NE(screen, nullptr);
            ASSERT_FALSE(screen->sections().empty());
            EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "table")));

            // Down the page (the header pinned) and sideways.
            screen->horizontalScroll().setOffset(300);
            screen->shell()->scrollView()->verticalScrollBar()->setValue(420);
            test::pumpEvents();
            EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "scrolled")));

            // 2023 closed by a tap on its chevron, March 2024's first day
            // selected from its label to the end of its row.
            screen->horizontalScroll().setOffset(0);
            screen->shell()->scrollView()->verticalScrollBar()->setValue(0);
            StatsTableView* view = screen->tableBody()->view();
            // The year row is found by its key and closed by a click at the centre of its chevron.
            const int year = view->model().indexOf(QStringLiteral("stats_year_row_2023"));
            ASSERT_GE(year, 0);
            QTest::mouseClick(view, Qt::LeftButton, {}, view->toggleRect(year)->center());
            test::pumpEvents();
            const QRect day = view->rowRect(view->model().indexOf(QStringLiteral("stats_day_row_20240315")));
            QTest::mousePress(view, Qt::LeftButton, {}, day.topLeft() + QPoint(58, 6));
            QTest::mouseMove(view, day.topRight() + QPoint(-4, 20));
            QTest::mouseRelease(view, Qt::LeftButton, {}, day.topRight() + QPoint(-4, 20));
            test::pumpEvents();
            EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "toggled")));
            // Clearing both selections and reopening 2023 returns the table to its first state
            // before the period picture.
            screen->shell()->selectionArea()->clearSelection();
            view->clearTextSelection();
            screen->toggleYear("2023");

            screen->togglePeriodSelector();
            ASSERT_NE(screen->periodOverlay(), nullptr);
            screen->periodOverlay()->setFrom("202401");
            // A To before the From is refused, so this picture shows the selector with its error
            // border.
            screen->periodOverlay()->setTo("202312");
            test::pumpEvents();
            EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "period")));
        }
    }
}

// While the worker has not answered the deck list: the deck row and the
// table spin, nothing says there are no statistics.
TEST_F(StatsScreenScreenshotTest, WhileTheDecksLoadInBothThemes) {
    const QSize size(800, 600);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        StatsWindow stats(size);
        // Holding is set before the screen opens, so the deck request is never answered and the
        // table shows its spinner.
        stats.holdDecks();
        StatsScreen* screen = stats.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->tableBody()->showsSpinner());
        EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "decks_loading")));
        // Once the decks arrive, the sections load and the same window is captured again.
        stats.releaseDecks();
        test::pumpEvents();
        ASSERT_FALSE(screen->sections().empty());
        EXPECT_TRUE(stats.window()->grab().save(name(size, mode, "decks_loaded")));
    }
}

}  // namespace
}  // namespace mivor::ui
