// The statistics screen over a scripted worker client: the client answers
// each request from a small model of the worker a turn later, or holds it
// until the test releases it. A failed response reads "<method> failed: "
// and the worker's own text, which already names its kind.

#include "ui/stats/stats_screen.h"

#include "support/fake_clock.h"
#include "ui/common/go_up_button.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/common/selection_area.h"
#include "ui/shell/screen_shell.h"
#include "ui/stats/stats_cell_layout.h"
#include "ui/stats/stats_columns.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_period_selector.h"
#include "ui/stats/stats_table.h"
#include "ui/stats/stats_table_header.h"
#include "ui/stats/stats_table_item_model.h"
#include "ui/stats/stats_table_view.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../common/scoped_time_zone.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

// Ids of the two decks the model serves; only their identity matters to the tests, and the fixture
// makes the first one the last used deck.
const std::string kStatsDeck1 = "0190a000-0000-7000-8000-0000000000d1";
const std::string kStatsDeck2 = "0190a000-0000-7000-8000-0000000000d2";

// Builds a month section in which every answer counts as correct and each answer adds ten seconds
// of session time; month("202401", 3, 6) gives 3 new phrases, 6 answers, 6 correct and 60 seconds.
app::StatsMonthSection month(const std::string& key, std::int64_t newPhrases, std::int64_t answers) {
    app::StatsMonthSection section;
    section.month = key;
    section.nNewPhrases = newPhrases;
    section.nAnswers = answers;
    section.nCorrectAnswers = answers;
    section.sessionDurationSeconds = answers * 10;
    return section;
}

// Builds one day row of a month, again with every answer correct, so the day's answer count is
// also its correct count.
app::StatsDayRow day(const std::string& key, std::int64_t answers) {
    app::StatsDayRow row;
    row.day = key;
    row.nAnswers = answers;
    row.nCorrectAnswers = answers;
    return row;
}

// Deck D1 ("Deutsch") with statistics in 2023 and 2024 (days in March
// 2024), deck D2 ("Español") with one month; today is 2024-03-15 in Berlin.
class StatsScreenTest : public testing::Test {
protected:
    // Fills the model before any window exists, because the screen asks for decks and statistics
    // as soon as it is first shown; tests that need another world change m_world before calling
    // open().
    StatsScreenTest() {
        // Touches the "main" logger up front; shownError looks for the screen's severe entries
        // under that same name.
        core::AppLogger::instance("main");
        // D2 is listed first, so whatever the first load picks comes from lastUsedDeck and not
        // from the order of the list.
        m_world.decks = {test::ScreenWorld::makeDeck(kStatsDeck2, "Español"),
                         test::ScreenWorld::makeDeck(kStatsDeck1, "Deutsch")};
        m_world.lastUsedDeck = kStatsDeck1;
        // D1 spans two years: 2023 with two months and 2024 with three, newest last here; the
        // answers add up to 4+5+6+7+8 = 30.
        m_world.statsSections[kStatsDeck1] = {month("202311", 1, 4), month("202312", 2, 5), month("202401", 3, 6),
                                              month("202402", 4, 7), month("202403", 5, 8)};
        // March 2024 alone gets day rows, so it is the only month that opens on first show and the
        // only one with day rows to select.
        m_world.statsSections[kStatsDeck1].back().dailyRows =
            std::vector<app::StatsDayRow>{day("20240315", 3), day("20240302", 5)};
        // February 2024 has an empty list of days rather than none; the row tests expect such a
        // month to have no toggle and to ignore clicks.
        m_world.statsSections[kStatsDeck1][3].dailyRows = std::vector<app::StatsDayRow>{};
        // D2's single month has 99 answers, a number no D1 total reaches, so a test can tell which
        // deck's answer the table shows.
        m_world.statsSections[kStatsDeck2] = {month("202403", 9, 99)};
        // From here on the scripted client answers each request from this model, a turn later
        // unless a hold predicate keeps it back.
        m_world.serve(m_client);

        // The route factory knows only "/stats" and returns nullptr for any other name; the page
        // it builds gets raw pointers to the fixture's controllers, clock and timers.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/stats") {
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
                }
                return nullptr;
            },
            &m_observer, QSize(480, 700));
        // Kept so tests can show routes and reach the current page without going through the
        // window each time.
        m_navigator = m_window->navigator();
    }

    // Destroys the window, and the screen in it, before any member is torn down, so nothing the
    // screen points to is gone while it closes.
    ~StatsScreenTest() override {
        m_window.reset();
    }

    // Shows the stats route and settles, which lets the deck list and the first statistics answer
    // arrive before the test looks at the screen.
    StatsScreen& open() {
        m_navigator->showInitialRoute("/stats");
        m_window->scope()->show();
        settle();
        return screen();
    }

    // The page of the current route, cast to the screen; a test that left the stats route records
    // a failure here.
    StatsScreen& screen() const {
        auto* shown = qobject_cast<StatsScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static void settle() { test::settle(); }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        for (const auto& item : m_client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }

    template <typename Request>
    std::size_t count() const {
        return sent<Request>().size();
    }

    // Matches only a statistics request for the given deck; tests pass it as the model's hold and
    // release predicate to hold one deck's answer.
    static bool statsFor(const app::ToWorker& message, const std::string& deck) {
        const auto* request = message.getIf<app::StatsGetAllRequest>();
        return request != nullptr && request->deckUuid == deck;
    }

    // Whether the "main" log holds a severe entry with this text; the tests take that entry as the
    // error reported to the user.
    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }

    // The main text of a row's cell (column index 1..8 lies in the strip).
    static QString cellText(const StatsRow* row, std::size_t column) {
        // The row must exist: tests pass a row they found by name, and the cells are indexed by
        // column number.
        const auto cells = statsRowCells(*row);
        return cells[column].mainText;
    }

    // The index of a shown row in the table's model; -1 when not shown.
    static int rowIndex(const StatsScreen& shown, const char* objectName) {
        // Rows are found by object name, so a collapsed year's months or a closed month's days
        // give -1.
        return shown.tableBody()->model().indexOf(QString::fromLatin1(objectName));
    }

    // A point of a row, in the table view's coordinates.
    static QPoint inRow(const StatsScreen& shown, const char* objectName, QPoint offset) {
        // An offset such as (60, 10) lands 60 px in and 10 px down from the row's top-left, inside
        // its Period cell, where a click toggles the row.
        return shown.tableBody()->view()->rowRect(rowIndex(shown, objectName)).topLeft() + offset;
    }

    // Declared first so the zone is in force before the clock and the screen turn time into
    // calendar days.
    test::ScopedTimeZone m_zone{"Europe/Berlin"};
    test::LogSink m_log;
    // 2024-03-15 12:00 in Berlin.
    test::FakeClock m_clock{core::fromUtcCivil(core::CivilDateTime{2024, 3, 15, 11, 0, 0, 0})};
    test::ManualUiTimers m_timers;
    // Built after m_timers, which it uses for its delays and time-outs; the controllers below are
    // built on this client in turn.
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    StatsController m_stats{m_client};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

