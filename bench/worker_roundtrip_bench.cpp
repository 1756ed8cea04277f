// What the channel to the worker costs, on a real worker (logged out, the
// local fake service on loopback) over one deck of 100 000 phrases with 10
// answers each. The file is generated once and copied for each benchmark, so
// every one starts from the same state.
//
// Recording an answer, six ways, in one run:
//   BM_RecordAnswerRoundTrip  a PhraseRecordAnswerRequest from posting to
//                             its response, as the interface sees it;
//   BM_RecordAnswerDirect     PhraseUseCases::recordAnswer called on the
//                             worker's thread, timed there;
//   BM_RecordAnswerWithHook   the same, timed on the worker's loop until the
//                             statistics hook it started has finished;
//   BM_BareSqliteAnswerWrite  one transaction on a bare SQLite connection:
//                             update the phrase row, insert an outbox row;
//   BM_BareSqliteAnswerWriteWithStats  the same transaction also updating
//                             the answer's day and month statistics rows;
//   BM_RecordAnswerWithHookBesideBare  the answer with its hook and the bare
//                             transaction with statistics in turns, on the
//                             same phrases and times.
// The ratios channel/direct, direct/bare and with hook/bare with statistics
// are printed after the run. The round trip also waits for what each answer
// starts in the background on the worker's thread (the statistics update, a
// synchronisation attempt); BM_SettingsReadRoundTrip shows the channel's own
// cost beside it.
//
// Many small requests at once, as a screen's loads come:
//   BM_ManyDeckListsAtOnce    1000 DeckGetAllRequests posted back to back,
//                             from the first post until the last response;
//                             the time per request is printed after the run.
//
// Many small requests beside a long operation (the statistics rebuild of the
// deck, which yields between its pages):
//   BM_DeckListsIntoRebuild/lists:100 and /lists:10  the deck lists posted
//                             100 ms into the rebuild, until the last answer;
//   BM_DeckListsBesideRebuild 10 000 deck lists posted right behind the
//                             rebuild, until the last answer.
//                             Both give the rebuild's own answer as rebuild_s.
//
// Start-up must not grow with the data, since the database opens lazily:
//   BM_WorkerReady/phrases:0 and /phrases:100000  start() until ready;
//   BM_FirstDeckGetAll        the first DeckGetAllRequest after ready (it
//                             opens the database), against
//   BM_BareOpenAndDeckSelect  a bare open and the same SELECT.

#include "application/usecases/phrase_inputs.h"
#include "application/usecases/phrase_use_cases.h"
#include "application/workers/backend_worker.h"
#include "application/workers/dto/backend_dto.h"
#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "core/period_keys.h"
#include "core/review_scheduling.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "database/uuid_converter.h"
#include "support/fake_service/fake_service.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::core::Answer;
using mivor::core::UtcMicros;
using Steady = std::chrono::steady_clock;

constexpr int kPhrases = 100'000;
constexpr int kAnswersPerPhrase = 10;
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-000000000001";

std::string phraseUuid(int index) {
    return fmt::format("01890a5d-ac96-774b-bcce-{:012x}", 0x100000 + index);
}

// The local fake service and the generated files, made once per process.
class Corpus {
public:
    Corpus() : m_service(mivor::core::systemClock()) {
        generate(m_dir.path() / "empty.db", 0);
        generate(m_dir.path() / "full.db", kPhrases);
    }

    // A fresh copy of the generated file with `phrases` phrases (0 or
    // kPhrases) at `target`.
    void copyTo(int phrases, const fs::path& target) const {
        fs::remove(target);
        fs::copy_file(m_dir.path() / (phrases == 0 ? "empty.db" : "full.db"), target);
    }

