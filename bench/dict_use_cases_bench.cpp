// The dictionary use cases over a full article cache (1 000 rows of about
// 20 KiB of text each, close to its 20 MiB budget) on a real database file in
// WAL mode, with the local fake service on loopback. Each figure has its
// baseline in the same run:
// - a fully cached 10-word look-up (5 articles a word) against the same reads
//   as plain SELECTs plus the 50 decompressions: the ratio is the cost of
//   touching every row on read (UPDATE … RETURNING) and of the coroutine;
// - a look-up of 10 new words whose task the fake answers at the start call
//   with 50 articles, each stored into the full table (so each put evicts),
//   against the 50 compressions alone;
// - a grep answered from a cached response of about 1 MiB (the whole grep
//   budget) against decompressing and parsing the same blob alone;
// - storing one look-up answer of 1, 100 and 1 000 words (one article of
//   512 bytes each) into the full tables, against inserting the same rows
//   (the same compression on one context, the same encoding) bare in one
//   transaction, and against one store per entry, each with its own
//   compression context, upkeep and commit;
// - a look-up of one word answered with 100 000 other words, which it drops.
// The coroutines run on an event loop driven by the benchmark's own thread,
// which also owns the database.

#include "application/usecases/dict_cache_entries.h"
#include "application/usecases/dict_codec.h"
#include "application/usecases/dict_use_cases.h"
#include "bench_corpus.h"
#include "core/app_logger.h"
#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/squeeze_bridge_plugin.h"
#include "core/zstd_codec.h"
#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_cache_write.h"
#include "database/settings_dao.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "protocol/messages/binary_codec.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using mivor::app::DictCacheEntries;
using mivor::app::DictGrepInput;
using mivor::app::DictLookupInput;
using mivor::db::Bytes;
using mivor::test::FakeJson;

constexpr const char* kDict = mivor::test::FakeDictionary::kDictionaryUuid;
// 2025-05-03 12:00:00 UTC.
constexpr mivor::core::UtcMicros kNow = 1'746'273'600'000'000;
constexpr std::int64_t kNowMillis = kNow / 1000;
constexpr std::size_t kBodyBytes = 20 * 1024;
constexpr int kTableRows = 1000;
constexpr int kWords = 10;
constexpr int kArticlesPerWord = 5;
constexpr int kArticles = kWords * kArticlesPerWord;
constexpr int kBodyPool = 64;
constexpr std::size_t kGrepBytes = 1'040'000;

const std::vector<std::string> kVocabulary = {
    "Haus",  "gehen", "schnell", "der",   "die",  "das",   "Zeit",    "Weg",
    "house", "to go", "quickly", "time",  "way",  "find",  "to say",  "child",
    "дом",   "идти",  "быстро",  "время", "путь", "найти", "сказать", "ребёнок"};

// Article-like text: head word, label, numbered senses with examples.
std::string articleText(std::mt19937& random, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "<b>" + kVocabulary[random() % kVocabulary.size()] + "</b> <i>n</i>\n";
        for (int sense = 1; sense <= 3; ++sense) {
            text += std::to_string(sense) + ". ";
            for (int w = 0; w < 8; ++w) {
                text += kVocabulary[random() % kVocabulary.size()] + " ";
            }
            text += "\n";
        }
    }
    // Cut at a character boundary: bodies must stay valid UTF-8.
    std::size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

struct Body {
    std::string text;
    Bytes frame;
};

// Installs the calling thread's compression back end first.
const std::vector<Body>& bodies() {
    static const std::vector<Body> made = [] {
        mivor::core::SqueezeBridgePlugin::registerWith();
        std::mt19937 random(20250611);
        std::vector<Body> result;
        for (int i = 0; i < kBodyPool; ++i) {
            Body body;
            body.text = articleText(random, kBodyBytes);
            body.frame = mivor::app::compressZstd(body.text);
            result.push_back(std::move(body));
        }
        return result;
    }();
    return made;
}

const Body& bodyOf(std::size_t n) {
    return bodies()[n % bodies().size()];
}

std::string cachedWord(int k) {
    return "word" + std::to_string(k);
}

std::string cachedArticle(int k, int j) {
    return "cached-" + std::to_string(k) + "-" + std::to_string(j);
}

// An event loop run by the calling thread until each awaited operation ends;
// the HTTP client's completions wake it from its own thread.
class BenchLoop {
public:
    BenchLoop() : m_guard(asio::make_work_guard(m_io)) {
        mivor::core::async::installKernel(m_io, m_scheduler,
                                          [](std::exception_ptr) { std::abort(); });
    }

