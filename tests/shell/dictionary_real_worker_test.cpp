// The dictionary client over the real worker, signed in against the fake
// service: the dictionary list for a deu → eng deck, a lookup that fetches
// the fixture article from the service, and the local cache that holds it
// afterwards.

#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The deu → eng dictionary and the only one the deck below should be offered, since "d2" is fra →
// eng.
constexpr const char* kCachedDictionary = "d1";
constexpr const char* kArticleUuid = "7c4e2a10-3b5d-4f6e-8a9b-0c1d2e3f4a5b";
// Compared verbatim after the lookup and again after the cache read, so the newlines must survive
// both the service round trip and local storage.
constexpr const char* kBody = "Haus\nn. house, building\ndas Haus am See";

// Keeps the order and count of the list, so comparing against a one-element vector also proves
// that no other dictionary slipped in.
std::vector<std::string> uuidsOf(const std::vector<dict::v1::Dictionary>& dictionaries) {
    std::vector<std::string> uuids;
    for (const auto& dictionary : dictionaries) {
        uuids.push_back(dictionary.dictionary_uuid());
    }
    return uuids;
}

// Returns a pointer into `map` itself, so it stays valid only while that map lives; nullptr when
// no entry's word equals `key`.
const dict::v1::ArticleList* articlesFor(const app::ArticleMap& map, const std::string& key) {
    for (const auto& [word, list] : map) {
        if (word == key) {
            return &list;
        }
    }
    return nullptr;
}

TEST(DictionaryRealWorkerTest, ListsLooksUpAndThenFindsTheArticleInTheCache) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    // Two dictionaries with different source languages, so the refresh below has one to keep and
    // one to drop.
    service.dictionary().setDictionaries({test::FakeJson{{"dictionaryUuid", kCachedDictionary},
                                                         {"name", "Fake Deutsch-Englisch"},
                                                         {"sourceLanguage", "deu"},
                                                         {"targetLanguage", "eng"}},
                                          test::FakeJson{{"dictionaryUuid", "d2"},
                                                         {"name", "Not for this deck"},
                                                         {"sourceLanguage", "fra"},
                                                         {"targetLanguage", "eng"}}});
    // Added only under "d1", the dictionary the lookup below asks.
    service.dictionary().addArticle(kCachedDictionary,
                                    test::FakeJson{{"articleUuid", kArticleUuid}, {"title", "Haus"}, {"body", kBody}});
    service.dictionary().setLongTaskKnobs(test::LongTaskKnobs{0});

    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    // Reset before and after the test so state held in this store does not leak between tests.
    RepeatScreenStore::reset();
    auto store = std::make_shared<test::MemorySecretStore>();
    // Tokens issued by the fake service's own auth, placed in the in-memory secret store, so the
    // app starts signed in without a login step.
    const test::IssuedTokens tokens = service.auth().issueTokens();
    store->entries[QStringLiteral("mivor_access_token")] = QString::fromStdString(tokens.accessToken);
    store->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(tokens.refreshToken);

    test::RealWorkerApp app(
        {.documents = documents, .downloads = dir.path() / "downloads", .secrets = store});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    DictController* dict = app->dictController();
    ASSERT_NE(dict, nullptr);
    ASSERT_NE(app->searchController(), nullptr);

    // A deu → eng deck must exist first: the refresh is expected to list only the dictionary
    // matching its languages.
    test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);

    const auto refreshed = test::runTask(dict->refreshAndGetDictionaries(), test::kUiWaitMs);
    ASSERT_TRUE(refreshed.success) << refreshed.error.value_or("");
    ASSERT_TRUE(refreshed.dictionaries.has_value());
    EXPECT_EQ(uuidsOf(*refreshed.dictionaries), std::vector<std::string>{kCachedDictionary});
    // The cached list must match the refreshed one, showing the refresh stored what it fetched.
    const auto cached = test::runTask(dict->getCachedDictionaries(), test::kUiWaitMs);
    ASSERT_TRUE(cached.success) << cached.error.value_or("");
    ASSERT_TRUE(cached.dictionaries.has_value());
    EXPECT_EQ(uuidsOf(*cached.dictionaries), std::vector<std::string>{kCachedDictionary});

    // Not cached yet: the cache alone knows nothing of it.
    const auto before = test::runTask(dict->dictPhraseCheckCache(kCachedDictionary, "Haus"), test::kUiWaitMs);
    ASSERT_TRUE(before.success) << before.error.value_or("");
    // Copied into a named local rather than kept as a temporary, because articlesFor returns a
    // pointer into the map it is given.
    const app::ArticleMap cachedBefore = before.articles.value_or(app::ArticleMap{});
    EXPECT_EQ(articlesFor(cachedBefore, "Haus"), nullptr);

    const auto lookup = test::runTask(dict->dictLookup(kCachedDictionary, "Haus"), test::kUiWaitMs);
    ASSERT_TRUE(lookup.success) << lookup.error.value_or("");
    ASSERT_TRUE(lookup.articles.has_value());
    const dict::v1::ArticleList* found = articlesFor(*lookup.articles, "Haus");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->articles_size(), 1);
    EXPECT_EQ(found->articles(0).article_uuid(), kArticleUuid);
    EXPECT_EQ(found->articles(0).body(), kBody);
    // Exactly one lookup request reached the service, which the check after the cache read relies
    // on.
    EXPECT_EQ(service.requestCount(test::Endpoint::DictLookup), 1);

    // Same cache-only check as before the lookup, now expected to hold the article.
    const auto after = test::runTask(dict->dictPhraseCheckCache(kCachedDictionary, "Haus"), test::kUiWaitMs);
    ASSERT_TRUE(after.success) << after.error.value_or("");
    const app::ArticleMap cachedAfter = after.articles.value_or(app::ArticleMap{});
    const dict::v1::ArticleList* cachedArticles = articlesFor(cachedAfter, "Haus");
    ASSERT_NE(cachedArticles, nullptr);
    ASSERT_EQ(cachedArticles->articles_size(), 1);
    EXPECT_EQ(cachedArticles->articles(0).body(), kBody);
    // Still one request: the cached article came from local storage, not a second lookup.
    EXPECT_EQ(service.requestCount(test::Endpoint::DictLookup), 1);

    // Closing must succeed before the shared store is reset for the next test.
    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
}

}  // namespace
}  // namespace mivor::ui
