// The dictionary use cases against the local fake service and a real database
// file: what is answered from the caches, what is asked and in which order,
// what a failed task, a failed write or a damaged entry does.

#include "application/usecases/dict_cache_entries.h"
#include "application/usecases/dict_codec.h"
#include "application/usecases/grep_match_groups.h"
#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"
#include "database/sqlite_exception.h"
#include "dict_service_fixture.h"
#include "protocol/messages/dict_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using app::ArticlesByKey;
using app::DictGrepInput;
using app::DictGrepOutput;
using app::DictLookupByUuidInput;
using app::DictLookupByUuidOutput;
using app::DictLookupInput;
using app::DictLookupOutput;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// Every helper and every article added below uses this one dictionary.
constexpr const char* kDict = FakeDictionary::kDictionaryUuid;

// "word: uuid title |body|" per article, "word: -" for a word without any.
std::vector<std::string> summary(const ArticlesByKey& entries) {
    std::vector<std::string> lines;
    for (const auto& [word, list] : entries) {
        // A word with an empty list still gets one line, so a cached "no articles" answer shows up
        // in comparisons.
        if (list.articles().empty()) {
            lines.push_back(word + ": -");
        }
        for (const auto& article : list.articles()) {
            lines.push_back(word + ": " + article.article_uuid() + " " + article.title() + " |" +
                            article.body() + "|");
        }
    }
    return lines;
}

// Each test starts with an empty fake dictionary whose long tasks finish after a single poll. The
// helpers wrap use-case calls in run() or onLoop() so that they reach the database on the loop
// thread.
class DictUseCasesTest : public DictServiceFixture {
protected:
    DictUseCasesTest() {
        service().dictionary().clearArticles();
        service().dictionary().setLongTaskKnobs(LongTaskKnobs{.pollsUntilDone = 1});
    }

    void addArticle(const std::string& uuid, const std::string& title, const std::string& body,
                    std::optional<std::string> expiresAt = std::nullopt) {
        // The expiry field is written only when one is given, so articles added without it carry
        // no expiry at all.
        FakeJson article{{"articleUuid", uuid}, {"title", title}, {"body", body}};
        if (expiresAt) {
            article["expiresAt"] = *expiresAt;
        }
        service().dictionary().addArticle(kDict, std::move(article));
    }

    DictLookupOutput lookup(const std::string& content, bool split = true) {
        const DictLookupInput input{kDict, content, split};
        // lookup() yields an awaitable and so goes through run(). The cache-only call below
        // returns a plain value and goes through onLoop().
        return run([this, input] { return dict().lookup(input); });
    }

    DictLookupOutput lookupCacheOnly(const std::string& content) {
        const DictLookupInput input{kDict, content, true};
        return onLoop([this, input] { return dictCache().lookupCacheOnly(input); });
    }

    DictLookupByUuidOutput lookupByUuid(const std::string& articleUuid) {
        const DictLookupByUuidInput input{kDict, articleUuid};
        return run([this, input] { return dict().lookupByUuid(input); });
    }

    DictGrepOutput grep(const std::string& query) {
        const DictGrepInput input{kDict, query, true};
        return run([this, input] { return dict().grep(input); });
    }

    // The queries of every lookup task started, in order.
    std::vector<std::vector<std::string>> lookupQueries() {
        std::vector<std::vector<std::string>> sent;
        // Each start request of a look-up task gives one entry, in send order, so a look-up
        // answered wholly from the cache adds none.
        for (const FakeRequest& request : service().requestsTo(Endpoint::DictLookup)) {
            const FakeJson body = parseJsonObject(request.body);
            // A body without "queries" gives an empty list instead of throwing.
            sent.push_back(body.value("queries", std::vector<std::string>{}));
        }
        return sent;
    }

    std::int64_t count(const std::string& sql, db::SqlParams params = {}) {
        return onLoop([this, sql, params] {
            // The query must produce one row whose value is named n.
            return database().connection().selectFirst(sql, params)->integer("n");
        });
    }

    void execute(const std::string& sql, db::SqlParams params = {}) {
        onLoop([this, sql, params] { database().connection().execute(sql, params); });
    }

    std::int64_t lookupRows(const std::string& word) {
        // Gives 1 when the word's look-up entry is cached and 0 when it is not.
        return count("SELECT COUNT(*) AS n FROM dict_lookup_cache WHERE queried_word = ?", {word});
    }

    // Stores `answer` as the use cases store one; returns the warnings.
    std::vector<std::string> storeAnswer(const ArticlesByKey& answer, std::int64_t now,
                                         app::DictCacheEntries::LookupEntries lookups =
                                             app::DictCacheEntries::LookupEntries::Write) {
        // `answer` is captured by reference; this relies on onLoop waiting for the lambda before
        // returning.
        return onLoop([this, &answer, now, lookups] {
            std::vector<std::string> warnings;
            // Warnings go to a local list instead of the logger, so each test can compare the
            // exact list returned by one store.
            app::DictCacheEntries(database())
                .storeAnswer(answer, kDict, now, lookups,
                             [&warnings](const std::string& text) { warnings.push_back(text); });
            return warnings;
        });
    }

    // The ids of the cached articles, sorted.
    std::vector<std::string> cachedArticleUuids() {
        return onLoop([this] {
            std::vector<std::string> uuids;
            // Sorting by id makes the result independent of the order in which the rows were
            // written.
            for (const auto& row : database().connection().select(
                     "SELECT article_uuid FROM dict_article_cache ORDER BY article_uuid")) {
                uuids.push_back(row.text("article_uuid"));
            }
            return uuids;
        });
    }
};

// --- Look-up ------------------------------------------------------------------

