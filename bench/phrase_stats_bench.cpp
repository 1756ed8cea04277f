// What the statistics hooks cost, in time and in SQL statements (counted by
// the connection's trace hook), on a real database file.
//
// RecordAnswer/<n>: one answer recorded on a phrase whose history already
// holds n correct answers, one a day (n = 730: two years), with the deck's
// statistics rows present, timed until the writer is idle. The hook walks the
// whole history either way, but reads and writes only the periods whose
// figures change, so n = 730 should cost about as many statements as n = 1.
// Counters: statements per answer; for n = 730 also the same for a
// one-answer phrase measured in the same run and their ratio, and the number
// of periods in the history (reading and rewriting each would take two
// statements apiece).
//
// BulkCreate: 1000 phrases created in one call, timed until the hooks have
// drained; against BareBatchInsert, the same 1000 rows inserted in one
// transaction with nothing else. Counters: statements per phrase (for
// BulkCreate split into the transaction and the hooks).

#include "bench_corpus.h"
#include "application/stats/stats_computations.h"
#include "application/stats/stats_writer.h"
#include "application/usecases/phrase_use_cases.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/clock.h"
#include "core/period_keys.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/stats_dao.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::core::Answer;
using mivor::core::UtcMicros;

constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr UtcMicros kStart = 1'741'600'800'000'000;  // 2025-03-10 10:00 UTC
constexpr const char* kDeck = "01890a5d-ac96-774b-bcce-b302099a8057";

class ManualClock final : public mivor::core::Clock {
public:
    UtcMicros now() const override { return m_now.load(); }
    void advance(UtcMicros micros) { m_now.fetch_add(micros); }

private:
    std::atomic<UtcMicros> m_now{kStart};
};

// A database file with one deck, the worker's statistics writer and phrase
// use cases, and an event loop with the production scheduler, driven on the
// benchmark's thread.
class Bench {
public:
    Bench() {
        mivor::core::async::installKernel(
            m_io, m_scheduler, [](std::exception_ptr failure) { std::rethrow_exception(failure); });
        m_database = std::make_unique<mivor::db::MivorDatabase>(
            mivor::db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), m_clock);
        auto newUuid = [this] { return mivor::core::uuidV7(m_clock); };
        m_writer =
            std::make_unique<mivor::app::StatsWriter>(*m_database, newUuid, m_io.get_executor());
        m_useCases = std::make_unique<mivor::app::PhraseUseCases>(
            *m_database, newUuid, [] {}, *m_writer, mivor::core::AppLogger::instance("backend"));
        mivor::db::Deck deck;
        deck.deckUuid = kDeck;
        deck.name = "Bench";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = R"(["deu"])";
        deck.createdAt = kStart - 1000 * kDay;
        m_database->deckDao().createDeck(deck);
        m_database->setTraceHook([this](std::string_view) { ++m_statements; });
    }

    ~Bench() {
        m_useCases.reset();
        m_writer.reset();
        m_database.reset();
    }

    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    mivor::db::MivorDatabase& database() { return *m_database; }
    mivor::app::PhraseUseCases& useCases() { return *m_useCases; }
    ManualClock& clock() { return m_clock; }
    std::int64_t& statements() { return m_statements; }

    void waitForHooks() {
        bool done = false;
        std::exception_ptr failure;
        asio::co_spawn(m_io, m_writer->whenIdle(), [&](std::exception_ptr escaped) {
            failure = escaped;
            done = true;
        });
        m_io.restart();
        m_io.run();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!done) {
            throw std::runtime_error("the hooks did not drain");
        }
    }

    // A phrase whose history holds `answers` correct answers, one a day up to
    // yesterday. With `withStats`, the deck's rows gain its contributions.
    std::string insertPhraseWithDailyAnswers(int answers, bool withStats) {
        const UtcMicros now = m_clock.now();
        const std::string uuid = mivor::core::uuidV7(m_clock);
        std::vector<Answer> history;
        for (int i = answers; i >= 1; --i) {
            history.emplace_back(now - i * kDay, true, uuid);
        }
        mivor::db::Phrase phrase;
        phrase.phraseUuid = uuid;
        phrase.deckUuid = kDeck;
        phrase.content = "content";
        phrase.cue = "cue";
        phrase.answers = mivor::core::encodeAnswerHistory(history);
        phrase.lastAnsweredAt = history.back().timestamp;
        phrase.nextRepeatAt = now;
        phrase.postponeRepeatTill = now;
        phrase.createdAt = history.front().timestamp - kSecond;
        m_database->phraseDao().upsertFromServer(phrase);
        if (withStats) {
            addStats(mivor::core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt));
        }
        return uuid;
    }

    // Periods (days and months) the history touches.
    static std::int64_t periodsOf(const std::vector<Answer>& history) {
        return static_cast<std::int64_t>(
            mivor::app::computePhraseContributions(history, &mivor::core::localDayKey).size() +
            mivor::app::computePhraseContributions(history, &mivor::core::utcMonthKey).size());
    }

