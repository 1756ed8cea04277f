// What the search screen adds to a deck search, on a real worker over a
// temporary documents folder with one deck of 100 000 phrases that all
// match the query (logged out, the local fake service on loopback).
// BM_SearchScreenPages pushes the screen with the query and pages it to
// 5 000 rows, each page until its rows are laid out; beside each of its
// pages the same SearchPhrasesRequest page is sent bare through the same
// BackendClient as the baseline, once right before the screen's page and
// once right after it, and the baseline is the mean of the two: a change
// of the machine's load, or work the worker does after its start, weighs
// on both sides of a page alike (a steady drift cancels, a sudden step
// counts half). Before the timed pages both sides are warmed alike: the
// screen is visited once and a bare page sent. Both sides wait for their
// answer by sleeping in the event loop (a busy wait would take a core from
// the worker on a loaded machine).
// The ratios screen/bare (whole run, first page, last page, the worst page)
// are printed after the run, with the interface thread's processor time per
// page on both sides, and what the loaded screen costs beyond time: the
// longest frame gap while the wheel scrolls it through every row (each
// step handled and painted), the longest frame gap while the window is
// made narrower and wider again with every row loaded (each resize and
// what it leaves to later frames, until the rows are measured at the new
// width), the memory at the last page against the first, and the heap in
// use once the screen is closed against before it opened.
// MIVOR_SEARCH_BENCH_PAGES=1 also prints every page's two times.

#include "application/workers/dto/settings_dto.h"
#include "database/mivor_database.h"
#include "ui/app/mivor_app.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/common/virtual_row_list.h"
#include "ui/controllers/search_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// One page: its time and the interface thread's processor time in it
// (microseconds).
struct Page {
    double wall = 0;
    double interfaceCpu = 0;
};

Page mean(const Page& a, const Page& b) {
    return Page{(a.wall + b.wall) / 2, (a.interfaceCpu + b.interfaceCpu) / 2};
}

// The interface thread's processor time so far (microseconds).
double threadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Times one page from its making.
class PageClock {
public:
    Page page() const {
        return Page{std::chrono::duration<double, std::micro>(Clock::now() - m_start).count(),
                    threadCpuMicros() - m_cpuStart};
    }

private:
    Clock::time_point m_start = Clock::now();
    double m_cpuStart = threadCpuMicros();
};

// Per side: whole run, first page, last page, every page (microseconds).
struct Timing {
    double total = 0;
    double first = 0;
    double last = 0;
    double interfaceCpu = 0;
    std::vector<double> pages;
    std::vector<double> pageInterfaceCpu;

    void add(const Page& page) {
        if (pages.empty()) {
            first = page.wall;
        }
        last = page.wall;
        total += page.wall;
        interfaceCpu += page.interfaceCpu;
        pages.push_back(page.wall);
        pageInterfaceCpu.push_back(page.interfaceCpu);
    }
};
std::map<std::string, Timing> g_timings;

// What the loaded screen costs beyond time (bytes, microseconds).
struct Footprint {
    double longestFrameGap = 0;
    int wheelSteps = 0;
    int longestGapStep = 0;
    int longestGapOffset = 0;
    double longestResizeGap = 0;
    double longestResizeStep = 0;
    int resizeFrames = 0;
    long residentAtFirstPage = 0;
    long residentAtLastPage = 0;
    long heapAtFirstPage = 0;
    long heapAtLastPage = 0;
    long heapBeforeOpening = 0;
    long heapAfterClosing = 0;
};
Footprint g_footprint;

long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

