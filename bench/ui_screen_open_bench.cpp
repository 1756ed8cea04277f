// Opening a screen in the running program on a heavy user's file
// (heavy_user_file.h; the worker's clock at the file's "now", so today's
// answers and the due phrases are the file's), as a user does: from the
// settings screen through the drawer (its button, then the screen's tile).
//   BM_OpenScreen/0/<in>   the add-phrase screen: its list's first page and
//                          the deck's phrase count;
//   BM_OpenScreen/1/<in>   the decks screen: every deck's phrase count and
//                          learnt quantity;
//   BM_OpenScreen/2/<in>   the review screen: its header's due count and
//                          today's answers (the quick statistics, with
//                          getAnswerHistoriesSince).
// <in> is 0 logged out; 1 logged in to the local fake service, where every
// tap's wake-up starts a synchronisation; 2 the same with the start-up's
// rescheduling of the whole deck still queued for the service, so each
// synchronisation sends a batch of it.
// An opening lasts until the screen shows its data and waits for no answer.
// Per opening the benchmark counts the requests sent to the worker by kind
// (until the worker had nothing to answer for a while) and takes the worker
// thread's CPU time over the opening: all of it (workerMs), whatever the
// worker did meanwhile, and the part spent on the screen's measured
// requests (callMs: the CPU time from the worker's previous message to each
// such request's answer, as the worker answers one read at a time). Both
// stand beside one bare run of the same statements on their own SQLite
// connection, warm (bareMs), as ratios (workerRatio, callRatio; medians of
// the openings); the lines printed after the run give each screen's requests
// per opening.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/worker_host.h"
#include "bare_sqlite.h"
#include "bench_corpus.h"
#include "core/utc_time.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "database/uuid_converter.h"
#include "heavy_user_file.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/mivor_app.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/decks_screen.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QPointer>
#include <QTest>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using HeavyUser = mivor::bench::HeavyUserFile;
using Param = mivor::bench::BareSqlite::Param;

constexpr std::array kToWorkerNames{
#define MIVOR_ALTERNATIVE(Type) std::string_view(#Type),
#include "application/workers/dto/to_worker.def"
};

constexpr std::array kFromWorkerNames{
#define MIVOR_ALTERNATIVE(Type) std::string_view(#Type),
#include "application/workers/dto/from_worker.def"
};

double cpuMsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What the worker did since the last reset: the requests it was sent, by
// kind, and the worker thread's CPU time, in all and up to each answer since
// the message before it. Written from both threads.
class WorkerProbe {
public:
    // On the worker thread, once it is built.
    void attachWorkerThread() {
        const std::lock_guard lock(m_mutex);
        pthread_getcpuclockid(pthread_self(), &m_clock);
        m_attached = true;
        m_lastCpuMs = cpuMsOf(m_clock);
    }

    void sent(const mivor::app::ToWorker& message) {
        const std::lock_guard lock(m_mutex);
        ++m_sent[std::string(kToWorkerNames.at(message.index()))];
    }

    // On the worker thread, as it hands out `message`.
    void answered(const mivor::app::FromWorker& message) {
        const std::lock_guard lock(m_mutex);
        if (!m_attached) {
            return;
        }
        const double now = cpuMsOf(m_clock);
        m_cpuMsUpTo[std::string(kFromWorkerNames.at(message.index()))] += now - m_lastCpuMs;
        m_lastCpuMs = now;
    }

    void reset() {
        const std::lock_guard lock(m_mutex);
        m_sent.clear();
        m_cpuMsUpTo.clear();
        m_startCpuMs = m_lastCpuMs = cpuMsOf(m_clock);
    }

    std::map<std::string, int> sentSinceReset() const {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }
    double cpuMsSinceReset() const {
        const std::lock_guard lock(m_mutex);
        return cpuMsOf(m_clock) - m_startCpuMs;
    }
    double cpuMsUpTo(const std::string& response) const {
        const std::lock_guard lock(m_mutex);
        const auto found = m_cpuMsUpTo.find(response);
        return found == m_cpuMsUpTo.end() ? 0 : found->second;
    }

private:
    mutable std::mutex m_mutex;
    clockid_t m_clock{};
    bool m_attached = false;
    double m_startCpuMs = 0;
    double m_lastCpuMs = 0;
    std::map<std::string, int> m_sent;
    std::map<std::string, double> m_cpuMsUpTo;
};

// The real worker, watched by the probe on the way in and out.
class ProbedChannel final : public mivor::app::WorkerChannel {
public:
    ProbedChannel(std::shared_ptr<WorkerProbe> probe, const mivor::core::Clock& clock)
        : m_probe(std::move(probe)), m_host([&] {
              mivor::app::WorkerHostOptions options;
              options.tuning.clock = &clock;
              options.onBuilt = [probe = m_probe](mivor::app::BackendWorker&) {
                  probe->attachWorkerThread();
              };
              return options;
          }()) {}

