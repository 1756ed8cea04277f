// An answer's store when the database cannot take it: a disk that fills up
// at some article of the answer, or a write whose failure makes SQLite roll
// the answer's transaction back. Generated caches (rows near the row limit
// and the byte budget, look-up entries) and answers (articles replacing
// cached rows, repeated, refused alone by the database) show that such a
// store leaves the cache exactly as it was and is told once, while an
// answer whose transaction lives skips its refused articles as before; a
// look-up whose answer is not stored still returns it.

#include "application/usecases/dict_cache_entries.h"
#include "application/usecases/dict_codec.h"
#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"
#include "database/sqlite_exception.h"
#include "dict_service_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::test::answer_store_failure {
namespace {

using app::ArticlesByKey;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr const char* kDict = FakeDictionary::kDictionaryUuid;
constexpr std::int64_t kMiB = 1'048'576;

// What a round puts in the answer's way.
enum class Trouble {
    // Nothing beyond the articles the database refuses alone.
    None,
    // The file may not grow past a random page before the answer is stored.
    FullDisk,
    // One article's write makes SQLite roll the transaction back.
    RolledBack,
};

// `bytes` letters drawn by `random`, which zstd cannot shrink much, so an
// article needs pages of its own.
std::string lettersOf(std::int64_t bytes, std::mt19937& random) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \n";
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string text(static_cast<std::size_t>(bytes), ' ');
    for (char& place : text) {
        place = kLetters[letter(random)];
    }
    return text;
}

// The warnings the store gave and the failure it threw, if any.
struct Outcome {
    std::vector<std::string> warnings;
    std::optional<std::string> failure;
};

struct CachedRow {
    std::string uuid;
    std::int64_t bytes;
    std::optional<std::int64_t> expiresAt;
    std::int64_t usedAt;
};

// A cache as a round prepares it.
struct Cache {
    std::vector<CachedRow> articles;
    int bulkArticles = 0;
    int lookups = 0;
};

class AnswerStoreFailureTest : public DictServiceFixture {
protected:
    AnswerStoreFailureTest() {
        service().dictionary().clearArticles();
        service().dictionary().setLongTaskKnobs(LongTaskKnobs{.pollsUntilDone = 1});
        execute(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON dict_article_cache WHEN "
            "NEW.article_uuid LIKE 'fail%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        execute(
            "CREATE TEMP TRIGGER lose BEFORE INSERT ON dict_article_cache WHEN "
            "NEW.article_uuid LIKE 'drop%' BEGIN SELECT RAISE(ROLLBACK, 'gone'); END");
    }

    void execute(const std::string& sql) {
        onLoop([this, sql] { database().connection().execute(sql); });
    }

    std::string integrityCheck() {
        return onLoop([this] {
            return database()
                .connection()
                .select("PRAGMA integrity_check")
                .at(0)
                .text("integrity_check");
        });
    }

    std::int64_t pageCount() {
        return onLoop([this] {
            return database().connection().select("PRAGMA page_count").at(0).integer("page_count");
        });
    }

