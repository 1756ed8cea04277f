// Going back to the review screen, on a real worker over a temporary
// documents folder that holds a heavy user's deck beside a small one:
//   big    100 000 phrases, 30 000 of them answered 20 to 60 times over five
//          years, 455 of them also today, 32 500 due; five years of daily
//          and monthly statistics;
//   small  30 phrases, each answered 20 to 60 times, one of them also today,
//          10 due.
// Each deck is measured in turn (the deck chosen in the screen's dropdown),
// both with 100 answers in the history list:
//   BM_ReturnThroughTheDrawer/<deck>  from another top-level screen back to
//       a new review screen, until it shows the kept phrase, the history,
//       the header's counts and nothing is left to answer, and has painted
//       them;
//   BM_ReturnFromARouteAbove/<deck>   a route pushed over the review screen
//       closed, until the deck is chosen again, nothing is left to answer
//       and the screen has painted.
//   BM_ReturnThroughTheDrawerInTurns  the return through the drawer to each
//       deck in turn, so a change of the machine's load weighs on both;
//   BM_ReturnLoadsBare/<deck>         the baseline: the two loads the return
//       through the drawer waits for, sent bare through the same client.
// The counter widgets gives the widgets alive after a benchmark's returns.
// The ratios big/small are printed after the run. The counters stallMs and
// worstStallMs give the longest time in a return (the median return's and
// the worst) that the interface thread kept away from its event loop;
// frameGapMs and worstFrameGapMs (per deck in turns) the longest time in a
// return between two frames the window painted, from the click to the
// settled screen. Run it under Xvfb for the frames a user sees:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb
//       build/ci/bin/ui_repeat_return_bench
// (offscreen, the default, a frame reaches no screen and costs little).

#include "bench_corpus.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "core/review_scheduling.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/rows/ephemeral_daily_stat.h"
#include "database/rows/ephemeral_monthly_stat.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "database/stats_dao.h"
#include "ui/app/mivor_app.h"
#include "ui/common/current_challenge.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/review_panel.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using mivor::core::UtcMicros;

constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr int kYears = 5;
constexpr const char* kBigDeck = "01890a5d-ac96-774b-bcce-00000000b160";
constexpr const char* kSmallDeck = "01890a5d-ac96-774b-bcce-00000000005a";

// One of the two decks and how it is shaped.
struct DeckShape {
    const char* name;
    const char* uuid;
    int phrases;
    // Phrase i is answered when i % answeredOf < answeredIn, due when
    // i % dueOf < dueIn.
    int answeredIn;
    int answeredOf;
    int dueIn;
    int dueOf;
    // One answered phrase in this many (0: none) was last answered today.
    int answeredTodayOneIn;
};

