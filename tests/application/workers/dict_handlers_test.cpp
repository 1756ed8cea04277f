// The dictionary handlers end to end: a failed long task of the service, the
// cache-only phrase check, and the stored dictionary order.

#include "application/workers/worker_e2e_fixture.h"

#include "application/usecases/dict_cache_entries.h"
#include "application/workers/dto/dict_dto.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

// A word whose look-up entry names an article the article cache lacks.
constexpr const char* kGhostWord = "ghost";
// Deck UUID that keys the stored dictionary order; no deck with it is created.
constexpr const char* kDeckUuid = "0190a0c4-1d2e-7f00-8000-000000000001";

class DictHandlersTest : public WorkerE2eTest {
protected:
    // Runs `write` on a database of the test's own thread, before the worker
    // opens the file.
    template <typename Write>
    void seed(Write write) {
        // Opens its own connection to the fixture's path and closes it when this returns, so the
        // tests that seed do so before calling startWorker.
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath().string()));
        write(database);
    }

    // Keeps the order of the article map's entries, so comparing the result checks order as well
    // as content.
    static std::vector<std::string> keysOf(const app::ArticleMap& articles) {
        std::vector<std::string> keys;
        for (const auto& [word, list] : articles) {
            keys.push_back(word);
        }
        return keys;
    }
};

TEST_F(DictHandlersTest, AFailedLongTaskAnswersItsMessageForEveryKindOfLookup) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // A long task that is done after zero polls with a Failed outcome; the three kinds of lookup
    // below must each pass this message through unchanged and carry no results.
    service().dictionary().setLongTaskKnobs(LongTaskKnobs{
        .pollsUntilDone = 0, .outcome = TaskOutcome::Failed, .errorMessage = "Dictionary offline"});

    const auto lookup =
        send(app::DictLookupRequest{.dictionaryUuid = FakeDictionary::kDictionaryUuid,
                                    .content = "house",
                                    .splitIntoWords = true});
    EXPECT_FALSE(lookup.success);
    EXPECT_EQ(lookup.error, "Dictionary offline");
    EXPECT_EQ(lookup.articles, std::nullopt);

    const auto grep = send(app::DictGrepRequest{
        .grepDictionaryUuid = FakeDictionary::kDictionaryUuid, .grepQuery = "hous"});
    EXPECT_FALSE(grep.success);
    EXPECT_EQ(grep.error, "Dictionary offline");
    EXPECT_FALSE(grep.grepResponse.has_value());
    EXPECT_FALSE(grep.matchGroups.has_value());
    EXPECT_FALSE(grep.sortedGrepArticles.has_value());

    const auto byUuid =
        send(app::DictLookupByUuidRequest{.dictionaryUuid = FakeDictionary::kDictionaryUuid,
                                          .articleUuid = FakeDictionary::kHouseArticleUuid});
    EXPECT_FALSE(byUuid.success);
    EXPECT_EQ(byUuid.error, "Dictionary offline");
    EXPECT_EQ(byUuid.articles, std::nullopt);
}

TEST_F(DictHandlersTest, ThePhraseCheckLeavesOutAWordWhoseArticleIsNotCached) {
    // Caches a lookup of the ghost word whose only article UUID is never put in the article cache.
    seed([](db::MivorDatabase& database) {
        dict::v1::ArticleList articles;
        dict::v1::Article* missing = articles.add_articles();
        missing->set_article_uuid("7e6d5c4b-3a29-4180-9f7e-6d5c4b3a2918");
        missing->set_title(kGhostWord);
        app::DictCacheEntries(database).putLookup(articles, FakeDictionary::kDictionaryUuid,
                                                  kGhostWord, app::millisNow(core::systemClock()));
    });
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // Caches "house" with its articles through the service.
    const auto fetched =
        send(app::DictLookupRequest{.dictionaryUuid = FakeDictionary::kDictionaryUuid,
                                    .content = "house",
                                    .splitIntoWords = false});
    ASSERT_TRUE(fetched.success) << fetched.error.value_or("");
    // Taken after the real lookup so the later checks can show the cache-only requests reach no
    // service.
    const int lookupsSoFar = service().requestCount(Endpoint::DictLookup);

    const auto cached = send(app::DictPhraseCheckCacheRequest{
        .dictionaryUuid = FakeDictionary::kDictionaryUuid, .content = "house"});
    ASSERT_TRUE(cached.success) << cached.error.value_or("");
    ASSERT_TRUE(cached.articles.has_value());
    EXPECT_EQ(keysOf(*cached.articles), std::vector<std::string>{"house"});
    ASSERT_GT(cached.articles->front().second.articles_size(), 0);
    EXPECT_FALSE(cached.articles->front().second.articles(0).body().empty());

    // The ghost entry exists but its article is missing, so the check succeeds with an empty map
    // instead of a partial one.
    const auto incomplete = send(app::DictPhraseCheckCacheRequest{
        .dictionaryUuid = FakeDictionary::kDictionaryUuid, .content = kGhostWord});
    ASSERT_TRUE(incomplete.success) << incomplete.error.value_or("");
    ASSERT_TRUE(incomplete.articles.has_value());
    EXPECT_TRUE(incomplete.articles->empty());

    // Cache only: the service heard nothing more, and the entry stays.
    EXPECT_EQ(service().requestCount(Endpoint::DictLookup), lookupsSoFar);
    EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM dict_lookup_cache WHERE queried_word = 'ghost'"),
              1);
}