    void start(mivor::app::BackendWorkerInit init) override {
        init.sink = [probe = m_probe, sink = std::move(init.sink)](mivor::app::FromWorker message) {
            probe->answered(message);
            sink(std::move(message));
        };
        m_host.start(std::move(init));
    }
    void post(mivor::app::ToWorker message) override {
        m_probe->sent(message);
        m_host.post(std::move(message));
    }
    void stop() override { m_host.stop(); }

private:
    std::shared_ptr<WorkerProbe> m_probe;
    mivor::app::WorkerHost m_host;
};

const mivor::bench::FixedClock& fileClock() {
    static const mivor::bench::FixedClock clock(HeavyUser::kNow);
    return clock;
}

// One screen: its route, when it shows its data, the responses of the
// requests measured and their statements bare.
struct Screen {
    const char* name;
    const char* route;
    std::function<bool(QWidget* page)> shows;
    std::vector<std::string> measured;
    std::function<void(mivor::bench::BareSqlite&)> bare;
};

Param deckParam() {
    const auto bytes =
        mivor::db::UuidConverter::toBytes(mivor::bench::deckUuid(HeavyUser::kBigDeck));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

const std::vector<Screen>& screens() {
    static const std::vector<Screen> all = [] {
        const Param deck = deckParam();
        const std::int64_t now = HeavyUser::kNow;
        const std::int64_t midnight = mivor::core::localMidnight(now);
        return std::vector<Screen>{
            {"add",
             "/add",
             [](QWidget* page) {
                 const auto* screen = qobject_cast<mivor::ui::AddPhraseScreen*>(page);
                 return screen != nullptr && screen->totalCount().has_value();
             },
             {"PhraseListByDeckResponse"},
             [=](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL ORDER BY "
                     "created_at DESC "
                     "LIMIT 50 OFFSET 0",
                     {deck});
                 bare.run("SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL",
                          {deck});
             }},
            {"decks",
             "/decks",
             [](QWidget* page) {
                 const auto* screen = qobject_cast<mivor::ui::DecksScreen*>(page);
                 return screen != nullptr && !screen->cards().empty();
             },
             {"DeckGetPhraseCountsResponse", "DeckGetLearnedPhraseQuantitiesResponse"},
             [](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT deck_uuid, COUNT(*) AS cnt FROM phrases WHERE deleted_at IS NULL "
                     "GROUP BY deck_uuid");
                 bare.run(
                     "SELECT deck_uuid, SUM(learned_phrase_quantity) FROM ephemeral_monthly_stats "
                     "GROUP BY "
                     "deck_uuid");
             }},
            {"review",
             "/repeat",
             [](QWidget* page) {
                 const auto* screen = qobject_cast<mivor::ui::RepeatScreen*>(page);
                 return screen != nullptr && screen->headerText() != QStringLiteral("-- / --");
             },
             {"DeckGetQuickStatsResponse"},
             [=](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
                     "next_repeat_at <= ? "
                     "AND postpone_repeat_till <= ? AND cue <> '' AND content <> ''",
                     {deck, now, now});
                 bare.run(
                     "SELECT answers, last_answered_at FROM phrases WHERE deck_uuid = ? AND "
                     "deleted_at IS NULL AND "
                     "last_answered_at >= ?",
                     {deck, midnight});
             }},
        };
    }();
    return all;
}

// The application over the probed worker on the heavy user's file, the big
// deck last used.
class RunningApp {
public:
    explicit RunningApp(bool loggedIn)
        : m_running(
              "mivor_ui_screen_open_bench",
              [](mivor::db::MivorDatabase& database) {
                  database.settingsDao().upsertSetting(mivor::db::SettingKey::lastUsedDeckUuid,
                                                       mivor::bench::deckUuid(HeavyUser::kBigDeck));
              },
              mivor::bench::UiBenchAppOptions{
                  [this](const std::filesystem::path& file) {
                      m_file = file;
                      HeavyUser::generate(file, fileClock());
                  },
                  [probe = m_probe] { return std::make_unique<ProbedChannel>(probe, fileClock()); },
                  loggedIn}),
          m_bare(m_file.string()) {}

    WorkerProbe& probe() { return *m_probe; }
    mivor::bench::BareSqlite& bare() { return m_bare; }
    mivor::ui::AppNavigator& navigator() { return *m_running.app().navigator(); }
    QWidget* page() { return navigator().currentRoute()->page(); }
    bool idle() { return m_running.app().client()->pendingCount() == 0; }

    mivor::bench::UiBenchApp& running() { return m_running; }

    // Through the drawer, as a user does: its button, then the route's tile.
    void open(const char* route) {
        mivor::ui::ScreenShell& shell = mivor::bench::shellOf(page());
        QTest::mouseClick(shell.topMenu()->drawerButton(), Qt::LeftButton);
        QTest::mouseClick(shell.drawer()->tile(route), Qt::LeftButton);
        mivor::bench::waitUntil([&] { return navigator().currentRouteName() == route; });
        navigator().finishTransition();
    }

