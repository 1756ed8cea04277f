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
// rows). The ratios table/baseline are printed after the run.

#include "core/clock.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_table.h"
#include "ui/stats/stats_table_model.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mivor;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kLastYear = 2024;

std::map<std::string, double> g_microsPerIteration;

class FixedClock final : public core::Clock {
public:
    core::UtcMicros now() const override {
        return core::fromUtcCivil(core::CivilDateTime{kLastYear, 12, 31, 12, 0, 0, 0});
    }
};

const FixedClock g_clock;

std::vector<app::StatsMonthSection> sectionsOf(int years) {
    std::vector<app::StatsMonthSection> sections;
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
            if (year == kLastYear && month >= 11) {
                auto& days = section.dailyRows.emplace();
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

ui::StatsTableState stateOf(int years) {
    ui::StatsTableState state;
    state.sections = sectionsOf(years);
    state.expandedMonths = ui::defaultExpandedMonths(state.sections);
    state.expandedYears = ui::defaultExpandedYears(state.sections);
    return state;
}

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
        body = new ui::StatsTableBody(scroll, g_clock, [](const std::string&) {}, [](const std::string&) {});
        area->setWidget(body);
        column->addWidget(area, 1);
        window->resize(kWidth, kHeight);
        window->show();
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
        const std::vector<ui::StatsRow> rows = ui::buildStatsRows(input);
        model.setColumnCount(9);
        int index = 0;
        const std::string newest = std::to_string(kLastYear);
        for (const ui::StatsRow& row : rows) {
            QList<QStandardItem*> items;
            for (const ui::StatsCellContent& cell : ui::statsRowCells(row)) {
                QString text = cell.mainText;
                for (const auto& extra : {cell.secondLine, cell.thirdLine, cell.perDay, cell.perKreps}) {
                    if (extra) {
                        text += QLatin1Char('\n') + *extra;
                    }
                }
                items.append(new QStandardItem(text));
            }
            model.appendRow(items);
            if (row.kind != ui::StatsRowKind::year && row.periodKey.rfind(newest, 0) == 0) {
                newestYearRows.push_back(index);
            }
            ++index;
        }
        view->setModel(&model);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->resize(kWidth, kHeight);
        view->show();
        settle();
    }
};

void record(const char* name, benchmark::State& state, double seconds) {
    const double micros = seconds * 1e6 / static_cast<double>(state.iterations());
    g_microsPerIteration[fmt::format("{}/{}", name, state.range(0))] = micros;
}

template <typename Body>
void timed(benchmark::State& state, const char* name, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
    }
    record(name, state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_StatsTableBuild(benchmark::State& state) {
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
    bool right = true;
    timed(state, "stats-scroll", [&] {
        view.scroll.setOffset(right ? 100 : 0);
        right = !right;
        benchmark::DoNotOptimize(view.window->grab());
    });
}

void BM_TableViewScroll(benchmark::State& state) {
    TableView table(static_cast<int>(state.range(0)));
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
        for (const bool hidden : {true, false}) {
            for (const int row : table.newestYearRows) {
                table.view->setRowHidden(row, hidden);
            }
        }
        settle();
        benchmark::DoNotOptimize(table.view->grab());
    });
}

BENCHMARK(BM_StatsTableBuild)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewBuild)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTableScroll)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewScroll)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTableToggle)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewToggle)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void printRatios() {
    for (const char* what : {"build", "scroll", "toggle"}) {
        for (const int years : {5, 20}) {
            const auto table = g_microsPerIteration.find(fmt::format("stats-{}/{}", what, years));
            const auto view = g_microsPerIteration.find(fmt::format("view-{}/{}", what, years));
            if (table != g_microsPerIteration.end() && view != g_microsPerIteration.end() && view->second > 0) {
                std::printf("%s, %d years: statistics table / QTableView = %.2f (%.0f us / %.0f us)\n", what, years,
                            table->second / view->second, table->second, view->second);
            }
        }
    }
}

const bool g_registered = [] {
    mivor::bench::atUiTeardown(printRatios);
    return true;
}();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
