// The search screen over the real worker: 120 phrases seeded through the
// controllers, each search mode answering the rows its matching function
// finds, the screen showing the same count as the bare request, and a
// search-history record read back for recovery with the same position.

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
#include "ui/common/guarded_start.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/search/search_screen.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

std::vector<std::string> contentsOf(const std::vector<db::Phrase>& phrases) {
    std::vector<std::string> out;
    for (const auto& phrase : phrases) {
        out.push_back(phrase.content);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SearchScreenRealWorkerTest, EachModeFindsItsRowsAndARecordReadsBack) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    test::LogSink log;

    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads"});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    std::vector<app::BulkPhrase> seed;
    for (int i = 0; i < 120; ++i) {
        seed.push_back(app::BulkPhrase{"item " + std::to_string(i), "cue " + std::to_string(i)});
    }
    test::runTask(app->phrasesController()->bulkCreate(deck.deckUuid, seed), test::kUiWaitMs);
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));

    SearchController& search = *app->searchController();
    const auto page = [&](db::SearchMode mode, const std::string& query) {
        search.startNewSearch();
        const auto found = test::runTask(
            search.searchPhrases(true, deck.deckUuid, defaultSearchOptions().copyWith({.mode = mode}), 0, query),
            test::kUiWaitMs);
        EXPECT_TRUE(found.has_value());
        return found.value_or(SearchPhrasesOutput{});
    };
    EXPECT_EQ(contentsOf(page(db::SearchMode::exact, "item 11").phrases), std::vector<std::string>{"item 11"});
    const SearchPhrasesOutput substr = page(db::SearchMode::substr, "item 11");
    EXPECT_EQ(substr.totalCount, 11);
    EXPECT_EQ(substr.phrases.size(), 11U);
    const SearchPhrasesOutput regex = page(db::SearchMode::regex, "^item 1[0-9]$");
    EXPECT_EQ(regex.totalCount, 10);
    const SearchPhrasesOutput fuzzy = page(db::SearchMode::fuzzy, "item 11");
    ASSERT_TRUE(fuzzy.totalCount.has_value());
    EXPECT_GE(*fuzzy.totalCount, 11);
    const SearchPhrasesOutput all = page(db::SearchMode::substr, "item");
    EXPECT_EQ(all.totalCount, 120);
    EXPECT_EQ(all.phrases.size(), 50U);

    // The screen pushed with a query shows what the bare request counts.
    startGuarded(app->navigateToSearch(app->navigator(), std::string("item 11")), "test", "search");
    app->navigator()->finishTransition();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* screen = qobject_cast<SearchScreen*>(app->navigator()->currentRoute()->page());
            return screen != nullptr && screen->totalCount().has_value() && !screen->isSearching();
        },
        test::kUiWaitMs));
    auto* screen = qobject_cast<SearchScreen*>(app->navigator()->currentRoute()->page());
    EXPECT_EQ(screen->totalCount(), fuzzy.totalCount);
    EXPECT_EQ(screen->resultRows().size(), fuzzy.phrases.size());

    // A record, then the recovery lookup of the same entry.
    SearchHistoryController& history = *app->searchHistoryController();
    const SearchScrollPosition position = ListScrollAnchor{fuzzy.phrases.at(0).phraseUuid, 4, 0.25};
    history.record(deck.deckUuid, "item 11", resultSignatureFor(SearchSourceKey::deck(), defaultSearchOptions()),
                   position, SearchSourceKey::deck());
    const SearchHistoryLookup found =
        test::runTask(history.lookupForRecovery(deck.deckUuid, "item 11", std::nullopt), test::kUiWaitMs);
    ASSERT_TRUE(found.record.has_value());
    EXPECT_EQ(found.resolvedSource, SearchSourceKey::deck());
    EXPECT_EQ(found.record->scrollPosition, position);
    EXPECT_EQ(found.record->resultSignature, defaultSearchOptions().toJson());

    ASSERT_TRUE(app.close());
}

}  // namespace
}  // namespace mivor::ui