    // Empties both tables, writes the cache and compacts the file, so the
    // same cache always lies on the same pages and no free page is left.
    void prepare(const Cache& cache, std::int64_t now) {
        onLoop([this, &cache, now] {
            db::DatabaseConnection& connection = database().connection();
            connection.execute("PRAGMA max_page_count = 1073741823");
            database().transaction([&] {
                connection.execute("DELETE FROM dict_article_cache");
                connection.execute("DELETE FROM dict_lookup_cache");
                connection.execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "?) INSERT INTO dict_article_cache (dictionary_uuid, article_uuid, title, "
                    "compressed_body, uncompressed_size, expires_at, last_accessed_at) SELECT ?, "
                    "'bulk-' || i, 't', zeroblob(40), 10, NULL, ? - 100000 + i FROM n "
                    "WHERE ? > 0",
                    {std::int64_t{cache.bulkArticles}, std::string(kDict), now,
                     std::int64_t{cache.bulkArticles}});
                connection.execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "?) INSERT INTO dict_lookup_cache (dictionary_uuid, queried_word, "
                    "serialised_articles, last_accessed_at) SELECT ?, 'cached-' || i, "
                    "zeroblob(60), ? - 50000 + i FROM n WHERE ? > 0",
                    {std::int64_t{cache.lookups}, std::string(kDict), now,
                     std::int64_t{cache.lookups}});
                for (const CachedRow& row : cache.articles) {
                    // A stored frame takes about an eighth of its body's bytes.
                    database().dictArticleCacheDao().putArticle(
                        kDict, row.uuid, row.uuid,
                        db::Bytes(static_cast<std::size_t>(row.bytes / 8 + 1), 0), row.bytes,
                        row.expiresAt, row.usedAt);
                }
            });
            connection.execute("VACUUM");
        });
    }

    // Every row of both tables, rowids included; a frame by its size and
    // its last bytes (the content's checksum).
    std::vector<std::string> snapshot() {
        return onLoop([this] {
            std::vector<std::string> rows;
            for (const auto& row : database().connection().select(
                     "SELECT rowid || ' ' || dictionary_uuid || ' ' || article_uuid || ' ' || "
                     "title || ' ' || length(compressed_body) || ' ' || "
                     "hex(substr(compressed_body, -4)) || ' ' || uncompressed_size || ' ' || "
                     "COALESCE(expires_at, 'never') || ' ' || last_accessed_at AS line FROM "
                     "dict_article_cache ORDER BY rowid")) {
                rows.push_back("article " + row.text("line"));
            }
            for (const auto& row : database().connection().select(
                     "SELECT rowid || ' ' || dictionary_uuid || ' ' || queried_word || ' ' || "
                     "hex(serialised_articles) || ' ' || last_accessed_at AS line FROM "
                     "dict_lookup_cache ORDER BY rowid")) {
                rows.push_back("lookup " + row.text("line"));
            }
            return rows;
        });
    }

    Outcome store(const ArticlesByKey& answer, std::int64_t now) {
        return onLoop([this, &answer, now] {
            Outcome outcome;
            try {
                app::DictCacheEntries(database())
                    .storeAnswer(
                        answer, kDict, now, app::DictCacheEntries::LookupEntries::Write,
                        [&outcome](const std::string& text) { outcome.warnings.push_back(text); });
            } catch (const std::exception& failure) {
                outcome.failure = failure.what();
            }
            EXPECT_FALSE(database().connection().inTransaction());
            return outcome;
        });
    }

    // Each article stored alone with its full upkeep, the refused ones
    // skipped, then its word's entry, all in one transaction.
    void storeEachAlone(const ArticlesByKey& answer, std::int64_t now) {
        onLoop([this, &answer, now] {
            app::DictCacheEntries entries(database());
            database().transaction([&] {
                for (const auto& [word, articles] : answer) {
                    for (const dict::v1::Article& article : articles.articles()) {
                        try {
                            database().dictArticleCacheDao().putArticle(
                                kDict, article.article_uuid(), article.title(),
                                app::compressZstd(article.body()),
                                static_cast<std::int64_t>(article.body().size()),
                                article.has_expires_at()
                                    ? std::optional(app::timestampToMillis(article.expires_at()))
                                    : std::nullopt,
                                now);
                        } catch (const db::SqliteException&) {
                        }
                    }
                    entries.putLookup(articles, kDict, word, now);
                }
            });
        });
    }
};