// With no decks and no last used deck the screen has nothing to ask for: no statistics request,
// the grey text and no spinner.
TEST_F(StatsScreenTest, WithoutDecksNothingIsAskedAndTheTableIsEmpty) {
    m_world.decks.clear();
    m_world.lastUsedDeck.reset();
    StatsScreen& shown = open();

    EXPECT_EQ(count<app::StatsGetAllRequest>(), 0u);
    EXPECT_TRUE(shown.tableBody()->showsEmptyState());
    EXPECT_TRUE(shown.tableBody()->findChild<QLabel*>(QStringLiteral("stats_empty_state"))->isVisible());
    EXPECT_FALSE(shown.tableBody()->showsSpinner());
}

// --- While the decks load -----------------------------------------------------------

bool isDeckList(const app::ToWorker& message) {
    // Matches the deck list request; tests hold or fail it to look at the screen before or without
    // its decks.
    return message.holds<app::DeckGetAllRequest>();
}

// The table's face as a user reads it: the spinner, the grey text, or rows.
std::string tableFace(const StatsScreen& shown) {
    // Each of the three faces is read separately, so a screen showing two at once is caught
    // instead of passing as one of them.
    const bool spinner = shown.tableBody()->showsSpinner();
    const bool empty = shown.tableBody()->showsEmptyState();
    const bool rows = shown.tableBody()->view()->isVisibleTo(shown.tableBody());
    // Adding the bools counts how many faces are shown; anything but exactly one is reported as
    // "mixed".
    if (spinner + empty + rows != 1) {
        return "mixed";
    }
    return spinner ? "spinner" : empty ? "No stats available." : "rows";
}

// Until the first deck choice ends the screen cannot know that there is
// nothing to show: the table spins whatever the user does meanwhile, and
// what was chosen meanwhile is what the first load asks for.
struct WhileTheDecksLoadCase {
    // Names the case in test output through PrintTo and in the generated test name.
    const char* name;
    // What the user does while the deck list is held.
    std::function<void(StatsScreen&)> meanwhile;
    // The months the first statistics request asks for.
    std::optional<std::string> fromMonth;
    std::optional<std::string> toMonth;
    friend void PrintTo(const WhileTheDecksLoadCase& row, std::ostream* os) { *os << row.name; }
};

class StatsWhileTheDecksLoadTest : public StatsScreenTest, public testing::WithParamInterface<WhileTheDecksLoadCase> {};

// Holds the deck list, does the case's action, then releases the list and checks the first
// statistics request and the rows it brings.
TEST_P(StatsWhileTheDecksLoadTest, TheTableSpinsUntilTheFirstLoadAnswers) {
    const WhileTheDecksLoadCase& c = GetParam();
    // Holding the deck list keeps the screen in its first deck choice for as long as the test
    // wants.
    m_world.hold = isDeckList;
    StatsScreen& shown = open();
    ASSERT_EQ(count<app::DeckGetAllRequest>(), 1u);
    EXPECT_EQ(tableFace(shown), "spinner");

    // Whatever the case does, no statistics request may go out yet, since no deck has been chosen.
    c.meanwhile(shown);
    settle();
    EXPECT_EQ(tableFace(shown), "spinner");
    EXPECT_FALSE(shown.tableBody()->findChild<QLabel*>(QStringLiteral("stats_empty_state"))->isVisible());
    EXPECT_EQ(count<app::StatsGetAllRequest>(), 0u);
    // The deck row spins too: it claims no deck is missing.
    EXPECT_FALSE(shown.deckDropdown()->decks());
    EXPECT_TRUE(shown.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());

    // Clearing the hold first lets the statistics request set off by the release be answered
    // rather than held in turn.
    m_world.hold = {};
    m_world.release(m_client, isDeckList);
    const auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].deckUuid, kStatsDeck1);
    EXPECT_EQ(requests[0].fromMonth, c.fromMonth);
    EXPECT_EQ(requests[0].toMonth, c.toMonth);
    EXPECT_EQ(tableFace(shown), "rows");
    EXPECT_NE(shown.tableBody()->row(QStringLiteral("stats_aggregate_top_row")), nullptr);
}

// Nothing and F5 keep the open period; the period applied before the decks came back is carried
// into the first request as 202401 to 202402.
INSTANTIATE_TEST_SUITE_P(
    Meanwhile, StatsWhileTheDecksLoadTest,
    testing::Values(WhileTheDecksLoadCase{"Nothing", [](StatsScreen&) {}, std::nullopt, std::nullopt},
                    WhileTheDecksLoadCase{"RefreshKey",
                                          [](StatsScreen& shown) { QTest::keyClick(&shown, Qt::Key_F5); },
                                          std::nullopt, std::nullopt},
                    WhileTheDecksLoadCase{"PeriodApplied",
                                          [](StatsScreen& shown) {
                                              shown.togglePeriodSelector();
                                              shown.periodOverlay()->setFrom("202401");
                                              shown.periodOverlay()->setTo("202402");
                                              shown.periodOverlay()->ok();
                                          },
                                          "202401", "202402"}),
    [](const testing::TestParamInfo<WhileTheDecksLoadCase>& row) { return std::string(row.param.name); });

// The deck row keeps its height whatever the deck list's answer, so the
// period field below it stays where the user aimed while the decks loaded:
// a click landing there once they arrived opens the selector, whose card
// hangs below the field.
struct DeckRowCase {
    const char* name;
    std::function<void(test::ScreenWorld&)> answer;
    friend void PrintTo(const DeckRowCase& row, std::ostream* os) { *os << row.name; }
};

class StatsDeckRowTest : public StatsScreenTest, public testing::WithParamInterface<DeckRowCase> {};

