// What a user sees when switching screens in the running program under X
// (run it on an X server, e.g. `QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24"
// build/release/bin/ui_screen_switch_bench`), on the heavy user's file
// (heavy_user_file.h) with 10 000 phrases answered today, logged out.
//   BM_SwitchTo/<screen>   a press on the screen's top-menu button (or, for
//                          a screen without one, on its tile in the opened
//                          drawer), coming from another screen (settings,
//                          add, decks, search or stats in turn). The
//                          screens are run in order, so iteration 0 of the
//                          review, practice and login is their first visit
//                          in the process.
// The window's frames are the pixels it hands the X server: this program
// defines the X library's two calls that carry them (the MIT-SHM put and
// the copy of a server-side pixmap) and passes each on, noting when it came
// and for which window. Counted per switch, from the press:
//   contentMs   until the first frame in which the screen shows its content
//               (the predicate is asked as the frame is handed over);
//   stillMs     the longest time without a frame from the press until both
//               that frame and the end of the slide have been drawn;
//   bareStillMs the same slide of a bare window (a plain widget sliding 250
//               ms, ease-out cubic, in a window of the same size) run right
//               after each switch, the floor at the same load.
// The counters are medians of the switches; firstStillMs and worstStillMs
// are iteration 0's and the largest. The load average is printed with the
// results. Run by hand, never as a test.

#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "heavy_user_file.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/mivor_app.h"
#include "ui/decks/decks_screen.h"
#include "ui/foundation/app_navigator.h"
#include "ui/login/login_screen.h"
#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_screen.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/search/search_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui/stats/stats_screen.h"
#include "ui_bench_app.h"
#include "ui_bench_main.h"

#include "database/rows/setting_key.h"
#include "database/settings_dao.h"

#include <benchmark/benchmark.h>

#include <QEasingCurve>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using HeavyUser = mivor::bench::HeavyUserFile;

// The frames handed to the X server, and a question asked at each.
class FrameLog {
public:
    static FrameLog& instance() {
        static FrameLog log;
        return log;
    }

    // From the X library's calls, on the interface thread.
    void frame(std::uint32_t drawable) {
        m_frames.push_back({SteadyClock::now(), drawable});
        if (m_atFrame) {
            m_atFrame(drawable);
        }
    }

    void setAtFrame(std::function<void(std::uint32_t)> atFrame) { m_atFrame = std::move(atFrame); }
    void clear() { m_frames.clear(); }

    // The times of `drawable`'s frames since the last clear, one per flush
    // (a flush of several rectangles puts each: those less than a
    // millisecond apart count once).
    std::vector<SteadyClock::time_point> framesOf(std::uint32_t drawable) const {
        std::vector<SteadyClock::time_point> times;
        for (const Frame& frame : m_frames) {
            if (frame.drawable != drawable) {
                continue;
            }
            if (!times.empty() && frame.at - times.back() < std::chrono::milliseconds(1)) {
                continue;
            }
            times.push_back(frame.at);
        }
        return times;
    }

private:
    struct Frame {
        SteadyClock::time_point at;
        std::uint32_t drawable;
    };
    std::vector<Frame> m_frames;
    std::function<void(std::uint32_t)> m_atFrame;
};

void* realSymbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (symbol == nullptr) {
        std::fprintf(stderr, "ui_screen_switch_bench: %s not found in %s\n", name, library);
        std::abort();
    }
    return symbol;
}

}  // namespace

// libxcb's calls as its C ABI has them. The Qt xcb plug-in, opened later
// with RTLD_LOCAL, finds these first: the program exports them.
extern "C" {
struct ProbeConnection;
struct ProbeCookie {
    unsigned int sequence;
};

ProbeCookie xcb_shm_put_image(ProbeConnection* c, std::uint32_t drawable, std::uint32_t gc,
                              std::uint16_t totalWidth, std::uint16_t totalHeight, std::uint16_t srcX,
                              std::uint16_t srcY, std::uint16_t srcWidth, std::uint16_t srcHeight,
                              std::int16_t dstX, std::int16_t dstY, std::uint8_t depth, std::uint8_t format,
                              std::uint8_t sendEvent, std::uint32_t segment, std::uint32_t offset) {
    using Real = ProbeCookie (*)(ProbeConnection*, std::uint32_t, std::uint32_t, std::uint16_t,
                                 std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                                 std::uint16_t, std::int16_t, std::int16_t, std::uint8_t, std::uint8_t,
                                 std::uint8_t, std::uint32_t, std::uint32_t);
    static const auto real = reinterpret_cast<Real>(realSymbol("libxcb-shm.so.0", "xcb_shm_put_image"));
    const ProbeCookie cookie = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth,
                                    srcHeight, dstX, dstY, depth, format, sendEvent, segment, offset);
    FrameLog::instance().frame(drawable);
    return cookie;
}

