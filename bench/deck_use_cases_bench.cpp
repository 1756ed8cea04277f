// What the start-up rescheduling of a deck costs, on a real database file
// with one deck of 20 000 phrases of 50 answers each over three years.
//
// RecalculateNextRepeatAt/NoneStale and /AllStale: the whole operation
// (batches of 1000, each read and rewritten in one transaction, a yield
// between them) with no stored next review time off, and with every one off
// (each phrase rewritten and queued). Counters: ms per 1000 phrases, and
// that as a share of the start-up budget of 6000 ms per started 1000
// phrases (120 s for this deck): the work must stay far below 1.
//
// KeysetScan against OffsetScan: the deck read in pages of 1000 through the
// (created_at, phrase_uuid) cursor and through LIMIT/OFFSET, rows decoded.
// OFFSET re-walks every skipped row, so its cost grows with the square of
// the deck's size.

#include "bench_corpus.h"
#include "application/usecases/deck_use_cases.h"
#include "application/usecases/phrase_keyset_reads.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/clock.h"
#include "core/review_scheduling.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/settings_dao.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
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
constexpr int kAnswers = 50;
constexpr double kBudgetMsPerThousand = 6000.0;

class FixedClock final : public mivor::core::Clock {
public:
    UtcMicros now() const override { return kStart; }
};

// The deck's database file, the deck use cases and an event loop on the
// production scheduler, driven on the benchmark's thread.
class Bench {
public:
    Bench() {
        mivor::core::async::installKernel(
            m_io, m_scheduler, [](std::exception_ptr failure) { std::rethrow_exception(failure); });
        m_database = std::make_unique<mivor::db::MivorDatabase>(
            mivor::db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), m_clock);
        m_useCases = std::make_unique<mivor::app::DeckUseCases>(
            *m_database, [] {}, [] {}, m_database->settingsDao());
        fill();
    }

    ~Bench() {
        m_useCases.reset();
        m_database.reset();
    }

    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    mivor::db::MivorDatabase& database() { return *m_database; }

    std::int64_t recalculate() {
        std::optional<std::int64_t> updated;
        std::exception_ptr failure;
        asio::co_spawn(
            m_io,
            m_useCases->recalculateNextRepeatAt({kDeck},
                                                mivor::core::AppLogger::instance("backend")),
            [&](std::exception_ptr escaped, mivor::app::RecalculateNextRepeatAtOutput out) {
                failure = escaped;
                updated = out.updatedCount;
            });
        m_io.restart();
        m_io.run();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return updated.value();
    }

    // Every phrase's stored next review time moved 5 s off; the queue emptied.
    void makeAllStale() {
        m_database->transaction([&] {
            m_database->connection().execute(
                "UPDATE phrases SET next_repeat_at = next_repeat_at + 5000000");
            m_database->outboxDao().deleteAll();
        });
    }

private:
    void fill() {
        mivor::db::Deck deck;
        deck.deckUuid = kDeck;
        deck.name = "Bench";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = R"(["deu"])";
        deck.createdAt = kStart - 2000 * kDay;
        m_database->deckDao().createDeck(deck);
        const UtcMicros span = 3 * 365 * kDay;
        std::vector<mivor::db::Phrase> rows;
        for (int i = 0; i < kPhrases; ++i) {
            const UtcMicros createdAt = kStart - span - kDay + i * kSecond;
            std::vector<Answer> history;
            for (int a = 0; a < kAnswers; ++a) {
                history.emplace_back(createdAt + kDay + a * (span / kAnswers) + i, a % 7 != 3);
            }
            mivor::db::Phrase phrase;
            phrase.phraseUuid = fmt::format("01890a5d-ac96-774b-bcce-{:012x}", i);
            phrase.deckUuid = kDeck;
            phrase.content = fmt::format("content {}", i);
            phrase.cue = "cue";
            phrase.answers = mivor::core::encodeAnswerHistory(history);
            phrase.lastAnsweredAt = history.back().timestamp;
            phrase.nextRepeatAt = mivor::core::computeNextRepeatAt(
                mivor::core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt), createdAt);
            phrase.postponeRepeatTill = createdAt;
            phrase.createdAt = createdAt;
            rows.push_back(std::move(phrase));
            if (rows.size() == 1000) {
                m_database->phraseDao().bulkCreatePhrases(rows);
                rows.clear();
            }
        }
    }

    mivor::bench::ScratchDir m_dir{"mivor_deck_bench"};
    FixedClock m_clock;
    mivor::core::async::SystemScheduler m_scheduler;
    asio::io_context m_io;
    std::unique_ptr<mivor::db::MivorDatabase> m_database;
    std::unique_ptr<mivor::app::DeckUseCases> m_useCases;
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void reportPerThousand(benchmark::State& state, double totalSeconds) {
    const double msPerThousand =
        totalSeconds * 1000.0 / static_cast<double>(state.iterations()) / (kPhrases / 1000.0);
    state.counters["ms_per_1000"] = msPerThousand;
    state.counters["share_of_budget"] = msPerThousand / kBudgetMsPerThousand;
}

void RecalculateNextRepeatAt(benchmark::State& state) {
    const bool allStale = state.range(0) != 0;
    Bench& b = bench();
    double seconds = 0.0;
    for (auto _ : state) {
        if (allStale) {
            state.PauseTiming();
            b.makeAllStale();
            state.ResumeTiming();
        }
        const auto started = std::chrono::steady_clock::now();
        const std::int64_t updated = b.recalculate();
        seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (updated != (allStale ? kPhrases : 0)) {
            state.SkipWithError("unexpected number of rewritten phrases");
            return;
        }
    }
    reportPerThousand(state, seconds);
}
BENCHMARK(RecalculateNextRepeatAt)
    ->ArgName("allStale")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void KeysetScan(benchmark::State& state) {
    Bench& b = bench();
    mivor::app::PhraseKeysetReads reads(b.database().connection());
    for (auto _ : state) {
        std::int64_t read = 0;
        std::optional<mivor::app::CreatedCursor> cursor;
        while (true) {
            const auto page = reads.nonDeletedPhrasesBatch(kDeck, 1000, cursor);
            if (page.empty()) {
                break;
            }
            read += static_cast<std::int64_t>(page.size());
            cursor = mivor::app::CreatedCursor::after(page.back());
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(KeysetScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void OffsetScan(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        std::int64_t offset = 0;
        while (true) {
            const auto page =
                b.database().phraseDao().getNonDeletedPhrasesBatch(kDeck, 1000, offset);
            if (page.empty()) {
                break;
            }
            offset += static_cast<std::int64_t>(page.size());
        }
        benchmark::DoNotOptimize(offset);
    }
}
BENCHMARK(OffsetScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