private:
    void addStats(const std::vector<Answer>& history) {
        mivor::db::StatsDao& stats = m_database->statsDao();
        m_database->transaction([&] {
            for (const auto& [day, c] :
                 mivor::app::computePhraseContributions(history, &mivor::core::localDayKey)) {
                stats.upsertEphemeralDailyStat(mivor::db::EphemeralDailyStat{
                    kDeck, day, 0, c.nAnswers, c.nCorrectAnswers, c.durationSeconds, c.lpqDelta});
            }
            for (const auto& [month, c] :
                 mivor::app::computePhraseContributions(history, &mivor::core::utcMonthKey)) {
                stats.upsertEphemeralMonthlyStat(mivor::db::EphemeralMonthlyStat{
                    kDeck, month, 0, c.nAnswers, c.nCorrectAnswers, c.lpqDelta});
            }
        });
    }

    mivor::bench::ScratchDir m_dir{"mivor_stats_bench"};
    ManualClock m_clock;
    mivor::core::async::SystemScheduler m_scheduler;
    asio::io_context m_io;
    std::unique_ptr<mivor::db::MivorDatabase> m_database;
    std::unique_ptr<mivor::app::StatsWriter> m_writer;
    std::unique_ptr<mivor::app::PhraseUseCases> m_useCases;
    std::int64_t m_statements = 0;
};

// Statements of one recorded answer (use case and hook) on `phrase`.
std::int64_t recordAnswerStatements(Bench& bench, const std::string& phrase) {
    bench.statements() = 0;
    bench.useCases().recordAnswer(mivor::app::RecordAnswerInput{phrase, bench.clock().now(), true});
    bench.waitForHooks();
    return bench.statements();
}

void RecordAnswer(benchmark::State& state) {
    const auto answers = static_cast<int>(state.range(0));
    Bench bench;
    // The deck's rows for the history's periods, as a running system has them.
    const std::string seeded = bench.insertPhraseWithDailyAnswers(answers, true);
    const mivor::db::Phrase seededRow = *bench.database().phraseDao().getPhraseByUuid(seeded);
    const std::int64_t periods = Bench::periodsOf(
        mivor::core::decodeAnswerHistory(seededRow.answers, seededRow.lastAnsweredAt));

    bench.clock().advance(20 * kSecond);
    const std::int64_t oneAnswer =
        recordAnswerStatements(bench, bench.insertPhraseWithDailyAnswers(1, false));

    std::int64_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clock().advance(20 * kSecond);
        const std::string phrase = bench.insertPhraseWithDailyAnswers(answers, false);
        state.ResumeTiming();
        statements += recordAnswerStatements(bench, phrase);
    }
    const double perAnswer =
        static_cast<double>(statements) / static_cast<double>(state.iterations());
    state.counters["statements"] = perAnswer;
    state.counters["statementsOneAnswerPhrase"] = static_cast<double>(oneAnswer);
    state.counters["ratioToOneAnswerPhrase"] = perAnswer / static_cast<double>(oneAnswer);
    state.counters["periodsInHistory"] = static_cast<double>(periods);
}
BENCHMARK(RecordAnswer)->Arg(1)->Arg(730)->Iterations(200)->Unit(benchmark::kMicrosecond);

std::vector<mivor::app::BulkPhrase> thousandPhrases() {
    std::vector<mivor::app::BulkPhrase> phrases;
    for (int i = 0; i < 1000; ++i) {
        phrases.push_back(mivor::app::BulkPhrase{fmt::format("phrase {}", i), "cue"});
    }
    return phrases;
}

void BulkCreate(benchmark::State& state) {
    Bench bench;
    const std::vector<mivor::app::BulkPhrase> phrases = thousandPhrases();
    std::int64_t inTransaction = 0;
    std::int64_t inHooks = 0;
    for (auto _ : state) {
        bench.clock().advance(2 * kSecond);
        bench.statements() = 0;
        bench.useCases().bulkCreate(mivor::app::BulkCreatePhrasesInput{kDeck, phrases});
        inTransaction += bench.statements();
        bench.statements() = 0;
        bench.waitForHooks();
        inHooks += bench.statements();
    }
    const auto created = static_cast<double>(state.iterations() * 1000);
    state.counters["statementsPerPhrase"] = static_cast<double>(inTransaction + inHooks) / created;
    state.counters["transactionStatementsPerPhrase"] = static_cast<double>(inTransaction) / created;
    state.counters["hookStatementsPerPhrase"] = static_cast<double>(inHooks) / created;
}
BENCHMARK(BulkCreate)->Iterations(10)->Unit(benchmark::kMillisecond);

void BareBatchInsert(benchmark::State& state) {
    Bench bench;
    const std::vector<mivor::app::BulkPhrase> phrases = thousandPhrases();
    std::int64_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clock().advance(2 * kSecond);
        const UtcMicros now = bench.clock().now();
        std::vector<mivor::db::Phrase> rows;
        for (std::size_t i = 0; i < phrases.size(); ++i) {
            mivor::db::Phrase row;
            row.createdAt = now - static_cast<UtcMicros>(i) * 1000;
            row.phraseUuid = mivor::core::uuidV7At(row.createdAt);
            row.deckUuid = kDeck;
            row.content = phrases[i].content;
            row.cue = phrases[i].cue;
            row.nextRepeatAt = row.createdAt;
            row.postponeRepeatTill = row.createdAt;
            rows.push_back(std::move(row));
        }
        bench.statements() = 0;
        state.ResumeTiming();
        bench.database().transaction([&] { bench.database().phraseDao().bulkCreatePhrases(rows); });
        statements += bench.statements();
    }
    state.counters["statementsPerPhrase"] =
        static_cast<double>(statements) / static_cast<double>(state.iterations() * 1000);
}
BENCHMARK(BareBatchInsert)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