// Measures the period field while the deck list is held and checks it has not moved once the list
// is answered, whatever the answer was.
TEST_P(StatsDeckRowTest, ThePeriodFieldKeepsItsPlaceWhenTheDecksArrive) {
    // The case shapes the model before open(), so the held deck list gets the case's answer when
    // released.
    GetParam().answer(m_world);
    m_world.hold = isDeckList;
    StatsScreen& shown = open();
    QWidget* window = shown.window();
    StatsPeriodField* field = shown.periodField();
    // The field's rectangle in window coordinates, the place a user would aim at while the decks
    // loaded.
    const QRect aimed(field->mapTo(window, QPoint(0, 0)), field->size());

    m_world.hold = {};
    m_world.release(m_client, isDeckList);
    // Only the width may change: the page's scrollbar comes with the rows.
    EXPECT_EQ(field->mapTo(window, QPoint(0, 0)), aimed.topLeft());
    EXPECT_EQ(field->height(), aimed.height());
    // Clicks whatever widget lies at the old centre, as a user's late click would, rather than the
    // field itself.
    QWidget* under = window->childAt(aimed.center());
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, aimed.center()));
    ASSERT_NE(shown.periodOverlay(), nullptr);
    // QRect::bottom is the last row of pixels, so +1 is the first pixel under the field and the
    // card hangs 8 px lower; a field at y 100 with height 40 gives 139 + 1 + 8 = 148.
    EXPECT_EQ(shown.periodOverlay()->card()->geometry().top(), aimed.bottom() + 1 + 8);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StatsDeckRowTest,
    testing::Values(DeckRowCase{"Decks", [](test::ScreenWorld&) {}},
                    DeckRowCase{"NoDecks",
                                [](test::ScreenWorld& world) {
                                    world.decks.clear();
                                    world.lastUsedDeck.reset();
                                }},
                    DeckRowCase{"Failed",
                                [](test::ScreenWorld& world) {
                                    // Fails only the deck list, so the row must show the failed
                                    // state while keeping the height it had while loading.
                                    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                                        return isDeckList(message) ? std::optional<std::string>("disk gone")
                                                                   : std::nullopt;
                                    };
                                }}),
    [](const testing::TestParamInfo<DeckRowCase>& row) { return std::string(row.param.name); });

// A failed deck list ends the spinner: the error is logged with the worker's text after "Failed to
// load decks: ", and no statistics are asked for.
TEST_F(StatsScreenTest, ADeckListThatFailsSaysSoInsteadOfSpinning) {
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (isDeckList(message)) {
            return "Bad state: disk I/O error";
        }
        return std::nullopt;
    };
    StatsScreen& shown = open();
    EXPECT_TRUE(shownError("Failed to load decks: Bad state: disk I/O error"));
    EXPECT_EQ(tableFace(shown), "No stats available.");
    EXPECT_TRUE(shown.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownFailed"))->isVisible());
    EXPECT_EQ(count<app::StatsGetAllRequest>(), 0u);
}

// First show: one request for the last used deck with no months, so the worker returns the whole
// history and the field reads an open start to today.
TEST_F(StatsScreenTest, FirstShowLoadsTheLastUsedDeckOverTheOpenPeriod) {
    StatsScreen& shown = open();

    const auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].deckUuid, kStatsDeck1);
    EXPECT_FALSE(requests[0].fromMonth);
    EXPECT_FALSE(requests[0].toMonth);
    EXPECT_EQ(shown.periodField()->text(), QStringLiteral("\u2026 \u2014 Today"));
    EXPECT_EQ(shown.shell()->title(), QStringLiteral("Stats"));
    EXPECT_FALSE(shown.loading());
    // Every year open, and the months with day rows.
    EXPECT_EQ(shown.expandedYears(), (std::set<std::string>{"2023", "2024"}));
    EXPECT_EQ(shown.expandedMonths(), (std::set<std::string>{"202403"}));
    ASSERT_NE(shown.tableBody()->row(QStringLiteral("stats_day_row_20240315")), nullptr);
    // The top total row adds up all of D1's months: 4+5+6+7+8 = 30.
    EXPECT_EQ(cellText(shown.tableBody()->row(QStringLiteral("stats_aggregate_top_row")), 6), QStringLiteral("30"));
}

// Checks the fixed help text in parts: its opening sentence, the start of the column list, the
// Balance line and its last word.
TEST_F(StatsScreenTest, TheHelpListsEveryColumn) {
    const QString help = statsHelpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("The Stats screen shows your learning progress for each deck.")));
    EXPECT_TRUE(help.contains(QStringLiteral(
        "\n\nColumns:\n  \u2022 Period \u2014 The time period for this row.\n  \u2022 Time \u2014 ")));
    EXPECT_TRUE(help.contains(QStringLiteral(
        "  \u2022 Balance \u2014 Learnt \u2212 New. Positive means learning gains outpaced new-phrase intake.")));
    EXPECT_TRUE(help.endsWith(QStringLiteral("seconds.")));
}

// Showing and closing the help dialog brings the screen back in view; each return lists the decks
// again but loads statistics only when the last used deck has changed meanwhile.
TEST_F(StatsScreenTest, ReturningReloadsOnlyWhenTheDeckChanged) {
    StatsScreen& shown = open();
    HelpButton* help = shown.shell()->topMenu()->helpButton();
    const std::size_t deckLists = count<app::DeckGetAllRequest>();

    help->showHelp();
    settle();
    ASSERT_NE(help->openDialog(), nullptr);
    help->openDialog()->accept();
    settle();
    // One more deck list per return, while the statistics count stays at the first load.
    EXPECT_EQ(count<app::DeckGetAllRequest>(), deckLists + 1);
    EXPECT_EQ(count<app::StatsGetAllRequest>(), 1u);

    // Changes the last used deck in the model, as another screen would, so the next return sees a
    // different deck.
    m_world.lastUsedDeck = kStatsDeck2;
    help->showHelp();
    settle();
    help->openDialog()->accept();
    settle();
    const auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].deckUuid, kStatsDeck2);
    EXPECT_EQ(shown.selectedDeckUuid(), kStatsDeck2);
}