// 30 000 of 100 000 answered, 32 500 due, 455 answered today; all 30
// answered, 10 due, 1 answered today.
constexpr DeckShape kBig{"big", kBigDeck, 100'000, 3, 10, 13, 40, 66};
constexpr DeckShape kSmall{"small", kSmallDeck, 30, 1, 1, 1, 3, 30};
const DeckShape* const kShapes[] = {&kSmall, &kBig};

std::map<std::string, double> g_microsPerIteration;

std::string phraseUuid(const DeckShape& shape, int index) {
    return fmt::format("01890a5d-ac96-7{:03x}-bcce-{:012x}", shape.phrases % 0x1000,
                       0x100000 + index);
}

std::string dayKey(UtcMicros at, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(at / kSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The phrase's answers: 20 to 60 between its creation and yesterday, the
// newest wrong when the phrase is to be due (a wrong answer makes it due at
// once). With `today` the newest one to three were given since midnight.
std::vector<mivor::core::Answer> answersOf(const std::string& uuid, UtcMicros createdAt,
                                           UtcMicros now, bool due, bool today,
                                           std::mt19937_64& random) {
    const int count = 20 + static_cast<int>(random() % 41);
    const UtcMicros span = now - kDay - createdAt;
    std::vector<mivor::core::Answer> answers;
    answers.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const UtcMicros at =
            createdAt + span * (i + 1) / count - static_cast<UtcMicros>(random() % kDay);
        answers.emplace_back(at, random() % 4 != 0, uuid);
    }
    if (today) {
        const UtcMicros midnight = mivor::core::localMidnight(now);
        const int given = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < given; ++i) {
            answers[answers.size() - 1 - static_cast<std::size_t>(i)].timestamp =
                now - (now - midnight) * (i + 1) / (given + 1);
        }
    }
    answers.back().correct = !due;
    return answers;
}

void fillDeck(mivor::db::MivorDatabase& database, const DeckShape& shape, UtcMicros now,
              std::mt19937_64& random) {
    mivor::db::Deck deck;
    deck.deckUuid = shape.uuid;
    deck.name = shape.name;
    deck.sourceLanguage = "spa";
    deck.targetLanguages = R"(["eng"])";
    deck.createdAt = now - kYears * 365 * kDay;
    database.deckDao().createDeck(deck);
    mivor::bench::Words words(random);
    const UtcMicros step = (kYears * 365 - 2) * kDay / shape.phrases;
    mivor::bench::insertPhrasesInPages(database, shape.phrases, [&](int i) {
        const UtcMicros createdAt = deck.createdAt + i * step;
        mivor::db::Phrase phrase;
        phrase.phraseUuid = phraseUuid(shape, i);
        phrase.deckUuid = shape.uuid;
        phrase.content = words.words(3);
        phrase.cue = words.words(2);
        phrase.createdAt = createdAt;
        const bool due = i % shape.dueOf < shape.dueIn;
        std::vector<mivor::core::Answer> answers;
        if (i % shape.answeredOf < shape.answeredIn) {
            const bool today = i % (shape.answeredOf * shape.answeredTodayOneIn) < shape.answeredIn;
            answers = answersOf(phrase.phraseUuid, createdAt, now, due, today, random);
            phrase.answers = mivor::core::encodeAnswerHistory(answers);
            phrase.lastAnsweredAt = answers.back().timestamp;
        }
        // The schedule its answers give, so the start-up maintenance finds
        // nothing to reschedule; a phrase kept off the due list is postponed.
        phrase.nextRepeatAt = mivor::core::computeNextRepeatAt(answers, createdAt);
        phrase.postponeRepeatTill =
            due ? createdAt : now + kDay + static_cast<UtcMicros>(random() % (300 * kDay));
        return phrase;
    });
    database.transaction([&] {
        for (int day = 0; day < kYears * 365; ++day) {
            mivor::db::EphemeralDailyStat stat;
            stat.deckUuid = shape.uuid;
            stat.day = dayKey(now - day * kDay, "%Y%m%d");
            stat.nNewPhrases = 3;
            stat.nAnswers = 40;
            stat.nCorrectAnswers = 30;
            stat.learnedPhraseQuantity = 0.5;
            database.statsDao().upsertEphemeralDailyStat(stat);
        }
        for (int month = 0; month < kYears * 12; ++month) {
            mivor::db::EphemeralMonthlyStat stat;
            stat.deckUuid = shape.uuid;
            stat.month = dayKey(now - month * 30 * kDay, "%Y%m");
            stat.nNewPhrases = 90;
            stat.nAnswers = 1200;
            stat.nCorrectAnswers = 900;
            stat.learnedPhraseQuantity = 15;
            database.statsDao().upsertEphemeralMonthlyStat(stat);
        }
    });
}

void fillBoth(mivor::db::MivorDatabase& database) {
    const UtcMicros now = mivor::core::systemClock().now();
    std::mt19937_64 random(44);
    fillDeck(database, kBig, now, random);
    fillDeck(database, kSmall, now, random);
    database.settingsDao().upsertSetting(mivor::db::SettingKey::lastUsedDeckUuid, kBigDeck);
}

void printRatios() {
    const std::pair<const char*, const char*> kinds[] = {
        {"drawer", "return through the drawer"},
        {"turns", "return through the drawer, the decks in turns"},
        {"above", "return from a route above"},
        {"bare", "its two loads sent bare"}};
    for (const auto& [kind, said] : kinds) {
        const auto big = g_microsPerIteration.find(std::string(kind) + "/big");
        const auto small = g_microsPerIteration.find(std::string(kind) + "/small");
        if (big != g_microsPerIteration.end() && small != g_microsPerIteration.end() &&
            small->second > 0) {
            std::printf("%s, big deck / small deck: %.2f (%.0f us / %.0f us)\n", said,
                        big->second / small->second, big->second, small->second);
        }
    }
}

// The application over a real worker on a fresh documents folder holding
// both decks.
class RunningApp {
public:
    mivor::ui::MivorApp& app() { return m_running.app(); }
    mivor::ui::AppNavigator& navigator() { return *app().navigator(); }

    // The review screen once it shows `shape`'s deck and has nothing left
    // to ask the worker.
    mivor::ui::RepeatScreen& settledOn(const DeckShape& shape) {
        QPointer<mivor::ui::RepeatScreen> shown;
        mivor::bench::waitUntil([&] {
            shown = qobject_cast<mivor::ui::RepeatScreen*>(navigator().currentRoute()->page());
            return shown && shown->selectedDeckUuid() == std::string(shape.uuid) &&
                   shown->reviewPanel() && shown->reviewPanel()->fields().phrase &&
                   shown->historyList()->rowCount() == 100 &&
                   shown->headerText() != QStringLiteral("-- / --") && idle();
        });
        return *shown;
    }

    // Shows `shape`'s deck on the review screen.
    void choose(const DeckShape& shape) {
        mivor::ui::RepeatScreen& screen = settledOn(*m_chosen);
        if (m_chosen != &shape) {
            screen.changeDeck(shape.uuid);
            m_chosen = &shape;
        }
        settledOn(shape);
    }

    bool idle() { return app().client()->pendingCount() == 0; }

    // Waits until the worker had nothing to answer for a second (the
    // start-up maintenance runs its steps one after another).
    void waitQuiet() {
        auto quietSince = std::chrono::steady_clock::now();
        mivor::bench::waitUntil([&] {
            const auto now = std::chrono::steady_clock::now();
            if (!idle()) {
                quietSince = now;
            }
            return now - quietSince > std::chrono::seconds(1);
        });
    }

private:
    mivor::bench::RepeatStoreScope m_store;
    mivor::bench::UiBenchApp m_running{"mivor_ui_return_bench", fillBoth};
    const DeckShape* m_chosen = &kBig;
};

// Made at the first benchmark; closed, and the ratios printed, after the last.
RunningApp& runningApp() {
    static std::unique_ptr<RunningApp> instance;
    if (!instance) {
        instance = std::make_unique<RunningApp>();
        instance->waitQuiet();
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printRatios();
        });
    }
    return *instance;
}