    mivor::test::FakeService& service() { return m_service; }

private:
    void generate(const fs::path& path, int phrases) {
        const UtcMicros now = mivor::core::systemClock().now();
        mivor::db::MivorDatabase database(mivor::db::openMivorDatabaseConnection(path.string()));
        database.settingsDao().upsertSetting(mivor::db::SettingKey::apiBaseUrl,
                                             m_service.baseUrl());
        if (phrases == 0) {
            return;
        }
        mivor::db::Deck deck;
        deck.deckUuid = kDeck;
        deck.name = "Bench";
        deck.sourceLanguage = "spa";
        deck.targetLanguages = R"(["eng"])";
        deck.createdAt = now - 400 * kDay;
        database.deckDao().createDeck(deck);
        std::mt19937_64 random(42);
        mivor::bench::Words words(random);
        mivor::bench::insertPhrasesInPages(database, phrases, [&](int i) {
            const UtcMicros createdAt = now - 365 * kDay + i * kSecond;
            std::vector<Answer> history;
            for (int a = 0; a < kAnswersPerPhrase; ++a) {
                history.emplace_back(createdAt + (a + 1) * 20 * kDay, a % 4 != 3);
            }
            mivor::db::Phrase phrase;
            phrase.phraseUuid = phraseUuid(i);
            phrase.deckUuid = kDeck;
            phrase.content = words.words(3);
            phrase.cue = words.words(2);
            phrase.answers = mivor::core::encodeAnswerHistory(history);
            phrase.lastAnsweredAt = history.back().timestamp;
            phrase.nextRepeatAt = mivor::core::computeNextRepeatAt(
                mivor::core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt), createdAt);
            phrase.postponeRepeatTill = createdAt;
            phrase.createdAt = createdAt;
            return phrase;
        });
    }

    mivor::bench::ScratchDir m_dir{"mivor_worker_bench"};
    mivor::test::FakeService m_service;
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
}

// A running worker on a copy of the generated file, as the interface holds
// it: messages arrive in the sink on the worker's thread; the benchmark's
// thread waits for them and answers the worker's secret-store requests (an
// empty store: logged out) while it waits.
class Worker {
public:
    explicit Worker(int phrases) {
        corpus().copyTo(phrases, databasePath());
        // The copy's pages reach the disk now rather than while a start is
        // timed.
        ::sync();
        fs::create_directories(m_dir.path() / "documents");
        fs::create_directories(m_dir.path() / "downloads");
        mivor::app::WorkerHostOptions options;
        options.onBuilt = [this](mivor::app::BackendWorker& worker) { m_worker = &worker; };
        m_host = std::make_unique<mivor::app::WorkerHost>(std::move(options));
    }

    ~Worker() { m_host->stop(); }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    fs::path databasePath() const { return m_dir.path() / "mivor.db"; }

    // Starts the worker and returns once it is ready.
    void start() {
        mivor::app::BackendWorkerInit init{
            .sink = [this](mivor::app::FromWorker message) { receive(std::move(message)); },
            .databasePath = databasePath().string(),
            .documentsPath = (m_dir.path() / "documents").string(),
            .appPrefix = "mivor",
            .downloadsPath = (m_dir.path() / "downloads").string(),
        };
        m_host->start(std::move(init));
        waitUntil([this] { return m_ready; });
    }

    // Posts the request and returns its response.
    template <mivor::app::WorkerRequest Request>
    mivor::app::ResponseOf<Request> send(Request request) {
        using Response = mivor::app::ResponseOf<Request>;
        const std::string id = request.requestId;
        m_host->post(mivor::app::ToWorker(std::move(request)));
        std::optional<mivor::app::FromWorker> answer;
        waitUntil([&] {
            const auto found = m_responses.find(id);
            if (found == m_responses.end()) {
                return false;
            }
            answer = std::move(found->second);
            m_responses.erase(found);
            return true;
        });
        return std::move(*answer).template get<Response>();
    }

    // Posts every request at once, then waits until all are answered;
    // returns how many of the answers were successes.
    template <mivor::app::WorkerRequest Request>
    std::size_t sendAll(std::vector<Request> requests) {
        return awaitAll<mivor::app::ResponseOf<Request>>(postAll(std::move(requests))).successes;
    }

    // Posts every request at once and returns their ids in posting order.
    template <mivor::app::WorkerRequest Request>
    std::vector<std::string> postAll(std::vector<Request> requests) {
        std::vector<std::string> ids;
        ids.reserve(requests.size());
        for (Request& request : requests) {
            ids.push_back(request.requestId);
            m_host->post(mivor::app::ToWorker(std::move(request)));
        }
        return ids;
    }

    struct Answers {
        std::size_t successes = 0;
        // When the last of them arrived.
        Steady::time_point last{};
    };

    // Waits until every request of `ids` is answered.
    template <typename Response>
    Answers awaitAll(const std::vector<std::string>& ids) {
        Answers answers;
        for (const std::string& id : ids) {
            waitUntil([&] {
                const auto found = m_responses.find(id);
                if (found == m_responses.end()) {
                    return false;
                }
                answers.successes += found->second.template get<Response>().success ? 1 : 0;
                m_responses.erase(found);
                const auto arrival = m_arrivals.find(id);
                answers.last = std::max(answers.last, arrival->second);
                m_arrivals.erase(arrival);
                return true;
            });
        }
        return answers;
    }