ProbeCookie xcb_copy_area(ProbeConnection* c, std::uint32_t source, std::uint32_t target, std::uint32_t gc,
                          std::int16_t srcX, std::int16_t srcY, std::int16_t dstX, std::int16_t dstY,
                          std::uint16_t width, std::uint16_t height) {
    using Real = ProbeCookie (*)(ProbeConnection*, std::uint32_t, std::uint32_t, std::uint32_t, std::int16_t,
                                 std::int16_t, std::int16_t, std::int16_t, std::uint16_t, std::uint16_t);
    static const auto real = reinterpret_cast<Real>(realSymbol("libxcb.so.1", "xcb_copy_area"));
    const ProbeCookie cookie = real(c, source, target, gc, srcX, srcY, dstX, dstY, width, height);
    FrameLog::instance().frame(target);
    return cookie;
}
}

namespace {

const mivor::bench::FixedClock& fileClock() {
    static const mivor::bench::FixedClock clock(HeavyUser::kNow);
    return clock;
}

// One answered phrase in three was answered today: 10 000.
constexpr int kAnsweredTodayOneIn = 3;

// One screen: its route and whether it shows its content.
struct Screen {
    const char* name;
    const char* route;
    std::function<bool(QWidget* page)> shows;
};

template <typename T>
const T* as(QWidget* page) {
    return qobject_cast<const T*>(page);
}

const std::vector<Screen>& screens() {
    static const std::vector<Screen> all{
        {"add", "/add",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::AddPhraseScreen>(page);
             return screen != nullptr && screen->totalCount().has_value();
         }},
        {"review", "/repeat",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::RepeatScreen>(page);
             return screen != nullptr && screen->headerText() != QStringLiteral("-- / --");
         }},
        {"practice", "/practice",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::PracticeScreen>(page);
             return screen != nullptr && !screen->panel()->fields().loading &&
                    !screen->panel()->fields().phrases.empty();
         }},
        {"search", "/search",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::SearchScreen>(page);
             return screen != nullptr && screen->selectedDeckUuid().has_value() && !screen->isSearching();
         }},
        {"decks", "/decks",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::DecksScreen>(page);
             return screen != nullptr && !screen->cards().empty();
         }},
        {"stats", "/stats",
         [](QWidget* page) {
             const auto* screen = as<mivor::ui::StatsScreen>(page);
             return screen != nullptr && screen->decks().has_value() && !screen->loading();
         }},
        // Built whole in the press's call.
        {"settings", "/settings", [](QWidget* page) { return as<mivor::ui::SettingsScreen>(page) != nullptr; }},
        {"login", "/login", [](QWidget* page) { return as<mivor::ui::LoginScreen>(page) != nullptr; }},
    };
    return all;
}

// The application over a real worker on the heavy user's file, the big
// deck last used, the worker's clock at the file's "now".
class RunningApp {
public:
    RunningApp()
        : m_running(
              "mivor_ui_screen_switch_bench",
              [](mivor::db::MivorDatabase& database) {
                  database.settingsDao().upsertSetting(mivor::db::SettingKey::lastUsedDeckUuid,
                                                       mivor::bench::deckUuid(HeavyUser::kBigDeck));
              },
              mivor::bench::UiBenchAppOptions{
                  [](const std::filesystem::path& file) {
                      HeavyUser::generate(file, fileClock(), kAnsweredTodayOneIn);
                  },
                  [] {
                      mivor::app::WorkerHostOptions options;
                      options.tuning.clock = &fileClock();
                      return std::make_unique<mivor::app::WorkerHost>(std::move(options));
                  },
                  false}) {}

    mivor::ui::AppNavigator& navigator() { return *m_running.app().navigator(); }
    QWidget* page() { return navigator().currentRoute()->page(); }
    QWidget& window() { return m_running.app().window(); }
    bool idle() { return m_running.app().client()->pendingCount() == 0; }

    // Until the worker had nothing to answer for `quiet` and the slide
    // has ended.
    void settle(std::chrono::milliseconds quiet) {
        mivor::bench::waitUntilSteady([&] { return idle() && navigator().transition() == nullptr; }, quiet);
    }

    // The press that switches to `route`: its top-menu button, or its tile
    // in the drawer, opened first (not counted). Returns once the drawer
    // stands open, with the press to make.
    std::function<void()> pressFor(const char* route) {
        mivor::ui::ScreenShell& shell = mivor::bench::shellOf(page());
        if (QWidget* button = shell.topMenu()->headerButton(route)) {
            return [button] { QTest::mouseClick(button, Qt::LeftButton); };
        }
        QTest::mouseClick(shell.topMenu()->drawerButton(), Qt::LeftButton);
        // Until the drawer's own slide has ended and nothing moves.
        const auto opened = SteadyClock::now();
        mivor::bench::waitUntil([&] { return SteadyClock::now() - opened > std::chrono::milliseconds(600); });
        QPointer<QAbstractButton> tile = shell.drawer()->tile(route);
        return [tile] {
            if (tile) {
                QTest::mouseClick(tile, Qt::LeftButton);
            }
        };
    }

private:
    mivor::bench::RepeatStoreScope m_store;
    mivor::bench::UiBenchApp m_running;
};