// The longest time between two noted moments since the last restart.
class LongestGap {
public:
    void restart() { m_last = std::chrono::steady_clock::now(); }
    void note() {
        const auto now = std::chrono::steady_clock::now();
        m_longestMs =
            std::max(m_longestMs, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }
    double longestMs() const { return m_longestMs; }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_longestMs = 0;
};

// The longest time the interface thread kept away from its event loop (so
// painted nothing) while it ran: a timer due every millisecond notes the gaps
// between its turns.
class LoopStallWatch {
public:
    LoopStallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_gap.note(); });
    }
    void start() {
        m_gap.restart();
        m_timer.start(1);
    }
    void stop() {
        m_gap.note();
        m_timer.stop();
    }
    double longestMs() const { return m_gap.longestMs(); }

private:
    QTimer m_timer;
    LongestGap m_gap;
};

// Notes when the window it watches handles a paint request.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& window) : m_window(window) { m_window.installEventFilter(this); }
    ~PaintWatch() override { m_window.removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        m_painted = m_painted || event->type() == QEvent::UpdateRequest;
        return false;
    }

private:
    QWidget& m_window;
    bool m_painted = false;
};

// The longest time between two frames the window painted while it ran, its
// start and its end counting as frames: what a user sees held. A frame is
// the window's repaint, asked for by an update request to the widget or to
// its platform window. Offscreen nothing reaches a screen and a repaint
// costs little; under Xvfb (QT_QPA_PLATFORM=xcb) each frame is drawn and
// sent to the server as on a user's screen.
class FrameGapWatch : public QObject {
public:
    explicit FrameGapWatch(QWidget& window)
        : m_window(&window), m_platformWindow(window.windowHandle()) {
        m_window->installEventFilter(this);
        if (m_platformWindow) {
            m_platformWindow->installEventFilter(this);
        }
    }
    ~FrameGapWatch() override {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        if (m_platformWindow) {
            m_platformWindow->removeEventFilter(this);
        }
    }
    FrameGapWatch(const FrameGapWatch&) = delete;
    FrameGapWatch& operator=(const FrameGapWatch&) = delete;

