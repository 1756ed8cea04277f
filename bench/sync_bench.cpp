// Synchronisation runs against the local fake of the service over loopback,
// with the worker's event loop, libcurl and a database file, each measured
// once (run each benchmark alone in its process for a meaningful peak RSS:
// --benchmark_filter=BM_SyncPush, then =BM_SyncFirstPull).
//
// BM_SyncPush: 10 000 new phrases queued by ten bulk creations of 1000, then
// (argument 0) one synchronize() against a fake that accepts everything: a
// pull, 100 push requests of 100 items (the results of each response handled
// in one transaction) and a second pull that lists the 10 000 accepted
// phrases back; or (argument 1) the push step alone. Compared, on the same
// file, with a bare loop that deletes the same 10 000 outbox rows, one
// transaction each.
//
// BM_SyncFirstPull: a fresh database pulls 200 decks and 50 000 phrases with
// 100-answer histories (502 pages of 100). Compared with upsertFromServer of
// the same rows on a fresh file, one transaction per 100 rows as the pages
// have them, without HTTP or JSON.
//
// Counters: items_per_second of the run (wall clock: the work runs on the
// worker and libcurl threads), the bare loop's rate, sync_time_over_bare (the
// run's time over the bare loop's), and the process's peak RSS (getrusage
// ru_maxrss) after the setup and at the end; the fake service's copy of the
// data lives in the same process.
//
// The HTTP exchanges (libcurl, loopback and the fake service answering on
// threads of this process) have no counterpart in the bare loop, so their
// wall time is measured apart, from each request's start to its complete
// response on the loop: http_ms, and sync_time_less_http_over_bare (the
// run's time without them over the bare loop's). The ratios are printed
// again after the run, each beside its bare time.

#include "bench_corpus.h"
#include "application/stats/stats_writer.h"
#include "application/usecases/phrase_use_cases.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/async/scheduler.h"
#include "core/async/spawn_guarded.h"
#include "core/async/worker_loop.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/typed_rows.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "protocol/http_client.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/synchronization.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"

#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using mivor::core::UtcMicros;

constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr UtcMicros kStart = 1'746'273'600'000'000;  // 2025-05-03 12:00 UTC

class ManualClock final : public mivor::core::Clock {
public:
    UtcMicros now() const override { return m_now.load(); }
    void advance(UtcMicros micros) { m_now.fetch_add(micros); }

private:
    std::atomic<UtcMicros> m_now{kStart};
};

class StaticSettings final : public mivor::core::SettingsSource {
public:
    explicit StaticSettings(std::map<std::string, std::string> rows) : m_rows(std::move(rows)) {}
    std::map<std::string, std::string> getAllSettings() override { return m_rows; }

private:
    std::map<std::string, std::string> m_rows;
};

// The process's peak resident set so far, in MiB.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The libcurl client, adding up the wall time of its exchanges.
class TimedHttpClient final : public mivor::protocol::HttpClient {
public:
    asio::awaitable<mivor::protocol::HttpResponse> send(
        mivor::protocol::HttpRequest request) override {
        const auto start = std::chrono::steady_clock::now();
        mivor::protocol::HttpResponse response = co_await m_http.send(std::move(request));
        m_seconds += secondsSince(start);
        co_return response;
    }

    // Read and reset only between runs, on the benchmark's thread.
    double seconds() const { return m_seconds; }
    void reset() { m_seconds = 0; }

private:
    mivor::protocol::CurlHttpClient m_http;
    double m_seconds = 0;
};

// Ratios of this run, printed after it: label, the run's and the bare
// baseline's seconds, and the run's seconds without its HTTP exchanges.
struct RatioLine {
    std::string label;
    double runSeconds;
    double bareSeconds;
    double httpSeconds;
};

std::vector<RatioLine>& ratioLines() {
    static std::vector<RatioLine> lines;
    return lines;
}

// The fake service, an API client over libcurl and a worker loop that owns
// the database files and the engine, as the worker has them.
class SyncBench {
public:
    SyncBench()
        : m_settings({{"apiBaseUrl", m_service.baseUrl()}}),
          m_api(m_tokens, m_http, m_settings, m_clock, m_randomness) {
        const mivor::test::IssuedTokens tokens = m_service.auth().issueTokens();
        m_tokens.setTokens(tokens.accessToken, tokens.refreshToken);
    }

    ~SyncBench() {
        onLoop([this] {
            m_useCases.reset();
            m_writer.reset();
            m_sync.reset();
            m_database.reset();
        });
        m_loop.reset();
    }

    SyncBench(const SyncBench&) = delete;
    SyncBench& operator=(const SyncBench&) = delete;