TEST_F(DictHandlersTest, TheStoredOrderReadsBackWithoutRepeatsOrNonTexts) {
    // The stored order repeats "a" and holds the number 3; reading it back drops the repeat and
    // the non-text, giving ["a", "b"].
    seed([](db::MivorDatabase& database) {
        database.settingsDao().upsertSetting(
            db::SettingKey::dictionaryOrder,
            std::string("{\"") + kDeckUuid + "\":[\"a\",\"b\",\"a\",3]}");
    });
    ASSERT_NO_FATAL_FAILURE(startWorker());

    const auto stored = send(app::GetDictionaryOrderRequest{.deckUuid = kDeckUuid});
    ASSERT_TRUE(stored.success) << stored.error.value_or("");
    EXPECT_EQ(stored.order, (std::vector<std::string>{"a", "b"}));

    // Saving an empty order must read back as an empty list, not as a missing one or the old
    // order.
    ASSERT_TRUE(send(app::SaveDictionaryOrderRequest{.deckUuid = kDeckUuid, .order = {}}).success);
    const auto emptied = send(app::GetDictionaryOrderRequest{.deckUuid = kDeckUuid});
    ASSERT_TRUE(emptied.success) << emptied.error.value_or("");
    EXPECT_EQ(emptied.order, std::vector<std::string>{});
}

// A 40 MB list answer is refused while it streams: the request that asked
// for it answers with the list stored before, and the worker answers on.
TEST_F(DictHandlersTest, AFortyMegabyteListIsRefusedAndTheWorkerAnswersOn) {
    // Seeds one earlier dictionary list, which the refused refresh must leave as its answer.
    seed([](db::MivorDatabase& database) {
        dict::v1::Dictionary earlier;
        earlier.set_dictionary_uuid("earlier");
        database.settingsDao().saveDictionaries({earlier});
    });
    std::string huge = R"({"dictionaries":[)";
    // 500 000 entries of about 85 bytes each make roughly 40 MB.
    for (int i = 0; i < 500'000; ++i) {
        huge += (i == 0 ? "" : ",");
        huge += R"({"dictionaryUuid":"d-)" + std::to_string(i) +
                R"(","name":"Oxford","sourceLanguage":"eng","targetLanguage":"deu"})";
    }
    huge += "]}";
    // The fault answers the DictSupported endpoint with this huge body as a 200 JSON response.
    service().addFault(
        Endpoint::DictSupported,
        EndpointFault{.response = FakeResponse::text(200, std::move(huge), "application/json")});
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // A deck from eng to deu, the languages of the huge list's entries.
    createDeck("Deck", "eng", {"deu"});

    const auto refreshed = send(app::RefreshAndGetDictionariesRequest{});
    ASSERT_TRUE(refreshed.success) << refreshed.error.value_or("");
    ASSERT_TRUE(refreshed.dictionaries.has_value());
    ASSERT_EQ(refreshed.dictionaries->size(), 1u);
    EXPECT_EQ(refreshed.dictionaries->front().dictionary_uuid(), "earlier");
    EXPECT_GE(service().requestCount(Endpoint::DictSupported), 1);

    // A following request still succeeds, showing the worker answers on, and the cache still holds
    // the one earlier dictionary.
    const auto next = send(app::GetCachedDictionariesRequest{});
    ASSERT_TRUE(next.success) << next.error.value_or("");
    ASSERT_TRUE(next.dictionaries.has_value());
    EXPECT_EQ(next.dictionaries->size(), 1u);
}

}  // namespace
}  // namespace mivor::test