    // The longest gap, the end counted as a frame.
    double stopMs() {
        m_gap.note();
        return m_gap.longestMs();
    }
    int frames() const { return m_frames; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            ++m_frames;
            m_gap.note();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_platformWindow;
    LongestGap m_gap;
    int m_frames = 0;
};

struct TimedReturn {
    double micros = 0;
    double stallMs = 0;
    double frameGapMs = 0;
};

// Times `comeBack` (until the screen settles on `shape`'s deck and is
// painted) after `leave`.
TimedReturn timeOneReturn(RunningApp& running, const DeckShape& shape,
                          const std::function<void(RunningApp&)>& leave,
                          const std::function<void(RunningApp&)>& comeBack) {
    leave(running);
    LoopStallWatch stall;
    FrameGapWatch frames(running.app().window());
    stall.start();
    const auto start = std::chrono::steady_clock::now();
    comeBack(running);
    // Until what it shows is on screen: the rows made last are laid out
    // and painted in a later turn.
    mivor::ui::RepeatScreen& settled = running.settledOn(shape);
    PaintWatch paint(*settled.window());
    settled.update();
    mivor::bench::waitUntil([&] { return paint.painted(); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stall.stop();
    return {std::chrono::duration<double, std::micro>(elapsed).count(), stall.longestMs(),
            frames.stopMs()};
}

// Times `comeBack` (until the screen settles on the deck and is painted)
// after each `leave`.
void timeReturns(benchmark::State& state, const char* kind,
                 const std::function<void(RunningApp&)>& leave,
                 const std::function<void(RunningApp&)>& comeBack) {
    RunningApp& running = runningApp();
    const DeckShape& shape = *kShapes[state.range(0)];
    state.SetLabel(shape.name);
    running.choose(shape);
    double totalMicros = 0;
    std::vector<double> stalls;
    std::vector<double> frameGaps;
    for (auto _ : state) {
        const TimedReturn timed = timeOneReturn(running, shape, leave, comeBack);
        stalls.push_back(timed.stallMs);
        frameGaps.push_back(timed.frameGapMs);
        totalMicros += timed.micros;
        state.SetIterationTime(timed.micros / 1e6);
    }
    // The median return's longest stall, and the worst one.
    std::sort(stalls.begin(), stalls.end());
    state.counters["stallMs"] = stalls[stalls.size() / 2];
    state.counters["worstStallMs"] = stalls.back();
    std::sort(frameGaps.begin(), frameGaps.end());
    state.counters["frameGapMs"] = frameGaps[frameGaps.size() / 2];
    state.counters["worstFrameGapMs"] = frameGaps.back();
    g_microsPerIteration[std::string(kind) + "/" + shape.name] =
        totalMicros / static_cast<double>(state.iterations());
    // The widgets alive after the returns: flat from one benchmark to the
    // next when nothing is left behind.
    // (The page the last return left is deleted at the next turn.)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size());
    state.counters["due"] = static_cast<double>(
        running.settledOn(shape).headerText().section(QLatin1Char('/'), 1).trimmed().toLongLong());
}

// Runs `change` on the navigator inside a turn of the event loop, as a
// click's handler does, and returns once it ran. Called straight from here
// instead, outside any event, the pages it retires would never be deleted
// (Qt runs a deferred delete only in a turn later than the one that asked
// for it), so every screen left would stay alive, with its event filters,
// and slow each return more than the one before.
void fromAnEvent(RunningApp& running, const std::function<void(mivor::ui::AppNavigator&)>& change) {
    mivor::ui::AppNavigator& navigator = running.navigator();
    bool ran = false;
    QTimer::singleShot(0, &navigator, [&] {
        change(navigator);
        // The slide ends at once: the page left is deleted at the next turn.
        navigator.finishTransition();
        ran = true;
    });
    mivor::bench::waitUntil([&] { return ran; });
}

void toRoute(RunningApp& running, const char* name) {
    fromAnEvent(running, [name](mivor::ui::AppNavigator& navigator) {
        navigator.pushReplacement(navigator.generateRoute(mivor::ui::RouteSettings{name, {}}));
    });
}

void BM_ReturnThroughTheDrawer(benchmark::State& state) {
    timeReturns(
        state, "drawer",
        [](RunningApp& running) {
            toRoute(running, "/settings");
            mivor::bench::waitUntil([&] { return running.idle(); });
        },
        [](RunningApp& running) { toRoute(running, "/repeat"); });
}

void BM_ReturnFromARouteAbove(benchmark::State& state) {
    timeReturns(
        state, "above",
        [](RunningApp& running) {
            fromAnEvent(running, [](mivor::ui::AppNavigator& navigator) {
                navigator.pushNamed("/settings");
            });
            mivor::bench::waitUntil([&] { return running.idle(); });
        },
        // The screen asks for the deck list at once, so it is not idle
        // before it settled.
        [](RunningApp& running) {
            fromAnEvent(running, [](mivor::ui::AppNavigator& navigator) { navigator.pop(); });
        });
}

// The baseline: the two loads a return through the drawer waits for (the
// quick statistics and the latest answers), sent at once through the same
// client, as the screen sends them, without a screen.
void BM_ReturnLoadsBare(benchmark::State& state) {
    RunningApp& running = runningApp();
    const DeckShape& shape = *kShapes[state.range(0)];
    state.SetLabel(shape.name);
    running.choose(shape);
    mivor::ui::BackendClientBase* client = running.app().client();
    double totalMicros = 0;
    for (auto _ : state) {
        int answered = 0;
        auto load = [](mivor::ui::BackendClientBase* to, auto request,
                       int* done) -> QCoro::Task<void> {
            try {
                auto sent = to->send(std::move(request));
                co_await sent;
            } catch (const std::exception&) {
                // Counted as answered: the time is what matters here.
            }
            ++*done;
        };
        mivor::app::DeckGetQuickStatsRequest stats;
        stats.deckUuid = shape.uuid;
        mivor::app::DeckGetLatestAnswersRequest latest;
        latest.deckUuid = shape.uuid;
        const auto start = std::chrono::steady_clock::now();
        auto statsTask = load(client, std::move(stats), &answered);
        auto latestTask = load(client, std::move(latest), &answered);
        mivor::bench::waitUntil([&] { return answered == 2; });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    g_microsPerIteration[std::string("bare/") + shape.name] =
        totalMicros / static_cast<double>(state.iterations());
}

// The return through the drawer to each deck in turn, so that a change of
// the machine's load weighs on both decks alike; the ratio of the two is
// printed beside the one of the benchmarks above.
void BM_ReturnThroughTheDrawerInTurns(benchmark::State& state) {
    RunningApp& running = runningApp();
    const auto leave = [](RunningApp& app) {
        toRoute(app, "/settings");
        mivor::bench::waitUntil([&] { return app.idle(); });
    };
    const auto comeBack = [](RunningApp& app) { toRoute(app, "/repeat"); };
    std::map<const DeckShape*, double> micros;
    std::map<const DeckShape*, double> worstFrameGapMs;
    double worstStallMs = 0;
    for (auto _ : state) {
        double both = 0;
        for (const DeckShape* shape : kShapes) {
            running.choose(*shape);
            const TimedReturn timed = timeOneReturn(running, *shape, leave, comeBack);
            micros[shape] += timed.micros;
            worstStallMs = std::max(worstStallMs, timed.stallMs);
            worstFrameGapMs[shape] = std::max(worstFrameGapMs[shape], timed.frameGapMs);
            both += timed.micros;
        }
        state.SetIterationTime(both / 1e6);
    }
    for (const DeckShape* shape : kShapes) {
        g_microsPerIteration[std::string("turns/") + shape->name] =
            micros[shape] / static_cast<double>(state.iterations());
        state.counters[std::string("worstFrameGapMs_") + shape->name] = worstFrameGapMs[shape];
    }
    state.counters["worstStallMs"] = worstStallMs;
}

BENCHMARK(BM_ReturnLoadsBare)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ReturnThroughTheDrawer)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ReturnFromARouteAbove)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ReturnThroughTheDrawerInTurns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
