// Costs of opening the database: upgrading a version-6 file of 100 000
// phrases (against a bare copy of the table plus its four indices, on a
// connection with the worker's journal, synchronous mode and 64 MiB page
// cache; the ratio of the two is printed after the run), opening a current
// file (against a bare open with the three pragmas), and reading a send batch
// from 50 000 outbox items (against the same SELECT without ORDER BY;
// queued_at has no index).

#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/schema.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using mivor::db::DatabaseConnection;

constexpr int kPhrases = 100'000;
constexpr int kOutboxItems = 50'000;

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    // sqlite3_exec runs each statement of sql in turn and stops at the first error, setting
    // message to text SQLite allocated, which is copied and then freed here.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "sqlite3_exec failed";
        sqlite3_free(message);
        // Only the first 200 characters of the SQL go into the error, since the generated scripts
        // are long.
        throw std::runtime_error(text + " in: " + sql.substr(0, 200));
    }
}

// Runs `sql` on a raw connection to `path` and closes it.
void execOn(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The connection is closed on both the failing and the normal path.
    try {
        exec(db, sql);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files shared by every benchmark of the run, removed at exit.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "mivor_bench_XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
        // passed and then kept as the directory.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern;
        // Both template files are built once here, before any benchmark copies or opens them.
        buildVersion6();
        buildCurrent();
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    const fs::path& dir() const { return m_dir; }
    const fs::path& version6() const { return m_version6; }
    const fs::path& current() const { return m_current; }

    // A fresh copy of `source` (main file only; the templates are checkpointed).
    fs::path copyOf(const fs::path& source, const std::string& name) const {
        const fs::path target = m_dir / name;
        // Removes the previous iteration's copy and any -wal or -shm files beside it; copy_file
        // with default options throws if the target already exists.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(target.string() + suffix);
        }
        fs::copy_file(source, target);
        return target;
    }

private:
    void buildVersion6() {
        m_version6 = m_dir / "v6.db";
        const fs::path script =
            fs::path(__FILE__).parent_path().parent_path() / "tests/database/old_schemas/v06.sql";
        // The old schema script and 100 000 generated rows run on one raw connection, the rows in
        // one transaction, each with a random 16-byte uuid, the same deck id, numbered content and
        // cue, and times 1000 + i.
        execOn(m_version6,
               readText(script) + "\nBEGIN;\n" +
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kPhrases) +
                   ") INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, "
                   "next_repeat_at, postpone_repeat_till, created_at, version) SELECT "
                   "randomblob(16), X'01890a5dac96774bbcceb302099a8057', 'content ' || i, "
                   "'cue ' || i, 1000 + i, 1000 + i, 1000 + i, 1 FROM n;\nCOMMIT;");
    }

    void buildCurrent() {
        m_current = m_dir / "current.db";
        {
            DatabaseConnection connection(m_current.string(), {});
            // Adds 50 000 outbox rows with queued_at in [0, 1 000 000 000) and attempt_count = i %
            // 12, so 0 to 11; a filter of attempt_count < 10 keeps 41 668 of them.
            connection.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
                "base_version, queued_at, attempt_count) SELECT randomblob(16), randomblob(16), "
                "'phrase', '{\"content\":\"x\"}', 0, abs(random() % 1000000000), i % 12 FROM n",
                {kOutboxItems});
        }
    }

    fs::path m_dir;
    fs::path m_version6;
    fs::path m_current;
};

// A function-local static, built on the first call and removed by its destructor at program exit,
// so every benchmark shares the same files.
Workspace& workspace() {
    static Workspace shared;
    return shared;
}

// Mean seconds per iteration of each timed pair member of this run, by name.
std::map<std::string, double>& means() {
    // Filled by timeOnVersion6Copy and read by main once all benchmarks have run.
    static std::map<std::string, double> values;
    return values;
}

