// Going back to the review screen as a user does, in the running program
// over a real worker, on a heavy user's file (heavy_user_file.h; the
// worker's clock at the file's "now", so its due phrases and today's
// answers are the file's), in a window of 900 × 640:
//   big    the file's deck of 100 000 phrases: 30 000 answered 20 to 60
//          times, 32 500 due, 455 answered today;
//   small  its deck of 30 phrases, here each answered 20 to 60 times, the
//          last answer wrong (so all are due), one in three also today.
// Both show 100 answers in the history list. Each deck is measured in turn
// (the deck chosen in the screen's dropdown):
//   BM_ReturnThroughTheDrawer/<deck>  from the practice screen: the drawer
//       opened by its button and, once it is on screen, the review's tile
//       clicked; the page slides in for its 250 ms as on screen. Until the
//       review shows the kept phrase, the history, the header's counts,
//       waits for no answer, the slide has ended and the window painted;
//   BM_ReturnFromARouteAbove/<deck>   the settings pushed over the review
//       screen and closed, sliding out, until the screen is settled as above;
//   BM_ReturnThroughTheDrawerInTurns  the return through the drawer to each
//       deck in turn, so a change of the machine's load weighs on both;
//   BM_ReturnLoadsBare/<deck>         the baseline: the two loads the return
//       through the drawer waits for, sent bare through the same client.
// The counter widgets gives the widgets alive after a benchmark's returns.
// The ratios big/small and the longest frame gaps are printed after the
// run. The counters stallMs and worstStallMs give the longest time in a
// return (the median return's and the worst) that the interface thread kept
// away from its event loop; frameGapMs and worstFrameGapMs (per deck in
// turns) the longest time in a return between two frames the window
// painted, from the tile's click to the settled screen. Run it under Xvfb
// for the frames a user sees:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb
//       build/release/bin/ui_repeat_return_bench
// (offscreen, the default, a frame reaches no screen and costs little).

#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "core/review_scheduling.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "database/sql_value.h"
#include "heavy_user_file.h"
#include "ui/app/mivor_app.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/practice/practice_screen.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/review_panel.h"
#include "ui/shell/screen_shell.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using HeavyUser = mivor::bench::HeavyUserFile;
using mivor::core::UtcMicros;

// One of the two decks.
struct DeckShape {
    const char* name;
    int deck;
};

constexpr DeckShape kBig{"big", HeavyUser::kBigDeck};
constexpr DeckShape kSmall{"small", HeavyUser::kSmallDeck};
const DeckShape* const kShapes[] = {&kSmall, &kBig};

std::string uuidOf(const DeckShape& shape) {
    return mivor::bench::deckUuid(shape.deck);
}

std::map<std::string, double> g_microsPerIteration;
std::map<std::string, double> g_worstFrameGapMs;

const mivor::bench::FixedClock& fileClock() {
    static const mivor::bench::FixedClock clock(HeavyUser::kNow);
    return clock;
}

// Gives each phrase of the small deck 20 to 60 answers between its creation
// and now, the last one wrong (so it is due), in one phrase of three the
// newest one to three since midnight, and the schedule those answers give,
// so the start-up maintenance finds nothing to reschedule there.
void answerTheSmallDeck(mivor::db::MivorDatabase& database) {
    const UtcMicros now = HeavyUser::kNow;
    const UtcMicros midnight = mivor::core::localMidnight(now);
    std::mt19937_64 random(45);
    auto& connection = database.connection();
    const auto phrases = connection.select(
        "SELECT phrase_uuid, created_at FROM phrases WHERE deck_uuid = ?",
        {mivor::db::SqlValue::uuid(mivor::bench::deckUuid(HeavyUser::kSmallDeck))});
    connection.transaction([&] {
        int index = 0;
        for (const auto& row : phrases) {
            const std::string uuid = row.uuid("phrase_uuid");
            const UtcMicros createdAt = row.integer("created_at");
            const int count = 20 + static_cast<int>(random() % 41);
            std::vector<mivor::core::Answer> answers;
            for (int i = 0; i < count; ++i) {
                const UtcMicros span = midnight - createdAt;
                answers.emplace_back(createdAt + span * i / count, random() % 4 != 0, uuid);
            }
            if (index++ % 3 == 0) {
                const int today = 1 + static_cast<int>(random() % 3);
                for (int i = 0; i < today; ++i) {
                    answers[answers.size() - 1 - static_cast<std::size_t>(i)].timestamp =
                        now - (now - midnight) * (i + 1) / (today + 1);
                }
            }
            answers.back().correct = false;
            connection.execute(
                "UPDATE phrases SET answers = ?, last_answered_at = ?, next_repeat_at = ?, "
                "postpone_repeat_till = ? WHERE phrase_uuid = ?",
                {mivor::core::encodeAnswerHistory(answers), answers.back().timestamp,
                 mivor::core::computeNextRepeatAt(answers, createdAt), createdAt,
                 mivor::db::SqlValue::uuid(uuid)});
        }
    });
}