TEST_F(DictUseCasesTest, FullyCachedPhraseNeedsNoRequestAndRestoresEveryBody) {
    addArticle("a-1", "alpha", "first\nalpha body ü");
    addArticle("a-2", "Alpha", "second alpha body");
    // A 300 000-byte body checks that long bodies come back whole from the compressed cache.
    addArticle("b-1", "beta", std::string(300'000, 'b'));
    const DictLookupOutput fetched = lookup("alpha, beta!");
    ASSERT_EQ(fetched.failureMessage, std::nullopt);
    // Only requests made by the second look-up are counted.
    service().clearRequests();

    // The same content splits again into "alpha" and "beta", and both are already cached.
    const DictLookupOutput cached = lookup("alpha, beta!");

    EXPECT_THAT(service().requests(), IsEmpty());
    EXPECT_EQ(cached.failureMessage, std::nullopt);
    // The cached answer must match the fetched one line for line, including the two "alpha"
    // articles whose titles differ only in case.
    EXPECT_EQ(summary(cached.articlesByWord), summary(fetched.articlesByWord));
    EXPECT_THAT(summary(cached.articlesByWord),
                ElementsAre("alpha: a-1 alpha |first\nalpha body ü|",
                            "alpha: a-2 Alpha |second alpha body|",
                            "beta: b-1 beta |" + std::string(300'000, 'b') + "|"));
}

TEST_F(DictUseCasesTest, EvictedArticleIsFetchedWithTheOtherMissingWordsInOneRequest) {
    addArticle("a-1", "alpha", "alpha one");
    addArticle("a-2", "alpha", "alpha two");
    addArticle("b-1", "beta", "beta one");
    addArticle("g-1", "gamma", "gamma one");
    lookup("alpha beta");
    // The look-up entry for "alpha" still lists a-2, but its article is gone, so the entry can no
    // longer be answered in full.
    execute("DELETE FROM dict_article_cache WHERE article_uuid = 'a-2'");
    service().clearRequests();

    // The cache alone leaves the incomplete word out and keeps its entry.
    EXPECT_THAT(summary(lookupCacheOnly("alpha beta gamma").articlesByWord),
                ElementsAre("beta: b-1 beta |beta one|"));
    // The incomplete entry is kept, not deleted, when the cache alone cannot answer it.
    EXPECT_EQ(lookupRows("alpha"), 1);
    EXPECT_THAT(service().requests(), IsEmpty());

    // The clock counts microseconds, so this is 5 s; the step makes the new access time differ
    // from the one written by the first look-up.
    clock().advance(5'000'000);
    // The operation's one reading of the clock, before the poller's pauses.
    const std::int64_t startMillis = nowMillis();
    // "beta" is answered from the cache; only the two words the cache could not answer go to the
    // service, together.
    const DictLookupOutput output = lookup("alpha beta gamma");

    EXPECT_THAT(lookupQueries(), ElementsAre(ElementsAre("alpha", "gamma")));
    // The cached word comes first and the fetched words follow in their answer order, with both
    // "alpha" articles restored.
    EXPECT_THAT(summary(output.articlesByWord),
                ElementsAre("beta: b-1 beta |beta one|", "alpha: a-1 alpha |alpha one|",
                            "alpha: a-2 alpha |alpha two|", "gamma: g-1 gamma |gamma one|"));
    // The refreshed entry's access time is the clock reading taken before the poller's pauses
    // moved virtual time on.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_lookup_cache WHERE queried_word = 'alpha' "
                    "AND last_accessed_at = ?",
                    {startMillis}),
              1);
    // After the fetch, all four articles can be answered by the cache alone.
    EXPECT_EQ(summary(lookupCacheOnly("alpha beta gamma").articlesByWord).size(), 4u);
}

TEST_F(DictUseCasesTest, CachedWordWithoutArticlesIsAnsweredFromTheCache) {
    // A word the service has no article for is cached as an empty answer, and the second look-up
    // uses that entry.
    EXPECT_THAT(summary(lookup("nothing").articlesByWord), ElementsAre("nothing: -"));
    service().clearRequests();

    EXPECT_THAT(summary(lookup("nothing").articlesByWord), ElementsAre("nothing: -"));
    EXPECT_THAT(service().requests(), IsEmpty());
}

TEST_F(DictUseCasesTest, AnswerKeepsTheOrderInWhichTheServiceWroteItsMap) {
    // The fake writes its map in query order: {"zeta":…, "yankee":…, …}.
    for (const char* word : {"zeta", "yankee", "xray", "alpha", "bravo"}) {
        // Each word gets one article whose id is "id-" plus the word and whose title and body are
        // the word.
        addArticle(std::string("id-") + word, word, word);
    }
    // Five words in non-alphabetical order show that the answer is not re-sorted by key.
    const DictLookupOutput output = lookup("zeta yankee xray alpha bravo");

    EXPECT_THAT(summary(output.articlesByWord),
                ElementsAre("zeta: id-zeta zeta |zeta|", "yankee: id-yankee yankee |yankee|",
                            "xray: id-xray xray |xray|", "alpha: id-alpha alpha |alpha|",
                            "bravo: id-bravo bravo |bravo|"));
}

struct WordsCase {
    const char* name;
    const char* content;
    bool split;
    // None: no request at all.
    std::optional<std::vector<std::string>> queries;
    // gtest prints a row by its name, so failures name the case.
    friend void PrintTo(const WordsCase& row, std::ostream* os) { *os << row.name; }
};

class LookupWordsTest : public DictUseCasesTest, public testing::WithParamInterface<WordsCase> {};

TEST_P(LookupWordsTest, AsksForTheWordsOfTheContent) {
    const DictLookupOutput output = lookup(GetParam().content, GetParam().split);

    EXPECT_EQ(output.failureMessage, std::nullopt);
    // With no words, the result is empty and no task is started.
    if (!GetParam().queries) {
        EXPECT_THAT(service().requests(), IsEmpty());
        EXPECT_THAT(output.articlesByWord, IsEmpty());
        return;
    }
    // Exactly one task is expected, with exactly these queries.
    EXPECT_THAT(lookupQueries(), ElementsAre(*GetParam().queries));
    std::vector<std::string> words;
    for (const auto& entry : output.articlesByWord) {
        // The answer's keys must be the queries, in the same order.
        words.push_back(entry.first);
    }
    EXPECT_EQ(words, *GetParam().queries);
}

// Splitting drops punctuation and repeats while keeping case, so "the cat, the Cat" asks for three
// words. Unsplit content is sent as it stands, spaces and commas included. Empty content asks
// nothing when split, but is sent as one empty query when unsplit.
INSTANTIATE_TEST_SUITE_P(
    Content, LookupWordsTest,
    testing::Values(WordsCase{"PunctuationOnly", " ,.! -- ", true, std::nullopt},
                    WordsCase{"EmptySplit", "", true, std::nullopt},
                    WordsCase{"DistinctKeys", "the cat, the Cat", true,
                              std::vector<std::string>{"the", "cat", "Cat"}},
                    WordsCase{"WholeContentUnsplit", " the cat, ", false,
                              std::vector<std::string>{" the cat, "}},
                    WordsCase{"EmptyUnsplit", "", false, std::vector<std::string>{""}}),
    [](const testing::TestParamInfo<WordsCase>& row) { return std::string(row.param.name); });

// --- Answers beyond the words asked ---------------------------------------------

struct AnswerSizeCase {
    const char* name;
    std::vector<std::string> asked;
    // Words the answer holds besides the asked ones (one article each),
    // written before them.
    int unasked;
    // Each answered word, asked or not, gets this many articles.
    int articlesPerWord;
};

void PrintTo(const AnswerSizeCase& row, std::ostream* out) {
    *out << row.name;
}

class LookupAnswerSizeTest : public DictUseCasesTest,
                             public testing::WithParamInterface<AnswerSizeCase> {
protected:
    // A task finished at its start call, answering every word with its own
    // small articles.
    static FakeResponse answerWith(const std::vector<std::string>& words, int articlesPerWord) {
        // Article ids are the word, a dash and the index, such as "house-0", so each test can find
        // a given word's first article.
        FakeJson byWord = FakeJson::object();
        for (const std::string& word : words) {
            FakeJson list = FakeJson::array();
            for (int j = 0; j < articlesPerWord; ++j) {
                list.push_back(FakeJson{{"articleUuid", word + "-" + std::to_string(j)},
                                        {"title", word},
                                        {"body", "body of " + word}});
            }
            byWord[word] = FakeJson{{"articles", std::move(list)}};
        }
        // The task is reported as successful in the start response itself, so no poll is needed.
        return FakeResponse::json(
            200, FakeJson{{"taskId", "t-1"},
                          {"status", "TASK_STATUS_SUCCESS"},
                          {"lookupResponse", {{"dictionaryUuid", kDict}, {"articles", byWord}}}});
    }

    // The statements the store runs for one look-up of the asked words that
    // the fake answers with `answer`.
    std::vector<std::string> tracedLookup(FakeResponse answer, DictLookupOutput& output) {
        // A one-time fault replaces the fake's own answer for this start call only.
        service().addFault(Endpoint::DictLookup,
                           EndpointFault{.response = std::move(answer), .times = 1});
        std::string content;
        // Words are joined with trailing spaces, and splitting yields them back in the same order.
        for (const std::string& word : GetParam().asked) {
            content += word + " ";
        }
        // The hook is stored in the database and writes from the loop thread; the shared vector
        // stays alive however long the hook does.
        auto statements = std::make_shared<std::vector<std::string>>();
        onLoop([this, statements] {
            database().setTraceHook(
                [statements](std::string_view sql) { statements->emplace_back(sql); });
        });
        output = lookup(content);
        // The hook is cleared before the statements are read, so later helper queries are not
        // recorded.
        onLoop([this] { database().setTraceHook({}); });
        return *statements;
    }
};

TEST_P(LookupAnswerSizeTest, KeepsOnlyTheAskedWordsAndStoresThemWithOneCommit) {
    const AnswerSizeCase& row = GetParam();
    std::vector<std::string> answered;
    // The unasked words w1 … wN are put ahead of the asked ones in the answer.
    for (int i = 1; i <= row.unasked; ++i) {
        answered.push_back("w" + std::to_string(i));
    }
    answered.insert(answered.end(), row.asked.begin(), row.asked.end());

    // What an answer of exactly the asked words costs, on empty caches alike.
    DictLookupOutput reference;
    // The reference run answers only the asked words; clearing the caches afterwards makes the
    // second run start from the same empty state.
    const std::vector<std::string> referenceStatements =
        tracedLookup(answerWith(row.asked, row.articlesPerWord), reference);
    ASSERT_EQ(reference.failureMessage, std::nullopt);
    execute("DELETE FROM dict_lookup_cache");
    execute("DELETE FROM dict_article_cache");
    // Logs from the reference run are discarded so that only the second run's warnings are
    // checked.
    clearLogged();

    DictLookupOutput output;
    const std::vector<std::string> statements =
        tracedLookup(answerWith(answered, row.articlesPerWord), output);

    ASSERT_EQ(output.failureMessage, std::nullopt);
    std::vector<std::string> returned;
    for (const auto& [word, list] : output.articlesByWord) {
        returned.push_back(word);
        EXPECT_EQ(list.articles_size(), row.articlesPerWord) << word;
    }
    // Only the asked words come back, in asked order, each with all of its articles.
    EXPECT_EQ(returned, row.asked);
    std::vector<std::string> storedWords;
    // Ordering by rowid lists the rows in insertion order.
    for (const db::ResultRow& stored : onLoop([this] {
             return database().connection().select(
                 "SELECT queried_word FROM dict_lookup_cache ORDER BY rowid");
         })) {
        storedWords.push_back(stored.text("queried_word"));
    }
    EXPECT_EQ(storedWords, row.asked);
    // For example, three words with 1 000 articles each give 3 000 articles, and the table holds
    // the smaller of 3 000 and the row limit.
    const std::int64_t articles = static_cast<std::int64_t>(row.asked.size()) * row.articlesPerWord;
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache"),
              std::min<std::int64_t>(articles, db::DictArticleCacheDao::kRowLimit));
    // The last words' articles are the ones a full table keeps.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache WHERE article_uuid = ?",
                    {row.asked.back() + "-0"}),
              1);

    // Dropping unasked words adds no SQL: the statements equal those of an answer that held only
    // the asked words.
    EXPECT_EQ(statements, referenceStatements);
    // All of an answer's writes share a single transaction: one BEGIN and one COMMIT.
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.starts_with("BEGIN"); }),
              1);
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.starts_with("COMMIT"); }),
              1);

    // One warning reports how many words were dropped, for example "dropped 9999 words that were
    // not asked".
    const auto warnings = logged("backend", core::LogLevel::warning);
    if (row.unasked == 0) {
        EXPECT_THAT(warnings, IsEmpty());
    } else {
        EXPECT_THAT(warnings,
                    ElementsAre(std::string("dict lookup answer for ") + kDict + ": dropped " +
                                std::to_string(row.unasked) + " words that were not asked"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookupAnswerSizeTest,
    testing::Values(AnswerSizeCase{"OneAskedOneAnswered", {"house"}, 0, 1},
                    AnswerSizeCase{"OneAskedTenThousandAnswered", {"house"}, 9'999, 1},
                    AnswerSizeCase{
                        "ThreeAskedAThousandArticlesEach", {"alpha", "beta", "gamma"}, 0, 1'000}),
    [](const testing::TestParamInfo<AnswerSizeCase>& row) { return std::string(row.param.name); });

// --- What a look-up by UUID keeps of the service's answer ------------------------

// The lists of an answer in the order the service writes them: each key with
// its articles as (article id, body).
using AnswerLists =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// `count` lists <prefix>0 … of one article each, <prefix>-0 …
AnswerLists othersOf(const std::string& prefix, int count) {
    // For example, othersOf("before", 2) gives keys before0 and before1, with article ids before-0
    // and before-1.
    AnswerLists lists;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        lists.push_back({id, {{prefix + "-" + std::to_string(i), "body of " + id}}});
    }
    return lists;
}

AnswerLists joined(std::vector<AnswerLists> parts) {
    // The parts are appended in the order given, so the position of the asked article in the
    // answer is set by the argument order.
    AnswerLists lists;
    for (AnswerLists& part : parts) {
        lists.insert(lists.end(), part.begin(), part.end());
    }
    return lists;
}

struct UuidAnswerCase {
    const char* name;
    // The answer to the look-up of "a-1".
    AnswerLists lists;
    // What the look-up returns (and alone stores), and how many it drops.
    std::vector<std::string> returned;
    // This is the uncompressed size of the stored body, for example 9 for "alpha one" and 10 for
    // "first copy".
    std::int64_t storedBytes;
    int dropped;
    friend void PrintTo(const UuidAnswerCase& row, std::ostream* os) { *os << row.name; }
};

class LookupByUuidAnswerTest : public DictUseCasesTest,
                               public testing::WithParamInterface<UuidAnswerCase> {};

// A look-up by UUID keeps only the article it asked for, under the service's
// key of the list holding it, whatever else the service sends: the cache's
// other rows stay, and the rest of the answer is dropped with one warning.
TEST_P(LookupByUuidAnswerTest, StoresAndReturnsOnlyTheAskedArticle) {
    const UuidAnswerCase& row = GetParam();
    // 500 existing rows show that storing the asked article removes none of the others.
    constexpr std::int64_t kCachedRows = 500;
    // The rows are named cached-1 … cached-500, last used 100 000 ms minus i before now, so each
    // one is older than anything stored by the look-up.
    execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO dict_article_cache (dictionary_uuid, article_uuid, title, compressed_body, "
        "uncompressed_size, expires_at, last_accessed_at) "
        "SELECT ?, 'cached-' || i, 't', x'00', 10, NULL, ? - 100000 + i FROM n",
        {kCachedRows, std::string(kDict), nowMillis()});
    FakeJson byKey = FakeJson::object();
    // Lists are added in row order, so the map carries them in the order the case describes.
    for (const auto& [key, articles] : row.lists) {
        FakeJson list = FakeJson::array();
        for (const auto& [uuid, body] : articles) {
            list.push_back(
                FakeJson{{"articleUuid", uuid}, {"title", "title " + uuid}, {"body", body}});
        }
        byKey[key] = FakeJson{{"articles", std::move(list)}};
    }
    FakeJson result{{"dictionaryUuid", kDict}, {"articles", std::move(byKey)}};
    // The start call answers at once with a finished task holding the built result.
    service().addFault(
        Endpoint::DictLookupUuid,
        EndpointFault{.response = FakeResponse::json(
                          200, FakeJson{{"taskId", "t-1"},
                                        {"status", "TASK_STATUS_SUCCESS"},
                                        {"lookupUuidResponse", {{"result", std::move(result)}}}}),
                      .times = 1});
    auto statements = std::make_shared<std::vector<std::string>>();
    onLoop([this, statements] {
        database().setTraceHook(
            [statements](std::string_view sql) { statements->emplace_back(sql); });
    });

    const DictLookupByUuidOutput output = lookupByUuid("a-1");
    onLoop([this] { database().setTraceHook({}); });

    ASSERT_EQ(output.failureMessage, std::nullopt);
    EXPECT_EQ(summary(output.articles), row.returned);
    // All 500 existing rows remain whatever the answer held.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache WHERE article_uuid LIKE "
                    "'cached-%'"),
              kCachedRows);
    if (row.returned.empty()) {
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache"), kCachedRows);
    } else {
        // Exactly one row is added, the asked article, stored with its own body size.
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache"), kCachedRows + 1);
        EXPECT_EQ(count("SELECT uncompressed_size AS n FROM dict_article_cache WHERE "
                        "article_uuid = 'a-1'"),
                  row.storedBytes);
    }
    // A look-up by id writes no look-up entries.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_lookup_cache"), 0);
    // When nothing is stored, no transaction is committed at all.
    EXPECT_EQ(std::count_if(statements->begin(), statements->end(),
                            [](const std::string& sql) { return sql.starts_with("COMMIT"); }),
              row.returned.empty() ? 0 : 1);
    const auto warnings = logged("backend", core::LogLevel::warning);
    if (row.dropped == 0) {
        EXPECT_THAT(warnings, IsEmpty());
    } else {
        // One warning counts every dropped article, for example 3 000 = 1 500 + a-2 + 1 499.
        EXPECT_THAT(warnings, ElementsAre(std::string("dict lookup-uuid answer for ") + kDict +
                                          "/a-1: dropped " + std::to_string(row.dropped) +
                                          " articles that were not asked"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookupByUuidAnswerTest,
    testing::Values(
        UuidAnswerCase{"TheAskedArticleAlone",
                       {{"alpha", {{"a-1", "alpha one"}}}},
                       {"alpha: a-1 title a-1 |alpha one|"},
                       9,
                       0},
        // 1 500 lists before it, one more article in its own list, 1 499
        // lists after it.
        UuidAnswerCase{"AmongThreeThousandOthers",
                       joined({othersOf("before", 1500),
                               {{"alpha", {{"a-2", "alpha two"}, {"a-1", "alpha one"}}}},
                               othersOf("after", 1499)}),
                       {"alpha: a-1 title a-1 |alpha one|"},
                       9,
                       3000},
        UuidAnswerCase{"WithoutTheAskedArticle",
                       {{"beta", {{"b-1", "beta"}}}, {"gamma", {{"g-1", "g"}, {"g-2", "g"}}}},
                       {},
                       0,
                       3},
        // The first copy in the service's order of the map, which is not the
        // order of its keys.
        UuidAnswerCase{"ListedTwice",
                       {{"zeta", {{"a-1", "first copy"}}},
                        {"alpha", {{"b-1", "beta"}, {"a-1", "second copy!"}}}},
                       {"zeta: a-1 title a-1 |first copy|"},
                       10,
                       2}),
    [](const testing::TestParamInfo<UuidAnswerCase>& row) { return std::string(row.param.name); });

TEST_F(DictUseCasesTest, DamagedCachedBodyEndsTheLookupAndLosesNothing) {
    addArticle("a-1", "alpha", "alpha one");
    // This first look-up caches the article with its compressed body.
    lookup("alpha");
    // The last content byte before the frame's checksum changed.
    onLoop([this] {
        db::Bytes frame = database()
                              .connection()
                              .selectFirst("SELECT compressed_body FROM dict_article_cache")
                              ->blob("compressed_body");
        // Flipping one bit of the stored frame makes decompression fail instead of returning a
        // changed body.
        frame[frame.size() - 5] ^= 0x01;
        database().connection().execute("UPDATE dict_article_cache SET compressed_body = ?",
                                        {frame});
    });
    service().clearRequests();

    // A damaged body makes the look-up throw rather than report a failure message.
    try {
        lookup("alpha");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& failure) {
        EXPECT_THAT(failure.what(), StartsWith("ZstdError: "));
    }
    // The error does not cause a new request to the service.
    EXPECT_THAT(service().requests(), IsEmpty());
    // Both the look-up entry and the damaged article row remain.
    EXPECT_EQ(lookupRows("alpha"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache"), 1);
}

// --- Failed cache writes --------------------------------------------------------

struct WriteFailureCase {
    const char* name;
    const char* table;
    // The warning's start; it ends with the database's failure.
    const char* warning;
    friend void PrintTo(const WriteFailureCase& row, std::ostream* os) { *os << row.name; }
};

class CacheWriteFailureTest : public DictUseCasesTest,
                              public testing::WithParamInterface<WriteFailureCase> {};

TEST_P(CacheWriteFailureTest, IsLoggedAndTheAnswerStands) {
    addArticle("a-1", "alpha", "alpha one");
    // The trigger aborts every insert on the named table with the given message, so only that
    // table's writes fail.
    execute(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + GetParam().table +
            " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");

    // The grep runs after the look-up, so the article is already cached when it starts.
    const DictLookupOutput looked = lookup("alpha");
    const DictGrepOutput grepped = grep("alpha");

    // The failed write only produces a warning; the look-up and grep answers are still returned in
    // full.
    EXPECT_THAT(summary(looked.articlesByWord), ElementsAre("alpha: a-1 alpha |alpha one|"));
    EXPECT_EQ(grepped.response.grep_articles_size(), 1);
    const auto warnings = logged("backend", core::LogLevel::warning);
    // Across both operations, only the refused table's write logs a warning.
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the table and the key, and its text ends with the database's own message.
    EXPECT_THAT(warnings[0], StartsWith(GetParam().warning));
    EXPECT_THAT(warnings[0], HasSubstr("disk says no"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheWriteFailureTest,
    testing::Values(WriteFailureCase{"Article", "dict_article_cache",
                                     "dict_article_cache write failed for "
                                     "6f1c2b8e-9a4d-4c3b-8e7f-1a2b3c4d5e6f/a-1: "},
                    WriteFailureCase{"Lookup", "dict_lookup_cache",
                                     "dict_lookup_cache write failed for "
                                     "6f1c2b8e-9a4d-4c3b-8e7f-1a2b3c4d5e6f/alpha: "},
                    WriteFailureCase{"Grep", "dict_grep_cache",
                                     "dict_grep_cache write failed for "
                                     "6f1c2b8e-9a4d-4c3b-8e7f-1a2b3c4d5e6f/alpha: "}),
    [](const testing::TestParamInfo<WriteFailureCase>& row) {
        return std::string(row.param.name);
    });

// --- Failed tasks ---------------------------------------------------------------

enum class Operation { Lookup, LookupByUuid, Grep };
enum class TaskFault { FailedBoom, PollAnswers404, StartAnswers500 };

class DictTaskFailureTest : public DictUseCasesTest,
                            public testing::WithParamInterface<std::tuple<Operation, TaskFault>> {
protected:
    // Grep is handled after the switch, so every path through the function ends in a return.
    static Endpoint startOf(Operation operation) {
        switch (operation) {
            case Operation::Lookup:
                return Endpoint::DictLookup;
            case Operation::LookupByUuid:
                return Endpoint::DictLookupUuid;
            case Operation::Grep:
                break;
        }
        return Endpoint::DictGrep;
    }

    static Endpoint pollOf(Operation operation) {
        switch (operation) {
            case Operation::Lookup:
                return Endpoint::DictLookupPoll;
            case Operation::LookupByUuid:
                return Endpoint::DictLookupUuidPoll;
            case Operation::Grep:
                break;
        }
        return Endpoint::DictGrepPoll;
    }
};

TEST_P(DictTaskFailureTest, GivesThePollersTextAndNoArticles) {
    const auto [operation, fault] = GetParam();
    addArticle("a-1", "alpha", "alpha one");
    std::string expected;
    // Three kinds of failure: the task ends as failed with a message, a poll answers 404, or the
    // start call answers 500.
    switch (fault) {
        case TaskFault::FailedBoom:
            service().dictionary().setLongTaskKnobs(LongTaskKnobs{
                .pollsUntilDone = 1, .outcome = TaskOutcome::Failed, .errorMessage = "boom"});
            expected = "boom";
            break;
        case TaskFault::PollAnswers404:
            service().addFault(pollOf(operation),
                               EndpointFault{.response = FakeResponse::json(
                                                 404, FakeJson{{"detail", "Task not found"}})});
            // A 404 from the poll is reported as this fixed text rather than the service's detail.
            expected = "Task expired. Please try again.";
            break;
        case TaskFault::StartAnswers500:
            service().addFault(startOf(operation),
                               EndpointFault{.response = FakeResponse::text(500, "kaputt")});
            // A failed start call is reported as the status code followed by the response body.
            expected = "HTTP 500: kaputt";
            break;
    }

    switch (operation) {
        case Operation::Lookup: {
            const DictLookupOutput output = lookup("alpha");
            EXPECT_EQ(output.failureMessage, expected);
            EXPECT_THAT(output.articlesByWord, IsEmpty());
            break;
        }
        case Operation::LookupByUuid: {
            const DictLookupByUuidOutput output = lookupByUuid("a-1");
            EXPECT_EQ(output.failureMessage, expected);
            EXPECT_THAT(output.articles, IsEmpty());
            break;
        }
        case Operation::Grep: {
            const DictGrepOutput output = grep("alpha");
            EXPECT_EQ(output.failureMessage, expected);
            EXPECT_EQ(output.response.grep_articles_size(), 0);
            EXPECT_THAT(output.matchGroups, IsEmpty());
            EXPECT_THAT(output.articlesByTitle, IsEmpty());
            break;
        }
    }
    // A failed task leaves all three caches empty.
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM dict_lookup_cache) + "
                    "(SELECT COUNT(*) FROM dict_article_cache) + "
                    "(SELECT COUNT(*) FROM dict_grep_cache) AS n"),
              0);
}

std::string taskFailureRowName(
    const testing::TestParamInfo<std::tuple<Operation, TaskFault>>& row) {
    // The arrays are indexed by the enum values, so their names must stay in the enums'
    // declaration order.
    static const char* const kOperations[] = {"Lookup", "LookupByUuid", "Grep"};
    static const char* const kFaults[] = {"FailedBoom", "PollAnswers404", "StartAnswers500"};
    return std::string(kOperations[static_cast<int>(std::get<0>(row.param))]) +
           kFaults[static_cast<int>(std::get<1>(row.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictTaskFailureTest,
    testing::Combine(testing::Values(Operation::Lookup, Operation::LookupByUuid, Operation::Grep),
                     testing::Values(TaskFault::FailedBoom, TaskFault::PollAnswers404,
                                     TaskFault::StartAnswers500)),
    taskFailureRowName);

// --- Look-up by UUID ------------------------------------------------------------

TEST_F(DictUseCasesTest, ArticleByUuidIsStoredWithItsExpiryAndThenAnsweredFromTheCache) {
    // 2027-01-15T08:00:00Z = 1 800 000 000 s.
    addArticle("a-1", "alpha", "alpha one", "2027-01-15T08:00:00.123999999Z");
    // The expiry carries nanoseconds below the millisecond.
    const DictLookupByUuidOutput fetched = lookupByUuid("a-1");
    ASSERT_THAT(summary(fetched.articles), ElementsAre("alpha: a-1 alpha |alpha one|"));
    // The stored expiry is in milliseconds and truncated, not rounded: .123999999 s gives 123, not
    // 124.
    EXPECT_EQ(count("SELECT expires_at AS n FROM dict_article_cache WHERE article_uuid = 'a-1'"),
              1'800'000'000'123);
    service().clearRequests();

    // The second look-up is answered from the cache without any request.
    const DictLookupByUuidOutput cached = lookupByUuid("a-1");

    EXPECT_THAT(service().requests(), IsEmpty());
    ASSERT_THAT(summary(cached.articles), ElementsAre("alpha: a-1 alpha |alpha one|"));
    const auto& expiry = cached.articles[0].second.articles(0).expires_at();
    // The expiry read back from the cache is 123 000 000 nanoseconds; the lost part stays lost.
    EXPECT_EQ(expiry.seconds(), 1'800'000'000);
    EXPECT_EQ(expiry.nanos(), 123'000'000);
}

// --- The article cache's byte budget ---------------------------------------------

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kByteBudget = db::DictArticleCacheDao::kByteBudget;

struct SizedArticle {
    std::string uuid;
    // The size each article counts against the byte budget.
    std::int64_t bytes;
};

// `count` articles <prefix>0 … of `bytes` each.
std::vector<SizedArticle> articlesOf(const std::string& prefix, int count, std::int64_t bytes) {
    std::vector<SizedArticle> made;
    for (int i = 0; i < count; ++i) {
        made.push_back({prefix + std::to_string(i), bytes});
    }
    return made;
}

struct BudgetCase {
    const char* name;
    // Stored first, one store each, the earliest used first.
    std::vector<SizedArticle> cached;
    // Then one answer of one word per article, in this order.
    std::vector<SizedArticle> answer;
    // The answer's articles the table keeps, and how many of the cached ones.
    std::vector<std::string> answerKept;
    // Cached rows that survive, counted as those used before now.
    std::int64_t cachedKept;
    friend void PrintTo(const BudgetCase& row, std::ostream* os) { *os << row.name; }
};

class ArticleBudgetTest : public DictUseCasesTest,
                          public testing::WithParamInterface<BudgetCase> {};

// Each article of an answer is stored as a single store stores it: the
// largest rows already stored make room for it, and it is never evicted to
// make room for itself.
TEST_P(ArticleBudgetTest, EachArticleOfAnAnswerMakesRoomForItselfBeforeItsWrite) {
    const BudgetCase& row = GetParam();
    // All cached rows are last used at least 1 000 ms before now, earlier than any row the answer
    // writes.
    const std::int64_t before = nowMillis() - 1000;
    onLoop([this, &row, before] {
        // Access times count up from before - N, so the first listed row is the least recently
        // used.
        std::int64_t usedAt = before - static_cast<std::int64_t>(row.cached.size());
        for (const SizedArticle& article : row.cached) {
            // The stored blob is three bytes; only the size argument gives the row its weight
            // against the budget.
            database().dictArticleCacheDao().putArticle(kDict, article.uuid, article.uuid,
                                                        db::Bytes{1, 2, 3}, article.bytes,
                                                        std::nullopt, usedAt++);
        }
    });
    ArticlesByKey answer;
    for (const SizedArticle& article : row.answer) {
        dict::v1::ArticleList list;
        dict::v1::Article& entry = *list.add_articles();
        entry.set_article_uuid(article.uuid);
        entry.set_title(article.uuid);
        // Each body has exactly the article's byte count, so the length restored from the cache
        // can be compared.
        entry.set_body(std::string(static_cast<std::size_t>(article.bytes), 'x'));
        answer.emplace_back(article.uuid, std::move(list));
    }

    EXPECT_THAT(storeAnswer(answer, nowMillis()), IsEmpty());
    // Rows written by the answer carry now as their access time, so this counts only the cached
    // rows that survived.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM dict_article_cache WHERE last_accessed_at < ?",
                    {nowMillis()}),
              row.cachedKept);
    // A kept article answers its word from the cache, whole; the others are
    // asked for again.
    std::vector<std::string> kept;
    for (const SizedArticle& article : row.answer) {
        // Each word is its article's id, so a cache-only look-up shows whether that article was
        // kept.
        const DictLookupOutput cached = lookupCacheOnly(article.uuid);
        if (cached.articlesByWord.empty()) {
            continue;
        }
        kept.push_back(article.uuid);
        EXPECT_EQ(
            static_cast<std::int64_t>(cached.articlesByWord[0].second.articles(0).body().size()),
            article.bytes);
    }
    EXPECT_EQ(kept, row.answerKept);
}

INSTANTIATE_TEST_SUITE_P(Table, ArticleBudgetTest,
                         testing::Values(
                             // 10 + 12 MiB is 2 MiB over: two of the cached ones go.
                             BudgetCase{"TwelveMiBOverTenOfOneMiB",
                                        articlesOf("old", 10, kMiB),
                                        {{"big", 12 * kMiB}},
                                        {"big"},
                                        8},
                             BudgetCase{"ExactlyTheBudgetWithAnotherCached",
                                        {{"old", kMiB}},
                                        {{"exact", kByteBudget}},
                                        {"exact"},
                                        0},
                             // The 12 MiB article takes the place of two cached ones; the 1 MiB
                             // one after it then evicts the largest row, the 12 MiB one.
                             BudgetCase{"TwelveThenOneMiBOverTenOfOneMiB",
                                        articlesOf("old", 10, kMiB),
                                        {{"big", 12 * kMiB}, {"small", kMiB}},
                                        {"small"},
                                        8},
                             // Larger than the whole budget: the table is emptied for it.
                             BudgetCase{"BeyondTheBudget",
                                        articlesOf("old", 10, kMiB),
                                        {{"huge", kByteBudget + 1}},
                                        {"huge"},
                                        0},
                             BudgetCase{"BeyondTheBudgetThenASmallOne",
                                        articlesOf("old", 10, kMiB),
                                        {{"huge", kByteBudget + 1}, {"small", 1024}},
                                        {"small"},
                                        0}),
                         [](const testing::TestParamInfo<BudgetCase>& row) {
                             return std::string(row.param.name);
                         });

// Every store of an answer drops what has expired before its write: a
// cached row that has expired, and an article of the answer itself that the
// service sent already expired, once the next article is stored.
TEST_F(DictUseCasesTest, EveryStoreOfAnAnswerDropsWhatHasExpiredBeforeIt) {
    const std::int64_t now = nowMillis();
    onLoop([this, now] {
        // A cached row that expired 1 ms ago and was last used 10 ms ago.
        database().dictArticleCacheDao().putArticle(kDict, "stale", "stale", db::Bytes{1}, 1,
                                                    now - 1, now - 10);
    });
    ArticlesByKey answer;
    for (const auto& [uuid, expiresAt] : std::vector<std::pair<std::string, std::int64_t>>{
             {"first", now + 60'000}, {"gone", now - 1}, {"last", now + 60'000}}) {
        dict::v1::ArticleList list;
        dict::v1::Article& article = *list.add_articles();
        article.set_article_uuid(uuid);
        article.set_title(uuid);
        article.set_body(uuid + " body");
        *article.mutable_expires_at() = app::millisToTimestamp(expiresAt);
        answer.emplace_back(uuid, std::move(list));
    }

    // With look-up entries skipped, only article rows are written.
    EXPECT_THAT(storeAnswer(answer, now, app::DictCacheEntries::LookupEntries::Skip), IsEmpty());

    // Neither the expired cached row nor the expired article from the answer remains.
    EXPECT_THAT(cachedArticleUuids(), ElementsAre("first", "last"));
}

// An answer's stores read the table whole only once and keep its totals
// from then on; over generated caches and answers (rows expired, expiring at
// this very millisecond or not at all, near the row limit and the byte
// budget, answers that cross the budget several times, articles sent already
// expired, replaced, repeated or refused by the database) the table ends
// exactly as when every article is stored alone with its full upkeep.
TEST_F(DictUseCasesTest, AnAnswerLeavesTheRowsThatStoringEachArticleAloneLeaves) {
    struct Row {
        std::string uuid;
        std::int64_t bytes;
        std::optional<std::int64_t> expiresAt;
        std::int64_t usedAt;
    };
    const std::int64_t now = nowMillis();
    // A fixed seed makes every round repeat exactly; changing the order of any pick() call changes
    // every round after it.
    std::mt19937 random(20261216);
    const auto pick = [&random](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    // Four kinds of expiry, each equally likely: none, already past, exactly now, and later.
    const auto expiry = [&]() -> std::optional<std::int64_t> {
        switch (pick(0, 3)) {
            case 0:
                return std::nullopt;
            case 1:
                return now - pick(1, 5000);
            case 2:
                return now;
            default:
                return now + pick(1, 5000);
        }
    };
    // The snapshot holds every column the upkeep can change, sorted by id, so the two runs compare
    // row for row.
    const auto snapshot = [this] {
        return onLoop([this] {
            std::vector<
                std::tuple<std::string, std::int64_t, std::optional<std::int64_t>, std::int64_t>>
                rows;
            for (const auto& row : database().connection().select(
                     "SELECT article_uuid, uncompressed_size, expires_at, last_accessed_at "
                     "FROM dict_article_cache ORDER BY article_uuid")) {
                rows.emplace_back(row.text("article_uuid"), row.integer("uncompressed_size"),
                                  row.optionalInteger("expires_at"),
                                  row.integer("last_accessed_at"));
            }
            return rows;
        });
    };
    const auto fill = [this, now](const std::vector<Row>& cached, std::int64_t bulk) {
        onLoop([this, &cached, bulk, now] {
            // Each fill starts from an empty table, so both runs of a round begin from the same
            // rows.
            database().dictArticleCacheDao().clearAll();
            if (bulk > 0) {
                // Rows up to near the limit, old and small, in one statement.
                database().connection().execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
                    "compressed_body, uncompressed_size, expires_at, last_accessed_at) "
                    "SELECT ?, 'bulk-' || i, 't', x'00', 10, NULL, ? - 100000 + i FROM n",
                    {bulk, std::string(kDict), now});
            }
            for (const Row& row : cached) {
                database().dictArticleCacheDao().putArticle(kDict, row.uuid, row.uuid, db::Bytes{1},
                                                            row.bytes, row.expiresAt, row.usedAt);
            }
        });
    };
    // The database refuses some writes: such an answer is stored again one
    // savepoint an article.
    execute(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON dict_article_cache WHEN "
        "NEW.article_uuid LIKE 'fail%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The last rounds' answers cross the byte budget three times or more.
    constexpr int kRounds = 44;
    // Rounds 40 to 43 are the heavy ones.
    constexpr int kHeavyFrom = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool heavy = round >= kHeavyFrom;
        std::vector<Row> cached;
        const int cachedCount = pick(0, 12);
        for (int i = 0; i < cachedCount; ++i) {
            // Now and then rows of megabytes, so the answer meets the budget.
            const std::int64_t bytes = pick(0, 2) == 0 ? pick(1, 6) * kMiB : pick(1, 4000);
            cached.push_back(Row{"c" + std::to_string(i), bytes, expiry(), now - pick(1, 90000)});
        }
        // About one round in four adds 990 to 1 000 bulk rows.
        const std::int64_t bulk = pick(0, 3) == 0 ? pick(990, 1000) : 0;
        std::vector<Row> sent;
        const int sentCount = pick(1, 8);
        std::int64_t sentBytes = 0;
        // Heavy rounds keep adding articles until the answer totals at least three budgets; the
        // other rounds send 1 to 8.
        for (int i = 0; heavy ? sentBytes < 3 * kByteBudget : i < sentCount; ++i) {
            // Some replace a cached row or repeat one of the answer.
            std::string uuid = "a" + std::to_string(i);
            // Each condition draws only when reached, so how many numbers a round uses depends on
            // the earlier outcomes.
            if (pick(0, 4) == 0 && cachedCount > 0) {
                uuid = "c" + std::to_string(pick(0, cachedCount - 1));
            } else if (pick(0, 5) == 0 && i > 0) {
                uuid = "a" + std::to_string(pick(0, i - 1));
            } else if (pick(0, 9) == 0) {
                uuid = "fail" + std::to_string(i);
            }
            // Heavy rounds make five articles in six 1 to 3 MiB; light rounds make one in six that
            // size and the rest 1 to 3 000 bytes.
            const std::int64_t bytes = heavy == (pick(0, 5) != 0) ? pick(1, 3) * kMiB
                                                                   : pick(1, 3000);
            sentBytes += bytes;
            sent.push_back(Row{uuid, bytes, expiry(), now});
        }
        ArticlesByKey answer;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            dict::v1::ArticleList list;
            dict::v1::Article& article = *list.add_articles();
            article.set_article_uuid(sent[i].uuid);
            article.set_title(sent[i].uuid);
            article.set_body(std::string(static_cast<std::size_t>(sent[i].bytes), 'b'));
            if (sent[i].expiresAt) {
                *article.mutable_expires_at() = app::millisToTimestamp(*sent[i].expiresAt);
            }
            // Each article gets its own word w<i>, so repeated ids still arrive as separate lists.
            answer.emplace_back("w" + std::to_string(i), std::move(list));
        }

        // One warning is expected for each refused article, in the order sent, ending with the
        // trigger's message.
        std::vector<std::string> refused;
        for (const Row& row : sent) {
            if (row.uuid.starts_with("fail")) {
                refused.push_back("dict_article_cache write failed for " + std::string(kDict) +
                                  "/" + row.uuid + ": refused");
            }
        }

        // First run: the answer is stored as the use cases store it.
        fill(cached, bulk);
        ASSERT_EQ(storeAnswer(answer, now, app::DictCacheEntries::LookupEntries::Skip), refused);
        const auto together = snapshot();

        fill(cached, bulk);
        // Second run, from the same starting rows: each article is stored with its own putArticle
        // inside one transaction, and refused writes are skipped.
        onLoop([this, &sent, now] {
            database().transaction([&] {
                for (const Row& row : sent) {
                    try {
                        database().dictArticleCacheDao().putArticle(kDict, row.uuid, row.uuid,
                                                                    db::Bytes{1}, row.bytes,
                                                                    row.expiresAt, now);
                    } catch (const db::SqliteException&) {
                    }
                }
            });
        });
        // The final table must be identical after both runs.
        ASSERT_EQ(together, snapshot());
    }
}

// An article larger than the cache's whole budget is kept as a single store
// keeps it, emptying the table, until the next store's size step evicts it.
TEST_F(DictUseCasesTest, AnArticleBeyondTheByteBudgetIsCachedUntilTheNextStore) {
    const auto answerOf = [](const std::string& word, const std::string& uuid, std::string body) {
        dict::v1::ArticleList list;
        dict::v1::Article& article = *list.add_articles();
        article.set_article_uuid(uuid);
        article.set_title(word);
        article.set_body(std::move(body));
        return ArticlesByKey{{word, std::move(list)}};
    };
    const auto store = [this](const ArticlesByKey& answer) {
        return storeAnswer(answer, nowMillis());
    };
    // One byte more than the whole budget.
    const std::size_t hugeBytes = db::DictArticleCacheDao::kByteBudget + 1;
    // The older row exists so that the huge store can be seen to remove it.
    EXPECT_THAT(store(answerOf("older", "a-older", "older body")), IsEmpty());

    EXPECT_THAT(store(answerOf("huge", "a-huge", std::string(hugeBytes, 'h'))), IsEmpty());

    // The huge article alone remains.
    EXPECT_THAT(cachedArticleUuids(), ElementsAre("a-huge"));
    const DictLookupOutput cached = lookupCacheOnly("huge");
    ASSERT_EQ(cached.articlesByWord.size(), 1u);
    // The body comes back at full length from the cache.
    EXPECT_EQ(cached.articlesByWord[0].second.articles(0).body().size(), hugeBytes);

    // The next store evicts the huge article to make room, leaving only the new one.
    EXPECT_THAT(store(answerOf("next", "a-next", "next body")), IsEmpty());
    EXPECT_THAT(cachedArticleUuids(), ElementsAre("a-next"));
}

TEST(DictExpiryTest, TimestampToMillisecondsAndBackDropsTheSubMillisecondPart) {
    google::protobuf::Timestamp timestamp;
    timestamp.set_seconds(1'700'000'000);
    timestamp.set_nanos(123'999'999);

    // 123 999 999 ns is truncated to 123 ms.
    EXPECT_EQ(app::timestampToMillis(timestamp), 1'700'000'000'123);
    const google::protobuf::Timestamp back = app::millisToTimestamp(1'700'000'000'123);
    // Converting back gives exactly 123 000 000 nanoseconds.
    EXPECT_EQ(back.seconds(), 1'700'000'000);
    EXPECT_EQ(back.nanos(), 123'000'000);
}

// --- Grep -----------------------------------------------------------------------

TEST_F(DictUseCasesTest, GrepHitRestartsTheTimeToLive) {
    addArticle("h-1", "house", "house\nthe house is big");
    // Both articles contain the line "the house is big", so the grep answer has a group that they
    // share.
    addArticle("h-2", "home", "home\nthe house is big");
    const DictGrepOutput fetched = grep("house");
    ASSERT_EQ(fetched.failureMessage, std::nullopt);
    ASSERT_EQ(service().requestCount(Endpoint::DictGrep), 1);

    // The clock counts microseconds; each step is 6 days.
    clock().advance(6 * kMicrosPerDay);
    const DictGrepOutput sixDaysLater = grep("house");
    clock().advance(6 * kMicrosPerDay);
    const DictGrepOutput twelveDaysLater = grep("house");

    // Each hit restarts the time to live, so even 12 days after the fetch there is still only one
    // request.
    EXPECT_EQ(service().requestCount(Endpoint::DictGrep), 1);
    for (const DictGrepOutput* output : {&fetched, &sixDaysLater, &twelveDaysLater}) {
        // The cached answers serialize exactly as the fetched one.
        EXPECT_EQ(output->response.SerializeAsString(), fetched.response.SerializeAsString());
        ASSERT_EQ(output->matchGroups.size(), 2u);
        EXPECT_EQ(output->matchGroups[1].lineText, "the house is big");
        // The shared group lists its articles by title, so "home" comes before "house".
        EXPECT_THAT(output->matchGroups[1].articles,
                    ElementsAre(app::GrepMatchGroupArticle{"h-2", "home"},
                                app::GrepMatchGroupArticle{"h-1", "house"}));
        ASSERT_EQ(output->articlesByTitle.size(), 2u);
        EXPECT_EQ(output->articlesByTitle[0].title(), "home");
    }

    // Seven days without a hit: stale, asked again.
    clock().advance(7 * kMicrosPerDay + 1000);
    grep("house");
    EXPECT_EQ(service().requestCount(Endpoint::DictGrep), 2);
    const FakeJson sent = parseJsonObject(service().requestsTo(Endpoint::DictGrep)[0].body);
    // The default of true makes a missing field fail the check.
    EXPECT_EQ(sent.value("caseSensitive", true), false);
}

// --- Match groups ---------------------------------------------------------------

dict::v1::GrepArticle grepArticle(const std::string& uuid, const std::string& title,
                                  const std::vector<std::pair<std::string, std::uint32_t>>& lines) {
    dict::v1::GrepArticle article;
    article.set_article_uuid(uuid);
    article.set_title(title);
    // Each line gets a single one-character match beginning at the given offset.
    for (const auto& [text, start] : lines) {
        *article.add_grep_matched_lines() =
            proto::makeGrepMatchedLine({0, text, {proto::makeGrepMatch({start, start + 1})}});
    }
    return article;
}

TEST(MatchGroupsTest, OneGroupPerLineTextWithEachArticleOnceSortedByTitle) {
    dict::v1::GrepResponse response;
    *response.add_grep_articles() = grepArticle("z", "zebra", {{"shared line", 7}});
    *response.add_grep_articles() =
        grepArticle("a", "ant", {{"shared line", 2}, {"own line", 0}, {"shared line", 4}});

    // Groups are ordered by line text, so "own line" comes before "shared line".
    const std::vector<app::GrepMatchGroup> groups = app::buildMatchGroups(response);

    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].lineText, "own line");
    // ant's repeated "shared line" adds the article to that group only once.
    EXPECT_THAT(groups[0].articles, ElementsAre(app::GrepMatchGroupArticle{"a", "ant"}));
    EXPECT_EQ(groups[1].lineText, "shared line");
    // Articles are ordered by title, so ant comes before zebra even though zebra came first in the
    // response.
    EXPECT_THAT(groups[1].articles, ElementsAre(app::GrepMatchGroupArticle{"a", "ant"},
                                                app::GrepMatchGroupArticle{"z", "zebra"}));
    // The matches of the first line that made the group.
    ASSERT_EQ(groups[1].matches.size(), 1u);
    // Offset 7 is zebra's match, because zebra's line is the first in response order that made the
    // group.
    EXPECT_EQ(groups[1].matches[0].start(), 7u);
}

TEST(MatchGroupsTest, TitlesAndLinesSortByUtf16CodeUnitsNotByBytes) {
    // U+FF5A is EF BD 9A in UTF-8 but 0xFF5A in UTF-16; U+1D400 is F0 9D 90 80
    // but the surrogate pair D835 DC00, which sorts first.
    const std::string fullwidthZ = "\xEF\xBD\x9A";
    const std::string boldA = "\xF0\x9D\x90\x80";
    dict::v1::GrepResponse response;
    *response.add_grep_articles() = grepArticle("1", fullwidthZ, {{fullwidthZ, 0}, {"same", 0}});
    *response.add_grep_articles() = grepArticle("2", boldA, {{boldA, 0}, {"same", 0}});

    const std::vector<app::GrepMatchGroup> groups = app::buildMatchGroups(response);
    const std::vector<dict::v1::GrepArticle> articles = app::grepArticlesSortedByTitle(response);

    ASSERT_EQ(groups.size(), 3u);
    // "same" is plain ASCII and sorts ahead of both non-ASCII lines.
    EXPECT_EQ(groups[0].lineText, "same");
    EXPECT_THAT(groups[0].articles, ElementsAre(app::GrepMatchGroupArticle{"2", boldA},
                                                app::GrepMatchGroupArticle{"1", fullwidthZ}));
    EXPECT_EQ(groups[1].lineText, boldA);
    EXPECT_EQ(groups[2].lineText, fullwidthZ);
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].title(), boldA);
    // By bytes, fullwidthZ sorts first; the opposite order expected above shows that titles and
    // lines are compared by UTF-16 code units.
    EXPECT_LT(fullwidthZ, boldA);
}

}  // namespace
}  // namespace mivor::test