    template <class T>
    T run(asio::awaitable<T> work) {
        std::optional<T> value;
        std::exception_ptr failure;
        bool done = false;
        auto finish = [&](std::exception_ptr raised, T result) {
            failure = raised;
            if (!raised) {
                value.emplace(std::move(result));
            }
            done = true;
        };
        asio::co_spawn(m_io, std::move(work), std::move(finish));
        while (!done) {
            m_io.run_one();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*value);
    }

private:
    mivor::core::async::SystemScheduler m_scheduler;
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
};

// The database with a full article cache, the fake, the client and the use
// cases, all on the calling thread.
class Setup {
public:
    Setup() {
        bodies();
        const auto tokens = m_service.auth().issueTokens();
        m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
        m_database = std::make_unique<mivor::db::MivorDatabase>(
            mivor::db::openMivorDatabaseConnection((m_dir.path() / "bench.db").string()), m_clock);
        m_database->settingsDao().upsertSetting(mivor::db::SettingKey::apiBaseUrl,
                                                m_service.baseUrl());
        m_api = std::make_unique<mivor::protocol::ApiClient>(
            m_storage, m_http, m_database->settingsDao(), m_clock, m_randomness);
        m_dict = std::make_unique<mivor::app::DictUseCases>(
            *m_api, *m_database, mivor::core::AppLogger::instance("backend"));
        fillArticleTable();
    }

    mivor::db::MivorDatabase& database() { return *m_database; }
    mivor::app::DictUseCases& dict() { return *m_dict; }
    mivor::test::FakeService& service() { return m_service; }
    BenchLoop& loop() { return m_loop; }

    static std::string cachedContent() {
        std::string content;
        for (int k = 0; k < kWords; ++k) {
            content += cachedWord(k) + " ";
        }
        return content;
    }

private:
    // Filler rows first, the looked-up articles last, all ~20 KiB bodies:
    // 1 000 rows and about 20 MB, so every further store evicts.
    void fillArticleTable() {
        auto& articles = m_database->dictArticleCacheDao();
        m_database->transaction([&] {
            for (int i = 0; i < kTableRows - kArticles; ++i) {
                const Body& body = bodyOf(static_cast<std::size_t>(i));
                articles.putArticle(kDict, "filler-" + std::to_string(i), "filler", body.frame,
                                    static_cast<std::int64_t>(body.text.size()), std::nullopt,
                                    kNowMillis - kTableRows + i);
            }
            DictCacheEntries entries(*m_database);
            for (int k = 0; k < kWords; ++k) {
                mivor::dict::v1::ArticleList list;
                for (int j = 0; j < kArticlesPerWord; ++j) {
                    const Body& body = bodyOf(static_cast<std::size_t>(k * kArticlesPerWord + j));
                    mivor::dict::v1::Article& article = *list.add_articles();
                    article.set_article_uuid(cachedArticle(k, j));
                    article.set_title(cachedWord(k));
                    articles.putArticle(kDict, article.article_uuid(), article.title(), body.frame,
                                        static_cast<std::int64_t>(body.text.size()), std::nullopt,
                                        kNowMillis);
                }
                entries.putLookup(list, kDict, cachedWord(k), kNowMillis);
            }
        });
    }

    mivor::bench::ScratchDir m_dir{"mivor_dict_bench"};
    mivor::bench::FixedClock m_clock{kNow};
    mivor::test::FakeService m_service{m_clock};
    mivor::test::InMemoryTokenStorage m_storage;
    mivor::test::FixedRandomness m_randomness{0.5};
    mivor::protocol::CurlHttpClient m_http;
    std::unique_ptr<mivor::db::MivorDatabase> m_database;
    std::unique_ptr<mivor::protocol::ApiClient> m_api;
    std::unique_ptr<mivor::app::DictUseCases> m_dict;
    // Last, so it goes first.
    BenchLoop m_loop;
};

void BM_DictLookupCached(benchmark::State& state) {
    Setup setup;
    const DictLookupInput input{kDict, Setup::cachedContent(), true};
    for (auto _ : state) {
        auto output = setup.loop().run(setup.dict().lookup(input));
        if (output.articlesByWord.size() != kWords) {
            state.SkipWithError("not answered from the cache");
            break;
        }
        benchmark::DoNotOptimize(output);
    }
    if (setup.service().requestCount(mivor::test::Endpoint::DictLookup) != 0) {
        state.SkipWithError("the service was asked");
    }
    state.SetItemsProcessed(state.iterations() * kArticles);
}
BENCHMARK(BM_DictLookupCached)->Unit(benchmark::kMicrosecond);

