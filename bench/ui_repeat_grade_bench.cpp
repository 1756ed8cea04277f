// What the review screen adds to an answer, on a real worker over a
// temporary documents folder with one deck of 10 000 due phrases (logged
// out, the local fake service on loopback):
//   BM_RepeatScreenGrade      a grade on the screen until the next cue is
//                             painted and the screen takes the next grade
//                             (the answer, the history item, the reload of
//                             the answers and quick statistics that the
//                             next grade waits for, and the prefetch of the
//                             grade before; the full load when the slot is
//                             empty);
//   BM_RecordAnswerRoundTrip  the bare PhraseRecordAnswerRequest through the
//                             same BackendClient, as the baseline;
//   BM_RepeatScreenFourASecond forty clicks on the tick at four a second,
//                             through the window with timestamps on the
//                             clock, as a user clicks: every second click
//                             comes within the double-click interval of the
//                             one that graded and records nothing
//                             ("refused_gesture", 20 of 40 at Qt's 400 ms);
//                             "graded" counts the clicks that started a
//                             grade, "refused_busy" those beyond the interval
//                             that found the screen still busy with the grade
//                             before (or the next cue not yet read), and
//                             "ready_ms_*" the time from a grade until the
//                             screen takes the next one.
// The ratio screen/bare is printed after the run.

#include "bench_corpus.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "ui/app/mivor_app.h"
#include "ui/foundation/app_navigator.h"
#include "ui/common/decision_button.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/review_panel.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include "../tests/ui/support/timed_input.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mivor::core::UtcMicros;

constexpr int kPhrases = 10'000;
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000001";

std::map<std::string, double> g_microsPerIteration;

void printRatio() {
    const auto grade = g_microsPerIteration.find("grade");
    const auto bare = g_microsPerIteration.find("bare");
    if (grade != g_microsPerIteration.end() && bare != g_microsPerIteration.end() &&
        bare->second > 0) {
        std::printf("grade-to-next-phrase / bare record round trip: %.2f (%.0f us / %.0f us)\n",
                    grade->second / bare->second, grade->second, bare->second);
    }
}

std::string phraseUuid(int index) {
    return fmt::format("01890a5d-ac96-774b-bcce-{:012x}", 0x100000 + index);
}

// The deck: kPhrases phrases, all due and never answered.
void fillDeck(mivor::db::MivorDatabase& database) {
    const UtcMicros now = mivor::core::systemClock().now();
    mivor::db::Deck deck;
    deck.deckUuid = kDeck;
    deck.name = "Bench";
    deck.sourceLanguage = "spa";
    deck.targetLanguages = R"(["eng"])";
    deck.createdAt = now - 400 * kDay;
    database.deckDao().createDeck(deck);
    database.settingsDao().upsertSetting(mivor::db::SettingKey::lastUsedDeckUuid, kDeck);
    std::mt19937_64 random(42);
    mivor::bench::Words words(random);
    mivor::bench::insertPhrasesInPages(database, kPhrases, [&](int i) {
        const UtcMicros createdAt = now - 30 * kDay + i * kSecond;
        mivor::db::Phrase phrase;
        phrase.phraseUuid = phraseUuid(i);
        phrase.deckUuid = kDeck;
        phrase.content = words.words(3);
        phrase.cue = words.words(2);
        phrase.nextRepeatAt = createdAt;
        phrase.postponeRepeatTill = createdAt;
        phrase.createdAt = createdAt;
        return phrase;
    });
}

// The application over a real worker on a fresh documents folder holding
// that deck.
class RunningApp {
public:
    mivor::ui::MivorApp& app() { return m_running.app(); }

    // The review screen, once it shows a phrase.
    mivor::ui::RepeatScreen& screen() {
        QPointer<mivor::ui::RepeatScreen> shown;
        mivor::bench::waitUntil([&] {
            shown =
                qobject_cast<mivor::ui::RepeatScreen*>(app().navigator()->currentRoute()->page());
            return shown && shown->reviewPanel() && shown->reviewPanel()->shownPhrase() &&
                   !shown->busy();
        });
        return *shown;
    }

private:
    mivor::bench::RepeatStoreScope m_store;
    mivor::bench::UiBenchApp m_running{"mivor_ui_grade_bench", fillDeck};
};

// Made at the first benchmark; closed, and the ratio printed, after the last.
RunningApp& runningApp() {
    static std::unique_ptr<RunningApp> instance;
    if (!instance) {
        instance = std::make_unique<RunningApp>();
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printRatio();
        });
    }
    return *instance;
}

