// The statistics table in a 1280x800 view, all years open and the last two
// months with 31 day rows each, for 5 and 20 years of months:
//   BM_StatsTableBuild/<years>   build and lay out the rows, then grab the
//                                view;
//   BM_StatsTableScroll/<years>  move the shared sideways offset by 100 px
//                                and grab;
//   BM_StatsTableToggle/<years>  close and open the newest year and grab.
// Each has a baseline in the same run: a QTableView over a
// QStandardItemModel with the same rows and texts (BM_TableViewBuild,
// BM_TableViewScroll, BM_TableViewToggle, which hides and shows the year's
// rows); BM_WarmUp runs before them all and is no figure. The ratios table/baseline are printed
// after the run, of the wall time and of the process's CPU time (the one to trust on a busy
// machine).
//
// The window-level figure: BM_StatsScreenOpen/<years> opens the statistics
// screen in a 1280x800 window over a scripted worker that answers with the
// same months, and reports the longest gap between two ticks of a 16 ms
// timer (a frame) from the route's push until the table has been painted
// (counter gap_ms, the worst of the iterations; also printed after the run).

#include "core/app_logger.h"
#include "core/clock.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_screen.h"
#include "ui/stats/stats_table.h"
#include "ui/stats/stats_table_header.h"
#include "ui/stats/stats_table_item_model.h"
#include "ui/stats/stats_table_model.h"
#include "ui_bench_main.h"
#include "ui_bench_wait.h"

#include "../tests/ui/common/scripted_backend_client.h"
#include "../tests/ui/support/screen_world.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace mivor;

// Both sides use the same size: the statistics view and the QTableView are each shown at 1280x800
// before their grabs, and so is the screen's window.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The newest year of the generated months and the fixed clock's year, so "today" falls inside the
// data; the toggle cases also use it as the key of the year to close and open.
constexpr int kLastYear = 2024;
// The interval of the frame timer in FrameGaps; a gap much above it means the event loop was
// blocked for that long.
constexpr int kFrameMs = 16;

// Wall and CPU time per iteration (us) by case.
struct Micros {
    // Per-iteration averages in microseconds, stored by timed() and divided pairwise in
    // printRatios().
    double wall = 0;
    double cpu = 0;
};
// Keyed "<name>/<years>", for example "stats-build/20" or "view-toggle/5", which is the form
// printRatios() looks up.
std::map<std::string, Micros> g_microsPerIteration;
// The worst frame gap in milliseconds for each number of years, written by BM_StatsScreenOpen.
std::map<int, double> g_longestGapMs;

// Always returns noon on 31 December of kLastYear, so the rows built from "today" are the same on
// every run and machine.
class FixedClock final : public core::Clock {
public:
    core::UtcMicros now() const override {
        return core::fromUtcCivil(core::CivilDateTime{kLastYear, 12, 31, 12, 0, 0, 0});
    }
};

const FixedClock g_clock;

// Twelve sections per year from the oldest year to kLastYear; with years = 5 that is 2020 to 2024,
// 60 sections. The month keys look like "202403" for March 2024.
std::vector<app::StatsMonthSection> sectionsOf(int years) {
    std::vector<app::StatsMonthSection> sections;
    // Running total: each section's lpqIn is the previous section's lpqOut. For example, January's
    // learnedPhraseQuantity of 1.6 takes the total from 0 to 1.6, and February's lpqIn is then
    // 1.6.
    double lpq = 0;
    for (int year = kLastYear - years + 1; year <= kLastYear; ++year) {
        for (int month = 1; month <= 12; ++month) {
            app::StatsMonthSection section;
            section.month = fmt::format("{:04}{:02}", year, month);
            section.nNewPhrases = 10 + month;
            section.nAnswers = 100 + month * 7;
            section.nCorrectAnswers = section.nAnswers - month;
            section.sessionDurationSeconds = 3000 + month * 60;
            section.learnedPhraseQuantity = 1.5 + month * 0.1;
            section.lpqIn = lpq;
            lpq += section.learnedPhraseQuantity;
            section.lpqOut = lpq;
            // Only November and December of the newest year get day rows. These are the rows the
            // defaults are expected to expand, and they add 62 rows on top of the months.
            if (year == kLastYear && month >= 11) {
                auto& days = section.dailyRows.emplace();
                // Days are appended newest first, from 31 down to 1.
                for (int day = 31; day >= 1; --day) {
                    app::StatsDayRow row;
                    row.day = fmt::format("{}{:02}", section.month, day);
                    row.nAnswers = 4;
                    row.nCorrectAnswers = 3;
                    row.sessionDurationSeconds = 100;
                    days.push_back(row);
                }
            }
            sections.push_back(section);
        }
    }
    return sections;
}

