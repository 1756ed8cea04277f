// What the review screen adds to an answer, on a real worker over a
// temporary documents folder with one deck of 10 000 due phrases (logged
// out, the local fake service on loopback):
//   BM_RepeatScreenGrade      a grade on the screen until the next phrase is
//                             shown and the screen takes the next grade
//                             (the answer, the history item, the reload of
//                             the answers and the quick statistics);
//   BM_RecordAnswerRoundTrip  the bare PhraseRecordAnswerRequest through the
//                             same BackendClient, as the baseline.
// The ratio screen/bare is printed after the run.

#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "core/answer_history.h"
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
#include "ui/common/current_challenge.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/notifiers.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/review_panel.h"
#include "ui_bench_main.h"

#include "../tests/ui/app/shell_fakes.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <cstdio>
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

constexpr int kPhrases = 10'000;
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000001";

std::map<std::string, double> g_microsPerIteration;

void printRatio() {
    const auto grade = g_microsPerIteration.find("grade");
    const auto bare = g_microsPerIteration.find("bare");
    if (grade != g_microsPerIteration.end() && bare != g_microsPerIteration.end() && bare->second > 0) {
        std::printf("grade-to-next-phrase / bare record round trip: %.2f (%.0f us / %.0f us)\n",
                    grade->second / bare->second, grade->second, bare->second);
    }
}

std::string phraseUuid(int index) {
    return fmt::format("01890a5d-ac96-774b-bcce-{:012x}", 0x100000 + index);
}

// Runs the event loop until `done` holds; throws after a minute.
void spinUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("timed out waiting for the interface");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// The application over a real worker on a fresh documents folder whose
// database holds one deck of kPhrases phrases, all due and never answered.
class RunningApp {
public:
    RunningApp() : m_service(mivor::core::systemClock()) {
        const std::string documents = mivor::ui::getMivorDocumentsPath(m_dir.path());
        generate(mivor::ui::getMivorDatabasePath(documents, "mivor"));
        mivor::ui::RepeatScreenStore::reset();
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
        mivor::ui::RepeatScreenStore::reset();
        mivor::ui::ErrorNotifier::install(nullptr);
        mivor::ui::InfoNotifier::install(nullptr);
    }

    mivor::ui::MivorApp& app() { return *m_app; }

    // The review screen, once it shows a phrase.
    mivor::ui::RepeatScreen& screen() {
        QPointer<mivor::ui::RepeatScreen> shown;
        spinUntil([&] {
            shown = qobject_cast<mivor::ui::RepeatScreen*>(m_app->navigator()->currentRoute()->page());
            return shown && shown->reviewPanel() && shown->reviewPanel()->fields().phrase && !shown->busy();
        });
        return *shown;
    }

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

    mivor::bench::ScratchDir m_dir{"mivor_ui_grade_bench"};
    mivor::test::FakeService m_service;
    std::unique_ptr<mivor::ui::MivorApp> m_app;
    bool m_closed = false;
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
        const std::string before = mivor::ui::CurrentChallenge::current()->phraseUuid;
        const auto start = std::chrono::steady_clock::now();
        screen.grade(true);
        spinUntil([&] {
            const auto& current = mivor::ui::CurrentChallenge::current();
            return current && current->phraseUuid != before && !screen.busy();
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
        auto sending = [](mivor::ui::BackendClientBase* to, mivor::app::PhraseRecordAnswerRequest message,
                          bool* finished, std::string* error) -> QCoro::Task<void> {
            try {
                auto sent = to->send(std::move(message));
                co_await sent;
            } catch (const std::exception& e) {
                *error = e.what();
            }
            *finished = true;
        };
        auto task = sending(&client, std::move(request), &done, &failure);
        spinUntil([&] { return done; });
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

BENCHMARK(BM_RecordAnswerRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_RepeatScreenGrade)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