    ManualClock& clock() { return m_clock; }
    // Texts the engine sent to the user: none in a clean run.
    int notifications() const { return m_notifications.load(); }
    mivor::test::FakeService& service() { return m_service; }
    const std::filesystem::path& dir() const { return m_dir.path(); }

    // Runs `make()` as a coroutine on the loop and waits for its end,
    // rethrowing its failure.
    template <class Make>
    void run(Make make) {
        auto promise = std::make_shared<std::promise<void>>();
        std::future<void> outcome = promise->get_future();
        auto body = [promise, make = std::move(make)]() mutable -> asio::awaitable<void> {
            try {
                co_await make();
                promise->set_value();
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        };
        const asio::any_io_executor executor = m_loop->executor();
        asio::post(executor, [executor, body = std::move(body)]() mutable {
            mivor::core::async::spawnGuarded(executor, std::move(body));
        });
        outcome.get();
    }

    void onLoop(std::function<void()> body) {
        run([body = std::move(body)]() -> asio::awaitable<void> {
            body();
            co_return;
        });
    }

    // A new database file `name` with the engine and the phrase use cases on it.
    void openDatabase(const std::string& name) {
        onLoop([this, name] {
            m_useCases.reset();
            m_writer.reset();
            m_sync.reset();
            m_database = std::make_unique<mivor::db::MivorDatabase>(
                mivor::db::openMivorDatabaseConnection((m_dir.path() / name).string()), m_clock);
            m_sync = std::make_unique<mivor::protocol::Synchronization>(
                m_api, *m_database, [this](const std::string&) { ++m_notifications; }, m_clock);
            auto newUuid = [this] { return mivor::core::uuidV7(m_clock); };
            m_writer = std::make_unique<mivor::app::StatsWriter>(*m_database, newUuid, m_loop->executor());
            m_useCases = std::make_unique<mivor::app::PhraseUseCases>(
                *m_database, newUuid, [] {}, *m_writer, mivor::core::AppLogger::instance("backend"));
        });
    }

    // Only on the loop thread.
    mivor::db::MivorDatabase& database() { return *m_database; }
    mivor::app::PhraseUseCases& useCases() { return *m_useCases; }

    void waitForHooks() {
        run([this] { return m_writer->whenIdle(); });
    }

    // Wall seconds of the HTTP exchanges since the last reset.
    TimedHttpClient& http() { return m_http; }

    void synchronize() {
        run([this] { return m_sync->synchronize(); });
    }

    // The push step alone: no health check, lease or pulls.
    void push() {
        run([this] { return m_sync->push(); });
    }

private:
    mivor::bench::ScratchDir m_dir{"mivor_sync_bench"};
    ManualClock m_clock;
    mivor::test::FakeService m_service{m_clock};
    StaticSettings m_settings;
    mivor::test::InMemoryTokenStorage m_tokens;
    mivor::test::FixedRandomness m_randomness{0.5};
    TimedHttpClient m_http;
    mivor::protocol::ApiClient m_api;
    mivor::core::async::SystemScheduler m_scheduler;
    std::atomic<int> m_notifications{0};
    // Made, used and destroyed on the loop thread.
    std::unique_ptr<mivor::db::MivorDatabase> m_database;
    std::unique_ptr<mivor::protocol::Synchronization> m_sync;
    std::unique_ptr<mivor::app::StatsWriter> m_writer;
    std::unique_ptr<mivor::app::PhraseUseCases> m_useCases;
    // Last, so it goes first: its coroutines use everything above.
    std::unique_ptr<mivor::core::async::WorkerLoop> m_loop =
        std::make_unique<mivor::core::async::WorkerLoop>(m_scheduler, [](std::exception_ptr failure) {
            std::rethrow_exception(failure);
        });
};

mivor::db::Deck benchDeck(int number, UtcMicros createdAt) {
    mivor::db::Deck deck;
    deck.deckUuid = mivor::bench::deckUuid(number);
    deck.name = fmt::format("Deck {}", number);
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["deu"])";
    deck.createdAt = createdAt;
    deck.updatedAt = createdAt;
    deck.version = 1;
    return deck;
}

constexpr int kPushPhrases = 10'000;
constexpr int kBulkSize = 1000;