// The expanded months and years come from the same default functions the screen uses, so both
// sides open the same rows.
ui::StatsTableState stateOf(int years) {
    ui::StatsTableState state;
    state.sections = sectionsOf(years);
    state.expandedMonths = ui::defaultExpandedMonths(state.sections);
    state.expandedYears = ui::defaultExpandedYears(state.sections);
    return state;
}

// Posted events are delivered first, then pending ones processed, so deferred layout work is done
// before the next grab.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The header and the body in a scrolling view, as the screen shows them.
struct StatsView {
    ui::StatsHorizontalScroll scroll;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::StatsTableBody* body = nullptr;

    StatsView() {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ui::StatsTableHeader(scroll));
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        // The two callbacks are no-ops, so a click on a row does nothing here.
        body = new ui::StatsTableBody(
            scroll, g_clock, [](const std::string&) {}, [](const std::string&) {});
        area->setWidget(body);
        column->addWidget(area, 1);
        window->resize(kWidth, kHeight);
        window->show();
        // Showing and settling in the constructor puts the view's creation and first layout inside
        // the build timing.
        settle();
    }
};

// The same rows and texts in a plain table view.
struct TableView {
    QStandardItemModel model;
    std::unique_ptr<QTableView> view = std::make_unique<QTableView>();
    std::vector<int> newestYearRows;

    explicit TableView(int years) {
        ui::StatsTableInput input;
        const ui::StatsTableState state = stateOf(years);
        input.sections = state.sections;
        input.expandedMonths = state.expandedMonths;
        input.expandedYears = state.expandedYears;
        input.today = core::localCivil(g_clock.now());
        // Both sides get their rows and cell texts from the same buildStatsRows and statsRowCells,
        // so the baseline shows identical content.
        const std::vector<ui::StatsRow> rows = ui::buildStatsRows(input);
        model.setColumnCount(9);
        int index = 0;
        const std::string newest = std::to_string(kLastYear);
        for (const ui::StatsRow& row : rows) {
            QList<QStandardItem*> items;
            for (const ui::StatsCellContent& cell : ui::statsRowCells(row)) {
                // The optional extra lines of a cell are joined under the main text with newlines,
                // so each item carries the whole text of the cell.
                QString text = cell.mainText;
                for (const auto& extra :
                     {cell.secondLine, cell.thirdLine, cell.perDay, cell.perKreps}) {
                    if (extra) {
                        text += QLatin1Char('\n') + *extra;
                    }
                }
                items.append(new QStandardItem(text));
            }
            model.appendRow(items);
            // rfind with position 0 is a prefix test: "2024…" matches and "2023…" does not.
            if (row.kind != ui::StatsRowKind::year && row.periodKey.rfind(newest, 0) == 0) {
                newestYearRows.push_back(index);
            }
            ++index;
        }
        view->setModel(&model);
        // ResizeToContents makes the view measure every row's multi-line height, comparable to the
        // statistics body sizing its rows.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->resize(kWidth, kHeight);
        view->show();
        settle();
    }
};

// The process's CPU time (s): on a busy machine the wall clock also counts
// the turns of other programs.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times the whole benchmark loop, with as many iterations as the library chooses, and divides by
// state.iterations(). The stored figure is therefore an average that includes the loop's own
// overhead on both sides alike.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    for (auto _ : state) {
        body();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    // For example, 2 s of wall time over 50 iterations gives 40 000 us.
    const auto perIteration = [&state](double seconds) {
        return seconds * 1e6 / static_cast<double>(state.iterations());
    };
    g_microsPerIteration[fmt::format("{}/{}", name, state.range(0))] = {perIteration(wall),
                                                                        perIteration(cpu)};
}

// Not a figure: the first tables of a run load fonts and styles and fault in
// fresh memory, which no case should pay.
void BM_WarmUp(benchmark::State& state) {
    const ui::StatsTableState shown = stateOf(20);
    for (auto _ : state) {
        StatsView view;
        view.body->setState(shown);
        settle();
        benchmark::DoNotOptimize(view.window->grab());
        TableView table(20);
        benchmark::DoNotOptimize(table.view->grab());
    }
}

void BM_StatsTableBuild(benchmark::State& state) {
    // The state is built outside the timed body, so only the view, setState, the layout and the
    // grab are counted.
    const ui::StatsTableState shown = stateOf(static_cast<int>(state.range(0)));
    timed(state, "stats-build", [&] {
        StatsView view;
        view.body->setState(shown);
        settle();
        benchmark::DoNotOptimize(view.window->grab());
    });
}

