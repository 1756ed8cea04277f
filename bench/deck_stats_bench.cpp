// What the statistics rebuild and check cost on one large deck: 20 000
// phrases with 50 answers each over three years, on a real database file.
//
// Recalculate: the full rebuild of the deck's daily and monthly rows, timed
// against a bare scan in the same run (every live phrase of the deck read
// page by page and its history decoded, nothing computed or written).
// Counter: ratio = rebuild / bare scan. The rebuild adds one walk per history
// (its months and the window's days together, periods as numbers) and one
// short transaction, so it should stay within a small multiple of the scan.
//
// DetectDiscrepancy: the bounded check after a rebuild, against the rebuild
// in the same run. It reads only the phrases answered or created since a
// start holding just over 99 answers, plus one month's count, so its ratio
// to the rebuild should be far below 1.

#include "bench_corpus.h"
#include "application/stats/stats_writer.h"
#include "application/usecases/phrase_keyset_reads.h"
#include "application/usecases/stats_use_cases.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/clock.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::core::Answer;
using mivor::core::UtcMicros;

constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr UtcMicros kStart = 1'741'600'800'000'000;  // 2025-03-10 10:00 UTC
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr int kPhrases = 20'000;
constexpr int kAnswersPerPhrase = 50;
constexpr UtcMicros kSpan = 3 * 365 * kDay;

class FixedClock final : public mivor::core::Clock {
public:
    UtcMicros now() const override { return kStart; }
};

// The deck on a database file, with the worker's statistics writer and use
// cases and an event loop driven on the benchmark's thread. Built once.
class Deck {
public:
    Deck() {
        mivor::core::async::installKernel(
            m_io, m_scheduler, [](std::exception_ptr failure) { std::rethrow_exception(failure); });
        m_database = std::make_unique<mivor::db::MivorDatabase>(
            mivor::db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), m_clock);
        auto newUuid = [this] { return mivor::core::uuidV7(m_clock); };
        m_writer =
            std::make_unique<mivor::app::StatsWriter>(*m_database, newUuid, m_io.get_executor());
        m_stats = std::make_unique<mivor::app::StatsUseCases>(*m_database, *m_writer);
        fill();
    }

    ~Deck() {
        m_stats.reset();
        m_writer.reset();
        m_database.reset();
    }

    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    // Seconds of the bare scan: every live phrase read and decoded.
    double bareScan() {
        const auto started = std::chrono::steady_clock::now();
        mivor::app::PhraseKeysetReads reads(m_database->connection());
        std::optional<mivor::app::CreatedCursor> cursor;
        std::int64_t answers = 0;
        for (;;) {
            const auto page = reads.nonDeletedPhrasesBatch(kDeck, 100, cursor);
            for (const auto& phrase : page) {
                answers += static_cast<std::int64_t>(
                    mivor::core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt).size());
            }
            if (page.size() < 100) {
                break;
            }
            cursor = mivor::app::CreatedCursor::after(page.back());
        }
        benchmark::DoNotOptimize(answers);
        return seconds(started);
    }

    double recalculate() {
        const auto started = std::chrono::steady_clock::now();
        run(m_stats->recalculate(mivor::app::StatsRecalculateInput{kDeck}, logger()));
        return seconds(started);
    }

    double detectDiscrepancy(bool& detected) {
        const auto started = std::chrono::steady_clock::now();
        run(detectInto(*m_stats, detected));
        return seconds(started);
    }

private:
    static mivor::core::AppLogger& logger() { return mivor::core::AppLogger::instance("backend"); }

    // A plain coroutine (no lambda captures, parameters by value or
    // reference to objects that outlive it), which g++ 12 handles safely.
    static asio::awaitable<void> detectInto(mivor::app::StatsUseCases& stats, bool& detected) {
        mivor::app::StatsDetectDiscrepancyInput input{kDeck};
        const mivor::app::StatsDetectDiscrepancyOutput output =
            co_await stats.detectDiscrepancy(std::move(input), logger());
        detected = output.discrepancyDetected;
    }

    static double seconds(std::chrono::steady_clock::time_point started) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    void run(asio::awaitable<void> work) {
        bool done = false;
        std::exception_ptr failure;
        asio::co_spawn(m_io, std::move(work), [&](std::exception_ptr escaped) {
            failure = escaped;
            done = true;
        });
        m_io.restart();
        m_io.run();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!done) {
            throw std::runtime_error("the operation did not finish");
        }
    }

    // Phrase i is created at a spread-out time in the three years and
    // answered 50 times after it, up to now; a third of the answers wrong.
    void fill() {
        mivor::db::Deck deck;
        deck.deckUuid = kDeck;
        deck.name = "Bench";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = R"(["deu"])";
        deck.createdAt = kStart - 2 * kSpan;
        m_database->deckDao().createDeck(deck);
        m_database->transaction([&] {
            for (int i = 0; i < kPhrases; ++i) {
                const UtcMicros createdAt =
                    kStart - kSpan + (kSpan / 2) * i / kPhrases + (i % 97) * kSecond;
                const UtcMicros step = (kStart - createdAt) / (kAnswersPerPhrase + 1);
                const std::string uuid = mivor::core::uuidV4();
                std::vector<Answer> history;
                for (int j = 1; j <= kAnswersPerPhrase; ++j) {
                    history.emplace_back(createdAt + j * step, (i + j) % 3 != 0);
                }
                mivor::db::Phrase phrase;
                phrase.phraseUuid = uuid;
                phrase.deckUuid = kDeck;
                phrase.content = "content " + std::to_string(i);
                phrase.cue = "cue";
                phrase.answers = mivor::core::encodeAnswerHistory(history);
                phrase.lastAnsweredAt = history.back().timestamp;
                phrase.nextRepeatAt = kStart;
                phrase.postponeRepeatTill = kStart;
                phrase.createdAt = createdAt;
                m_database->phraseDao().upsertFromServer(phrase);
            }
        });
    }

    mivor::bench::ScratchDir m_dir{"mivor_deck_stats"};
    FixedClock m_clock;
    mivor::core::async::SystemScheduler m_scheduler;
    asio::io_context m_io;
    std::unique_ptr<mivor::db::MivorDatabase> m_database;
    std::unique_ptr<mivor::app::StatsWriter> m_writer;
    std::unique_ptr<mivor::app::StatsUseCases> m_stats;
};

Deck& sharedDeck() {
    static Deck deck;
    return deck;
}

void Recalculate(benchmark::State& state) {
    Deck& deck = sharedDeck();
    double scan = 0.0;
    double rebuild = 0.0;
    for (auto _ : state) {
        scan += deck.bareScan();
        const double elapsed = deck.recalculate();
        rebuild += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["bareScanMs"] = 1000.0 * scan / static_cast<double>(state.iterations());
    state.counters["ratio"] = rebuild / scan;
}
BENCHMARK(Recalculate)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void DetectDiscrepancy(benchmark::State& state) {
    Deck& deck = sharedDeck();
    deck.recalculate();
    double check = 0.0;
    double rebuild = 0.0;
    bool detected = false;
    for (auto _ : state) {
        rebuild += deck.recalculate();
        const double elapsed = deck.detectDiscrepancy(detected);
        check += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["detected"] = detected ? 1.0 : 0.0;
    state.counters["ratioToRecalculate"] = check / rebuild;
}
BENCHMARK(DetectDiscrepancy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
