// The review screen's answer-history list after a grade: 100 listed answers,
// and the state after the grade (a new answer on top, every other one a row
// down, the oldest gone):
//   BM_RepeatHistoryListUpdate   the list shown, given the new state (its
//                                rows change in place), alternating between
//                                the two states;
//   BM_RepeatHistoryListRebuild  the baseline: the old list destroyed and a
//                                new one built for the same state, as a list
//                                without in-place rows would.
// Each iteration ends with the layout done (what the next paint needs). The
// ratio update/rebuild is printed after the run.

#include "core/clock.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

using mivor::core::UtcMicros;
using mivor::ui::RepeatHistoryList;
using mivor::ui::RepeatHistoryListFields;

constexpr int kRows = 100;
constexpr UtcMicros kNow = 1'717'171'717'123'457;
constexpr UtcMicros kMinute = 60'000'000;

std::map<std::string, double> g_microsPerIteration;

std::string uuidOf(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "0190a000-0000-7000-8000-%012d", index);
    return text;
}

// The list of `kRows` answers of as many phrases, newest first, shifted by
// `grades` answers.
RepeatHistoryListFields fieldsAfter(int grades) {
    RepeatHistoryListFields fields;
    for (int i = 0; i < kRows; ++i) {
        const int phrase = i - grades + kRows;
        const std::string uuid = uuidOf(phrase);
        fields.answers.emplace_back(kNow - (i - grades) * kMinute, phrase % 3 != 0, uuid);
        mivor::db::Phrase row;
        row.phraseUuid = uuid;
        row.content = "Inhalt Nummer " + std::to_string(phrase);
        row.cue = "cue number " + std::to_string(phrase);
        fields.phrasesByUuid[uuid] = row;
        fields.rowKeys.push_back(QStringLiteral("history_row_%1").arg(phrase));
    }
    fields.onRowTap = [](const mivor::core::Answer&) {};
    fields.onOpenSearch = [](QWidget*, const QString&) {};
    return fields;
}

void settleLayout(QWidget& list) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    list.adjustSize();
}

void printRatio() {
    const auto update = g_microsPerIteration.find("update");
    const auto rebuild = g_microsPerIteration.find("rebuild");
    if (update != g_microsPerIteration.end() && rebuild != g_microsPerIteration.end() && rebuild->second > 0) {
        std::printf("history list in place / built anew: %.2f (%.0f us / %.0f us)\n",
                    update->second / rebuild->second, update->second, rebuild->second);
    }
}

void registerRatio() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        mivor::bench::atUiTeardown(printRatio);
    }
}

// Times `body` per iteration by hand and keeps the mean under `name` for the
// ratio.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body) {
    double totalMicros = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        body();
        const auto elapsed = std::chrono::steady_clock::now() - started;
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    if (state.iterations() > 0) {
        g_microsPerIteration[name] = totalMicros / static_cast<double>(state.iterations());
    }
    state.counters["rows"] = kRows;
}

void BM_RepeatHistoryListUpdate(benchmark::State& state) {
    registerRatio();
    const RepeatHistoryListFields before = fieldsAfter(0);
    const RepeatHistoryListFields after = fieldsAfter(1);
    RepeatHistoryList list(mivor::core::systemClock());
    list.setFields(before);
    settleLayout(list);
    bool graded = false;
    timed(state, "update", [&] {
        graded = !graded;
        list.setFields(graded ? after : before);
        settleLayout(list);
    });
}

void BM_RepeatHistoryListRebuild(benchmark::State& state) {
    registerRatio();
    const RepeatHistoryListFields after = fieldsAfter(1);
    std::unique_ptr<RepeatHistoryList> list;
    timed(state, "rebuild", [&] {
        list.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list = std::make_unique<RepeatHistoryList>(mivor::core::systemClock());
        list->setFields(after);
        settleLayout(*list);
    });
}

}  // namespace

BENCHMARK(BM_RepeatHistoryListRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatHistoryListUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

MIVOR_UI_BENCHMARK_MAIN();