void BM_TableViewBuild(benchmark::State& state) {
    timed(state, "view-build", [&] {
        TableView table(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(table.view->grab());
    });
}

void BM_StatsTableScroll(benchmark::State& state) {
    StatsView view;
    view.body->setState(stateOf(static_cast<int>(state.range(0))));
    settle();
    // Alternates between offsets 100 and 0, so every iteration moves the table by 100 px; the grab
    // repaints at the new offset.
    bool right = true;
    timed(state, "stats-scroll", [&] {
        view.scroll.setOffset(right ? 100 : 0);
        right = !right;
        benchmark::DoNotOptimize(view.window->grab());
    });
}

void BM_TableViewScroll(benchmark::State& state) {
    TableView table(static_cast<int>(state.range(0)));
    // Halved width so the nine columns overflow and the horizontal bar has a range; setValue
    // clamps to the bar's maximum if 100 lies beyond it.
    table.view->resize(kWidth / 2, kHeight);
    settle();
    bool right = true;
    QScrollBar* bar = table.view->horizontalScrollBar();
    timed(state, "view-scroll", [&] {
        bar->setValue(right ? 100 : 0);
        right = !right;
        benchmark::DoNotOptimize(table.view->grab());
    });
}

void BM_StatsTableToggle(benchmark::State& state) {
    StatsView view;
    ui::StatsTableState shown = stateOf(static_cast<int>(state.range(0)));
    view.body->setState(shown);
    settle();
    const std::string newest = std::to_string(kLastYear);
    // Both setState calls run before the single settle and grab, and each iteration ends in the
    // state it began with, so every iteration repeats the same work.
    timed(state, "stats-toggle", [&] {
        shown.expandedYears.erase(newest);
        view.body->setState(shown);
        shown.expandedYears.insert(newest);
        view.body->setState(shown);
        settle();
        benchmark::DoNotOptimize(view.window->grab());
    });
}

void BM_TableViewToggle(benchmark::State& state) {
    TableView table(static_cast<int>(state.range(0)));
    timed(state, "view-toggle", [&] {
        // Hides every row of the newest year, then shows them all again before one settle and
        // grab, mirroring the close and open of the statistics side.
        for (const bool hidden : {true, false}) {
            for (const int row : table.newestYearRows) {
                table.view->setRowHidden(row, hidden);
            }
        }
        settle();
        benchmark::DoNotOptimize(table.view->grab());
    });
}

// --- The screen in a window ----------------------------------------------------

const std::string kDeck = "0190a000-0000-7000-8000-0000000000d1";

// The statistics route in a window over a scripted worker holding one deck
// with `years` of months.
class ScreenWindow {
public:
    // Installs both notifiers on this window's snack bar key, fills the scripted world with one
    // deck and its months and binds it to the client. It then builds a navigator that knows only
    // "/stats"; any other route name yields null.
    explicit ScreenWindow(int years) {
        ui::ErrorNotifier::install(m_snackKey);
        ui::InfoNotifier::install(m_snackKey);
        m_world.decks = {test::ScreenWorld::makeDeck(kDeck, "Deutsch")};
        m_world.lastUsedDeck = kDeck;
        m_world.statsSections[kDeck] = sectionsOf(years);
        m_world.serve(m_client);
        m_scope = std::make_unique<ui::MivorAppScope>(
            ui::MivorAppScopeData{&m_client, &m_settings, nullptr});
        auto* layout = new QVBoxLayout(m_scope.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new ui::AppNavigator(
            [this](const ui::RouteSettings& settings) -> std::unique_ptr<ui::Route> {
                if (settings.name != "/stats") {
                    return nullptr;
                }
                // The screen is built only when the route is pushed, with the controllers and the
                // fixed clock owned or shared by this window.
                return ui::Route::page(settings, ui::NavDirection::forward, [this] {
                    ui::StatsScreenDependencies deps;
                    deps.statsController = &m_stats;
                    deps.decksController = &m_decks;
                    deps.settingsController = &m_settings;
                    deps.routeObserver = &m_observer;
                    deps.clock = &g_clock;
                    return new ui::StatsScreen(deps);
                });
            },
            &m_observer, m_scope.get());
        layout->addWidget(m_navigator);
        m_scope->resize(kWidth, kHeight);
        m_scope->show();
        settle();
    }

    // The scope (navigator and screen) is destroyed first, and the settle runs its deferred
    // deletions. Only then are the notifiers uninstalled, so nothing is left that could still show
    // a snack bar.
    ~ScreenWindow() {
        m_scope.reset();
        settle();
        ui::ErrorNotifier::install(nullptr);
        ui::InfoNotifier::install(nullptr);
    }

    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    void open() { m_navigator->showInitialRoute("/stats"); }

    // Whether the screen shows its rows.
    bool shown() const {
        const ui::Route* route = m_navigator->currentRoute();
        const auto* screen =
            route != nullptr ? qobject_cast<ui::StatsScreen*>(route->page()) : nullptr;
        return screen != nullptr && !screen->loading() &&
               screen->tableBody()->model().rowCount() > 0;
    }

private:
    // Declared first because the controllers below take the client in their initializers; members
    // are built in declaration order.
    test::ScriptedBackendClient m_client;
    ui::SettingsControllerImpl m_settings{m_client};
    ui::DecksController m_decks{m_client};
    ui::StatsController m_stats{m_client};
    ui::RouteObserver m_observer;
    std::shared_ptr<ui::SnackBarHostKey> m_snackKey = std::make_shared<ui::SnackBarHostKey>();
    test::ScreenWorld m_world;
    std::unique_ptr<ui::MivorAppScope> m_scope;
    ui::AppNavigator* m_navigator = nullptr;
};

// The longest time between two ticks of a frame timer.
class FrameGaps {
public:
    // A precise 16 ms timer; each tick records the time since the previous one. m_last starts at
    // 0, so the first gap counts from the clock's start. A 50 ms layout on the interface thread
    // shows up as a gap of about 50 ms or more.
    FrameGaps() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kFrameMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start();
    }

    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

void BM_StatsScreenOpen(benchmark::State& state) {
    // The logger instance is created before the first window, as the screen's code may log.
    core::AppLogger::instance("main");
    const int years = static_cast<int>(state.range(0));
    double longest = 0;
    for (auto _ : state) {
        ScreenWindow window(years);
        FrameGaps gaps;
        // Posted with a zero delay, so the route is pushed from inside the event loop after the
        // frame timer has started; the push itself then lies within the measured gaps.
        QTimer::singleShot(0, [&window] { window.open(); });
        mivor::bench::waitUntil([&window] { return window.shown(); });
        // The frames after the answer: its layout and first paint.
        const int shownAt = gaps.ticks();
        mivor::bench::waitUntil([&gaps, shownAt] { return gaps.ticks() >= shownAt + 5; });
        // The counter keeps the worst gap over all iterations, not their mean.
        longest = std::max(longest, gaps.longestMs());
    }
    state.counters["gap_ms"] = longest;
    g_longestGapMs[years] = longest;
}

// Registered first because the library runs the cases in registration order; its five iterations
// are never reported as a ratio.
BENCHMARK(BM_WarmUp)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTableBuild)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewBuild)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTableScroll)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewScroll)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTableToggle)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewToggle)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
// A fixed five iterations, each opening a fresh window.
BENCHMARK(BM_StatsScreenOpen)->Arg(5)->Arg(20)->Iterations(5)->Unit(benchmark::kMillisecond);

