// Dictionary-cache costs against the bare statement in the same run, on the
// same file: putArticle into a full table of 1 000 rows (so every store runs
// expiry, count, one eviction, the size step and the write in a transaction)
// against a bare INSERT OR REPLACE of the row; putGrep into a full table of
// 100 rows against its bare INSERT OR REPLACE; a getArticle hit (UPDATE …
// RETURNING) against a bare SELECT by key. One extra run shows the article
// store with an index on expires_at that the schema lacks. Bodies are real
// zstd frames made by the codec (level 9, checksum) from
// dictionary-article-like text of 1–16 KiB.

#include "core/squeeze_bridge_plugin.h"
#include "core/zstd_codec.h"
#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/mivor_database.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::db::Bytes;
using mivor::db::MivorDatabase;

constexpr const char* kDict = "5f0c2f0e-1d2b-4c3a-9e8f-0123456789ab";
constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr std::int64_t kWeek = 7 * 86'400'000;
constexpr int kFrames = 64;

const std::vector<std::string> kWords = {
    "Haus",  "gehen", "schnell", "der",   "die",  "das",   "Zeit",    "Weg",
    "house", "to go", "quickly", "time",  "way",  "find",  "to say",  "child",
    "дом",   "идти",  "быстро",  "время", "путь", "найти", "сказать", "ребёнок"};

struct Frame {
    Bytes compressed;
    std::int64_t uncompressedSize = 0;
};

// Article-like text: head word, label, numbered senses with examples.
std::string articleText(std::mt19937& random, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "<b>" + kWords[random() % kWords.size()] + "</b> <i>n</i>\n";
        for (int sense = 1; sense <= 3; ++sense) {
            text += std::to_string(sense) + ". ";
            for (int w = 0; w < 8; ++w) {
                text += kWords[random() % kWords.size()] + " ";
            }
            text += "\n";
        }
    }
    text.resize(size);
    return text;
}

const std::vector<Frame>& frames() {
    static const std::vector<Frame> made = [] {
        mivor::core::SqueezeBridgePlugin::registerWith();
        std::mt19937 random(20250611);
        const mivor::core::ZstdEncoder encoder;
        std::vector<Frame> result;
        for (int i = 0; i < kFrames; ++i) {
            const std::string text = articleText(random, 1024 + random() % (15 * 1024));
            const Bytes bytes(text.begin(), text.end());
            result.push_back({encoder.convert(bytes), static_cast<std::int64_t>(bytes.size())});
        }
        return result;
    }();
    return made;
}

