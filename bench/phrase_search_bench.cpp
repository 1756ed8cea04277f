// Costs of phrase search on a large generated file: 100 000 phrases in one
// deck and 100 000 spread over 19 others (as the phrase-query benchmark
// builds them: Latin and Cyrillic words, 10 % deleted), plus a deck of
// 100 000 catastrophic values for (a+)+$.
//
// Every search is field both, ignoring case, for each mode, sort field and
// direction, with the queries "ab" (many hits) and "zzqx" (none): page 0 with
// the total, and page 50 without it.
//
// Floor (same run): a bare scan of the whole table, counting the phrases
// whose cue or content is LIKE '%abc%' (all 300 000 rows, no index). Each
// search reports its time as a multiple of the floor in the counter "xFloor".
// The "Planner" variants show what other access paths would cost.
//
// Responsiveness: (a+)+$ over the 100 000 hostile values (the search fails
// as too complex after a few of them), and a settings read posted to the
// loop 20 ms into a substring search of the big deck that yields between
// its chunks, reported against the time of one chunk.

#include "bench_corpus.h"
#include "core/async/sleep.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/phrase_search_dao.h"
#include "database/settings_dao.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::core::UtcMicros;
using mivor::db::MivorDatabase;
using mivor::db::SearchField;
using mivor::db::SearchMode;
using mivor::db::SearchSortDirection;
using mivor::db::SearchSortField;
using mivor::db::SqlValue;

constexpr int kBigDeckPhrases = 100'000;
constexpr int kOtherPhrases = 100'000;
constexpr int kCatastrophicPhrases = 100'000;
constexpr int kDecks = 20;
constexpr int kCatastrophicDeck = kDecks;
constexpr UtcMicros kNow = 1'700'000'000'000'000;
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
constexpr UtcMicros kStep = 400 * kSecond;
constexpr UtcMicros kFirstCreated = kNow - (kBigDeckPhrases + kOtherPhrases) * kStep - kDay;

const mivor::bench::FixedClock& fixedClock() {
    static const mivor::bench::FixedClock clock(kNow);
    return clock;
}

using mivor::bench::deckUuid;
using mivor::bench::Words;

void insertPhrase(mivor::db::DatabaseConnection& connection, int deck, UtcMicros created,
                  const std::string& content, const std::string& cue, int answerCount,
                  std::optional<UtcMicros> lastAnswered, std::optional<UtcMicros> deleted) {
    connection.execute(
        "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, last_answered_at, "
        "next_repeat_at, postpone_repeat_till, created_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?)",
        {SqlValue::uuid(mivor::core::uuidV7At(created)), SqlValue::uuid(deckUuid(deck)), content,
         cue, mivor::db::Bytes(static_cast<std::size_t>(2 * answerCount), 0x11), lastAnswered,
         created, created, created, deleted});
}