// Prints, for each of the three operations at 5 and 20 years, table over baseline: for example
// 1200 us / 400 us gives 3.00. A pair is skipped when either side is missing or the baseline is
// zero, so a filtered run prints only what it measured.
void printRatios() {
    for (const char* what : {"build", "scroll", "toggle"}) {
        for (const int years : {5, 20}) {
            const auto table = g_microsPerIteration.find(fmt::format("stats-{}/{}", what, years));
            const auto view = g_microsPerIteration.find(fmt::format("view-{}/{}", what, years));
            if (table == g_microsPerIteration.end() || view == g_microsPerIteration.end() ||
                view->second.wall <= 0 || view->second.cpu <= 0) {
                continue;
            }
            std::printf(
                "%s, %d years: statistics table / QTableView = %.2f wall (%.0f us / %.0f us), %.2f "
                "CPU (%.0f us / "
                "%.0f us)\n",
                what, years, table->second.wall / view->second.wall, table->second.wall,
                view->second.wall, table->second.cpu / view->second.cpu, table->second.cpu,
                view->second.cpu);
        }
    }
    for (const auto& [years, gap] : g_longestGapMs) {
        std::printf("opening the screen, %d years: longest frame gap %.0f ms\n", years, gap);
    }
}

// The initializer runs during static initialization, before main, and registers the report to be
// printed at UI teardown.
const bool g_registered = [] {
    mivor::bench::atUiTeardown(printRatios);
    return true;
}();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