void BM_RepeatScreenGrade(benchmark::State& state) {
    RunningApp& running = runningApp();
    double totalMicros = 0;
    for (auto _ : state) {
        mivor::ui::RepeatScreen& screen = running.screen();
        const mivor::ui::RepeatReviewPanel& panel = *screen.reviewPanel();
        const std::string before = panel.shownPhrase()->phraseUuid;
        const auto start = std::chrono::steady_clock::now();
        panel.fields().onGrade(true, before);
        mivor::bench::waitUntil([&] {
            const auto& painted = panel.shownPhrase();
            return painted && painted->phraseUuid != before && !screen.busy();
        });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    g_microsPerIteration["grade"] = totalMicros / static_cast<double>(state.iterations());
}

void BM_RecordAnswerRoundTrip(benchmark::State& state) {
    RunningApp& running = runningApp();
    mivor::ui::BackendClientBase& client = *running.app().client();
    double totalMicros = 0;
    int index = kPhrases - 1;
    for (auto _ : state) {
        mivor::app::PhraseRecordAnswerRequest request;
        request.phraseUuid = phraseUuid(index--);
        request.answeredAt = mivor::core::systemClock().now();
        request.correct = true;
        bool done = false;
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        auto sending = [](mivor::ui::BackendClientBase* to,
                          mivor::app::PhraseRecordAnswerRequest message, bool* finished,
                          std::string* error) -> QCoro::Task<void> {
            try {
                auto sent = to->send(std::move(message));
                co_await sent;
            } catch (const std::exception& e) {
                *error = e.what();
            }
            *finished = true;
        };
        auto task = sending(&client, std::move(request), &done, &failure);
        mivor::bench::waitUntil([&] { return done; });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    g_microsPerIteration["bare"] = totalMicros / static_cast<double>(state.iterations());
}

// The first visible tick of the panel.
mivor::ui::DecisionButton* correctButton(const mivor::ui::RepeatReviewPanel& panel) {
    for (auto* button : panel.findChildren<mivor::ui::DecisionButton*>()) {
        if (button->toolTip() == QStringLiteral("Correct") && button->isVisible()) {
            return button;
        }
    }
    throw std::runtime_error("no Correct button on the review");
}

void BM_RepeatScreenFourASecond(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kPace = std::chrono::milliseconds(250);
    RunningApp& running = runningApp();
    mivor::ui::RepeatScreen& screen = running.screen();
    const mivor::ui::RepeatReviewPanel& panel = *screen.reviewPanel();
    mivor::ui::DecisionButton* correct = correctButton(panel);
    const auto interval = static_cast<ulong>(mivor::ui::RepeatReviewPanel::doubleClickInterval().count());
    int graded = 0;
    int refusedGesture = 0;
    int refusedBusy = 0;
    std::optional<ulong> lastGradingClick;
    std::vector<double> readyMillis;
    // The window system's clock: milliseconds, never 0 for a click.
    const auto epoch = Clock::now() - std::chrono::seconds(1);
    auto slot = Clock::now();
    for (auto _ : state) {
        slot += kPace;
        mivor::bench::waitUntil([&] { return Clock::now() >= slot; });
        const auto pressed = Clock::now();
        const auto pressedAt =
            static_cast<ulong>(std::chrono::duration_cast<std::chrono::milliseconds>(pressed - epoch).count());
        const bool sameGesture = lastGradingClick && pressedAt - *lastGradingClick < interval;
        const std::optional<std::string> before =
            panel.shownPhrase() ? std::optional(panel.shownPhrase()->phraseUuid) : std::nullopt;
        mivor::test::clickAt(correct, pressedAt);
        // A grade that started holds the screen busy until the worker answers.
        if (!screen.busy()) {
            ++(sameGesture ? refusedGesture : refusedBusy);
            continue;
        }
        ++graded;
        lastGradingClick = pressedAt;
        // Until the screen takes the next grade, or the next click is due.
        mivor::bench::waitUntil([&] {
            const auto& next = panel.shownPhrase();
            if (next && next->phraseUuid != before && !screen.busy()) {
                readyMillis.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
                return true;
            }
            return Clock::now() >= slot + kPace;
        });
    }
    std::sort(readyMillis.begin(), readyMillis.end());
    state.counters["graded"] = graded;
    state.counters["refused_gesture"] = refusedGesture;
    state.counters["refused_busy"] = refusedBusy;
    if (!readyMillis.empty()) {
        state.counters["ready_ms_median"] = readyMillis[readyMillis.size() / 2];
        state.counters["ready_ms_max"] = readyMillis.back();
    }
}

BENCHMARK(BM_RecordAnswerRoundTrip)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_RepeatScreenGrade)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_RepeatScreenFourASecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