// Times `body` on a fresh copy of the version-6 file per iteration (the copy
// untimed) and keeps the mean under `name`.
template <typename Body>
void timeOnVersion6Copy(benchmark::State& state, const char* name, Body body) {
    double seconds = 0.0;
    for (auto _ : state) {
        // The copy, and on the first call the whole workspace build, happen before the clock
        // starts, so only the body counts.
        const fs::path file = workspace().copyOf(workspace().version6(), std::string(name) + ".db");
        const auto started = std::chrono::steady_clock::now();
        body(file);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // With manual time, the benchmark library records this value as the iteration's time
        // instead of the iteration's wall time.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    // The name is the key main looks up, so only upgrade and bareCopy take part in the printed
    // ratio.
    means()[name] = seconds / static_cast<double>(state.iterations());
    state.counters["phrases"] = kPhrases;
}

void BM_UpgradeVersion6To17(benchmark::State& state) {
    timeOnVersion6Copy(state, "upgrade", [](const fs::path& file) {
        // Timed: constructing the connection on the version-6 copy and running one statement
        // through it.
        DatabaseConnection connection(file.string(), {});
        connection.execute("SELECT 1");
    });
}
BENCHMARK(BM_UpgradeVersion6To17)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareCopyOfPhrasesWithFourIndices(benchmark::State& state) {
    // The current definition of the phrases table, created under the name phrases_copy.
    const std::string create = mivor::db::schemaTable("phrases").createSql("phrases_copy");
    timeOnVersion6Copy(state, "bareCopy", [&create](const fs::path& file) {
        execOn(
            file,
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; "
            "BEGIN IMMEDIATE; " +
                create +
                "; INSERT INTO phrases_copy (phrase_uuid, deck_uuid, content, cue, "
                "content_mime_type, cue_mime_type, answers, last_answered_at, next_repeat_at, "
                "postpone_repeat_till, created_at, deleted_at, updated_at, version) SELECT "
                "phrase_uuid, deck_uuid, content, cue, content_mime_type, cue_mime_type, X'', "
                "NULL, next_repeat_at, postpone_repeat_till, created_at, deleted_at, updated_at, "
                "version FROM phrases; "
                "CREATE INDEX c1 ON phrases_copy(deck_uuid, last_answered_at); "
                "CREATE INDEX c2 ON phrases_copy(deck_uuid, created_at, next_repeat_at, "
                "postpone_repeat_till); "
                "CREATE INDEX c3 ON phrases_copy(deck_uuid, content); "
                "CREATE INDEX c4 ON phrases_copy(deck_uuid, cue); COMMIT;");
    });
}
BENCHMARK(BM_BareCopyOfPhrasesWithFourIndices)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_OpenAtCurrentVersion(benchmark::State& state) {
    const std::string path = workspace().current().string();
    for (auto _ : state) {
        DatabaseConnection connection(path, {});
        connection.execute("SELECT 1");
    }
}
BENCHMARK(BM_OpenAtCurrentVersion)->Unit(benchmark::kMicrosecond);

void BM_BareOpenWithThreePragmas(benchmark::State& state) {
    const std::string path = workspace().current().string();
    for (auto _ : state) {
        execOn(path,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = "
               "10000; SELECT 1;");
    }
}
BENCHMARK(BM_BareOpenWithThreePragmas)->Unit(benchmark::kMicrosecond);

void BM_GetItemsToSend(benchmark::State& state) {
    mivor::db::MivorDatabase database(
        mivor::db::openMivorDatabaseConnection(workspace().current().string()));
    for (auto _ : state) {
        // 2 000 000 000 is the value the baseline below binds as its first parameter; keeping the
        // result observable stops the call being dropped.
        benchmark::DoNotOptimize(database.outboxDao().getItemsToSend(2'000'000'000));
    }
    state.counters["items"] = kOutboxItems;
}
BENCHMARK(BM_GetItemsToSend)->Unit(benchmark::kMicrosecond);

void BM_SameSelectWithoutOrderBy(benchmark::State& state) {
    DatabaseConnection connection(workspace().current().string(), {});
    for (auto _ : state) {
        // Binds 2 000 000 000 against retry_after, 10 against attempt_count and a limit of 100, so
        // it returns the first 100 matching rows in whatever order SQLite finds them.
        benchmark::DoNotOptimize(connection.select(
            "SELECT * FROM outboxes WHERE (retry_after IS NULL OR retry_after <= ?) AND "
            "attempt_count < ? LIMIT ?",
            {2'000'000'000, 10, 100}));
    }
    state.counters["items"] = kOutboxItems;
}
BENCHMARK(BM_SameSelectWithoutOrderBy)->Unit(benchmark::kMicrosecond);

}  // namespace

// A custom main instead of BENCHMARK_MAIN, so the ratio can be printed after every benchmark has
// finished; unrecognised flags end the run with exit code 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& values = means();
    const auto upgrade = values.find("upgrade");
    const auto bare = values.find("bareCopy");
    // Prints only when both pair members ran and the baseline mean is positive; means of 900 ms
    // and 300 ms, for example, print 3.00.
    if (upgrade != values.end() && bare != values.end() && bare->second > 0.0) {
        std::printf("\nupgrade 6 -> 17 / bare copy with four indices: %.2f  (%.1f ms / %.1f ms)\n",
                    upgrade->second / bare->second, upgrade->second * 1e3, bare->second * 1e3);
    }
    return 0;
}