void printFigures() {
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
        const auto bigGap = g_worstFrameGapMs.find(std::string(kind) + "/big");
        const auto smallGap = g_worstFrameGapMs.find(std::string(kind) + "/small");
        if (bigGap != g_worstFrameGapMs.end() && smallGap != g_worstFrameGapMs.end()) {
            std::printf("%s, longest frame gap: big deck %.1f ms, small deck %.1f ms\n", said,
                        bigGap->second, smallGap->second);
        }
    }
}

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

// The application over a real worker, its clock at the file's "now", on
// the heavy user's file, the big deck last used, in a window of 900 × 640.
class RunningApp {
public:
    RunningApp()
        : m_running(
              "mivor_ui_return_bench",
              [](mivor::db::MivorDatabase& database) {
                  database.settingsDao().upsertSetting(mivor::db::SettingKey::lastUsedDeckUuid,
                                                       uuidOf(kBig));
              },
              mivor::bench::UiBenchAppOptions{
                  [](const std::filesystem::path& file) {
                      HeavyUser::generate(file, fileClock());
                      mivor::db::MivorDatabase database(
                          mivor::db::openMivorDatabaseConnection(file.string()), fileClock());
                      answerTheSmallDeck(database);
                  },
                  [] {
                      mivor::app::WorkerHostOptions options;
                      options.tuning.clock = &fileClock();
                      return std::make_unique<mivor::app::WorkerHost>(std::move(options));
                  },
                  false}) {
        app().window().resize(900, 640);
    }

    mivor::ui::MivorApp& app() { return m_running.app(); }
    mivor::ui::AppNavigator& navigator() { return *app().navigator(); }
    QWidget* page() { return navigator().currentRoute()->page(); }
    bool idle() { return app().client()->pendingCount() == 0; }
    bool sliding() { return navigator().transition() != nullptr; }

    // The review screen once it shows `shape`'s deck, has nothing left to
    // ask the worker and no slide runs.
    mivor::ui::RepeatScreen& settledOn(const DeckShape& shape) {
        QPointer<mivor::ui::RepeatScreen> shown;
        mivor::bench::waitUntil([&] {
            shown = qobject_cast<mivor::ui::RepeatScreen*>(page());
            return shown && shown->selectedDeckUuid() == uuidOf(shape) &&
                   shown->reviewPanel() && shown->reviewPanel()->fields().phrase &&
                   shown->historyList()->rowCount() == 100 &&
                   shown->headerText() != QStringLiteral("-- / --") && idle() && !sliding();
        });
        return *shown;
    }

    // Shows `shape`'s deck on the review screen.
    void choose(const DeckShape& shape) {
        mivor::ui::RepeatScreen& screen = settledOn(*m_chosen);
        if (m_chosen != &shape) {
            screen.changeDeck(uuidOf(shape));
            m_chosen = &shape;
        }
        settledOn(shape);
    }

    // Opens the drawer by its button and waits until the window painted it.
    void openDrawer() {
        mivor::ui::ScreenShell& shell = mivor::bench::shellOf(page());
        PaintWatch paint(app().window());
        QTest::mouseClick(shell.topMenu()->drawerButton(), Qt::LeftButton);
        mivor::bench::waitUntil([&] { return shell.drawer()->isOpen() && paint.painted(); });
    }