void BM_SyncPush(benchmark::State& state) {
    SyncBench bench;
    bench.openDatabase("push.db");
    std::mt19937_64 random(7);
    mivor::bench::Words words(random);
    bench.onLoop([&] { bench.database().deckDao().createDeck(benchDeck(1, kStart - kDay)); });
    for (int batch = 0; batch < kPushPhrases / kBulkSize; ++batch) {
        std::vector<mivor::app::BulkPhrase> phrases;
        for (int i = 0; i < kBulkSize; ++i) {
            phrases.push_back(mivor::app::BulkPhrase{words.words(3), words.words(2)});
        }
        bench.clock().advance(2 * kSecond);
        bench.onLoop([&] {
            bench.useCases().bulkCreate(
                mivor::app::BulkCreatePhrasesInput{mivor::bench::deckUuid(1), std::move(phrases)});
        });
    }
    bench.waitForHooks();
    std::vector<mivor::db::OutboxItem> queued;
    bench.onLoop([&] {
        for (const mivor::db::ResultRow& row : bench.database().connection().select("SELECT * FROM outboxes")) {
            queued.push_back(mivor::db::readOutboxItem(row));
        }
    });
    if (queued.size() != static_cast<std::size_t>(kPushPhrases)) {
        state.SkipWithError("the bulk creations did not queue 10 000 items");
        return;
    }
    const double rssAfterSetup = peakRssMiB();

    // Argument 0: the whole run (health, lease, pull, push, pull); 1: the push
    // step alone.
    const bool pushOnly = state.range(0) == 1;
    state.SetLabel(pushOnly ? "push step" : "whole run");
    double syncSeconds = 0;
    bench.http().reset();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (pushOnly) {
            bench.push();
        } else {
            bench.synchronize();
        }
        syncSeconds += secondsSince(start);
    }
    const double httpSeconds = bench.http().seconds();

    std::size_t left = 0;
    bench.onLoop([&] { left = bench.database().outboxDao().getItemsToSend(bench.clock().now()).size(); });
    const int pushes = bench.service().requestCount(mivor::test::Endpoint::SyncPush);
    if (left != 0 || pushes != kPushPhrases / 100 || bench.notifications() != 0) {
        state.SkipWithError(fmt::format("{} items left after {} push requests", left, pushes).c_str());
        return;
    }

    // The same rows back in the outbox, then deleted one transaction each.
    double bareSeconds = 0;
    bench.onLoop([&] {
        mivor::db::MivorDatabase& database = bench.database();
        database.transaction([&] {
            for (const mivor::db::OutboxItem& item : queued) {
                database.outboxDao().insert(item);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (const mivor::db::OutboxItem& item : queued) {
            database.transaction([&] { database.outboxDao().deleteByMutationUuid(item.mutationUuid); });
        }
        bareSeconds = secondsSince(start);
    });

    const double items = static_cast<double>(kPushPhrases) * static_cast<double>(state.iterations());
    state.counters["items_per_second"] = benchmark::Counter(items, benchmark::Counter::kIsRate);
    const double bareRate = static_cast<double>(kPushPhrases) / bareSeconds;
    state.counters["bare_delete_items_per_second"] = bareRate;
    state.counters["push_requests"] = pushes;
    state.counters["pull_requests"] = bench.service().requestCount(mivor::test::Endpoint::SyncPull);
    state.counters["peak_rss_after_setup_MiB"] = rssAfterSetup;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    const double runs = static_cast<double>(state.iterations());
    state.counters["sync_time_over_bare"] = syncSeconds / runs / bareSeconds;
    state.counters["http_ms"] = httpSeconds / runs * 1e3;
    state.counters["sync_time_less_http_over_bare"] =
        (syncSeconds - httpSeconds) / runs / bareSeconds;
    ratioLines().push_back(
        {pushOnly ? "push step / bare delete loop" : "whole run / bare delete loop",
         syncSeconds / runs, bareSeconds, httpSeconds / runs});
}
BENCHMARK(BM_SyncPush)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kPullDecks = 200;
constexpr int kPullPhrases = 50'000;
constexpr int kHistoryLength = 100;
constexpr int kPageSize = 100;

// The rows the service holds, decks first, in the order it lists them.
struct PullCorpus {
    std::vector<mivor::db::Deck> decks;
    std::vector<mivor::db::Phrase> phrases;
};

PullCorpus makePullCorpus() {
    PullCorpus corpus;
    std::mt19937_64 random(11);
    mivor::bench::Words words(random);
    const UtcMicros last = kStart - kDay;
    for (int d = 0; d < kPullDecks; ++d) {
        corpus.decks.push_back(benchDeck(d + 1, kStart - 400 * kDay));
    }
    for (int p = 0; p < kPullPhrases; ++p) {
        std::vector<mivor::core::Answer> answers;
        for (int a = kHistoryLength - 1; a >= 0; --a) {
            answers.emplace_back(last - a * kDay / 2 - p, (a + p) % 5 != 0);
        }
        mivor::db::Phrase phrase;
        phrase.createdAt = kStart - 300 * kDay + p;
        phrase.phraseUuid = mivor::core::uuidV7At(phrase.createdAt);
        phrase.deckUuid = corpus.decks[static_cast<std::size_t>(p % kPullDecks)].deckUuid;
        phrase.content = words.words(3);
        phrase.cue = words.words(2);
        phrase.answers = mivor::core::encodeAnswerHistory(answers);
        phrase.lastAnsweredAt = answers.back().timestamp;
        phrase.nextRepeatAt = kStart + kDay;
        phrase.postponeRepeatTill = phrase.createdAt;
        phrase.updatedAt = phrase.lastAnsweredAt;
        phrase.version = 1;
        corpus.phrases.push_back(std::move(phrase));
    }
    return corpus;
}

void BM_SyncFirstPull(benchmark::State& state) {
    SyncBench bench;
    const PullCorpus corpus = makePullCorpus();
    for (const mivor::db::Deck& deck : corpus.decks) {
        bench.service().sync().put(mivor::test::SyncKind::Deck,
                                   mivor::test::FakeJson::parse(mivor::protocol::serializeDeckToProto3Json(deck)));
    }
    for (const mivor::db::Phrase& phrase : corpus.phrases) {
        bench.service().sync().put(
            mivor::test::SyncKind::Phrase,
            mivor::test::FakeJson::parse(mivor::protocol::serializePhraseToProto3Json(phrase)));
    }
    bench.openDatabase("pull.db");
    const double rssAfterSetup = peakRssMiB();

    // The whole run (health, lease, pull, push, pull); the benchmark has no
    // argument to choose the push step.
    double syncSeconds = 0;
    bench.http().reset();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.synchronize();
        syncSeconds += secondsSince(start);
    }
    const double httpSeconds = bench.http().seconds();

    std::int64_t pulled = 0;
    bench.onLoop([&] {
        pulled = bench.database().connection().selectFirst("SELECT COUNT(*) AS n FROM phrases")->integer("n");
    });
    if (pulled != kPullPhrases || bench.notifications() != 0) {
        state.SkipWithError(fmt::format("{} phrases pulled", pulled).c_str());
        return;
    }

    // The same rows stored directly, one transaction per page's worth.
    double bareSeconds = 0;
    bench.openDatabase("bare.db");
    bench.onLoop([&] {
        mivor::db::MivorDatabase& database = bench.database();
        database.connection().execute("SELECT 1");  // opens and creates the file untimed
        const std::size_t total = corpus.decks.size() + corpus.phrases.size();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t first = 0; first < total; first += kPageSize) {
            database.transaction([&] {
                for (std::size_t k = first; k < std::min(total, first + kPageSize); ++k) {
                    if (k < corpus.decks.size()) {
                        database.deckDao().upsertFromServer(corpus.decks[k]);
                    } else {
                        database.phraseDao().upsertFromServer(corpus.phrases[k - corpus.decks.size()]);
                    }
                }
            });
        }
        bareSeconds = secondsSince(start);
    });

    const double runs = static_cast<double>(state.iterations());
    const double items = static_cast<double>(kPullDecks + kPullPhrases) * runs;
    state.counters["items_per_second"] = benchmark::Counter(items, benchmark::Counter::kIsRate);
    const double bareRate = static_cast<double>(kPullDecks + kPullPhrases) / bareSeconds;
    state.counters["bare_upsert_items_per_second"] = bareRate;
    state.counters["pull_requests"] = bench.service().requestCount(mivor::test::Endpoint::SyncPull);
    state.counters["peak_rss_after_setup_MiB"] = rssAfterSetup;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["sync_time_over_bare"] = syncSeconds / runs / bareSeconds;
    state.counters["http_ms"] = httpSeconds / runs * 1e3;
    state.counters["sync_time_less_http_over_bare"] =
        (syncSeconds - httpSeconds) / runs / bareSeconds;
    ratioLines().push_back(
        {"first pull / bare upserts", syncSeconds / runs, bareSeconds, httpSeconds / runs});
}
BENCHMARK(BM_SyncFirstPull)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nRatios of this run (wall time over the bare baseline's):\n");
    for (const RatioLine& line : ratioLines()) {
        std::printf("%-30s %6.2f  (%.0f ms / %.0f ms); less its HTTP exchanges (%.0f ms): %.2f\n",
                    line.label.c_str(), line.runSeconds / line.bareSeconds, line.runSeconds * 1e3,
                    line.bareSeconds * 1e3, line.httpSeconds * 1e3,
                    (line.runSeconds - line.httpSeconds) / line.bareSeconds);
    }
    return 0;
}
