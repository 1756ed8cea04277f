// Costs of phrase search on a heavy user's file (heavy_user_file.h): one deck
// of 100 000 phrases beside a deck of 30, the rows stored in no order of
// creation, as in a synchronised file. A second file holds a deck of 100 000
// catastrophic values for (a+)+$.
//
// Every search is field both, ignoring case, for each mode, sort field and
// direction, with the queries "ab" (many hits) and "zzqx" (none): page 0 with
// the total, and page 50 without it. The label names the walk the search
// chose (by the deck's share of the table).
//
// Floor (same run): a bare scan of the whole table, counting the phrases
// whose cue or content is LIKE '%abc%' (no index). Each search reports its
// time as a multiple of the floor in the counter "xFloor", beside the floor's
// time ("floorMs"); the goal for page 0 with the total is at most 2 in every
// mode. BM_SearchModes sums that up per mode, each search beside a floor of
// its own and in CPU time too (a busy machine stretches wall times). BM_FloorDeckIndex
// is the same count along the deck's idx_phrases_deck_created: its xFloor
// shows whether the file is as hostile to that walk as a real one (8.6 on a
// measured file of this shape). The "Planner" variants show what other access
// paths would cost.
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
#include "heavy_user_file.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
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

using HeavyUser = mivor::bench::HeavyUserFile;

constexpr int kCatastrophicPhrases = 100'000;
constexpr int kCatastrophicDeck = 2;
constexpr UtcMicros kNow = HeavyUser::kNow;
constexpr UtcMicros kStep = 400 * HeavyUser::kSecond;
constexpr UtcMicros kFirstCreated = HeavyUser::kFirstCreated;

const mivor::bench::FixedClock& fixedClock() {
    static const mivor::bench::FixedClock clock(kNow);
    return clock;
}

using mivor::bench::deckUuid;