// A reload for D1 is held, the user switches to D2, and the late D1 answer must not replace D2's
// sections.
TEST_F(StatsScreenTest, ALateAnswerForTheDeckLeftBehindIsDropped) {
    StatsScreen& shown = open();
    m_world.hold = [](const app::ToWorker& message) { return statsFor(message, kStatsDeck1); };
    // Starts a second load of D1; whatever reloadStats returns is not needed here.
    static_cast<void>(shown.reloadStats());
    settle();
    ASSERT_TRUE(shown.loading());
    // Clearing the hold lets D2's load, set off next, be answered at once.
    m_world.hold = {};

    shown.changeDeck(kStatsDeck2);
    settle();
    ASSERT_FALSE(shown.loading());
    ASSERT_EQ(shown.sections().size(), 1u);
    // Releases D1's answer only after D2's is shown; the checks below find D2's 99 answers still
    // in place.
    m_world.release(m_client, [](const app::ToWorker& message) { return statsFor(message, kStatsDeck1); });

    EXPECT_EQ(shown.selectedDeckUuid(), kStatsDeck2);
    ASSERT_EQ(shown.sections().size(), 1u);
    EXPECT_EQ(shown.sections()[0].nAnswers, 99);
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(cellText(shown.tableBody()->row(QStringLiteral("stats_aggregate_top_row")), 6), QStringLiteral("99"));
}

// Two loads are held; answering the older one first must leave the screen loading, with no
// sections, until the newer answer comes.
TEST_F(StatsScreenTest, AnEarlyAnswerOfAnOlderLoadDoesNotEndTheNewerSpinner) {
    StatsScreen& shown = open();
    m_world.hold = [](const app::ToWorker& message) {
        return statsFor(message, kStatsDeck1) || statsFor(message, kStatsDeck2);
    };
    static_cast<void>(shown.reloadStats());
    settle();
    shown.changeDeck(kStatsDeck2);
    settle();
    m_world.release(m_client, [](const app::ToWorker& message) { return statsFor(message, kStatsDeck1); });
    EXPECT_TRUE(shown.loading());
    EXPECT_TRUE(shown.tableBody()->showsSpinner());
    EXPECT_TRUE(shown.sections().empty());
    m_world.release(m_client, [](const app::ToWorker& message) { return statsFor(message, kStatsDeck2); });
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(shown.sections().size(), 1u);
}

TEST_F(StatsScreenTest, APeriodAppliedWhileALoadRunsIsLoadedAndTheOlderAnswerDropped) {
    // Holds the first load of D1 from before the screen opens, so the screen starts on its
    // spinner.
    m_world.hold = [](const app::ToWorker& message) { return statsFor(message, kStatsDeck1); };
    StatsScreen& shown = open();
    ASSERT_TRUE(shown.tableBody()->showsSpinner());
    m_world.hold = {};

    // Applying a period while the first load is held sends a second request with those months.
    shown.applyPeriod("202401", "202402");
    settle();
    const auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fromMonth, "202401");
    EXPECT_EQ(requests[1].toMonth, "202402");
    // Releases only the open-period request; the sections keep the two months of January and
    // February, and 2023 has no year row.
    m_world.release(m_client, [](const app::ToWorker& message) {
        const auto* request = message.getIf<app::StatsGetAllRequest>();
        return request != nullptr && !request->fromMonth;
    });
    EXPECT_EQ(shown.sections().size(), 2u);
    EXPECT_EQ(shown.tableBody()->row(QStringLiteral("stats_year_row_2023")), nullptr);
    EXPECT_EQ(shown.periodField()->text(), QStringLiteral("Jan 2024 \u2014 Feb 2024"));
}

struct LoadFailureCase {
    // answer gives the outcome for a statistics request, or no outcome for no answer at all;
    // advanceTenSeconds lets the time-out fire; text builds the expected error from the request
    // id.
    const char* name;
    std::function<std::optional<ScriptedBackendClient::Outcome>(const app::ToWorker&)> answer;
    bool advanceTenSeconds;
    std::function<std::string(const std::string& requestId)> text;
    friend void PrintTo(const LoadFailureCase& row, std::ostream* os) { *os << row.name; }
};

class StatsLoadFailureTest : public StatsScreenTest, public testing::WithParamInterface<LoadFailureCase> {};

TEST_P(StatsLoadFailureTest, AFailedLoadSaysWhyAndLeavesAnEmptyTable) {
    StatsScreen& shown = open();
    const LoadFailureCase& c = GetParam();
    // Statistics requests get the case's outcome, and every other request still goes to the world
    // model.
    m_client.answerWith([this, &c](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        if (request.holds<app::StatsGetAllRequest>()) {
            return c.answer(request);
        }
        return ScriptedBackendClient::Outcome(m_world.respond(request));
    });
    static_cast<void>(shown.reloadStats());
    settle();
    // Only the time-out case moves the manual timers, ten seconds on, so the client gives up on
    // the unanswered request.
    if (c.advanceTenSeconds) {
        m_timers.advance(10s);
        settle();
    }
    // The last message sent is the reload's statistics request; its id appears in the time-out
    // text.
    const std::string requestId = m_client.sent.back().requestId;
    EXPECT_TRUE(shownError("Failed to load stats: " + c.text(requestId))) << c.text(requestId);
    EXPECT_FALSE(shown.loading());
    EXPECT_TRUE(shown.tableBody()->showsEmptyState());
    // Each failure leaves the model empty as well as the grey text shown, so no old rows stay
    // behind the error.
    EXPECT_EQ(shown.tableBody()->model().rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StatsLoadFailureTest,
    testing::Values(
        LoadFailureCase{"WorkerFailure",
                        [](const app::ToWorker& request) {
                            // The worker reports failure with "boom"; the text prefixes the method
                            // name, "getAll failed: ".
                            return std::optional(
                                ScriptedBackendClient::Outcome(ScriptedBackendClient::failureFor(request, "boom")));
                        },
                        false, [](const std::string&) { return std::string("getAll failed: boom"); }},
        LoadFailureCase{"NoSections",
                        [](const app::ToWorker& request) {
                            // A success without sections is reported as an exception about null
                            // sections.
                            return std::optional(
                                ScriptedBackendClient::Outcome(ScriptedBackendClient::successFor(request)));
                        },
                        false,
                        [](const std::string&) { return std::string("Exception: getAll returned null sections"); }},
        LoadFailureCase{"TimeOut",
                        [](const app::ToWorker&) { return std::optional<ScriptedBackendClient::Outcome>(); }, true,
                        [](const std::string& id) {
                            return "TimeoutException after 0:00:10.000000: Request " + id + " timed out after 10s";
                        }}),
    [](const testing::TestParamInfo<LoadFailureCase>& row) { return std::string(row.param.name); });

// Fails only saving the last used deck: the error is logged, but the new deck's statistics are
// still asked for and shown.
TEST_F(StatsScreenTest, AFailedDeckSaveIsReportedAndTheDeckStillLoads) {
    StatsScreen& shown = open();
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        if (message.holds<app::SettingsSaveLastUsedDeckUuidRequest>()) {
            return "x";
        }
        return std::nullopt;
    };
    shown.changeDeck(kStatsDeck2);
    settle();
    EXPECT_TRUE(shownError("Failed to save deck selection: saveLastUsedDeckUuid failed: x"));
    const auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].deckUuid, kStatsDeck2);
    EXPECT_EQ(shown.sections().size(), 1u);
}

