// What the search screen's scroll history costs:
//   BM_CaptureBisection   the first-visible-row search the screen runs when
//                         it captures an anchor, over the measured boxes of
//                         5 000 rows of mixed heights at 20 offsets;
//   BM_CaptureLinearScan  a plain top-down scan of the same boxes, as the
//                         baseline;
//   BM_RecoverAnchor      on a real worker over a deck of 100 000 phrases
//                         that all match the query (logged out, the local
//                         fake service on loopback): the search screen
//                         opened with a history entry anchored at row 10 000,
//                         until that row is on top;
//   BM_BareAnchorPages    the same SearchPhrasesRequest pages (up to the
//                         anchor row plus 50) sent bare through the same
//                         BackendClient, as the baseline.
// The ratios are printed after the run. MIVOR_CAPTURE_BENCH_ROW moves the
// anchor row (a multiple of 50) for a quick run.

#include "application/workers/dto/settings_dto.h"
#include "database/mivor_database.h"
#include "ui/app/mivor_app.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/common/virtual_row_list.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route_table.h"
#include "ui/search/page_scroll_watch.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 5'000;
constexpr int kOffsets = 20;
constexpr int kPhrases = 100'000;
constexpr std::int64_t kPageSize = 50;
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000002";
constexpr const char* kQuery = "bench";

std::int64_t anchorRow() {
    const char* row = std::getenv("MIVOR_CAPTURE_BENCH_ROW");
    const long value = row != nullptr ? std::strtol(row, nullptr, 10) : 0;
    return value >= kPageSize ? value / kPageSize * kPageSize : 10'000;
}

// Microseconds per iteration of each benchmark, by name.
std::map<std::string, double> g_micros;

double micros(Clock::duration elapsed) {
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

void printRatio(const char* what, const char* a, const char* b) {
    const auto first = g_micros.find(a);
    const auto second = g_micros.find(b);
    if (first == g_micros.end() || second == g_micros.end() || second->second <= 0) {
        return;
    }
    std::printf("%s %s / %s: %.3f (%.1f us / %.1f us)\n", what, a, b,
                first->second / second->second, first->second, second->second);
}

// --- Capture ---------------------------------------------------------------------------

// kRows rows of 20 to 139 px as data in a row list on a page, under a
// header as the results stand under the form.
class RandomHeights final : public mivor::ui::VirtualRowList::Delegate {
public:
    RandomHeights() {
        std::mt19937 random(7);
        for (int i = 0; i < kRows; ++i) {
            m_heights.push_back(20 + static_cast<int>(random() % 120));
        }
    }
    int measureRow(std::size_t index, int /*width*/) override { return m_heights[index]; }
    QWidget* makeRowWidget() override { return new QWidget; }
    void bindRowWidget(QWidget& /*widget*/, std::size_t /*index*/) override {}

private:
    std::vector<int> m_heights;
};

struct LaidOutRows {
    RandomHeights heights;
    QWidget page;
    mivor::ui::VirtualRowList* list = nullptr;
    std::vector<int> offsets;
    mivor::ui::PageScrollWatch::RowBox box;

    LaidOutRows() {
        auto* column = new QVBoxLayout(&page);
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new QWidget;
        header->setFixedHeight(300);
        column->addWidget(header);
        list = new mivor::ui::VirtualRowList(heights);
        list->setSpacing(4);
        column->addWidget(list);
        std::vector<mivor::ui::VirtualRowList::Row> rows;
        for (int i = 0; i < kRows; ++i) {
            rows.push_back({std::to_string(i), 1});
        }
        list->setRows(std::move(rows));
        page.resize(400, column->sizeHint().height());
        column->activate();
        for (int i = 0; i < kOffsets; ++i) {
            offsets.push_back(static_cast<int>((i + 0.5) * page.height() / kOffsets));
        }
        // As the screen asks: the row's box from the list, on the page.
        box = [this](std::size_t i) -> std::optional<std::pair<int, int>> {
            const QRect rect = list->rowRect(i).translated(list->mapTo(&page, QPoint(0, 0)));
            return std::make_pair(rect.top(), rect.height());
        };
    }
};

// Prints the ratios after the run, once the first benchmark asked.
void reportAfterRun() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        mivor::bench::atUiTeardown([] {
            printRatio("capture", "linear", "bisection");
            printRatio("recovery", "recover", "bare");
        });
    }
}

LaidOutRows& laidOutRows() {
    reportAfterRun();
    static std::unique_ptr<LaidOutRows> rows;
    if (!rows) {
        rows = std::make_unique<LaidOutRows>();
        mivor::bench::atUiTeardown([] { rows.reset(); });
    }
    return *rows;
}

// The baseline: every row's box read as the bisection reads one.
std::size_t linearFirstVisible(const LaidOutRows& rows, int offset) {
    for (std::size_t i = 0; i < rows.list->rowCount(); ++i) {
        const auto found = rows.box(i);
        if (found && found->second > 0 && offset < found->first + found->second) {
            return i;
        }
    }
    return 0;
}

std::size_t bisectFirstVisible(const LaidOutRows& rows, int offset) {
    return mivor::ui::PageScrollWatch::findFirstVisibleRow(rows.list->rowCount(), rows.box, offset)
        .first;
}

void BM_CaptureBisection(benchmark::State& state) {
    LaidOutRows& rows = laidOutRows();
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const int offset : rows.offsets) {
            benchmark::DoNotOptimize(bisectFirstVisible(rows, offset));
        }
    }
    g_micros["bisection"] = micros(Clock::now() - start) / static_cast<double>(state.iterations());
}

