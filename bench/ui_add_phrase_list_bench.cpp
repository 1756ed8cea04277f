// What the added-phrases list costs as it grows, measured on the list as
// the add-phrase screen shows it (in a scroll view, offscreen):
//   BM_AppendPage/N   a 50-row page appended to a list of N cards, laid out;
//   BM_ScrollStep/N   one scroll step of 120 px over a list of N cards,
//                     laid out and painted.
// N is 50 (the first page, the baseline) and 1 950 (39 pages later). The
// ratios 1 950 / 50 are printed after the run: a page must append without
// rebuilding the loaded cards, and a scroll must not touch them at all.

#include "core/clock.h"
#include "database/rows/phrase.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using mivor::db::Phrase;
using mivor::ui::AddPhraseList;
using mivor::ui::AddPhraseListActions;

constexpr int kPage = 50;
constexpr int kScrollStep = 120;

std::map<std::string, double> g_microsPerIteration;

void printRatios() {
    for (const char* name : {"append", "scroll"}) {
        const auto small = g_microsPerIteration.find(std::string(name) + "/50");
        const auto large = g_microsPerIteration.find(std::string(name) + "/1950");
        if (small != g_microsPerIteration.end() && large != g_microsPerIteration.end() && small->second > 0) {
            std::printf("%s at 1950 cards / at 50 cards: %.2f (%.0f us / %.0f us)\n", name,
                        large->second / small->second, large->second, small->second);
        }
    }
}

std::vector<Phrase> phrases(int first, int count) {
    std::vector<Phrase> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        Phrase phrase;
        phrase.phraseUuid = "phrase-" + std::to_string(i);
        phrase.deckUuid = "deck";
        phrase.content = "Wort " + std::to_string(i);
        phrase.cue = "word " + std::to_string(i);
        phrase.createdAt = 1'717'171'717'000'000 - i;
        rows.push_back(std::move(phrase));
    }
    return rows;
}

// The list of `cards` cards in a shown scroll view.
struct ShownList {
    explicit ShownList(int cards) {
        auto actions = std::make_shared<AddPhraseListActions>();
        actions->clock = &mivor::core::systemClock();
        list = new AddPhraseList(actions);
        view.setWidget(list);
        view.setWidgetResizable(true);
        view.resize(480, 900);
        view.show();
        list->resetRows(phrases(0, cards), {}, false, {});
        list->setTotal(cards);
        settle();
    }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QScrollArea view;
    AddPhraseList* list = nullptr;
};

}  // namespace

static void BM_AppendPage(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    ShownList shown(cards);
    const std::vector<Phrase> page = phrases(cards, kPage);
    double micros = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shown.list->appendRows(page, {}, false, {});
        ShownList::settle();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        micros += spent.count();
        state.SetIterationTime(spent.count() / 1e6);
        for (int i = 0; i < kPage; ++i) {
            shown.list->removeRow(shown.list->rowCount() - 1);
        }
        ShownList::settle();
    }
    g_microsPerIteration["append/" + std::to_string(cards)] = micros / static_cast<double>(state.iterations());
}

static void BM_ScrollStep(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    ShownList shown(cards);
    QScrollBar* bar = shown.view.verticalScrollBar();
    double micros = 0;
    int direction = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (bar->value() + direction * kScrollStep > bar->maximum() || bar->value() + direction * kScrollStep < 0) {
            direction = -direction;
        }
        bar->setValue(bar->value() + direction * kScrollStep);
        shown.view.viewport()->repaint();
        ShownList::settle();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        micros += spent.count();
        state.SetIterationTime(spent.count() / 1e6);
    }
    g_microsPerIteration["scroll/" + std::to_string(cards)] = micros / static_cast<double>(state.iterations());
}

BENCHMARK(BM_AppendPage)->Arg(50)->Arg(1950)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_ScrollStep)->Arg(50)->Arg(1950)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

namespace {
const bool kRatiosRegistered = [] {
    mivor::bench::atUiTeardown(printRatios);
    return true;
}();
}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