// An unchanged period sends nothing; a changed one reloads, and a later deck change keeps the
// chosen months.
TEST_F(StatsScreenTest, OkReloadsOnlyAChangedPeriodAndADeckChangeKeepsIt) {
    StatsScreen& shown = open();
    // The open period is already the one in force, so Ok with it leaves the request count at one.
    shown.applyPeriod(std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(count<app::StatsGetAllRequest>(), 1u);

    shown.applyPeriod("202401", "202402");
    settle();
    auto requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fromMonth, "202401");
    EXPECT_EQ(requests[1].toMonth, "202402");
    EXPECT_EQ(shown.periodField()->text(), QStringLiteral("Jan 2024 \u2014 Feb 2024"));
    // January and February 2024 together span 31 + 29 = 60 days, 2024 being a leap year.
    EXPECT_EQ(shown.tableBody()->row(QStringLiteral("stats_aggregate_top_row"))->figures.periodDays, 60);

    shown.changeDeck(kStatsDeck2);
    settle();
    requests = sent<app::StatsGetAllRequest>();
    ASSERT_EQ(requests.size(), 3u);
    // The request for D2 still carries the January start applied before the deck change.
    EXPECT_EQ(requests[2].fromMonth, "202401");
}

// The go-up button's opacity follows the page's vertical offset; each case sets the offset and
// checks the button is visible only above zero.
TEST_F(StatsScreenTest, TheGoUpButtonFadesInWithTheOffset) {
    StatsScreen& shown = open();
    QScrollBar* vertical = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GE(vertical->maximum(), 150);
    const struct {
        int offset;
        double opacity;
    } cases[] = {{99, 0.0}, {110, 0.425}, {150, 0.85}};
    for (const auto& c : cases) {
        vertical->setValue(c.offset);
        EXPECT_DOUBLE_EQ(shown.goUpButton()->opacity(), c.opacity) << c.offset;
        EXPECT_EQ(shown.goUpButton()->isVisible(), c.opacity > 0) << c.offset;
    }
    // The pinned header stays at the view's top, raised.
    EXPECT_TRUE(shown.headerElevated());
    // The pinned header sits in the scrolled content at the offset itself, 150, which keeps it at
    // the view's top.
    EXPECT_EQ(shown.tableHeader()->y(), 150);
    vertical->setValue(0);
    EXPECT_FALSE(shown.headerElevated());
}