void BM_CaptureLinearScan(benchmark::State& state) {
    LaidOutRows& rows = laidOutRows();
    // Both must find the same cards, or the comparison means nothing.
    for (const int offset : rows.offsets) {
        if (linearFirstVisible(rows, offset) != bisectFirstVisible(rows, offset)) {
            state.SkipWithError("the scan and the bisection disagree");
            return;
        }
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const int offset : rows.offsets) {
            benchmark::DoNotOptimize(linearFirstVisible(rows, offset));
        }
    }
    g_micros["linear"] = micros(Clock::now() - start) / static_cast<double>(state.iterations());
}

// --- Recovery --------------------------------------------------------------------------

mivor::bench::UiBenchApp& runningApp() {
    reportAfterRun();
    static std::unique_ptr<mivor::bench::UiBenchApp> instance;
    if (!instance) {
        instance = std::make_unique<mivor::bench::UiBenchApp>(
            "mivor_ui_capture_bench", [](mivor::db::MivorDatabase& database) {
                mivor::bench::fillMatchingDeck(database, kDeck, kQuery, kPhrases, 0x200000, true);
            });
        mivor::bench::atUiTeardown([] { instance.reset(); });
    }
    return *instance;
}

// The pages a recovery of the anchor row loads: up to the row plus 50.
QCoro::Task<void> sendPages(mivor::ui::BackendClientBase* client, std::string* keyAtAnchor,
                            bool* done) {
    const std::int64_t pages = (anchorRow() + kPageSize + kPageSize - 1) / kPageSize;
    const std::string tag = fmt::format("bench-{}", Clock::now().time_since_epoch().count());
    for (std::int64_t page = 0; page < pages; ++page) {
        mivor::app::SearchPhrasesRequest request;
        request.deckUuid = kDeck;
        request.query = kQuery;
        request.options = mivor::ui::defaultSearchOptions();
        request.page = page;
        request.includeTotalCount = page == 0;
        request.queryTag = tag;
        const auto response = co_await client->send(std::move(request));
        if (!response.success) {
            throw std::runtime_error(response.error.value_or("search failed"));
        }
        if (page == anchorRow() / kPageSize && response.phrases && !response.phrases->empty()) {
            *keyAtAnchor = response.phrases->front().phraseUuid;
        }
    }
    *done = true;
}

std::string sendBarePages(mivor::ui::MivorApp& app) {
    std::string key;
    bool done = false;
    mivor::ui::startGuarded(sendPages(app.client(), &key, &done), "bench", "bare pages");
    mivor::bench::waitUntil([&] { return done; });
    return key;
}

// Makes the deck's latest history entry the query's deck results anchored
// at the given row.
void storeAnchor(mivor::ui::MivorApp& app, const std::string& key) {
    mivor::ui::SearchHistoryController& history = *app.searchHistoryController();
    const mivor::ui::SearchSourceKey deck = mivor::ui::SearchSourceKey::deck();
    history.record(kDeck, kQuery,
                   mivor::ui::resultSignatureFor(deck, mivor::ui::defaultSearchOptions()),
                   mivor::ui::ListScrollAnchor{key, anchorRow(), 0.0}, deck);
    mivor::bench::waitUntil([&] { return history.pendingWriteCount() == 0; });
}

std::optional<int> rowTop(mivor::ui::SearchScreen& screen, const std::string& uuid) {
    const std::optional<QRect> row =
        screen.results()->rowBox(uuid, screen.shell()->scrollView()->widget());
    if (!row || row->height() <= 0) {
        return std::nullopt;
    }
    return row->top();
}

void BM_RecoverAnchor(benchmark::State& state) {
    mivor::bench::UiBenchApp& running = runningApp();
    mivor::ui::AppNavigator* navigator = running.app().navigator();
    // Untimed: the pages once (the database warm for both runs) and the
    // uuid of the anchor row.
    const std::string key = sendBarePages(running.app());
    if (key.empty()) {
        state.SkipWithError("no phrase at the anchor row");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        storeAnchor(running.app(), key);
        const auto start = Clock::now();
        if (!navigator->pushNamed(mivor::ui::routeName(mivor::ui::TopRoute::search))) {
            state.SkipWithError("the search screen did not open");
            return;
        }
        navigator->finishTransition();
        QPointer<mivor::ui::SearchScreen> screen =
            qobject_cast<mivor::ui::SearchScreen*>(navigator->currentRoute()->page());
        QScrollBar* bar = screen->shell()->scrollView()->verticalScrollBar();
        const auto target = static_cast<std::size_t>(anchorRow() + kPageSize);
        mivor::bench::waitUntil(
            [&] {
                if (screen->resultRows().size() < target || screen->isLoadingMore() ||
                    screen->isRecovering()) {
                    return false;
                }
                const std::optional<int> top = rowTop(*screen, key);
                return top && *top > 0 && bar->value() == std::min(*top, bar->maximum());
            },
            std::chrono::minutes(20));
        const double elapsed = micros(Clock::now() - start);
        total += elapsed;
        state.SetIterationTime(elapsed / 1e6);
        navigator->maybePop();
        navigator->finishTransition();
        QCoreApplication::processEvents();
    }
    g_micros["recover"] = total / static_cast<double>(state.iterations());
}

void BM_BareAnchorPages(benchmark::State& state) {
    mivor::bench::UiBenchApp& running = runningApp();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(sendBarePages(running.app()));
        const double elapsed = micros(Clock::now() - start);
        total += elapsed;
        state.SetIterationTime(elapsed / 1e6);
    }
    g_micros["bare"] = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_CaptureBisection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureLinearScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecoverAnchor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_BareAnchorPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