RunningApp& runningApp() {
    static std::unique_ptr<RunningApp> instance;
    if (!instance) {
        instance = std::make_unique<RunningApp>();
        // The start-up maintenance runs its steps one after another.
        instance->settle(std::chrono::seconds(2));
        mivor::bench::atUiTeardown([] { instance.reset(); });
    }
    return *instance;
}

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The longest time without a frame from `press` through `until`.
double longestStill(SteadyClock::time_point press, const std::vector<SteadyClock::time_point>& frames,
                    SteadyClock::time_point until) {
    double longest = 0;
    SteadyClock::time_point last = press;
    for (const SteadyClock::time_point frame : frames) {
        if (frame < press) {
            continue;
        }
        if (frame > until) {
            break;
        }
        longest = std::max(longest, msBetween(last, frame));
        last = frame;
    }
    return longest;
}

// The floor: a plain widget sliding in over a window of the app's size, as
// a page does.
double bareSlideStillMs(QSize size) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(size);
    auto* moving = new QWidget(&window);
    moving->setAutoFillBackground(true);
    moving->setGeometry(window.rect());
    window.show();
    mivor::bench::waitUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
    const auto shown = SteadyClock::now();
    mivor::bench::waitUntil([&] { return SteadyClock::now() - shown > std::chrono::milliseconds(200); });
    const auto drawable = static_cast<std::uint32_t>(window.winId());
    FrameLog::instance().clear();
    QVariantAnimation animation;
    animation.setDuration(static_cast<int>(mivor::ui::kPageTransitionDuration.count()));
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&animation, &QVariantAnimation::valueChanged, moving, [&](const QVariant& value) {
        moving->move(static_cast<int>(std::lround((1.0 - value.toDouble()) * window.width())), 0);
    });
    const auto press = SteadyClock::now();
    animation.start();
    mivor::bench::waitUntil([&] { return animation.state() == QAbstractAnimation::Stopped; });
    // The last position's frame.
    const auto ended = SteadyClock::now();
    mivor::bench::waitUntil([&] { return SteadyClock::now() - ended > std::chrono::milliseconds(100); });
    return longestStill(press, FrameLog::instance().framesOf(drawable), SteadyClock::now());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The screens a switch comes from, one per iteration, never the target.
const char* fromRoute(const Screen& target, int iteration) {
    static const std::vector<const char*> order{"/settings", "/add", "/decks", "/search", "/stats"};
    const char* from = order[static_cast<std::size_t>(iteration) % order.size()];
    return std::strcmp(from, target.route) == 0 ? "/login" : from;
}

void BM_SwitchTo(benchmark::State& state) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const Screen& screen = screens().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(screen.name);
    RunningApp& running = runningApp();
    std::vector<double> content;
    std::vector<double> still;
    std::vector<double> bare;
    int iteration = 0;
    for (auto _ : state) {
        const char* from = fromRoute(screen, iteration);
        if (running.navigator().currentRouteName() != from) {
            running.pressFor(from)();
            running.settle(std::chrono::milliseconds(500));
        }
        const std::function<void()> press = running.pressFor(screen.route);
        running.settle(std::chrono::milliseconds(300));

        const auto drawable = static_cast<std::uint32_t>(running.window().winId());
        std::optional<SteadyClock::time_point> contentAt;
        std::optional<SteadyClock::time_point> slideEndedAt;
        FrameLog::instance().clear();
        FrameLog::instance().setAtFrame([&](std::uint32_t frameDrawable) {
            if (frameDrawable != drawable) {
                return;
            }
            const bool there = running.navigator().currentRouteName() == screen.route;
            if (there && !contentAt && screen.shows(running.page())) {
                contentAt = SteadyClock::now();
            }
            if (there && !slideEndedAt && running.navigator().transition() == nullptr) {
                slideEndedAt = SteadyClock::now();
            }
        });
        const auto pressedAt = SteadyClock::now();
        press();
        mivor::bench::waitUntil([&] { return contentAt && slideEndedAt; }, std::chrono::minutes(1));
        FrameLog::instance().setAtFrame({});
        const auto until = std::max(*contentAt, *slideEndedAt);
        content.push_back(msBetween(pressedAt, *contentAt));
        still.push_back(longestStill(pressedAt, FrameLog::instance().framesOf(drawable), until));
        state.SetIterationTime(msBetween(pressedAt, until) / 1000);
        running.settle(std::chrono::milliseconds(300));
        bare.push_back(bareSlideStillMs(running.window().size()));
        ++iteration;
    }
    state.counters["contentMs"] = median(content);
    state.counters["stillMs"] = median(still);
    state.counters["bareStillMs"] = median(bare);
    state.counters["firstStillMs"] = still.front();
    state.counters["firstContentMs"] = content.front();
    state.counters["worstStillMs"] = *std::max_element(still.begin(), still.end());
    double load[3] = {};
    if (getloadavg(load, 3) > 0) {
        state.counters["load"] = load[0];
    }
}

BENCHMARK(BM_SwitchTo)
    ->DenseRange(0, 7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