// One sideways offset drives the scrollbar, the header strip and every row's strip together.
TEST_F(StatsScreenTest, OneSidewaysOffsetForTheScrollbarAndEveryStrip) {
    StatsScreen& shown = open();
    QScrollBar* bar = shown.horizontalScrollBar();
    StatsTableView* view = shown.tableBody()->view();
    ASSERT_GE(bar->maximum(), 200);
    // Where a row's Reps cell begins at an offset: one place for every row.
    const auto repsLeft = [](double offset) {
        // The Reps cell starts after the Period column at its place in the strip, shifted left by
        // the offset; every row must match this one value.
        return kStatsPeriodWidth + statsStripColumnLeft(static_cast<std::size_t>(StatsColumn::reps)) -
               static_cast<int>(offset);
    };

    bar->setValue(200);
    EXPECT_DOUBLE_EQ(shown.horizontalScroll().offset(), 200);
    EXPECT_DOUBLE_EQ(shown.tableHeader()->shownOffset(), 200);
    EXPECT_DOUBLE_EQ(view->shownOffset(), 200);
    for (int row = 0; row < shown.tableBody()->model().rowCount(); ++row) {
        EXPECT_EQ(view->cellRect(row, StatsColumn::reps).left(), repsLeft(200))
            << shown.tableBody()->model().row(row).objectName().toStdString();
    }

    // A month opened later starts at the same offset.
    shown.toggleYear("2023");
    shown.toggleYear("2023");
    shown.toggleMonth("202403");
    shown.toggleMonth("202403");
    const int newDay = rowIndex(shown, "stats_day_row_20240302");
    ASSERT_GE(newDay, 0);
    EXPECT_EQ(view->cellRect(newDay, StatsColumn::reps).left(), repsLeft(200));

    // Shift with the wheel on one row's strip moves the others and the
    // scrollbar.
    const QPointF inside = inRow(shown, "stats_month_row_202401", QPoint(view->width() - 20, 5));
    // A Shift wheel notch (angle delta -120) near the right edge of a month's strip is sent to the
    // view, as a sideways scroll.
    QWheelEvent wheel(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    const double moved = view->shownOffset();
    EXPECT_GT(moved, 200);
    EXPECT_EQ(view->cellRect(newDay, StatsColumn::reps).left(), repsLeft(moved));
    EXPECT_DOUBLE_EQ(shown.tableHeader()->shownOffset(), moved);
    EXPECT_EQ(bar->value(), static_cast<int>(moved));

    // Far past the end each strip stops at its own maximum.
    shown.horizontalScroll().setOffset(5000);
    EXPECT_DOUBLE_EQ(view->shownOffset(), view->maxExtent());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_DOUBLE_EQ(shown.horizontalScroll().offset(), 5000);
}

TEST_F(StatsScreenTest, RowsToggleOnTapsAndAMonthWithoutDaysDoesNot) {
    StatsScreen& shown = open();
    StatsTableView* view = shown.tableBody()->view();
    ASSERT_NE(shown.tableBody()->row(QStringLiteral("stats_year_row_2023")), nullptr);
    // A click in the Period cell of 2023 closes that year; its months leave the model.
    QTest::mouseClick(view, Qt::LeftButton, {}, inRow(shown, "stats_year_row_2023", QPoint(60, 10)));
    settle();
    EXPECT_EQ(shown.expandedYears(), (std::set<std::string>{"2024"}));
    EXPECT_EQ(shown.tableBody()->row(QStringLiteral("stats_month_row_202311")), nullptr);

    const int empty = rowIndex(shown, "stats_month_row_202402");
    ASSERT_GE(empty, 0);
    // February 2024 has no day rows, so its row has neither a toggle area nor a toggle name, and a
    // click on it leaves March the only open month.
    EXPECT_FALSE(view->toggleRect(empty).has_value());
    EXPECT_TRUE(shown.tableBody()->model().row(empty).toggleObjectName().isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, inRow(shown, "stats_month_row_202402", QPoint(60, 10)));
    settle();
    EXPECT_EQ(shown.expandedMonths(), (std::set<std::string>{"202403"}));

    const int march = rowIndex(shown, "stats_month_row_202403");
    EXPECT_EQ(shown.tableBody()->model().row(march).toggleObjectName(), QStringLiteral("stats_month_toggle_202403"));
    const std::optional<QRect> toggle = view->toggleRect(march);
    ASSERT_TRUE(toggle.has_value());
    // The toggle area of March, clicked at its centre, closes it and its day rows go.
    QTest::mouseClick(view, Qt::LeftButton, {}, toggle->center());
    settle();
    EXPECT_TRUE(shown.expandedMonths().empty());
    EXPECT_EQ(shown.tableBody()->row(QStringLiteral("stats_day_row_20240315")), nullptr);
}

// The screen shown and active, and the rows reached by Tab from the period
// field, as a keyboard user reaches them.
class StatsRowKeysTest : public StatsScreenTest {
protected:
    // The window must be active for Tab to move the focus; starting on the period field, one Tab
    // has to land on the rows.
    StatsTableView* enterRows() {
        StatsScreen& shown = open();
        QWidget* window = m_window->scope()->window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::kUiWaitMs));
        shown.periodField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(shown.periodField(), Qt::Key_Tab);
        settle();
        StatsTableView* view = shown.tableBody()->view();
        EXPECT_EQ(QApplication::focusWidget(), view);
        return view;
    }

    // Down (or Up) until the current row is `objectName`.
    void walkTo(StatsTableView* view, const char* objectName) {
        // Takes at most 40 steps, far more than the rows this fixture shows; with no current row
        // yet it steps as if on row 0.
        const int target = rowIndex(screen(), objectName);
        ASSERT_GE(target, 0) << objectName;
        for (int step = 0; step < 40 && view->currentRow() != target; ++step) {
            QTest::keyClick(view, view->currentRow().value_or(0) < target ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(view->currentRow(), target) << objectName;
    }

    // Whether a row of the view lies wholly in sight: inside the page's
    // view and below the pinned header.
    bool inSight(StatsTableView* view, int row) {
        // A row counts as in sight when it starts below the pinned header and ends inside the
        // page's viewport.
        QWidget* page = screen().shell()->scrollView()->viewport();
        const QRect box = view->rowRect(row);
        const QRect onPage(view->mapTo(page, box.topLeft()), box.size());
        return onPage.top() >= StatsTableHeader::kHeight && onPage.bottom() < page->height();
    }
};

// Tab from the period field reaches the rows, one stop; Up and Down move
// the current row over every row, each scrolled into sight; Tab and
// Shift+Tab leave at once.
TEST_F(StatsRowKeysTest, TheRowsAreOneStopAfterThePeriodFieldAndUpAndDownWalkEveryRow) {
    // Walks down every row and back up, checking each becomes current and is scrolled into sight,
    // then that Tab and Shift+Tab leave at once.
    StatsTableView* view = enterRows();
    ASSERT_EQ(view->currentRow(), 0);
    const int rows = view->model().rowCount();
    ASSERT_GT(rows, 8);
    for (int row = 1; row < rows; ++row) {
        QTest::keyClick(view, Qt::Key_Down);
        ASSERT_EQ(view->currentRow(), row);
        EXPECT_TRUE(inSight(view, row)) << view->model().row(row).objectName().toStdString();
    }
    // Down on the last row stays there.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentRow(), rows - 1);
    for (int row = rows - 2; row >= 0; --row) {
        QTest::keyClick(view, Qt::Key_Up);
        ASSERT_EQ(view->currentRow(), row);
        EXPECT_TRUE(inSight(view, row)) << view->model().row(row).objectName().toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), view);

    // One Tab leaves, one Shift+Tab comes back and a second reaches the period field: the rows are
    // a single stop.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen().periodField());
}

// The four ways a row is pressed: a mouse click in its Period cell, Space, Return and keypad
// Enter.
enum class RowPress { click, space, returnKey, keypadEnter };

struct RowToggleCase {
    const char* name;
    const char* row;
    // The year or month key the row opens and closes; empty: none.
    std::string year;
    std::string month;

    friend void PrintTo(const RowToggleCase& c, std::ostream* out) { *out << c.name; }
};

class StatsRowToggleTest : public StatsRowKeysTest, public testing::WithParamInterface<RowToggleCase> {};