// A fresh database file in its own temporary directory, removed at the end.
class BenchDatabase {
public:
    BenchDatabase() {
        std::string pattern = (fs::temp_directory_path() / "mivor_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern;
        m_database = std::make_unique<MivorDatabase>(
            mivor::db::openMivorDatabaseConnection((m_dir / "bench.db").string()));
    }
    ~BenchDatabase() {
        m_database.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    MivorDatabase& operator*() { return *m_database; }
    MivorDatabase* operator->() { return m_database.get(); }

private:
    fs::path m_dir;
    std::unique_ptr<MivorDatabase> m_database;
};

// Mean size of the stored frames, shown beside the store timings: the
// article table's expiry step reads every row past its body.
double meanFrameBytes() {
    double total = 0;
    for (const Frame& frame : frames()) {
        total += static_cast<double>(frame.compressed.size());
    }
    return total / kFrames;
}

std::string key(const char* prefix, std::int64_t n) {
    return prefix + std::to_string(n);
}

void fillArticles(MivorDatabase& database, int rows) {
    database.transaction([&] {
        for (int i = 0; i < rows; ++i) {
            const Frame& frame = frames()[static_cast<std::size_t>(i) % kFrames];
            database.dictArticleCacheDao().putArticle(kDict, key("a", i), "title", frame.compressed,
                                                      frame.uncompressedSize, std::nullopt,
                                                      kT0 + i);
        }
    });
}

void fillGreps(MivorDatabase& database, int rows) {
    database.transaction([&] {
        for (int i = 0; i < rows; ++i) {
            const Frame& frame = frames()[static_cast<std::size_t>(i) % kFrames];
            // Small declared sizes keep the table inside its byte budget, so
            // the row limit is what evicts.
            database.dictGrepCacheDao().putGrep(kDict, key("q", i), frame.compressed, 1000, kT0 + i,
                                                kWeek);
        }
    });
}

void BM_PutArticleIntoFullTable(benchmark::State& state) {
    BenchDatabase database;
    fillArticles(*database, 1000);
    std::int64_t n = 1000;
    for (auto _ : state) {
        const Frame& frame = frames()[static_cast<std::size_t>(n) % kFrames];
        database->dictArticleCacheDao().putArticle(kDict, key("a", n), "title", frame.compressed,
                                                   frame.uncompressedSize, std::nullopt, kT0 + n);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_bytes"] = meanFrameBytes();
}
BENCHMARK(BM_PutArticleIntoFullTable)->Unit(benchmark::kMicrosecond);

// The same store with an index on expires_at, which the schema does not
// have: without it the expiry step scans the table and reads every row up to
// expires_at, which lies behind the body.
void BM_PutArticleIntoFullTableWithExpiryIndex(benchmark::State& state) {
    BenchDatabase database;
    database->connection().execute(
        "CREATE INDEX bench_dict_article_cache_expires_at ON dict_article_cache (expires_at) "
        "WHERE expires_at IS NOT NULL");
    fillArticles(*database, 1000);
    std::int64_t n = 1000;
    for (auto _ : state) {
        const Frame& frame = frames()[static_cast<std::size_t>(n) % kFrames];
        database->dictArticleCacheDao().putArticle(kDict, key("a", n), "title", frame.compressed,
                                                   frame.uncompressedSize, std::nullopt, kT0 + n);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutArticleIntoFullTableWithExpiryIndex)->Unit(benchmark::kMicrosecond);

void BM_BareInsertOrReplaceArticle(benchmark::State& state) {
    BenchDatabase database;
    fillArticles(*database, 1000);
    std::int64_t n = 1000;
    for (auto _ : state) {
        const Frame& frame = frames()[static_cast<std::size_t>(n) % kFrames];
        // Cycles over the stored keys, so the table stays at 1 000 rows.
        database->connection().execute(
            "INSERT OR REPLACE INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
            "compressed_body,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, ?, "
            "?, ?, ?, ?)",
            {kDict, key("a", n % 1000), "title", frame.compressed, frame.uncompressedSize,
             std::nullopt, kT0 + n});
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareInsertOrReplaceArticle)->Unit(benchmark::kMicrosecond);

void BM_PutGrepIntoFullTable(benchmark::State& state) {
    BenchDatabase database;
    fillGreps(*database, 100);
    std::int64_t n = 100;
    for (auto _ : state) {
        const Frame& frame = frames()[static_cast<std::size_t>(n) % kFrames];
        database->dictGrepCacheDao().putGrep(kDict, key("q", n), frame.compressed, 1000, kT0 + n,
                                             kWeek);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutGrepIntoFullTable)->Unit(benchmark::kMicrosecond);

void BM_BareInsertOrReplaceGrep(benchmark::State& state) {
    BenchDatabase database;
    fillGreps(*database, 100);
    std::int64_t n = 100;
    for (auto _ : state) {
        const Frame& frame = frames()[static_cast<std::size_t>(n) % kFrames];
        database->connection().execute(
            "INSERT OR REPLACE INTO dict_grep_cache (dictionary_uuid, query, case_sensitive, "
            "compressed_result,  uncompressed_size, expires_at, last_accessed_at) VALUES (?, ?, "
            "?, ?, ?, ? + ?, ?)",
            {kDict, key("q", n % 100), 0, frame.compressed, 1000, kT0 + n, kWeek, kT0 + n});
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareInsertOrReplaceGrep)->Unit(benchmark::kMicrosecond);

void BM_GetArticleHit(benchmark::State& state) {
    BenchDatabase database;
    fillArticles(*database, 1000);
    std::int64_t n = 0;
    for (auto _ : state) {
        auto article =
            database->dictArticleCacheDao().getArticle(kDict, key("a", n % 1000), kT0 + 2000 + n);
        if (!article) {
            state.SkipWithError("miss");
            break;
        }
        benchmark::DoNotOptimize(article);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetArticleHit)->Unit(benchmark::kMicrosecond);

void BM_BareSelectArticleByKey(benchmark::State& state) {
    BenchDatabase database;
    fillArticles(*database, 1000);
    std::int64_t n = 0;
    for (auto _ : state) {
        auto row = database->connection().selectFirst(
            "SELECT title, compressed_body, uncompressed_size, expires_at FROM dict_article_cache "
            "WHERE dictionary_uuid = ? AND article_uuid = ?",
            {kDict, key("a", n % 1000)});
        if (!row) {
            state.SkipWithError("miss");
            break;
        }
        benchmark::DoNotOptimize(row);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSelectArticleByKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