    // Lets `duration` pass, answering the secret store meanwhile.
    void idle(Steady::duration duration) {
        const auto until = Steady::now() + duration;
        while (Steady::now() < until) {
            answerSecretStore();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Runs `work` on the worker's thread and returns what it returns.
    template <typename Work>
    auto onWorkerThread(Work work) -> decltype(work(std::declval<mivor::app::BackendWorker&>())) {
        using Result = decltype(work(std::declval<mivor::app::BackendWorker&>()));
        std::promise<Result> done;
        std::future<Result> result = done.get_future();
        mivor::app::BackendWorker& worker = *m_worker;
        asio::post(worker.executor(), [&] {
            try {
                done.set_value(work(worker));
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        // The worker may wait for a secret-store answer meanwhile.
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            answerSecretStore();
        }
        return result.get();
    }

    // Runs the coroutine `start(worker)` on the worker's loop and returns
    // what it returns once it has ended.
    template <typename Result, typename Start>
    Result onWorkerLoop(Start start) {
        std::promise<Result> done;
        std::future<Result> result = done.get_future();
        mivor::app::BackendWorker& worker = *m_worker;
        asio::post(worker.executor(), [&] {
            asio::co_spawn(worker.executor(), start(worker),
                           [&done](std::exception_ptr failure, Result value) {
                               if (failure) {
                                   done.set_exception(failure);
                               } else {
                                   done.set_value(std::move(value));
                               }
                           });
        });
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            answerSecretStore();
        }
        return result.get();
    }

private:
    void receive(mivor::app::FromWorker message) {
        const std::lock_guard lock(m_mutex);
        if (message.holds<mivor::app::BackendReadyNotification>()) {
            m_ready = true;
        } else if (message.holds<mivor::app::BackendErrorNotification>()) {
            m_failure = message.get<mivor::app::BackendErrorNotification>().message;
        } else if (const auto* get = message.getIf<mivor::app::SecureStorageGetRequest>()) {
            m_secretStore.push_back(
                mivor::app::SecureStorageGetResponse{.requestId = get->requestId,
                                                     .success = true,
                                                     .value = std::nullopt,
                                                     .error = std::nullopt});
        } else if (const auto* set = message.getIf<mivor::app::SecureStorageSetRequest>()) {
            m_secretStore.push_back(mivor::app::SecureStorageSetResponse{
                .requestId = set->requestId, .success = true, .error = std::nullopt});
        } else if (const auto* clear = message.getIf<mivor::app::SecureStorageClearRequest>()) {
            m_secretStore.push_back(mivor::app::SecureStorageClearResponse{
                .requestId = clear->requestId, .success = true, .error = std::nullopt});
        } else {
            std::optional<std::string> id = visit(
                [](const auto& alternative) -> std::optional<std::string> {
                    if constexpr (mivor::app::WorkerResponse<
                                      std::remove_cvref_t<decltype(alternative)>>) {
                        return alternative.requestId;
                    } else {
                        return std::nullopt;
                    }
                },
                message);
            if (id) {
                m_arrivals.emplace(*id, Steady::now());
                m_responses.emplace(std::move(*id), std::move(message));
            }
        }
        m_changed.notify_all();
    }

    void answerSecretStore() {
        std::deque<mivor::app::ToWorker> answers;
        {
            const std::lock_guard lock(m_mutex);
            answers.swap(m_secretStore);
        }
        for (mivor::app::ToWorker& answer : answers) {
            m_host->post(std::move(answer));
        }
    }

    // Waits for `done` (checked under the lock; it may take what it waits
    // for, so it is called until it first holds and then no more), answering
    // the secret store meanwhile. Throws after 60 s, or on an error
    // notification during the start.
    template <typename Done>
    void waitUntil(Done done) {
        const auto deadline = Steady::now() + std::chrono::seconds(60);
        bool finished = false;
        while (true) {
            answerSecretStore();
            std::unique_lock lock(m_mutex);
            if (!m_ready && m_failure) {
                throw std::runtime_error("worker failed: " + *m_failure);
            }
            if (Steady::now() > deadline) {
                throw std::runtime_error("the worker did not answer in time");
            }
            m_changed.wait_until(lock, deadline, [&] {
                finished = finished || done();
                return finished || !m_secretStore.empty() || (!m_ready && m_failure);
            });
            if (finished) {
                return;
            }
        }
    }

    mivor::bench::ScratchDir m_dir{"mivor_worker_run"};
    std::unique_ptr<mivor::app::WorkerHost> m_host;
    mivor::app::BackendWorker* m_worker = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    std::optional<std::string> m_failure;
    std::deque<mivor::app::ToWorker> m_secretStore;
    std::map<std::string, mivor::app::FromWorker> m_responses;
    // When each response of m_responses arrived.
    std::map<std::string, Steady::time_point> m_arrivals;
};

// Mean seconds per iteration of each benchmark of this run, by name.
std::map<std::string, double>& means() {
    static std::map<std::string, double> values;
    return values;
}

void recordMean(const std::string& name, double seconds, benchmark::IterationCount iterations) {
    if (iterations > 0) {
        means()[name] = seconds / static_cast<double>(iterations);
    }
}

// Answers go to the phrases in turn, each a minute after the one before.
struct AnswerCursor {
    int next = 0;
    UtcMicros at = mivor::core::systemClock().now();

    std::pair<std::string, UtcMicros> advance() {
        at += 60 * kSecond;
        return {phraseUuid(next++ % kPhrases), at};
    }
};

void BM_RecordAnswerRoundTrip(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    AnswerCursor cursor;
    double seconds = 0.0;
    for (auto _ : state) {
        auto [uuid, at] = cursor.advance();
        const auto started = Steady::now();
        const auto response = worker.send(mivor::app::PhraseRecordAnswerRequest{
            .phraseUuid = uuid, .answeredAt = at, .correct = true});
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (!response.success) {
            state.SkipWithError(response.error.value_or("record failed").c_str());
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("roundTrip", seconds, state.iterations());
}
BENCHMARK(BM_RecordAnswerRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The channel's own cost: a request whose operation is one small read.
void BM_SettingsReadRoundTrip(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto started = Steady::now();
        const auto response = worker.send(mivor::app::SettingsGetNightModeRequest{});
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (!response.success) {
            state.SkipWithError(response.error.value_or("read failed").c_str());
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("settingsRead", seconds, state.iterations());
}
BENCHMARK(BM_SettingsReadRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr std::size_t kRequestsAtOnce = 1000;

// The mailbox's and the runner's cost per message when many wait at once:
// each deck list is a small read, so the time is mostly theirs.
void BM_ManyDeckListsAtOnce(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    // The first deck list opens the database; that is not what is measured.
    worker.send(mivor::app::DeckGetAllRequest{});
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<mivor::app::DeckGetAllRequest> requests(kRequestsAtOnce);
        state.ResumeTiming();
        const auto started = Steady::now();
        const std::size_t successes = worker.sendAll(std::move(requests));
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (successes != kRequestsAtOnce) {
            state.SkipWithError("a deck list failed");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("manyDeckLists", seconds / static_cast<double>(kRequestsAtOnce), state.iterations());
}
BENCHMARK(BM_ManyDeckListsAtOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Small requests beside a long operation that yields between its steps: the
// statistics rebuild of the whole deck, which reads it a page at a time.
// Each iteration posts the rebuild, then `lists` deck lists `delay` later;
// its time runs from the lists' first post until the last one's answer. The
// rebuild's own answer (seconds from its post) is the counter rebuild_s.
void deckListsBesideRebuild(benchmark::State& state, std::size_t lists,
                            std::chrono::milliseconds delay) {
    Worker worker(kPhrases);
    worker.start();
    worker.send(mivor::app::DeckGetAllRequest{});
    double rebuildSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<mivor::app::DeckGetAllRequest> requests(lists);
        const auto rebuildPosted = Steady::now();
        const std::vector<std::string> rebuild =
            worker.postAll(std::vector<mivor::app::StatsRecalculateRequest>{
                {.timeoutMs = 0, .deckUuid = kDeck}});
        worker.idle(delay);
        state.ResumeTiming();
        const auto started = Steady::now();
        const auto answers =
            worker.awaitAll<mivor::app::DeckGetAllResponse>(worker.postAll(std::move(requests)));
        state.SetIterationTime(std::chrono::duration<double>(answers.last - started).count());
        state.PauseTiming();
        const auto rebuilt = worker.awaitAll<mivor::app::StatsRecalculateResponse>(rebuild);
        state.ResumeTiming();
        if (answers.successes != lists || rebuilt.successes != 1) {
            state.SkipWithError("a deck list or the rebuild failed");
            return;
        }
        rebuildSeconds += std::chrono::duration<double>(rebuilt.last - rebuildPosted).count();
    }
    state.counters["rebuild_s"] =
        benchmark::Counter(rebuildSeconds, benchmark::Counter::kAvgIterations);
}

// The deck lists posted 100 ms into the rebuild.
void BM_DeckListsIntoRebuild(benchmark::State& state) {
    deckListsBesideRebuild(state, static_cast<std::size_t>(state.range(0)),
                           std::chrono::milliseconds(100));
}
BENCHMARK(BM_DeckListsIntoRebuild)
    ->ArgName("lists")
    ->Arg(100)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// 10 000 deck lists posted right behind the rebuild.
void BM_DeckListsBesideRebuild(benchmark::State& state) {
    deckListsBesideRebuild(state, 10'000, std::chrono::milliseconds(0));
}
BENCHMARK(BM_DeckListsBesideRebuild)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RecordAnswerDirect(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    AnswerCursor cursor;
    double seconds = 0.0;
    for (auto _ : state) {
        auto [uuid, at] = cursor.advance();
        const double elapsed = worker.onWorkerThread([&](mivor::app::BackendWorker& backend) {
            const auto started = Steady::now();
            backend.phraseUseCases().recordAnswer(mivor::app::RecordAnswerInput{uuid, at, true});
            return std::chrono::duration<double>(Steady::now() - started).count();
        });
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("direct", seconds, state.iterations());
}
BENCHMARK(BM_RecordAnswerDirect)->UseManualTime()->Unit(benchmark::kMicrosecond);

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// A prepared statement, reset after each use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db, sql);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& blob(int index, const std::vector<std::uint8_t>& bytes) {
        check(sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT),
              m_db, "bind");
        return *this;
    }
    Statement& integer(int index, std::int64_t value) {
        check(sqlite3_bind_int64(m_statement, index, value), m_db, "bind");
        return *this;
    }
    Statement& text(int index, const std::string& value) {
        check(sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              m_db, "bind");
        return *this;
    }
    // Steps to the end; returns the rows seen.
    int run() {
        int rows = 0;
        int rc = 0;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
            ++rows;
        }
        check(rc, m_db, "step");
        sqlite3_reset(m_statement);
        return rows;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Seconds from recording the answer to the end of the statistics hook it
// started, on the worker's loop.
asio::awaitable<double> recordAndWaitForHook(mivor::app::BackendWorker& backend, std::string uuid,
                                             UtcMicros at) {
    const auto started = Steady::now();
    backend.phraseUseCases().recordAnswer(mivor::app::RecordAnswerInput{uuid, at, true});
    co_await backend.statsWriter().whenIdle();
    co_return std::chrono::duration<double>(Steady::now() - started).count();
}

void BM_RecordAnswerWithHook(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    AnswerCursor cursor;
    double seconds = 0.0;
    for (auto _ : state) {
        auto [uuid, at] = cursor.advance();
        const double elapsed =
            worker.onWorkerLoop<double>([uuid = uuid, at = at](mivor::app::BackendWorker& backend) {
                return recordAndWaitForHook(backend, uuid, at);
            });
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("withHook", seconds, state.iterations());
}
BENCHMARK(BM_RecordAnswerWithHook)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The bare answer write on its own copy of the generated file, with the
// worker's connection settings: one transaction that updates the phrase row
// and inserts an outbox row, and with `withStats` also updates the answer's
// day and month statistics rows (seeded for 120 days from `cursor`'s start,
// as a deck in use has them).
class BareAnswerWriter {
public:
    BareAnswerWriter(const AnswerCursor& cursor, bool withStats)
        : m_db(open(m_dir.path() / "mivor.db")),
          m_begin(m_db.get(), "BEGIN IMMEDIATE"),
          m_commit(m_db.get(), "COMMIT"),
          m_update(m_db.get(),
                   "UPDATE phrases SET answers = ?, last_answered_at = ?, next_repeat_at = ?, "
                   "postpone_repeat_till = ?, updated_at = ? WHERE phrase_uuid = ?"),
          m_insert(m_db.get(),
                   "INSERT OR REPLACE INTO outboxes (mutation_uuid, object_uuid, object_type, "
                   "object_data, base_version, queued_at) VALUES (?, ?, 'phrase', ?, 1, ?)"),
          m_updateDay(m_db.get(),
                      "UPDATE ephemeral_daily_stats SET n_answers = n_answers + 1, "
                      "n_correct_answers = n_correct_answers + 1, session_duration_seconds "
                      "= coalesce(session_duration_seconds, 0) + 60 WHERE deck_uuid = ? "
                      "AND day = ?"),
          m_updateMonth(m_db.get(),
                        "UPDATE ephemeral_monthly_stats SET n_answers = n_answers + 1, "
                        "n_correct_answers = n_correct_answers + 1 WHERE deck_uuid = ? "
                        "AND month = ?"),
          m_withStats(withStats) {
        if (!withStats) {
            return;
        }
        Statement seedDay(m_db.get(),
                          "INSERT OR IGNORE INTO ephemeral_daily_stats (deck_uuid, day) "
                          "VALUES (?, ?)");
        Statement seedMonth(m_db.get(),
                            "INSERT OR IGNORE INTO ephemeral_monthly_stats (deck_uuid, month) "
                            "VALUES (?, ?)");
        m_begin.run();
        for (int day = 0; day < 120; ++day) {
            const UtcMicros at = cursor.at + day * kDay;
            seedDay.blob(1, m_deckBytes).text(2, mivor::core::localDayKey(at)).run();
            seedMonth.blob(1, m_deckBytes).text(2, mivor::core::utcMonthKey(at)).run();
        }
        m_commit.run();
    }

    // Seconds of one answer's transaction on `uuid` at `at`.
    double write(const std::string& uuid, UtcMicros at) {
        const auto phraseBytes = mivor::db::UuidConverter::toBytes(uuid);
        const auto mutationBytes = mivor::db::UuidConverter::toBytes(
            fmt::format("01890a5d-ac96-774b-bcce-{:012x}", ++m_mutation));
        const std::string day = mivor::core::localDayKey(at);
        const std::string month = mivor::core::utcMonthKey(at);
        const auto started = Steady::now();
        m_begin.run();
        m_update.blob(1, m_answers)
            .integer(2, at)
            .integer(3, at + kDay)
            .integer(4, at)
            .integer(5, at)
            .blob(6, phraseBytes)
            .run();
        m_insert.blob(1, mutationBytes)
            .blob(2, phraseBytes)
            .text(3, m_payload)
            .integer(4, at)
            .run();
        if (m_withStats) {
            m_updateDay.blob(1, m_deckBytes).text(2, day).run();
            m_updateMonth.blob(1, m_deckBytes).text(2, month).run();
        }
        m_commit.run();
        return std::chrono::duration<double>(Steady::now() - started).count();
    }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    using Connection = std::unique_ptr<sqlite3, Close>;

    static Connection open(const fs::path& path) {
        corpus().copyTo(kPhrases, path);
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Connection db(raw);
        check(rc, raw, "open");
        // The worker's connection settings (the file is already in WAL mode).
        Statement(raw, "PRAGMA synchronous = NORMAL").run();
        Statement(raw, "PRAGMA foreign_keys = ON").run();
        Statement(raw, "PRAGMA cache_size = -65536").run();
        return db;
    }

    mivor::bench::ScratchDir m_dir{"mivor_worker_bare"};
    Connection m_db;
    Statement m_begin;
    Statement m_commit;
    Statement m_update;
    Statement m_insert;
    Statement m_updateDay;
    Statement m_updateMonth;
    bool m_withStats;
    const std::vector<std::uint8_t> m_deckBytes = mivor::db::UuidConverter::toBytes(kDeck);
    // A blob of eleven answers and a payload of the size the real row's JSON
    // has.
    const std::vector<std::uint8_t> m_answers =
        std::vector<std::uint8_t>(2 * (kAnswersPerPhrase + 1), 0x3c);
    const std::string m_payload = std::string(420, 'x');
    std::uint64_t m_mutation = 0;
};

void bareAnswerWrite(benchmark::State& state, bool withStats) {
    AnswerCursor cursor;
    BareAnswerWriter bare(cursor, withStats);
    double seconds = 0.0;
    for (auto _ : state) {
        auto [uuid, at] = cursor.advance();
        const double elapsed = bare.write(uuid, at);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean(withStats ? "bareWithStats" : "bare", seconds, state.iterations());
}

// The answer with its hook and the bare transaction with statistics in
// turns, each on its own copy of the file and the same phrase and time, so a
// change of the machine's load during the run weighs on both alike. The
// iteration time is the answer's.
void BM_RecordAnswerWithHookBesideBare(benchmark::State& state) {
    Worker worker(kPhrases);
    worker.start();
    AnswerCursor cursor;
    BareAnswerWriter bare(cursor, true);
    double seconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        auto [uuid, at] = cursor.advance();
        const double elapsed =
            worker.onWorkerLoop<double>([uuid = uuid, at = at](mivor::app::BackendWorker& backend) {
                return recordAndWaitForHook(backend, uuid, at);
            });
        bareSeconds += bare.write(uuid, at);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("withHookInTurns", seconds, state.iterations());
    recordMean("bareWithStatsInTurns", bareSeconds, state.iterations());
    if (bareSeconds > 0.0) {
        state.counters["over_bare"] = seconds / bareSeconds;
    }
}
BENCHMARK(BM_RecordAnswerWithHookBesideBare)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BareSqliteAnswerWrite(benchmark::State& state) {
    bareAnswerWrite(state, false);
}
BENCHMARK(BM_BareSqliteAnswerWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BareSqliteAnswerWriteWithStats(benchmark::State& state) {
    bareAnswerWrite(state, true);
}
BENCHMARK(BM_BareSqliteAnswerWriteWithStats)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WorkerReady(benchmark::State& state) {
    const int phrases = static_cast<int>(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto worker = std::make_unique<Worker>(phrases);
        state.ResumeTiming();
        const auto started = Steady::now();
        worker->start();
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        state.PauseTiming();
        worker.reset();
        state.ResumeTiming();
    }
    recordMean(phrases == 0 ? "readyEmpty" : "readyFull", seconds, state.iterations());
}
BENCHMARK(BM_WorkerReady)
    ->ArgName("phrases")
    ->Arg(0)
    ->Arg(kPhrases)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_FirstDeckGetAll(benchmark::State& state) {
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto worker = std::make_unique<Worker>(kPhrases);
        worker->start();
        state.ResumeTiming();
        const auto started = Steady::now();
        const auto response = worker->send(mivor::app::DeckGetAllRequest{});
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (!response.success || !response.decks || response.decks->size() != 1) {
            state.SkipWithError("the deck list is wrong");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        state.PauseTiming();
        worker.reset();
        state.ResumeTiming();
    }
    recordMean("firstDeckGetAll", seconds, state.iterations());
}
BENCHMARK(BM_FirstDeckGetAll)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_BareOpenAndDeckSelect(benchmark::State& state) {
    mivor::bench::ScratchDir dir("mivor_worker_bare_open");
    const fs::path path = dir.path() / "mivor.db";
    corpus().copyTo(kPhrases, path);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto started = Steady::now();
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
        int rows = 0;
        {
            Statement select(db, "SELECT * FROM decks WHERE deleted_at IS NULL");
            rows = select.run();
        }
        sqlite3_close_v2(db);
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (rows != 1) {
            state.SkipWithError("the deck list is wrong");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    recordMean("bareOpenSelect", seconds, state.iterations());
}
BENCHMARK(BM_BareOpenAndDeckSelect)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void printRatio(const char* label, const char* over, const char* under) {
    const auto& values = means();
    const auto top = values.find(over);
    const auto bottom = values.find(under);
    if (top != values.end() && bottom != values.end() && bottom->second > 0.0) {
        std::printf("%-34s %8.2f  (%.1f us / %.1f us)\n", label, top->second / bottom->second,
                    top->second * 1e6, bottom->second * 1e6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nRatios of this run (mean per iteration):\n");
    printRatio("record answer: channel / direct", "roundTrip", "direct");
    printRatio("record answer: direct / bare", "direct", "bare");
    printRatio("record answer + hook / bare + stats", "withHook", "bareWithStats");
    printRatio("the same, in turns", "withHookInTurns", "bareWithStatsInTurns");
    printRatio("settings read round trip / direct", "settingsRead", "direct");
    printRatio("ready: 100 000 phrases / empty", "readyFull", "readyEmpty");
    printRatio("deck list, 1000 at once / settings read", "manyDeckLists", "settingsRead");
    printRatio("first deck list / bare open+select", "firstDeckGetAll", "bareOpenSelect");
    return 0;
}