// On a year, and on a month with day rows, each key closes and opens the
// row as a click on it does, and the keyboard stays on the row; on any
// other row no key and no click changes anything.
TEST_P(StatsRowToggleTest, EachKeyOpensAndClosesARowAsAClickDoes) {
    // Walks the keyboard to the case's row and uses two clicks as the reference for what each key
    // must do.
    const RowToggleCase& c = GetParam();
    StatsTableView* view = enterRows();
    walkTo(view, c.row);
    using Opened = std::pair<std::set<std::string>, std::set<std::string>>;
    const auto opened = [this] { return Opened{screen().expandedYears(), screen().expandedMonths()}; };
    const Opened start = opened();
    const auto press = [&](RowPress how) {
        switch (how) {
            case RowPress::click:
                QTest::mouseClick(view, Qt::LeftButton, {}, inRow(screen(), c.row, QPoint(60, 10)));
                break;
            case RowPress::space:
                QTest::keyClick(view, Qt::Key_Space);
                break;
            case RowPress::returnKey:
                QTest::keyClick(view, Qt::Key_Return);
                break;
            case RowPress::keypadEnter:
                QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
                break;
        }
        settle();
    };

    // The reference: a click closes the row and a second opens it again.
    press(RowPress::click);
    const Opened clickedOnce = opened();
    press(RowPress::click);
    const Opened clickedTwice = opened();
    // Once pressed, the row loses its own key from the open sets; rows with empty keys expect no
    // change at all.
    Opened closed = start;
    if (!c.year.empty()) {
        closed.first.erase(c.year);
    }
    if (!c.month.empty()) {
        closed.second.erase(c.month);
    }
    EXPECT_EQ(clickedOnce, closed);
    EXPECT_EQ(clickedTwice, start);
    // A click on a row that does not toggle selects text: the keyboard
    // comes back by Tab, onto the row it was on.
    view->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(view->currentRow(), rowIndex(screen(), c.row));

    // Each key is pressed twice and must match one click, then two, keeping the current row and
    // the focus on the view.
    for (const RowPress how : {RowPress::space, RowPress::returnKey, RowPress::keypadEnter}) {
        SCOPED_TRACE(static_cast<int>(how));
        press(how);
        EXPECT_EQ(opened(), clickedOnce);
        EXPECT_EQ(view->currentRow(), rowIndex(screen(), c.row));
        press(how);
        EXPECT_EQ(opened(), clickedTwice);
        EXPECT_EQ(view->currentRow(), rowIndex(screen(), c.row));
        EXPECT_EQ(QApplication::focusWidget(), view);
    }
}

// Only the year and the month with days change anything; a month without days, a day and the total
// change nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatsRowToggleTest,
    testing::Values(RowToggleCase{"Year", "stats_year_row_2023", "2023", ""},
                    RowToggleCase{"MonthWithDays", "stats_month_row_202403", "", "202403"},
                    RowToggleCase{"MonthWithoutDays", "stats_month_row_202402", "", ""},
                    RowToggleCase{"Day", "stats_day_row_20240302", "", ""},
                    RowToggleCase{"Total", "stats_aggregate_top_row", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The year of the keyboard's month closed: the keyboard lands on the year.
// A year toggled by the pointer takes the keyboard there.
TEST_F(StatsRowKeysTest, AClosedYearTakesTheKeyboardFromItsMonthAndAClickedRowTakesIt) {
    // From a month of 2023, closing that year moves the current row to the year row, and the focus
    // stays on the view.
    StatsTableView* view = enterRows();
    walkTo(view, "stats_month_row_202312");
    screen().toggleYear("2023");
    settle();
    EXPECT_EQ(view->currentRow(), rowIndex(screen(), "stats_year_row_2023"));
    EXPECT_EQ(QApplication::focusWidget(), view);

    // A click on another year's row makes that row current as well.
    QTest::mouseClick(view, Qt::LeftButton, {}, inRow(screen(), "stats_year_row_2024", QPoint(60, 10)));
    settle();
    EXPECT_EQ(view->currentRow(), rowIndex(screen(), "stats_year_row_2024"));
}

// With the rows focused, Ctrl+A and Ctrl+C work as in the selection area;
// the focus leaving the rows drops the selection.
TEST_F(StatsRowKeysTest, SelectAllAndCopyWorkFromTheRowsAndTheSelectionGoesWithTheFocus) {
    // Ctrl+A on the focused rows selects the whole table in the selection area, starting with the
    // top row's "Today"; the focus stays on the rows.
    StatsTableView* view = enterRows();
    SelectionArea* area = screen().shell()->selectionArea();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    const std::optional<QString> all = area->selectedContent();
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->startsWith(QStringLiteral("Today "))) << all->left(80).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), view);

    // The clipboard is cleared first, so the text found after Ctrl+C can only come from that copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), *all);

    // Tab moves the focus off the rows, which drops the selection.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(area->selectedContent(), std::nullopt);
}

TEST_F(StatsScreenTest, TheHeaderNamesTheColumnUnderThePointerAtAnyOffset) {
    StatsScreen& shown = open();
    StatsTableHeader* header = shown.tableHeader();
    // The strip starts after the left margin and the Period column; at offset 0 its first column
    // is Time.
    const int stripLeft = kStatsTableLeftMargin + kStatsPeriodWidth;
    const QPoint period(kStatsTableLeftMargin + 5, 10);
    const QPoint firstInStrip(stripLeft + 5, 10);
    EXPECT_EQ(header->height(), StatsTableHeader::kHeight);
    // A point inside the left margin names no column.
    EXPECT_EQ(header->columnAt(QPoint(5, 10)), std::nullopt);
    EXPECT_EQ(header->columnAt(period), StatsColumn::period);
    EXPECT_EQ(header->toolTipAt(period), QStringLiteral("The time period for this row."));
    EXPECT_EQ(header->columnAt(firstInStrip), StatsColumn::time);

    // 300 px sideways the strip shows Balance first; Period stays.
    shown.horizontalScroll().setOffset(300);
    EXPECT_EQ(header->columnAt(period), StatsColumn::period);
    EXPECT_EQ(header->columnAt(firstInStrip), StatsColumn::balance);
    EXPECT_EQ(header->toolTipAt(firstInStrip),
              QStringLiteral("Learnt \u2212 New. Positive means learning gains outpaced new-phrase intake."));

    // The header's strip and the rows' show the same columns at each x.
    StatsTableView* view = shown.tableBody()->view();
    // Maps the header point to the view through global coordinates, so header and rows are
    // compared at the same screen x.
    const QPoint below = view->mapFromGlobal(header->mapToGlobal(firstInStrip));
    const int month = rowIndex(shown, "stats_month_row_202401");
    EXPECT_EQ(view->columnAt(QPoint(below.x(), view->rowRect(month).top() + 5)), StatsColumn::balance);
}