// The same rows read by plain SELECTs (no touch), the same 50 decompressions.
void BM_DictLookupCachedPlainReads(benchmark::State& state) {
    Setup setup;
    auto& connection = setup.database().connection();
    for (auto _ : state) {
        std::size_t restored = 0;
        for (int k = 0; k < kWords; ++k) {
            const auto entry = connection.selectFirst(
                "SELECT serialised_articles FROM dict_lookup_cache WHERE dictionary_uuid = ? AND "
                "queried_word = ?",
                {kDict, cachedWord(k)});
            const Bytes encoded = entry->blob("serialised_articles");
            const auto list = mivor::proto::readBinary<mivor::dict::v1::ArticleList>(
                std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
            for (const auto& article : list.articles()) {
                const auto row = connection.selectFirst(
                    "SELECT title, compressed_body, uncompressed_size, expires_at FROM "
                    "dict_article_cache WHERE dictionary_uuid = ? AND article_uuid = ?",
                    {kDict, article.article_uuid()});
                const Bytes body = mivor::app::decompressZstd(row->blob("compressed_body"));
                restored += body.size();
            }
        }
        benchmark::DoNotOptimize(restored);
    }
    state.SetItemsProcessed(state.iterations() * kArticles);
}
BENCHMARK(BM_DictLookupCachedPlainReads)->Unit(benchmark::kMicrosecond);

// The fake's answer for the task of iteration n: 10 new words with 5 new
// articles each, finished at the start call.
mivor::test::FakeResponse missAnswer(std::int64_t n, std::string& content) {
    FakeJson byWord = FakeJson::object();
    content.clear();
    for (int k = 0; k < kWords; ++k) {
        const std::string word = "new" + std::to_string(n) + "x" + std::to_string(k);
        content += word + " ";
        FakeJson list = FakeJson::array();
        for (int j = 0; j < kArticlesPerWord; ++j) {
            list.push_back(FakeJson{
                {"articleUuid", word + "-" + std::to_string(j)},
                {"title", word},
                {"body",
                 bodyOf(static_cast<std::size_t>(n * kArticles + k * kArticlesPerWord + j)).text}});
        }
        byWord[word] = FakeJson{{"articles", std::move(list)}};
    }
    const FakeJson task{{"taskId", "bench-" + std::to_string(n)},
                        {"status", "TASK_STATUS_SUCCESS"},
                        {"lookupResponse", {{"dictionaryUuid", kDict}, {"articles", byWord}}}};
    return mivor::test::FakeResponse::json(200, task);
}

void BM_DictLookupMiss(benchmark::State& state) {
    Setup setup;
    std::int64_t n = 0;
    std::string content;
    for (auto _ : state) {
        state.PauseTiming();
        setup.service().addFault(
            mivor::test::Endpoint::DictLookup,
            mivor::test::EndpointFault{.response = missAnswer(n, content), .times = 1});
        const DictLookupInput input{kDict, content, true};
        state.ResumeTiming();
        auto output = setup.loop().run(setup.dict().lookup(input));
        if (output.failureMessage || output.articlesByWord.size() != kWords) {
            state.SkipWithError(output.failureMessage.value_or("incomplete answer").c_str());
            break;
        }
        benchmark::DoNotOptimize(output);
        ++n;
    }
    const std::int64_t rows = setup.database()
                                  .connection()
                                  .selectFirst("SELECT COUNT(*) AS n FROM dict_article_cache")
                                  ->integer("n");
    state.counters["table_rows"] = static_cast<double>(rows);
    state.counters["per_article"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kArticles),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DictLookupMiss)->Unit(benchmark::kMillisecond);

void BM_CompressZstd50(benchmark::State& state) {
    bodies();
    std::int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kArticles; ++i) {
            auto frame = mivor::app::compressZstd(bodyOf(static_cast<std::size_t>(n++)).text);
            benchmark::DoNotOptimize(frame);
        }
    }
    state.counters["per_article"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kArticles),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompressZstd50)->Unit(benchmark::kMillisecond);

// A grep response whose binary form is just under the 1 MiB grep budget:
// dictionary-like lines, each matched once, ten lines an article.
mivor::dict::v1::GrepResponse bigGrepResponse() {
    std::mt19937 random(7);
    mivor::dict::v1::GrepResponse response;
    response.set_dictionary_uuid(kDict);
    response.set_query("house");
    for (int a = 0; response.ByteSizeLong() < kGrepBytes; ++a) {
        auto& article = *response.add_grep_articles();
        article.set_article_uuid("grep-" + std::to_string(a));
        article.set_title(kVocabulary[random() % kVocabulary.size()] + " " + std::to_string(a));
        for (int l = 0; l < 10; ++l) {
            std::string text = std::to_string(l + 1) + ". house";
            for (int w = 0; w < 10; ++w) {
                text += " " + kVocabulary[random() % kVocabulary.size()];
            }
            auto& line = *article.add_grep_matched_lines();
            line.set_line_number(static_cast<std::uint32_t>(l));
            line.set_line_text(text);
            auto& match = *line.add_grep_matches();
            match.set_start(static_cast<std::uint32_t>(text.find("house")));
            match.set_end(match.start() + 5);
        }
    }
    return response;
}