// The file of the catastrophic deck alone.
void generateCatastrophic(const fs::path& file) {
    MivorDatabase database(mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
    auto& connection = database.connection();
    const std::string catastrophic = std::string(30, 'a') + "!";
    connection.transaction([&] {
        connection.execute(
            "INSERT INTO decks (deck_uuid, name, source_language, target_languages, created_at) "
            "VALUES (?, 'Catastrophic', 'eng', '[\"rus\"]', ?)",
            {SqlValue::uuid(deckUuid(kCatastrophicDeck)), kFirstCreated});
        for (int i = 0; i < kCatastrophicPhrases; ++i) {
            const UtcMicros created = kFirstCreated + i * kStep;
            connection.execute(
                "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, "
                "next_repeat_at, postpone_repeat_till, created_at) VALUES (?, ?, ?, '', X'', ?, "
                "?, ?)",
                {SqlValue::uuid(mivor::core::uuidV7At(created)),
                 SqlValue::uuid(deckUuid(kCatastrophicDeck)), catastrophic, created, created,
                 created});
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
        HeavyUser::generate(file, fixedClock());
        m_database = std::make_unique<MivorDatabase>(
            mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
        const fs::path catastrophic = m_dir / "catastrophic.db";
        generateCatastrophic(catastrophic);
        m_catastrophic = std::make_unique<MivorDatabase>(
            mivor::db::openMivorDatabaseConnection(catastrophic.string()), fixedClock());
    }
    ~Workspace() {
        m_database.reset();
        m_catastrophic.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    MivorDatabase& database() { return *m_database; }
    MivorDatabase& catastrophic() { return *m_catastrophic; }

private:
    fs::path m_dir;
    std::unique_ptr<MivorDatabase> m_database;
    std::unique_ptr<MivorDatabase> m_catastrophic;
};

Workspace& workspace() {
    static Workspace shared;
    return shared;
}

MivorDatabase& database() {
    return workspace().database();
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

// Runs `body` per iteration and reports its mean time as a multiple of the
// floor, beside the floor's own time.
template <typename Body>
void timed(benchmark::State& state, Body&& body) {
    const double floor = floorSeconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += Seconds(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["floorMs"] = 1000 * floor;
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
    mivor::db::PhraseSearchScan probe =
        search.start(bigDeck(), query, SearchField::both, false, sortField, direction,
                     firstPage ? 0 : 50, firstPage);
    probe.scanChunk();
    const bool tableWalk = probe.walk() == mivor::db::PhraseSearchScan::Walk::table;
    state.SetLabel(fmt::format(
        "{} {} {} {} {} {}", mivor::db::searchModeName(mode),
        mivor::db::searchSortFieldName(sortField), mivor::db::searchSortDirectionName(direction),
        query, firstPage ? "page0+total" : "page50", tableWalk ? "table" : "index"));
    timed(state, [&] {
        benchmark::DoNotOptimize(search.search(bigDeck(), query, SearchField::both, false,
                                               sortField, direction, firstPage ? 0 : 50,
                                               firstPage));
    });
}

// The thread's CPU time (s): on a busy machine the wall clock also counts the
// turns of other programs.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall and CPU seconds summed over runs.
struct Taken {
    double wall = 0;
    double cpu = 0;

    template <typename Body>
    void add(Body&& body) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        body();
        cpu += cpuSeconds() - cpuStart;
        wall += Seconds(std::chrono::steady_clock::now() - start).count();
    }
};

// Each mode's page 0 with the total, for every sort, direction and both
// queries (after one untimed round), each search right after a run of the
// floor so that both see the same machine. Per case the ratio of its searches' time to its floors'
// time: "worstXFloor" (wall) and "worstXFloorCpu" (the thread's CPU time)
// are the slowest case's, "xFloor" and "xFloorCpu" those of all cases
// together; "floorMs" is the floor's mean wall time.
void BM_SearchModes(benchmark::State& state) {
    const auto mode = static_cast<SearchMode>(state.range(0));
    auto& search = dao(mode);
    auto& connection = database().connection();
    const auto params = floorParams();
    struct Case {
        std::string name;
        Taken floor;
        Taken search;
    };
    std::vector<Case> cases;
    // Not timed: each case's statements prepared and its buffers grown, as
    // on a screen after the first few keys.
    for (const SearchSortField sortField : mivor::db::kAllSearchSortFields) {
        for (const SearchSortDirection direction : mivor::db::kAllSearchSortDirections) {
            for (const char* query : {"ab", "zzqx"}) {
                benchmark::DoNotOptimize(search.search(bigDeck(), query, SearchField::both, false,
                                                       sortField, direction, 0, true));
            }
        }
    }
    for (auto _ : state) {
        std::size_t at = 0;
        for (const SearchSortField sortField : mivor::db::kAllSearchSortFields) {
            for (const SearchSortDirection direction : mivor::db::kAllSearchSortDirections) {
                for (const char* query : {"ab", "zzqx"}) {
                    if (at == cases.size()) {
                        cases.push_back(
                            {fmt::format("{} {} {}", mivor::db::searchSortFieldName(sortField),
                                         mivor::db::searchSortDirectionName(direction), query),
                             {},
                             {}});
                    }
                    Case& each = cases[at++];
                    each.floor.add(
                        [&] { benchmark::DoNotOptimize(connection.select(kFloorSql, params)); });
                    each.search.add([&] {
                        benchmark::DoNotOptimize(search.search(bigDeck(), query, SearchField::both,
                                                               false, sortField, direction, 0,
                                                               true));
                    });
                }
            }
        }
    }
    Case all;
    double worstWall = 0;
    double worstCpu = 0;
    std::string worstName;
    for (const Case& each : cases) {
        worstWall = std::max(worstWall, each.search.wall / each.floor.wall);
        if (each.search.cpu / each.floor.cpu > worstCpu) {
            worstCpu = each.search.cpu / each.floor.cpu;
            worstName = each.name;
        }
        all.floor.wall += each.floor.wall;
        all.floor.cpu += each.floor.cpu;
        all.search.wall += each.search.wall;
        all.search.cpu += each.search.cpu;
    }
    const double floorRuns = static_cast<double>(cases.size() * state.iterations());
    state.counters["floorMs"] = 1000 * all.floor.wall / floorRuns;
    state.counters["worstXFloor"] = worstWall;
    state.counters["worstXFloorCpu"] = worstCpu;
    state.counters["xFloor"] = all.search.wall / all.floor.wall;
    state.counters["xFloorCpu"] = all.search.cpu / all.floor.cpu;
    state.SetLabel(fmt::format("{} page0+total, worst in CPU: {}", mivor::db::searchModeName(mode),
                               worstName));
}

// Regex page 0 with the total, case-sensitive (BM_SearchModes ignores case):
// the letters every match needs are looked for in either case, since PCRE2
// does not say whether it took one from a class holding both. Each search
// runs right after the floor, as in BM_SearchModes; "xFloor" and "xFloorCpu"
// are the ratios of their summed wall and CPU times.
void BM_RegexCaseSensitive(benchmark::State& state) {
    const std::string query = state.range(0) == 0 ? "ab" : "zzqx";
    state.SetLabel(fmt::format("regex case-sensitive {} page0+total", query));
    auto& search = dao(SearchMode::regex);
    auto& connection = database().connection();
    const auto params = floorParams();
    Taken floor;
    Taken searched;
    for (auto _ : state) {
        floor.add([&] { benchmark::DoNotOptimize(connection.select(kFloorSql, params)); });
        searched.add([&] {
            benchmark::DoNotOptimize(search.search(bigDeck(), query, SearchField::both, true,
                                                   SearchSortField::created,
                                                   SearchSortDirection::asc, 0, true));
        });
    }
    state.counters["floorMs"] = 1000 * floor.wall / static_cast<double>(state.iterations());
    state.counters["xFloor"] = searched.wall / floor.wall;
    state.counters["xFloorCpu"] = searched.cpu / floor.cpu;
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
    auto& search = workspace().catastrophic().regexSearchDao();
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
BENCHMARK(BM_SearchModes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search)->Apply(searchArguments);
BENCHMARK(BM_RegexCaseSensitive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_DefaultPageCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerContentSortOnTextIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerSubstrCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatastrophicRegex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SettingsReadDuringSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
