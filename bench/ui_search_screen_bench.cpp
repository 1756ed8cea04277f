// What the search screen adds to a deck search, on a real worker over a
// temporary documents folder with one deck of 100 000 phrases that all
// match the query (logged out, the local fake service on loopback):
//   BM_SearchScreenPages  the screen pushed with the query, then paged to
//                         5 000 rows, each page until its rows are laid out;
//   BM_BareSearchPages    the same SearchPhrasesRequest pages sent bare
//                         through the same BackendClient, as the baseline.
// The ratios screen/bare (whole run, first page, last page) are printed
// after the run.

#include "application/workers/dto/settings_dto.h"
#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "support/fake_service/fake_service.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/app_window.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/search_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/notifiers.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_screen.h"
#include "ui_bench_main.h"

#include "../tests/ui/app/shell_fakes.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using mivor::core::UtcMicros;
using Clock = std::chrono::steady_clock;

constexpr int kPhrases = 100'000;
// MIVOR_SEARCH_BENCH_ROWS lowers the row target (a multiple of 50) for a
// quick run.
std::size_t rowTarget() {
    const char* rows = std::getenv("MIVOR_SEARCH_BENCH_ROWS");
    const long value = rows != nullptr ? std::strtol(rows, nullptr, 10) : 0;
    return value >= 50 ? static_cast<std::size_t>(value) / 50 * 50 : 5'000;
}
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000001";
constexpr const char* kQuery = "bench";

// Per benchmark: whole run, first page, last page (microseconds).
struct Timing {
    double total = 0;
    double first = 0;
    double last = 0;
};
std::map<std::string, Timing> g_timings;

void printRatios() {
    const auto screen = g_timings.find("screen");
    const auto bare = g_timings.find("bare");
    if (screen == g_timings.end() || bare == g_timings.end() || bare->second.total <= 0) {
        return;
    }
    const auto line = [](const char* what, double a, double b) {
        std::printf("%s screen / bare: %.2f (%.0f us / %.0f us)\n", what, b > 0 ? a / b : 0.0, a, b);
    };
    line("all pages", screen->second.total, bare->second.total);
    line("first page", screen->second.first, bare->second.first);
    line("last page", screen->second.last, bare->second.last);
}

double micros(Clock::duration elapsed) {
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

void spinUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (Clock::now() > deadline) {
            throw std::runtime_error("timed out waiting for the interface");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

class RunningApp {
public:
    RunningApp() : m_service(mivor::core::systemClock()) {
        const std::string documents = mivor::ui::getMivorDocumentsPath(m_dir.path());
        generate(mivor::ui::getMivorDatabasePath(documents, "mivor"));
        mivor::ui::MivorAppEnvironment environment;
        environment.makeChannel = [] { return std::make_unique<mivor::app::WorkerHost>(); };
        environment.documentsPath = [documents] { return documents; };
        environment.secretStore = std::make_shared<mivor::test::MemorySecretStore>();
        environment.clientOptions.platformPaths = [downloads = (m_dir.path() / "downloads").string()] {
            return mivor::ui::PlatformPaths{downloads, std::nullopt, std::nullopt};
        };
        environment.onClosed = [this] { m_closed = true; };
        m_app = std::make_unique<mivor::ui::MivorApp>(mivor::core::AppLogger::instance("main"), std::move(environment));
        m_app->window().resize(600, 900);
        m_app->window().show();
        m_app->start();
        spinUntil([this] { return m_app->initializeFinished(); });
        if (m_app->initError()) {
            throw std::runtime_error(*m_app->initError());
        }
    }

    ~RunningApp() {
        m_app->window().close();
        try {
            spinUntil([this] { return m_closed; });
        } catch (...) {
        }
        m_app.reset();
        mivor::ui::ErrorNotifier::install(nullptr);
        mivor::ui::InfoNotifier::install(nullptr);
    }

    mivor::ui::MivorApp& app() { return *m_app; }

private:
    void generate(const fs::path& path) {
        const UtcMicros now = mivor::core::systemClock().now();
        fs::create_directories(path.parent_path());
        mivor::db::MivorDatabase database(mivor::db::openMivorDatabaseConnection(path.string()));
        database.settingsDao().upsertSetting(mivor::db::SettingKey::apiBaseUrl, m_service.baseUrl());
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
            phrase.phraseUuid = fmt::format("01890a5d-ac96-774b-bcce-{:012x}", 0x100000 + i);
            phrase.deckUuid = kDeck;
            phrase.content = std::string(kQuery) + " " + words.words(3);
            phrase.cue = words.words(2);
            phrase.nextRepeatAt = createdAt;
            phrase.postponeRepeatTill = createdAt;
            phrase.createdAt = createdAt;
            return phrase;
        });
    }

    mivor::bench::ScratchDir m_dir{"mivor_ui_search_bench"};
    mivor::test::FakeService m_service;
    std::unique_ptr<mivor::ui::MivorApp> m_app;
    bool m_closed = false;
};