void generate(const fs::path& file) {
    MivorDatabase database(mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
    auto& connection = database.connection();
    std::mt19937_64 random(1);
    Words words(random);
    connection.transaction([&] {
        for (int deck = 0; deck <= kCatastrophicDeck; ++deck) {
            connection.execute(
                "INSERT INTO decks (deck_uuid, name, source_language, target_languages, "
                "created_at) VALUES (?, ?, 'eng', '[\"rus\"]', ?)",
                {SqlValue::uuid(deckUuid(deck)), "Deck " + std::to_string(deck), kFirstCreated});
        }
        const int total = kBigDeckPhrases + kOtherPhrases;
        for (int i = 0; i < total; ++i) {
            const int deck = i % 2 == 0 ? 0 : 1 + (i / 2) % (kDecks - 1);
            const UtcMicros created = kFirstCreated + i * kStep;
            const int answerCount = static_cast<int>(random() % 61);
            const std::optional<UtcMicros> lastAnswered =
                answerCount == 0
                    ? std::nullopt
                    : std::optional<UtcMicros>(created + static_cast<UtcMicros>(random() % kDay));
            const std::optional<UtcMicros> deleted =
                random() % 10 == 0 ? std::optional<UtcMicros>(kNow - kDay) : std::nullopt;
            const std::string content = words.words(1 + static_cast<int>(random() % 4));
            insertPhrase(connection, deck, created, content, words.word(), answerCount,
                         lastAnswered, deleted);
        }
        const std::string catastrophic = std::string(30, 'a') + "!";
        for (int i = 0; i < kCatastrophicPhrases; ++i) {
            insertPhrase(connection, kCatastrophicDeck, kFirstCreated + i * kStep + 1, catastrophic,
                         "", 0, std::nullopt, std::nullopt);
        }
    });
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "mivor_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern;
        const fs::path file = m_dir / "search.db";
        generate(file);
        m_database = std::make_unique<MivorDatabase>(
            mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
    }
    ~Workspace() {
        m_database.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    MivorDatabase& database() { return *m_database; }

private:
    fs::path m_dir;
    std::unique_ptr<MivorDatabase> m_database;
};

MivorDatabase& database() {
    static Workspace shared;
    return shared.database();
}

const std::string& bigDeck() {
    static const std::string uuid = deckUuid(0);
    return uuid;
}

constexpr const char* kFloorSql = "SELECT COUNT(*) FROM phrases WHERE cue LIKE ? OR content LIKE ?";

mivor::db::SqlParams floorParams() {
    return {"%abc%", "%abc%"};
}

using Seconds = std::chrono::duration<double>;

// The floor's median time over a few runs, measured once.
double floorSeconds() {
    static const double seconds = [] {
        auto& connection = database().connection();
        const auto params = floorParams();
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(connection.select(kFloorSql, params));
            runs.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

// Runs `body` per iteration and reports its mean time as a multiple of the floor.
template <typename Body>
void timed(benchmark::State& state, Body&& body) {
    const double floor = floorSeconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += Seconds(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["xFloor"] = total / static_cast<double>(state.iterations()) / floor;
}

void BM_Floor(benchmark::State& state) {
    auto& connection = database().connection();
    const auto params = floorParams();
    timed(state, [&] { benchmark::DoNotOptimize(connection.select(kFloorSql, params)); });
}

// The deck's live phrases through the creation index, a table look-up each.
void BM_FloorDeckIndex(benchmark::State& state) {
    auto& connection = database().connection();
    const mivor::db::SqlParams params{SqlValue::uuid(bigDeck()), "%abc%", "%abc%"};
    timed(state, [&] {
        benchmark::DoNotOptimize(connection.select(
            "SELECT COUNT(*) FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? "
            "AND deleted_at IS NULL AND (content LIKE ? OR cue LIKE ?)",
            params));
    });
}

mivor::db::PhraseSearchDao& dao(SearchMode mode) {
    auto& db = database();
    switch (mode) {
        case SearchMode::fuzzy:
            return db.fuzzySearchDao();
        case SearchMode::regex:
            return db.regexSearchDao();
        case SearchMode::exact:
            return db.exactSearchDao();
        case SearchMode::substr:
            break;
    }
    return db.substrSearchDao();
}

// Arguments: mode, sort field, direction, query (0 "ab", 1 "zzqx"), page kind
// (0: page 0 with the total, 1: page 50 without).
void BM_Search(benchmark::State& state) {
    const auto mode = static_cast<SearchMode>(state.range(0));
    const auto sortField = static_cast<SearchSortField>(state.range(1));
    const auto direction = static_cast<SearchSortDirection>(state.range(2));
    const std::string query = state.range(3) == 0 ? "ab" : "zzqx";
    const bool firstPage = state.range(4) == 0;
    auto& search = dao(mode);
    state.SetLabel(fmt::format("{} {} {} {} {}", mivor::db::searchModeName(mode),
                               mivor::db::searchSortFieldName(sortField),
                               mivor::db::searchSortDirectionName(direction), query,
                               firstPage ? "page0+total" : "page50"));
    timed(state, [&] {
        benchmark::DoNotOptimize(search.search(bigDeck(), query, SearchField::both, false,
                                               sortField, direction, firstPage ? 0 : 50,
                                               firstPage));
    });
}

// The bare floor and a substring search (page 0 and the total) with SQLite's
// default page cache of 2 MiB instead of the connection's 64 MiB; the
// counters are multiples of the floor with the connection's cache.
void BM_DefaultPageCache(benchmark::State& state) {
    auto& connection = database().connection();
    const auto params = floorParams();
    const bool search = state.range(0) == 1;
    state.SetLabel(search ? "substr page0+total" : "floor");
    connection.execute("PRAGMA cache_size = -2000");
    timed(state, [&] {
        if (search) {
            benchmark::DoNotOptimize(dao(SearchMode::substr)
                                         .search(bigDeck(), "ab", SearchField::both, false,
                                                 SearchSortField::created, SearchSortDirection::asc,
                                                 0, true));
        } else {
            benchmark::DoNotOptimize(connection.select(kFloorSql, params));
        }
    });
    connection.execute("PRAGMA cache_size = -65536");
}

void searchArguments(benchmark::internal::Benchmark* benchmark) {
    for (int mode = 0; mode < 4; ++mode) {
        for (int sortField = 0; sortField < 4; ++sortField) {
            for (int direction = 0; direction < 2; ++direction) {
                for (int query = 0; query < 2; ++query) {
                    for (int page = 0; page < 2; ++page) {
                        benchmark->Args({mode, sortField, direction, query, page});
                    }
                }
            }
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->MinTime(0.3);
}

// A text-sorted page through the text's own index instead: fast when the page
// fills early, a random table look-up per row when it does not.
void BM_PlannerContentSortOnTextIndex(benchmark::State& state) {
    auto& connection = database().connection();
    const std::string query = state.range(0) == 0 ? "ab" : "zzqx";
    state.SetLabel(query);
    const mivor::db::SqlParams params{SqlValue::uuid(bigDeck()), query, 0, query, 0};
    timed(state, [&] {
        benchmark::DoNotOptimize(connection.select(
            "SELECT * FROM phrases INDEXED BY idx_phrases_deck_content WHERE deck_uuid = ? AND "
            "deleted_at IS NULL AND ((mivor_substr_match(content, ?, ?) = 1 OR "
            "mivor_substr_match(cue, ?, ?) = 1)) ORDER BY content COLLATE BINARY ASC, created_at "
            "ASC, phrase_uuid ASC LIMIT 50 OFFSET 0",
            params));
    });
}

// The same statements without INDEXED BY, on SQLite's own choice.
void BM_PlannerSubstrCount(benchmark::State& state) {
    auto& connection = database().connection();
    const mivor::db::SqlParams params{SqlValue::uuid(bigDeck()), "zzqx", 0, "zzqx", 0};
    timed(state, [&] {
        benchmark::DoNotOptimize(connection.select(
            "SELECT COUNT(*) AS cnt FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
            "((mivor_substr_match(content, ?, ?) = 1 OR mivor_substr_match(cue, ?, ?) = 1))",
            params));
    });
}

// (a+)+$ over 100 000 values of thirty "a" and a "!": every call runs into
// the match limit, and the search fails as too complex after a few values.
void BM_CatastrophicRegex(benchmark::State& state) {
    auto& search = database().regexSearchDao();
    const std::string deck = deckUuid(kCatastrophicDeck);
    bool failed = false;
    timed(state, [&] {
        try {
            benchmark::DoNotOptimize(search.search(deck, "(a+)+$", SearchField::content, true,
                                                   SearchSortField::created,
                                                   SearchSortDirection::asc, 0, true));
        } catch (const mivor::core::Error&) {
            failed = true;
        }
    });
    state.counters["failedAsTooComplex"] = failed ? 1 : 0;
}

// The substring search of the big deck, page 0 and the total, yielding to the
// loop after each chunk. Counts the chunks and the seconds it took.
asio::awaitable<void> searchYielding(MivorDatabase& db, int& chunks, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    mivor::db::PhraseSearchScan scan =
        db.substrSearchDao().start(bigDeck(), "zzqx", SearchField::both, false,
                                   SearchSortField::created, SearchSortDirection::asc, 0, true);
    while (!scan.done()) {
        scan.scanChunk();
        ++chunks;
        co_await mivor::core::async::yieldNow();
    }
    benchmark::DoNotOptimize(scan.finish());
    seconds = Seconds(std::chrono::steady_clock::now() - start).count();
}

// A substring search of the big deck (page 0 and the total) on an event loop,
// yielding between chunks as the worker's search does, and a settings read
// posted from another thread 20 ms after the search started. Reports the
// read's wait (post to answer) against the mean time of one chunk.
void BM_SettingsReadDuringSearch(benchmark::State& state) {
    auto& db = database();
    double waitSeconds = 0;
    double chunkSeconds = 0;
    for (auto _ : state) {
        asio::io_context io;
        auto guard = asio::make_work_guard(io);
        std::chrono::steady_clock::time_point posted;
        std::chrono::steady_clock::time_point answered;
        int chunks = 0;
        double scanned = 0;
        asio::co_spawn(io, searchYielding(db, chunks, scanned), [&](std::exception_ptr failure) {
            guard.reset();
            if (failure) std::rethrow_exception(failure);
        });
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            posted = std::chrono::steady_clock::now();
            asio::post(io, [&] {
                benchmark::DoNotOptimize(
                    db.settingsDao().getSetting(mivor::db::SettingKey::searchOptions));
                answered = std::chrono::steady_clock::now();
            });
        });
        io.run();
        reader.join();
        if (answered == std::chrono::steady_clock::time_point{}) {
            io.restart();
            io.run();
        }
        waitSeconds += Seconds(answered - posted).count();
        chunkSeconds += scanned / chunks;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["readWaitMs"] = 1000 * waitSeconds / n;
    state.counters["chunkMs"] = 1000 * chunkSeconds / n;
    state.counters["waitOverChunk"] = waitSeconds / chunkSeconds;
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorDeckIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Apply(searchArguments);
BENCHMARK(BM_DefaultPageCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerContentSortOnTextIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerSubstrCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatastrophicRegex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SettingsReadDuringSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
