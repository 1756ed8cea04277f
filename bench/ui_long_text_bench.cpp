// What a very long phrase costs the interface thread, beside a short one:
// each iteration is one stretch of work the thread does at once (showing
// the text, laying it out and painting it), so its time is the longest the
// thread is busy for that step.
//   BM_AddList/L        the added-phrases list (20 cards, the newest of
//                       content and cue of L letters) shown anew, laid out
//                       and painted;
//   BM_SearchResults/L  Search's result list, alike;
//   BM_ReviewPhrase/L   the Review's phrase (a fitted, selectable text)
//                       given a phrase of L letters, fitted and painted;
//   BM_EditorOpen/L     an editor field (a single-line field that takes the
//                       whole text) given the phrase, laid out and painted;
//   BM_EditorKey/L      one letter typed at the end of that field, painted.
// L is 12 (a short phrase, the baseline) and 100 000, one word without a
// space (the worst case for line breaking); the field also at 32 767, the
// most a single-line field held by default. The ratios 100 000 / 12 are
// printed after the run.

#include "core/clock.h"
#include "database/rows/phrase.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/common/selectable_phrase_text.h"
#include "ui/common/whole_text_field.h"
#include "ui/search/phrase_search_results.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using mivor::db::Phrase;

constexpr int kShort = 12;
constexpr int kLong = 100'000;
// A single-line field's default limit, which the fields held before.
constexpr int kOldFieldLimit = 32'767;
constexpr int kRows = 20;

std::map<std::string, double> g_microsPerIteration;

void printRatios() {
    for (const char* name : {"add_list", "search_results", "review_phrase", "editor_open", "editor_key"}) {
        const auto small = g_microsPerIteration.find(std::string(name) + "/" + std::to_string(kShort));
        const auto large = g_microsPerIteration.find(std::string(name) + "/" + std::to_string(kLong));
        if (small != g_microsPerIteration.end() && large != g_microsPerIteration.end() && small->second > 0) {
            std::printf("%s, %d letters / %d letters: %.2f (%.0f us / %.0f us)\n", name, kLong, kShort,
                        large->second / small->second, large->second, small->second);
        }
    }
}

std::string letters(int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

// kRows phrases, the newest (first) of `length` letters in content and cue.
std::vector<Phrase> rows(int length, int round) {
    std::vector<Phrase> list;
    for (int i = 0; i < kRows; ++i) {
        Phrase phrase;
        phrase.phraseUuid = "phrase-" + std::to_string(round) + "-" + std::to_string(i);
        phrase.deckUuid = "deck";
        phrase.content = i == 0 ? letters(length) : "Wort " + std::to_string(i);
        phrase.cue = i == 0 ? letters(length) : "word " + std::to_string(i);
        phrase.createdAt = 1'717'171'717'000'000 - i;
        list.push_back(std::move(phrase));
    }
    return list;
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs `step` once per iteration, timing it with what it leaves to the
// event loop and a paint of `painted`.
template <typename Step>
void timeSteps(benchmark::State& state, const std::string& name, QWidget& painted, Step step) {
    double micros = 0;
    int round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step(round++);
        settle();
        painted.repaint();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        micros += spent.count();
        state.SetIterationTime(spent.count() / 1e6);
    }
    g_microsPerIteration[name + "/" + std::to_string(state.range(0))] =
        micros / static_cast<double>(state.iterations());
}

}  // namespace

static void BM_AddList(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    auto actions = std::make_shared<mivor::ui::AddPhraseListActions>();
    actions->clock = &mivor::core::systemClock();
    QScrollArea view;
    auto* list = new mivor::ui::AddPhraseList(actions);
    view.setWidget(list);
    view.setWidgetResizable(true);
    view.resize(480, 900);
    view.show();
    settle();
    timeSteps(state, "add_list", *view.viewport(), [&](int round) {
        list->resetRows(rows(length, round), {}, false, {});
        list->setTotal(kRows);
    });
}

static void BM_SearchResults(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    QScrollArea view;
    auto* results = new mivor::ui::PhraseSearchResults(mivor::ui::PhraseSearchResultsActions{});
    view.setWidget(results);
    view.setWidgetResizable(true);
    view.resize(600, 900);
    view.show();
    settle();
    timeSteps(state, "search_results", *view.viewport(), [&](int round) {
        mivor::ui::PhraseSearchResultsValues values;
        values.phrases = rows(length, round);
        values.totalCount = kRows;
        results->setValues(std::move(values));
    });
}

static void BM_ReviewPhrase(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    mivor::ui::SelectablePhraseText text(QString(), 28, std::nullopt, true);
    text.resize(560, 260);
    text.show();
    settle();
    timeSteps(state, "review_phrase", text, [&](int round) {
        // A text of its own each round: the same text again is no change.
        text.setText(QString::fromStdString(letters(length)) + QString::number(round % 10));
    });
}

static void BM_EditorOpen(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    QLineEdit field;
    mivor::ui::takeWholeText(field);
    field.resize(440, 36);
    field.show();
    settle();
    timeSteps(state, "editor_open", field, [&](int round) {
        field.setText(QString::fromStdString(letters(length)) + QString::number(round % 10));
    });
}

static void BM_EditorKey(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    QLineEdit field;
    mivor::ui::takeWholeText(field);
    field.resize(440, 36);
    field.show();
    field.setText(QString::fromStdString(letters(length)));
    field.setFocus();
    settle();
    timeSteps(state, "editor_key", field, [&](int /*round*/) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&field, &release);
    });
}

BENCHMARK(BM_AddList)->Arg(kShort)->Arg(kLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchResults)->Arg(kShort)->Arg(kLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReviewPhrase)->Arg(kShort)->Arg(kLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditorOpen)->Arg(kShort)->Arg(kOldFieldLimit)->Arg(kLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditorKey)->Arg(kShort)->Arg(kOldFieldLimit)->Arg(kLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

namespace {
const bool kRatiosRegistered = [] {
    mivor::bench::atUiTeardown(printRatios);
    return true;
}();
}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