RunningApp& runningApp() {
    static std::unique_ptr<RunningApp> instance;
    if (!instance) {
        instance = std::make_unique<RunningApp>();
        mivor::bench::atUiTeardown([] {
            instance.reset();
            printRatios();
        });
    }
    return *instance;
}

// Lays the rows out as a shown page would.
void layOut(mivor::ui::SearchScreen& screen) {
    if (QWidget* content = screen.results()->content(); content != nullptr && content->layout() != nullptr) {
        content->layout()->activate();
    }
    QCoreApplication::processEvents();
}

void BM_SearchScreenPages(benchmark::State& state) {
    RunningApp& running = runningApp();
    mivor::ui::AppNavigator* navigator = running.app().navigator();
    Timing timing;
    for (auto _ : state) {
        const auto start = Clock::now();
        mivor::ui::startGuarded(running.app().navigateToSearch(navigator, std::string(kQuery)), "bench", "search");
        navigator->finishTransition();
        QPointer<mivor::ui::SearchScreen> screen;
        spinUntil([&] {
            screen = qobject_cast<mivor::ui::SearchScreen*>(navigator->currentRoute()->page());
            return screen && screen->totalCount().has_value() && !screen->isSearching();
        });
        layOut(*screen);
        timing.first += micros(Clock::now() - start);
        while (screen->resultRows().size() < rowTarget()) {
            const std::size_t before = screen->resultRows().size();
            const auto pageStart = Clock::now();
            screen->maybeLoadNextPage();
            spinUntil([&] { return screen->resultRows().size() > before && !screen->isLoadingMore(); });
            layOut(*screen);
            timing.last = micros(Clock::now() - pageStart);
        }
        timing.total += micros(Clock::now() - start);
        navigator->maybePop();
        navigator->finishTransition();
        QCoreApplication::processEvents();
    }
    const auto n = static_cast<double>(state.iterations());
    g_timings["screen"] = Timing{timing.total / n, timing.first / n, timing.last};
}

QCoro::Task<void> sendPages(mivor::ui::BackendClientBase* client, Timing* timing, bool* done) {
    const auto start = Clock::now();
    const auto pages = static_cast<std::int64_t>(rowTarget() / 50);
    for (std::int64_t page = 0; page < pages; ++page) {
        const auto pageStart = Clock::now();
        mivor::app::SearchPhrasesRequest request;
        request.deckUuid = kDeck;
        request.query = kQuery;
        request.options = mivor::ui::defaultSearchOptions();
        request.page = page;
        request.includeTotalCount = page == 0;
        request.queryTag = "bench";
        const auto response = co_await client->send(std::move(request));
        if (!response.success) {
            throw std::runtime_error(response.error.value_or("search failed"));
        }
        const double elapsed = micros(Clock::now() - pageStart);
        if (page == 0) {
            timing->first += elapsed;
        }
        timing->last = elapsed;
    }
    timing->total += micros(Clock::now() - start);
    *done = true;
}

void BM_BareSearchPages(benchmark::State& state) {
    RunningApp& running = runningApp();
    Timing timing;
    for (auto _ : state) {
        bool done = false;
        mivor::ui::startGuarded(sendPages(running.app().client(), &timing, &done), "bench", "bare pages");
        spinUntil([&] { return done; });
    }
    const auto n = static_cast<double>(state.iterations());
    g_timings["bare"] = Timing{timing.total / n, timing.first / n, timing.last};
}

BENCHMARK(BM_SearchScreenPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareSearchPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