    // Clicks the open drawer's tile of `route`.
    void clickTile(const char* route) {
        QAbstractButton* tile = mivor::bench::shellOf(page()).drawer()->tile(route);
        if (tile == nullptr) {
            throw std::runtime_error(std::string("the drawer has no tile ") + route);
        }
        QTest::mouseClick(tile, Qt::LeftButton);
    }

    // Through the drawer to the practice screen, until it shows its phrase,
    // its slide has ended and the worker had nothing to answer for 300 ms
    // (the review screen left is gone by then).
    void toPractice() {
        openDrawer();
        clickTile("/practice");
        waitQuiet(std::chrono::milliseconds(300), [&] {
            const auto* practice = qobject_cast<mivor::ui::PracticeScreen*>(page());
            return practice != nullptr && !practice->loading() && !sliding();
        });
    }

    // Waits until `done` holds and the worker had nothing to answer for
    // `quiet` since.
    void waitQuiet(std::chrono::milliseconds quiet,
                   const std::function<bool()>& done = [] { return true; }) {
        mivor::bench::waitUntilSteady([&] { return idle() && done(); }, quiet);
    }

private:
    mivor::bench::RepeatStoreScope m_store;
    mivor::bench::UiBenchApp m_running;
    const DeckShape* m_chosen = &kBig;
};

// Made at the first benchmark; closed, and the figures printed, after the
// last.
RunningApp& runningApp() {
    static std::unique_ptr<RunningApp> instance;
    if (!instance) {
        instance = std::make_unique<RunningApp>();
        // The start-up maintenance runs its steps one after another.
        instance->waitQuiet(std::chrono::seconds(1));
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printFigures();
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

// Times `comeBack` (from its click until the screen settles on `shape`'s
// deck, its slide ended, and is painted) after `leave`.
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

// Times `comeBack` after each `leave`.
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
    const std::string key = std::string(kind) + "/" + shape.name;
    g_microsPerIteration[key] = totalMicros / static_cast<double>(state.iterations());
    g_worstFrameGapMs[key] = frameGaps.back();
    // The widgets alive after the returns: flat from one benchmark to the
    // next when nothing is left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size());
    state.counters["due"] = static_cast<double>(
        running.settledOn(shape).headerText().section(QLatin1Char('/'), 1).trimmed().toLongLong());
}

void leaveForPractice(RunningApp& running) {
    running.toPractice();
}

// The drawer opened unmeasured (a user looks at it first); the return
// starts at the tile's click.
void openTheDrawer(RunningApp& running) {
    running.openDrawer();
}

void BM_ReturnThroughTheDrawer(benchmark::State& state) {
    timeReturns(
        state, "drawer",
        [](RunningApp& running) {
            leaveForPractice(running);
            openTheDrawer(running);
        },
        [](RunningApp& running) { running.clickTile("/repeat"); });
}

// Runs `change` on the navigator inside a turn of the event loop, as a
// click's handler does, and returns once it ran.
void fromAnEvent(RunningApp& running, const std::function<void(mivor::ui::AppNavigator&)>& change) {
    mivor::ui::AppNavigator& navigator = running.navigator();
    bool ran = false;
    QTimer::singleShot(0, &navigator, [&] {
        change(navigator);
        ran = true;
    });
    mivor::bench::waitUntil([&] { return ran; });
}

void BM_ReturnFromARouteAbove(benchmark::State& state) {
    timeReturns(
        state, "above",
        [](RunningApp& running) {
            fromAnEvent(running, [](mivor::ui::AppNavigator& navigator) {
                navigator.pushNamed("/settings");
            });
            running.waitQuiet(std::chrono::milliseconds(300),
                              [&] { return !running.sliding(); });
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
        stats.deckUuid = uuidOf(shape);
        mivor::app::DeckGetLatestAnswersRequest latest;
        latest.deckUuid = uuidOf(shape);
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
        leaveForPractice(app);
        openTheDrawer(app);
    };
    const auto comeBack = [](RunningApp& app) { app.clickTile("/repeat"); };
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
        const std::string key = std::string("turns/") + shape->name;
        g_microsPerIteration[key] = micros[shape] / static_cast<double>(state.iterations());
        g_worstFrameGapMs[key] = worstFrameGapMs[shape];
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