TEST_F(StatsScreenTest, ThePeriodColumnStaysInPlaceWhileTheStripPassesUnderIt) {
    StatsScreen& shown = open();
    StatsTableView* view = shown.tableBody()->view();
    // A month row of January 2024; its Period cell starts at the view's left edge with the Period
    // width.
    const int month = rowIndex(shown, "stats_month_row_202401");
    const QRect period = view->cellRect(month, StatsColumn::period);
    EXPECT_EQ(period.left(), 0);
    EXPECT_EQ(period.width(), kStatsPeriodWidth);

    // Sideways scrolling leaves the Period cell exactly where it was.
    shown.horizontalScroll().setOffset(200);
    EXPECT_EQ(view->cellRect(month, StatsColumn::period), period);
    // Time (0..140 of the strip) has gone under the Period column; Learnt
    // (140..210) shows only its last 10 px, from where the strip begins.
    EXPECT_TRUE(view->cellRect(month, StatsColumn::time).isEmpty());
    EXPECT_EQ(view->cellRect(month, StatsColumn::learnt), QRect(kStatsPeriodWidth, period.top(), 10, period.height()));
    // A point 100 px in still names Period, though strip cells have slid beneath it.
    EXPECT_EQ(view->columnAt(QPoint(100, period.top() + 5)), StatsColumn::period);

    // On screen: below the month's label the Period cell shows the page,
    // not the shaded Learnt cell that lies under it; the strip shows it.
    const QImage picture = view->grab().toImage();
    // Samples three pixels above the cell's bottom, where the shaded Learnt cell would show if the
    // Period cell let it through.
    const int y = period.bottom() - 3;
    // The Learnt column's shade, read from the column colours so the check does not repeat a
    // colour value.
    const QColor learning = *statsColumnBackgroundColor(StatsColumn::learnt, false);
    EXPECT_NE(picture.pixelColor(100, y), learning);
    EXPECT_EQ(picture.pixelColor(112, y), learning);
}

TEST_F(StatsScreenTest, ToggleAYearChangesOnlyItsRows) {
    StatsScreen& shown = open();
    const StatsTableItemModel& model = shown.tableBody()->model();
    // Spies on the model's signals to prove a year toggle removes and inserts just its rows
    // instead of resetting the model.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const int year = rowIndex(shown, "stats_year_row_2023");
    const int rows = model.rowCount();
    StatsTableView* view = shown.tableBody()->view();
    // The last row's place before closing, compared again after the year opens once more.
    const QRect bottom = view->rowRect(rows - 1);
    ASSERT_TRUE(model.data(model.index(year, 0), StatsTableItemModel::ExpandedRole).toBool());

    QTest::mouseClick(view, Qt::LeftButton, {}, view->toggleRect(year)->center());
    settle();
    // Its two months went; the year row itself changed in place.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    // The second and third arguments of rowsRemoved are the first and last rows removed: the two
    // months just below 2023.
    EXPECT_EQ(removed[0][1].toInt(), year + 1);
    EXPECT_EQ(removed[0][2].toInt(), year + 2);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // dataChanged covers just the year row, from its top-left to its bottom-right index, whose
    // expanded flag has flipped.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), year);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), year);
    EXPECT_FALSE(model.data(model.index(year, 0), StatsTableItemModel::ExpandedRole).toBool());
    // The rows below moved up by the two months' height; the view shrank.
    EXPECT_EQ(model.rowCount(), rows - 2);
    EXPECT_LT(view->rowRect(rows - 3).top(), bottom.top());
    // After removal the last row is rows - 3, and the view's height ends exactly at its bottom.
    EXPECT_EQ(view->height(), view->rowRect(rows - 3).bottom() + 1);

    QTest::mouseClick(view, Qt::LeftButton, {}, view->toggleRect(year)->center());
    settle();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), year + 1);
    EXPECT_EQ(inserted[0][2].toInt(), year + 2);
    EXPECT_EQ(resets.count(), 0);
    // Reopening inserts the same two rows and puts the last row back where it was.
    EXPECT_EQ(view->rowRect(rows - 1), bottom);
}

TEST_F(StatsScreenTest, ADragSelectsTheCellTextsAcrossRowsForTheSelectionArea) {
    StatsScreen& shown = open();
    StatsTableView* view = shown.tableBody()->view();
    SelectionArea* area = shown.shell()->selectionArea();
    const int first = rowIndex(shown, "stats_day_row_20240315");
    const int second = rowIndex(shown, "stats_day_row_20240302");
    // From before the first day's label to past the second one's.
    const QRect from = view->cellRect(first, StatsColumn::period);
    const QRect to = view->cellRect(second, StatsColumn::period);
    // Press and drag across the Period cells of both March days; the offsets into the cells are
    // the existing comment's before and past the labels.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(from.left() + 57, from.top() + 6));
    QTest::mouseMove(view, QPoint(to.left() + 104, to.top() + 6));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(to.left() + 104, to.top() + 6));

    const std::optional<QString> selected = area->selectedContent();
    ASSERT_TRUE(selected.has_value());
    // Days are newest first, so the drag starts in March 15 and ends on the "Mar 2" label.
    EXPECT_TRUE(selected->startsWith(QStringLiteral("Mar 15 "))) << selected->toStdString();
    EXPECT_TRUE(selected->endsWith(QStringLiteral("Mar 2"))) << selected->toStdString();
    // The first day's row, its reps among them, comes before the second's.
    EXPECT_TRUE(selected->contains(QStringLiteral(" 3 "))) << selected->toStdString();
    EXPECT_TRUE(selected->contains(QStringLiteral("Per kreps:"))) << selected->toStdString();

    // A double-click takes one word; a press outside the table drops it.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(from.left() + 62, from.top() + 6));
    EXPECT_EQ(area->selectedContent(), QStringLiteral("Mar"));
    // A press near the area's top-right corner, outside the table, clears the selection.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 2, 2));
    EXPECT_EQ(area->selectedContent(), std::nullopt);

    // Ctrl+A in the area takes every text of the table, top total first.
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    const std::optional<QString> all = area->selectedContent();
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->startsWith(QStringLiteral("Today "))) << all->left(80).toStdString();
    // Months are listed newest first, so March 2024 comes before November 2023 in the copied text.
    EXPECT_LT(all->indexOf(QStringLiteral("Mar 2024")), all->indexOf(QStringLiteral("Nov 2023")));
}

// The period selector's overlay is parented to the window, not the screen; leaving the screen must
// still delete it.
TEST_F(StatsScreenTest, LeavingClosesThePeriodSelector) {
    StatsScreen& shown = open();
    shown.togglePeriodSelector();
    QPointer<StatsPeriodSelectorOverlay> overlay = shown.periodOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), shown.window());
    // Showing the initial route again puts a new screen in place of this one; the QPointer turns
    // null once the overlay is deleted.
    m_navigator->showInitialRoute("/stats");
    settle();
    EXPECT_EQ(overlay, nullptr);
}

}  // namespace
}  // namespace mivor::ui