void storeBigGrep(Setup& setup) {
    DictCacheEntries(setup.database()).putGrep(bigGrepResponse(), kDict, "house", kNowMillis);
}

void BM_DictGrepHit(benchmark::State& state) {
    Setup setup;
    storeBigGrep(setup);
    const DictGrepInput input{kDict, "house", false};
    for (auto _ : state) {
        auto output = setup.loop().run(setup.dict().grep(input));
        if (output.failureMessage || output.response.grep_articles().empty()) {
            state.SkipWithError("not answered from the cache");
            break;
        }
        benchmark::DoNotOptimize(output);
    }
    if (setup.service().requestCount(mivor::test::Endpoint::DictGrep) != 0) {
        state.SkipWithError("the service was asked");
    }
}
BENCHMARK(BM_DictGrepHit)->Unit(benchmark::kMillisecond);

void BM_GrepDecompressAndParse(benchmark::State& state) {
    Setup setup;
    storeBigGrep(setup);
    const Bytes blob = setup.database()
                           .connection()
                           .selectFirst("SELECT compressed_result FROM dict_grep_cache")
                           ->blob("compressed_result");
    std::size_t encodedBytes = 0;
    for (auto _ : state) {
        const Bytes encoded = mivor::app::decompressZstd(blob);
        auto response = mivor::proto::readBinary<mivor::dict::v1::GrepResponse>(
            std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
        encodedBytes = encoded.size();
        benchmark::DoNotOptimize(response);
    }
    state.counters["encoded_bytes"] = static_cast<double>(encodedBytes);
    state.counters["frame_bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_GrepDecompressAndParse)->Unit(benchmark::kMillisecond);

// --- Storing one look-up answer -------------------------------------------------

constexpr std::size_t kSmallBodyBytes = 512;
// The stored rows' access time: later than every row of the setup, so the
// bare inserts can be taken out again.
constexpr std::int64_t kStoreMillis = kNowMillis + 1;

const std::string& smallBody(std::size_t n) {
    static const std::vector<std::string> made = [] {
        std::mt19937 random(20251215);
        std::vector<std::string> result;
        for (int i = 0; i < kBodyPool; ++i) {
            result.push_back(articleText(random, kSmallBodyBytes));
        }
        return result;
    }();
    return made[n % made.size()];
}

// The answer of iteration n: `words` new words with one article each.
mivor::app::ArticlesByKey lookupAnswer(std::int64_t n, std::int64_t words) {
    mivor::app::ArticlesByKey answer;
    for (std::int64_t k = 0; k < words; ++k) {
        const std::string word = "store" + std::to_string(n) + "x" + std::to_string(k);
        mivor::dict::v1::ArticleList list;
        mivor::dict::v1::Article& article = *list.add_articles();
        article.set_article_uuid(word + "-0");
        article.set_title(word);
        article.set_body(smallBody(static_cast<std::size_t>(n * words + k)));
        answer.emplace_back(word, std::move(list));
    }
    return answer;
}

// The words of the answers the three store benchmarks compare.
void answerSizes(benchmark::internal::Benchmark* run) {
    run->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}

void BM_DictStoreLookupAnswer(benchmark::State& state) {
    Setup setup;
    DictCacheEntries entries(setup.database());
    std::int64_t n = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const mivor::app::ArticlesByKey answer = lookupAnswer(n++, state.range(0));
        state.ResumeTiming();
        entries.storeAnswer(answer, kDict, kStoreMillis, DictCacheEntries::LookupEntries::Write,
                            [&failed](const std::string&) { failed = true; });
    }
    if (failed) {
        state.SkipWithError("a write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictStoreLookupAnswer)->Apply(answerSizes);

// The same rows inserted in one transaction without any upkeep, then taken
// out again untimed.
void BM_DictBareInsertLookupAnswer(benchmark::State& state) {
    Setup setup;
    auto& connection = setup.database().connection();
    std::int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const mivor::app::ArticlesByKey answer = lookupAnswer(n++, state.range(0));
        state.ResumeTiming();
        mivor::core::ZstdFrameEncoder frames(mivor::app::kDictCompressionLevel);
        setup.database().transaction([&] {
            for (const auto& [word, list] : answer) {
                for (const mivor::dict::v1::Article& article : list.articles()) {
                    connection.execute(
                        "INSERT INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
                        "compressed_body, uncompressed_size, expires_at, last_accessed_at) "
                        "VALUES (?, ?, ?, ?, ?, NULL, ?)",
                        mivor::db::moveParams(
                            kDict, article.article_uuid(), article.title(),
                            frames.convert(std::span(
                                reinterpret_cast<const std::uint8_t*>(article.body().data()),
                                article.body().size())),
                            static_cast<std::int64_t>(article.body().size()), kStoreMillis));
                }
                mivor::dict::v1::ArticleList withoutBodies = list;
                for (mivor::dict::v1::Article& article : *withoutBodies.mutable_articles()) {
                    article.set_body("");
                }
                const std::string encoded = mivor::proto::writeBinary(withoutBodies);
                connection.execute(
                    "INSERT INTO dict_lookup_cache (dictionary_uuid, queried_word, "
                    "serialised_articles, last_accessed_at) VALUES (?, ?, ?, ?)",
                    mivor::db::moveParams(kDict, word, Bytes(encoded.begin(), encoded.end()),
                                          kStoreMillis));
            }
        });
        state.PauseTiming();
        connection.execute("DELETE FROM dict_article_cache WHERE last_accessed_at = ?",
                           {kStoreMillis});
        connection.execute("DELETE FROM dict_lookup_cache WHERE last_accessed_at = ?",
                           {kStoreMillis});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictBareInsertLookupAnswer)->Apply(answerSizes);

// The same answer stored entry by entry, each store with its own upkeep and
// commit.
void BM_DictStoreLookupAnswerPerEntry(benchmark::State& state) {
    Setup setup;
    auto& articles = setup.database().dictArticleCacheDao();
    DictCacheEntries entries(setup.database());
    std::int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const mivor::app::ArticlesByKey answer = lookupAnswer(n++, state.range(0));
        state.ResumeTiming();
        for (const auto& [word, list] : answer) {
            for (const mivor::dict::v1::Article& article : list.articles()) {
                articles.putArticle(kDict, article.article_uuid(), article.title(),
                                    mivor::app::compressZstd(article.body()),
                                    static_cast<std::int64_t>(article.body().size()), std::nullopt,
                                    kStoreMillis);
            }
            entries.putLookup(list, kDict, word, kStoreMillis);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictStoreLookupAnswerPerEntry)->Apply(answerSizes);

// --- An answer of words never asked -------------------------------------------------

// One task answer holding "house" (asked) after `unasked` words w1, w2, ...
// that were not, each with one small article.
mivor::test::FakeResponse unaskedWordsAnswer(std::int64_t unasked) {
    FakeJson byWord = FakeJson::object();
    for (std::int64_t k = 1; k <= unasked + 1; ++k) {
        const std::string word = k <= unasked ? "w" + std::to_string(k) : "house";
        FakeJson list = FakeJson::array();
        list.push_back(FakeJson{{"articleUuid", word + "-0"}, {"title", word}, {"body", word}});
        byWord[word] = FakeJson{{"articles", std::move(list)}};
    }
    const FakeJson task{{"taskId", "bench-unasked"},
                        {"status", "TASK_STATUS_SUCCESS"},
                        {"lookupResponse", {{"dictionaryUuid", kDict}, {"articles", byWord}}}};
    return mivor::test::FakeResponse::json(200, task);
}

void BM_DictLookupUnaskedWords(benchmark::State& state) {
    Setup setup;
    const mivor::test::FakeResponse answer = unaskedWordsAnswer(state.range(0));
    const DictLookupInput input{kDict, "house", true};
    for (auto _ : state) {
        state.PauseTiming();
        setup.database().connection().execute("DELETE FROM dict_lookup_cache");
        setup.service().addFault(mivor::test::Endpoint::DictLookup,
                                 mivor::test::EndpointFault{.response = answer, .times = 1});
        state.ResumeTiming();
        auto output = setup.loop().run(setup.dict().lookup(input));
        if (output.failureMessage || output.articlesByWord.size() != 1) {
            state.SkipWithError(output.failureMessage.value_or("not one word").c_str());
            break;
        }
        benchmark::DoNotOptimize(output);
    }
    state.counters["answer_bytes"] = static_cast<double>(answer.body.size());
}
BENCHMARK(BM_DictLookupUnaskedWords)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