double mib(long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void printRatios() {
    const auto screen = g_timings.find("screen");
    const auto bare = g_timings.find("bare");
    if (screen == g_timings.end() || bare == g_timings.end() || bare->second.total <= 0) {
        return;
    }
    const auto line = [](const char* what, double a, double b) {
        std::printf("%s screen / bare: %.2f (%.0f us / %.0f us)\n", what, b > 0 ? a / b : 0.0, a,
                    b);
    };
    line("all pages", screen->second.total, bare->second.total);
    line("first page", screen->second.first, bare->second.first);
    line("last page", screen->second.last, bare->second.last);
    const std::vector<double>& shown = screen->second.pages;
    const std::vector<double>& sent = bare->second.pages;
    double worst = 0;
    std::size_t worstPage = 0;
    for (std::size_t i = 0; i < std::min(shown.size(), sent.size()); ++i) {
        if (sent[i] > 0 && shown[i] / sent[i] > worst) {
            worst = shown[i] / sent[i];
            worstPage = i;
        }
    }
    if (worst > 0) {
        std::printf("worst page (%zu of %zu) ", worstPage + 1, shown.size());
        line("", shown[worstPage], sent[worstPage]);
    }
    std::printf("interface thread's processor time per page: screen %.1f ms, bare %.1f ms\n",
                screen->second.interfaceCpu / static_cast<double>(shown.size()) / 1000.0,
                bare->second.interfaceCpu / static_cast<double>(sent.size()) / 1000.0);
    if (const char* pages = std::getenv("MIVOR_SEARCH_BENCH_PAGES");
        pages != nullptr && *pages == '1') {
        for (std::size_t i = 0; i < std::min(shown.size(), sent.size()); ++i) {
            std::printf(
                "page %zu: screen %.1f ms, bare %.1f ms (interface thread %.1f ms, %.1f ms)\n",
                i + 1, shown[i] / 1000.0, sent[i] / 1000.0,
                screen->second.pageInterfaceCpu[i] / 1000.0,
                bare->second.pageInterfaceCpu[i] / 1000.0);
        }
    }
    const Footprint& f = g_footprint;
    std::printf(
        "longest frame gap over %d wheel steps through every row: %.1f ms (step %d, at %d px)\n",
        f.wheelSteps, f.longestFrameGap / 1000.0, f.longestGapStep, f.longestGapOffset);
    std::printf(
        "longest frame gap over %d frames of a resize at %zu loaded rows: %.1f ms (the resize "
        "itself %.1f "
        "ms)\n",
        f.resizeFrames, rowTarget(), f.longestResizeGap / 1000.0, f.longestResizeStep / 1000.0);
    std::printf("resident memory last page - first page: %+.1f MiB (%.1f / %.1f MiB)\n",
                mib(f.residentAtLastPage - f.residentAtFirstPage), mib(f.residentAtLastPage),
                mib(f.residentAtFirstPage));
    std::printf("heap in use last page - first page: %+.1f MiB\n",
                mib(f.heapAtLastPage - f.heapAtFirstPage));
    std::printf("heap in use after closing - before opening: %+.1f MiB\n",
                mib(f.heapAfterClosing - f.heapBeforeOpening));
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

// Scrolls the page from top to bottom with the wheel, each step handled and
// painted as a frame, until the screen asks for a page beyond the loaded
// rows; the longest step in microseconds.
double wheelThroughEveryRow(mivor::ui::SearchScreen& screen, int* steps) {
    QScrollArea* view = screen.shell()->scrollView();
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    QWidget* viewport = view->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    double longest = 0;
    *steps = 0;
    while (bar->value() < bar->maximum() && !screen.isLoadingMore()) {
        const int before = bar->value();
        const auto start = Clock::now();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::processEvents();
        viewport->repaint();
        const double gap = micros(Clock::now() - start);
        if (gap > longest) {
            longest = gap;
            g_footprint.longestGapStep = *steps;
            g_footprint.longestGapOffset = before;
        }
        ++*steps;
        if (bar->value() == before) {
            break;
        }
    }
    return longest;
}

// Makes the window 160 px narrower, then wider again, from the middle of
// the loaded rows; each resize is a frame (handled and painted), then every
// frame after it until the list has measured its rows at the new width. The
// longest frame in microseconds.
double resizeThroughTheRows(mivor::ui::SearchScreen& screen, int* frames) {
    QScrollArea* view = screen.shell()->scrollView();
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    QWidget* window = screen.window();
    const QSize wide = window->size();
    double longest = 0;
    *frames = 0;
    for (const QSize size : {QSize(wide.width() - 160, wide.height()), wide}) {
        const auto start = Clock::now();
        window->resize(size);
        QCoreApplication::processEvents();
        window->repaint();
        const double step = micros(Clock::now() - start);
        g_footprint.longestResizeStep = std::max(g_footprint.longestResizeStep, step);
        longest = std::max(longest, step);
        ++*frames;
        mivor::ui::VirtualRowList* rows = screen.results()->rowList();
        while (rows != nullptr && rows->isMeasuring()) {
            const auto frame = Clock::now();
            QCoreApplication::processEvents();
            window->repaint();
            longest = std::max(longest, micros(Clock::now() - frame));
            ++*frames;
        }
    }
    return longest;
}

// Lays the rows out as a shown page would.
void layOut(mivor::ui::SearchScreen& screen) {
    if (QWidget* content = screen.results()->content();
        content != nullptr && content->layout() != nullptr) {
        content->layout()->activate();
    }
    QCoreApplication::processEvents();
}

// Opens the screen on the query and closes it once its first page shows:
// what the program keeps from a first visit (fonts, caches) is then in the
// heap before the measured visit opens.
void visitOnce(mivor::ui::MivorApp& app) {
    mivor::ui::AppNavigator* navigator = app.navigator();
    mivor::ui::startGuarded(app.navigateToSearch(navigator, std::string(kQuery)), "bench",
                            "search");
    navigator->finishTransition();
    mivor::bench::waitUntil([&] {
        auto* screen = qobject_cast<mivor::ui::SearchScreen*>(navigator->currentRoute()->page());
        return screen != nullptr && screen->totalCount().has_value() && !screen->isSearching();
    });
    navigator->maybePop();
    navigator->finishTransition();
    QCoreApplication::processEvents();
}

// Sends page `page` of the query bare; sets `failure` when it fails and
// `done` once it answered.
QCoro::Task<void> sendPage(mivor::ui::BackendClientBase* client, std::int64_t page, bool* done,
                           std::string* failure) {
    mivor::app::SearchPhrasesRequest request;
    request.deckUuid = kDeck;
    request.query = kQuery;
    request.options = mivor::ui::defaultSearchOptions();
    request.page = page;
    request.includeTotalCount = page == 0;
    request.queryTag = "bench";
    const auto response = co_await client->send(std::move(request));
    if (!response.success) {
        *failure = response.error.value_or("search failed");
    }
    *done = true;
}

// One page as the baseline: the request sent bare, until it answered.
Page barePage(mivor::ui::BackendClientBase* client, std::int64_t page) {
    bool done = false;
    std::string failure;
    const PageClock clock;
    mivor::ui::startGuarded(sendPage(client, page, &done, &failure), "bench", "bare page");
    mivor::bench::waitUntil([&] { return done; });
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return clock.page();
}

// The screen pushed with the query, until its first page is laid out.
Page openScreen(mivor::ui::AppNavigator* navigator, mivor::ui::MivorApp& app,
                QPointer<mivor::ui::SearchScreen>* screen) {
    const PageClock clock;
    mivor::ui::startGuarded(app.navigateToSearch(navigator, std::string(kQuery)), "bench",
                            "search");
    navigator->finishTransition();
    mivor::bench::waitUntil([&] {
        *screen = qobject_cast<mivor::ui::SearchScreen*>(navigator->currentRoute()->page());
        return *screen && (*screen)->totalCount().has_value() && !(*screen)->isSearching();
    });
    layOut(**screen);
    return clock.page();
}

// The screen's next page, until its rows are laid out.
Page nextScreenPage(mivor::ui::SearchScreen& screen) {
    const std::size_t before = screen.resultRows().size();
    const PageClock clock;
    screen.maybeLoadNextPage();
    mivor::bench::waitUntil(
        [&] { return screen.resultRows().size() > before && !screen.isLoadingMore(); });
    layOut(screen);
    return clock.page();
}

void BM_SearchScreenPages(benchmark::State& state) {
    mivor::bench::UiBenchApp& running = runningApp();
    mivor::ui::AppNavigator* navigator = running.app().navigator();
    mivor::ui::BackendClientBase* client = running.app().client();
    visitOnce(running.app());
    barePage(client, 0);
    Timing shown;
    Timing sent;
    for (auto _ : state) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Page before = barePage(client, 0);
        g_footprint.heapBeforeOpening = heapInUse();
        QPointer<mivor::ui::SearchScreen> screen;
        shown.add(openScreen(navigator, running.app(), &screen));
        g_footprint.residentAtFirstPage = residentBytes();
        g_footprint.heapAtFirstPage = heapInUse();
        sent.add(mean(before, barePage(client, 0)));
        for (std::int64_t page = 1; screen->resultRows().size() < rowTarget(); ++page) {
            before = barePage(client, page);
            shown.add(nextScreenPage(*screen));
            sent.add(mean(before, barePage(client, page)));
        }
        g_footprint.residentAtLastPage = residentBytes();
        g_footprint.heapAtLastPage = heapInUse();
        g_footprint.longestFrameGap = wheelThroughEveryRow(*screen, &g_footprint.wheelSteps);
        g_footprint.longestResizeGap = resizeThroughTheRows(*screen, &g_footprint.resizeFrames);
        navigator->maybePop();
        navigator->finishTransition();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        g_footprint.heapAfterClosing = heapInUse();
    }
    g_timings["screen"] = shown;
    g_timings["bare"] = sent;
}

BENCHMARK(BM_SearchScreenPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