TEST_F(AnswerStoreFailureTest, AStoppedAnswerLeavesTheCacheAsItWasAndIsToldOnce) {
    std::mt19937 random(20261216);
    const auto pick = [&random](std::int64_t from, std::int64_t to) {
        return std::uniform_int_distribution<std::int64_t>(from, to)(random);
    };
    const std::int64_t now = nowMillis();
    int filled = 0;
    int rolledBack = 0;
    int storedWithRefusals = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Trouble trouble = static_cast<Trouble>(pick(0, 2));

        Cache cache;
        const int cachedCount = static_cast<int>(pick(0, 12));
        for (int i = 0; i < cachedCount; ++i) {
            // Now and then rows of megabytes, so the answer meets the budget.
            const std::int64_t bytes = pick(0, 2) == 0 ? pick(1, 6) * kMiB : pick(100, 40'000);
            const std::optional<std::int64_t> expiresAt =
                pick(0, 5) == 0 ? std::optional(now + pick(-5000, 5000)) : std::nullopt;
            cache.articles.push_back(
                {"c" + std::to_string(i), bytes, expiresAt, now - pick(1, 90'000)});
        }
        cache.bulkArticles = pick(0, 3) == 0 ? static_cast<int>(pick(980, 1000)) : 0;
        cache.lookups = static_cast<int>(pick(0, 300));

        ArticlesByKey answer;
        const int words = static_cast<int>(pick(1, 12));
        int sent = 0;
        for (int w = 0; w < words; ++w) {
            dict::v1::ArticleList list;
            const int articles = static_cast<int>(pick(1, 4));
            for (int a = 0; a < articles; ++a, ++sent) {
                std::string uuid = "a" + std::to_string(sent);
                switch (pick(0, 9)) {
                    case 0:
                        uuid =
                            cachedCount > 0 ? "c" + std::to_string(pick(0, cachedCount - 1)) : uuid;
                        break;
                    case 1:
                        uuid = sent > 0 ? "a" + std::to_string(pick(0, sent - 1)) : uuid;
                        break;
                    case 2:
                        uuid = "fail" + std::to_string(sent);
                        break;
                    default:
                        break;
                }
                dict::v1::Article& article = *list.add_articles();
                article.set_article_uuid(uuid);
                article.set_title("w" + std::to_string(w));
                article.set_body(lettersOf(
                    pick(0, 9) == 0 ? pick(100'000, 200'000) : pick(100, 30'000), random));
                if (pick(0, 5) == 0) {
                    *article.mutable_expires_at() = app::millisToTimestamp(now + pick(-5000, 5000));
                }
            }
            answer.emplace_back("w" + std::to_string(w), std::move(list));
        }
        if (trouble == Trouble::RolledBack) {
            // Past the first article now and then, so earlier stores are undone too.
            auto& list = answer[static_cast<std::size_t>(pick(0, words - 1))].second;
            list.mutable_articles(static_cast<int>(pick(0, list.articles_size() - 1)))
                ->set_article_uuid("drop");
        }

        if (trouble == Trouble::FullDisk) {
            // The pages the whole answer adds; a limit below them fills the
            // file at some article of the answer (or at its commit).
            prepare(cache, now);
            const std::int64_t base = pageCount();
            store(answer, now);
            const std::int64_t grown = pageCount() - base;
            prepare(cache, now);
            if (grown > 0) {
                execute("PRAGMA max_page_count = " + std::to_string(base + pick(0, grown - 1)));
            } else {
                trouble = Trouble::None;
            }
        } else {
            prepare(cache, now);
        }
        const std::vector<std::string> before = snapshot();

        const Outcome outcome = store(answer, now);

        if (trouble == Trouble::None) {
            std::vector<std::string> refused;
            for (const auto& [word, list] : answer) {
                for (const dict::v1::Article& article : list.articles()) {
                    if (article.article_uuid().starts_with("fail")) {
                        refused.push_back("dict_article_cache write failed for " +
                                          std::string(kDict) + "/" + article.article_uuid() +
                                          ": refused");
                    }
                }
            }
            EXPECT_EQ(outcome.failure, std::nullopt);
            EXPECT_EQ(outcome.warnings, refused);
            storedWithRefusals += refused.empty() ? 0 : 1;
            const std::vector<std::string> stored = snapshot();
            prepare(cache, now);
            storeEachAlone(answer, now);
            EXPECT_EQ(stored, snapshot());
            continue;
        }
        // Told once: by the failure, no warning per article.
        EXPECT_THAT(outcome.warnings, IsEmpty());
        ASSERT_TRUE(outcome.failure.has_value()) << "the answer was stored";
        EXPECT_THAT(*outcome.failure,
                    HasSubstr(trouble == Trouble::FullDisk ? "database or disk is full" : "gone"));
        filled += trouble == Trouble::FullDisk ? 1 : 0;
        rolledBack += trouble == Trouble::RolledBack ? 1 : 0;
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(integrityCheck(), "ok");
    }
    // The rounds reach what they are meant to.
    EXPECT_GE(filled, 6);
    EXPECT_GE(rolledBack, 6);
    EXPECT_GE(storedWithRefusals, 4);
}

// --- Through the look-up ----------------------------------------------------------

struct StoppedLookupCase {
    const char* name;
    Trouble trouble;
    // How the one warning ends.
    const char* failure;
    friend void PrintTo(const StoppedLookupCase& row, std::ostream* os) { *os << row.name; }
};

class StoppedLookupTest : public AnswerStoreFailureTest,
                          public testing::WithParamInterface<StoppedLookupCase> {};

// A look-up answered with 40 articles of 20 000 letters while the file can
// take only a part of them, or while one of them makes SQLite roll back:
// the look-up returns the service's answer, the cache stays as it was with
// one warning for the whole answer, and once the database takes the
// writes again the word is asked and stored.
TEST_P(StoppedLookupTest, TheAnswerIsReturnedAndTheCacheStaysAsItWas) {
    const StoppedLookupCase& row = GetParam();
    const auto addArticle = [this](const std::string& uuid, const std::string& title,
                                   const std::string& body) {
        service().dictionary().addArticle(
            kDict, FakeJson{{"articleUuid", uuid}, {"title", title}, {"body", body}});
    };
    const auto lookup = [this](const std::string& word) {
        const app::DictLookupInput input{kDict, word, true};
        return run([this, input] { return dict().lookup(input); });
    };
    addArticle("kept-1", "kept", "kept one");
    addArticle("kept-2", "kept", "kept two");
    lookup("kept");
    std::mt19937 random(20261216);
    for (int i = 0; i < 40; ++i) {
        const bool lost = row.trouble == Trouble::RolledBack && i == 25;
        addArticle((lost ? "drop-" : "big-") + std::to_string(i), "big", lettersOf(20'000, random));
    }
    if (row.trouble == Trouble::FullDisk) {
        // Room for about ten of the articles.
        execute("VACUUM");
        execute("PRAGMA max_page_count = " + std::to_string(pageCount() + 40));
    }
    const std::vector<std::string> before = snapshot();
    clearLogged();

    const app::DictLookupOutput looked = lookup("big");

    EXPECT_EQ(looked.failureMessage, std::nullopt);
    ASSERT_EQ(looked.articlesByWord.size(), 1u);
    EXPECT_EQ(looked.articlesByWord[0].first, "big");
    EXPECT_EQ(looked.articlesByWord[0].second.articles_size(), 40);
    EXPECT_EQ(snapshot(), before);
    EXPECT_THAT(logged("backend", core::LogLevel::warning),
                testing::ElementsAre("dict cache write failed for " + std::string(kDict) +
                                     ": answer not stored: " + row.failure));
    EXPECT_EQ(integrityCheck(), "ok");

    execute("PRAGMA max_page_count = 1073741823");
    execute("DROP TRIGGER temp.lose");
    lookup("big");
    EXPECT_EQ(service().requestCount(Endpoint::DictLookup), 3);
    EXPECT_EQ(snapshot().size(), before.size() + 41);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedLookupTest,
    testing::Values(StoppedLookupCase{"FullDisk", Trouble::FullDisk, "database or disk is full"},
                    StoppedLookupCase{"RolledBack", Trouble::RolledBack, "gone"}),
    [](const testing::TestParamInfo<StoppedLookupCase>& row) {
        return std::string(row.param.name);
    });

}  // namespace
}  // namespace mivor::test::answer_store_failure