    // Waits until `done` holds and the worker had nothing to answer for
    // `quiet` since (what an opening starts may send more once answered).
    void waitSettled(const std::function<bool()>& done, std::chrono::milliseconds quiet) {
        mivor::bench::waitUntilSteady([&] { return idle() && done(); }, quiet);
    }

private:
    std::shared_ptr<WorkerProbe> m_probe = std::make_shared<WorkerProbe>();
    std::filesystem::path m_file;
    mivor::bench::RepeatStoreScope m_store;
    mivor::bench::UiBenchApp m_running;
    mivor::bench::BareSqlite m_bare;
};

struct Opening {
    std::string screen;
    double workerMs = 0;
    double callMs = 0;
    double bareMs = 0;
    std::map<std::string, int> sent;
};

std::vector<Opening> g_openings;

void printOpenings() {
    std::vector<std::string> labels;
    for (const Opening& opening : g_openings) {
        if (std::find(labels.begin(), labels.end(), opening.screen) == labels.end()) {
            labels.push_back(opening.screen);
        }
    }
    for (const std::string& label : labels) {
        std::map<std::string, int> sent;
        int openings = 0;
        for (const Opening& opening : g_openings) {
            if (opening.screen != label) {
                continue;
            }
            ++openings;
            for (const auto& [kind, count] : opening.sent) {
                sent[kind] += count;
            }
        }
        std::printf("%s, requests per opening (%d openings):", label.c_str(), openings);
        for (const auto& [kind, count] : sent) {
            std::printf(" %s %.2f", kind.c_str(), static_cast<double>(count) / openings);
        }
        std::printf("\n");
    }
}

// How the application runs: logged out; logged in with everything sent;
// logged in with the start-up's rescheduling of the whole deck still
// queued for the service (each synchronisation sends a batch of it).
enum class Mode { loggedOut = 0, loggedIn = 1, unsentChanges = 2 };

const char* labelOf(Mode mode) {
    switch (mode) {
        case Mode::loggedOut:
            return ", logged out";
        case Mode::loggedIn:
            return ", logged in";
        case Mode::unsentChanges:
            return ", logged in, unsent changes";
    }
    return "";
}

// Made at the first benchmark of its mode (and replaced for another);
// closed, and the requests per opening printed, after the last.
RunningApp& runningApp(Mode mode) {
    static std::unique_ptr<RunningApp> instance;
    static Mode instanceMode = Mode::loggedOut;
    static bool teardownSet = false;
    if (!instance || instanceMode != mode) {
        instance.reset();
        instance = std::make_unique<RunningApp>(mode != Mode::loggedOut);
        instanceMode = mode;
        // The start-up maintenance runs its steps one after another; its
        // rescheduling of the generated file queues every phrase for the
        // service. A heavy user's outbox is empty between changes: unless
        // the mode keeps it, the queue is dropped, as if sent.
        instance->waitSettled([] { return true; }, std::chrono::seconds(2));
        if (mode != Mode::unsentChanges) {
            instance->bare().run("DELETE FROM outboxes");
        }
    }
    if (!teardownSet) {
        teardownSet = true;
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printOpenings();
        });
    }
    return *instance;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_OpenScreen(benchmark::State& state) {
    const Screen& screen = screens().at(static_cast<std::size_t>(state.range(0)));
    const auto mode = static_cast<Mode>(state.range(1));
    const std::string label = std::string(screen.name) + labelOf(mode);
    state.SetLabel(label);
    RunningApp& running = runningApp(mode);
    std::vector<double> worker;
    std::vector<double> call;
    std::vector<double> bare;
    // Unmeasured openings first, so the page cache holds what the screen
    // reads and the synchronisations of the start-up have run.
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        running.open("/settings");
        running.waitSettled([] { return true; }, std::chrono::milliseconds(300));
        running.open(screen.route);
        running.waitSettled([&] { return screen.shows(running.page()); },
                            std::chrono::milliseconds(300));
    }
    for (auto _ : state) {
        running.open("/settings");
        running.waitSettled([] { return true; }, std::chrono::milliseconds(300));
        running.probe().reset();
        const auto start = std::chrono::steady_clock::now();
        running.open(screen.route);
        // The opening ends when the screen shows its data and waits for
        // nothing; what the worker does after that no longer holds it up.
        mivor::bench::waitUntil([&] { return screen.shows(running.page()) && running.idle(); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        Opening opening;
        opening.screen = label;
        opening.workerMs = running.probe().cpuMsSinceReset();
        for (const std::string& measured : screen.measured) {
            opening.callMs += running.probe().cpuMsUpTo(measured);
        }
        running.waitSettled([&] { return screen.shows(running.page()); },
                            std::chrono::milliseconds(500));
        opening.sent = running.probe().sentSinceReset();
        const auto bareStart = std::chrono::steady_clock::now();
        screen.bare(running.bare());
        opening.bareMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStart)
                .count();
        worker.push_back(opening.workerMs);
        call.push_back(opening.callMs);
        bare.push_back(opening.bareMs);
        g_openings.push_back(std::move(opening));
    }
    state.counters["workerMs"] = median(worker);
    state.counters["callMs"] = median(call);
    state.counters["bareMs"] = median(bare);
    state.counters["callRatio"] = median(call) / median(bare);
    state.counters["workerRatio"] = median(worker) / median(bare);
}

BENCHMARK(BM_OpenScreen)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
