// What the search screen adds to a deck search, on a real worker over a
// temporary documents folder with one deck of 100 000 phrases that all
// match the query (logged out, the local fake service on loopback):
//   BM_SearchScreenPages  the screen pushed with the query, then paged to
//                         5 000 rows, each page until its rows are laid out;
//   BM_BareSearchPages    the same SearchPhrasesRequest pages sent bare
//                         through the same BackendClient, as the baseline.
// The ratios screen/bare (whole run, first page, last page) are printed
// after the run.

#include "application/workers/dto/settings_dto.h"
#include "database/mivor_database.h"
#include "ui/app/mivor_app.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/search_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_screen.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhrases = 100'000;
// MIVOR_SEARCH_BENCH_ROWS lowers the row target (a multiple of 50) for a
// quick run.
std::size_t rowTarget() {
    const char* rows = std::getenv("MIVOR_SEARCH_BENCH_ROWS");
    const long value = rows != nullptr ? std::strtol(rows, nullptr, 10) : 0;
    return value >= 50 ? static_cast<std::size_t>(value) / 50 * 50 : 5'000;
}
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000001";
constexpr const char* kQuery = "bench";

// Per benchmark: whole run, first page, last page (microseconds).
struct Timing {
    double total = 0;
    double first = 0;
    double last = 0;
};
std::map<std::string, Timing> g_timings;

void printRatios() {
    const auto screen = g_timings.find("screen");
    const auto bare = g_timings.find("bare");
    if (screen == g_timings.end() || bare == g_timings.end() || bare->second.total <= 0) {
        return;
    }
    const auto line = [](const char* what, double a, double b) {
        std::printf("%s screen / bare: %.2f (%.0f us / %.0f us)\n", what, b > 0 ? a / b : 0.0, a, b);
    };
    line("all pages", screen->second.total, bare->second.total);
    line("first page", screen->second.first, bare->second.first);
    line("last page", screen->second.last, bare->second.last);
}

double micros(Clock::duration elapsed) {
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

mivor::bench::UiBenchApp& runningApp() {
    static std::unique_ptr<mivor::bench::UiBenchApp> instance;
    if (!instance) {
        instance = std::make_unique<mivor::bench::UiBenchApp>(
            "mivor_ui_search_bench", [](mivor::db::MivorDatabase& database) {
                mivor::bench::fillMatchingDeck(database, kDeck, kQuery, kPhrases, 0x100000, false);
            });
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printRatios();
        });
    }
    return *instance;
}

// Lays the rows out as a shown page would.
void layOut(mivor::ui::SearchScreen& screen) {
    if (QWidget* content = screen.results()->content(); content != nullptr && content->layout() != nullptr) {
        content->layout()->activate();
    }
    QCoreApplication::processEvents();
}

void BM_SearchScreenPages(benchmark::State& state) {
    mivor::bench::UiBenchApp& running = runningApp();
    mivor::ui::AppNavigator* navigator = running.app().navigator();
    Timing timing;
    for (auto _ : state) {
        const auto start = Clock::now();
        mivor::ui::startGuarded(running.app().navigateToSearch(navigator, std::string(kQuery)), "bench", "search");
        navigator->finishTransition();
        QPointer<mivor::ui::SearchScreen> screen;
        mivor::bench::spinUntil([&] {
            screen = qobject_cast<mivor::ui::SearchScreen*>(navigator->currentRoute()->page());
            return screen && screen->totalCount().has_value() && !screen->isSearching();
        });
        layOut(*screen);
        timing.first += micros(Clock::now() - start);
        while (screen->resultRows().size() < rowTarget()) {
            const std::size_t before = screen->resultRows().size();
            const auto pageStart = Clock::now();
            screen->maybeLoadNextPage();
            mivor::bench::spinUntil([&] { return screen->resultRows().size() > before && !screen->isLoadingMore(); });
            layOut(*screen);
            timing.last = micros(Clock::now() - pageStart);
        }
        timing.total += micros(Clock::now() - start);
        navigator->maybePop();
        navigator->finishTransition();
        QCoreApplication::processEvents();
    }
    const auto n = static_cast<double>(state.iterations());
    g_timings["screen"] = Timing{timing.total / n, timing.first / n, timing.last};
}

QCoro::Task<void> sendPages(mivor::ui::BackendClientBase* client, Timing* timing, bool* done) {
    const auto start = Clock::now();
    const auto pages = static_cast<std::int64_t>(rowTarget() / 50);
    for (std::int64_t page = 0; page < pages; ++page) {
        const auto pageStart = Clock::now();
        mivor::app::SearchPhrasesRequest request;
        request.deckUuid = kDeck;
        request.query = kQuery;
        request.options = mivor::ui::defaultSearchOptions();
        request.page = page;
        request.includeTotalCount = page == 0;
        request.queryTag = "bench";
        const auto response = co_await client->send(std::move(request));
        if (!response.success) {
            throw std::runtime_error(response.error.value_or("search failed"));
        }
        const double elapsed = micros(Clock::now() - pageStart);
        if (page == 0) {
            timing->first += elapsed;
        }
        timing->last = elapsed;
    }
    timing->total += micros(Clock::now() - start);
    *done = true;
}

void BM_BareSearchPages(benchmark::State& state) {
    mivor::bench::UiBenchApp& running = runningApp();
    Timing timing;
    for (auto _ : state) {
        bool done = false;
        mivor::ui::startGuarded(sendPages(running.app().client(), &timing, &done), "bench", "bare pages");
        mivor::bench::spinUntil([&] { return done; });
    }
    const auto n = static_cast<double>(state.iterations());
    g_timings["bare"] = Timing{timing.total / n, timing.first / n, timing.last};
}

BENCHMARK(BM_SearchScreenPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareSearchPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
