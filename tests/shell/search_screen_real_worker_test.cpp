// The search screen over the real worker: 120 phrases seeded through the
// controllers, each search mode answering the rows its matching function
// finds, the screen showing the same count as the bare request, and a
// search-history record read back for recovery with the same position;
// a query typed with Enter while the worker is busy, searched and recorded
// once the deck is known; and the gear pressed then, which opens the
// options only while the screen stayed on top.

#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "application/workers/dto/history_dto.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/guarded_start.h"
#include "ui/common/run_task.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route_table.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui/support/settle.h"

#include "../ui/common/manual_ui_timers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>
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

// Another connection holds the database's write lock while a save of the
// last-used deck waits for it; the search screen opened behind it shows
// its decks loading, and "dog" is typed and Enter pressed there. Once the
// lock is let go the field still holds "dog", which is searched instead of
// the deck's last search, and recorded once in the input history.
TEST(SearchScreenRealWorkerTest, AQueryTypedAndEnteredWhileTheWorkerIsBusyIsSearchedOnceItAnswers) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    // The debounce and the history's quiet timer never fire on their own:
    // only the Enter searches and records.
    test::ManualUiTimers timers;
    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads", .timers = &timers});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    test::runTask(app->phrasesController()->bulkCreate(
                      deck.deckUuid, {app::BulkPhrase{"dog", "Hund"}, app::BulkPhrase{"cat 3", "Katze"}}),
                  test::kUiWaitMs);
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    // The deck's last search, which an untouched field would show.
    SearchHistoryController& history = *app->searchHistoryController();
    history.record(deck.deckUuid, "cat 3", resultSignatureFor(SearchSourceKey::deck(), defaultSearchOptions()),
                   std::nullopt, SearchSourceKey::deck());
    ASSERT_TRUE(test::runTask(history.lookupForRecovery(deck.deckUuid, "cat 3", std::nullopt), test::kUiWaitMs)
                    .record.has_value());

    test::HeldWriteLock lock(getMivorDatabasePath(documents, "mivor"));
    const test::TaskProbe<void> saving(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    test::settle();
    ASSERT_FALSE(saving.done());

    ASSERT_TRUE(app->navigator()->pushNamed(routeName(TopRoute::search)));
    app->navigator()->finishTransition();
    test::settle();
    auto* screen = qobject_cast<SearchScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->selectedDeckUuid().has_value());
    EXPECT_TRUE(screen->deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());
    QLineEdit* field = screen->form()->field();
    QTest::keyClicks(field, QStringLiteral("dog"));
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(saving.done());
    EXPECT_TRUE(screen->resultRows().empty());

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !screen->resultRows().empty() && !screen->isSearching() && !screen->isRecovering(); },
        test::kUiWaitMs));
    EXPECT_TRUE(saving.done() && !saving.failed());
    EXPECT_EQ(field->text().toStdString(), "dog");
    EXPECT_EQ(contentsOf(screen->resultRows()), std::vector<std::string>{"dog"});

    app::FetchLocalHistoryItemsRequest request;
    request.deckUuid = deck.deckUuid;
    const app::FetchLocalHistoryItemsResponse items =
        test::runTask(app->client()->send(std::move(request)), test::kUiWaitMs);
    std::vector<std::string> recorded;
    for (const app::DisplayHistoryItem& item : items.items) {
        recorded.push_back(item.content);
    }
    EXPECT_EQ(recorded, std::vector<std::string>{"dog"});

    ASSERT_TRUE(app.close());
}

// The gear pressed while a write of the program's waits for another
// connection's lock, so the options and the deck's dictionary order wait
// behind it. Left alone, the screen opens the options once the worker
// answers; with the help opened over it meanwhile, the press is dropped
// and nothing opens over the help, nor once it is closed.
struct BusyGearRow {
    const char* name;
    bool helpMeanwhile;
    friend void PrintTo(const BusyGearRow& row, std::ostream* out) { *out << row.name; }
};

class SearchBusyGearTest : public testing::TestWithParam<BusyGearRow> {};

TEST_P(SearchBusyGearTest, TheGearPressedWhileTheWorkerIsBusyOpensOnlyOverTheScreen) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads"});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));

    test::HeldWriteLock lock(getMivorDatabasePath(documents, "mivor"));
    const test::TaskProbe<void> saving(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    ASSERT_TRUE(app->navigator()->pushNamed(routeName(TopRoute::search)));
    app->navigator()->finishTransition();
    test::settle();
    auto* screen = qobject_cast<SearchScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->selectedDeckUuid().has_value());
    auto* gear = screen->sourceSlider()->findChild<QAbstractButton*>(QStringLiteral("searchOptionsGear"));
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton);
    test::settle();
    HelpButton* help = screen->shell()->topMenu()->helpButton();
    if (GetParam().helpMeanwhile) {
        QTest::mouseClick(help, Qt::LeftButton);
        test::settle();
        ASSERT_NE(help->openDialog(), nullptr);
    }
    EXPECT_EQ(screen->optionsDialog(), nullptr);

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return saving.done() && screen->selectedDeckUuid().has_value() && app->client()->pendingCount() == 0;
        },
        test::kUiWaitMs));
    test::settle();
    if (!GetParam().helpMeanwhile) {
        ASSERT_NE(screen->optionsDialog(), nullptr);
        EXPECT_TRUE(screen->optionsDialog()->isVisible());
        screen->optionsDialog()->closeButton()->click();
        test::settle();
        EXPECT_EQ(screen->optionsDialog(), nullptr);
        ASSERT_TRUE(app.close());
        return;
    }
    EXPECT_EQ(screen->optionsDialog(), nullptr);
    ASSERT_NE(help->openDialog(), nullptr);
    EXPECT_TRUE(help->openDialog()->isVisible());
    help->openDialog()->reject();
    test::settle();
    EXPECT_EQ(app->navigator()->currentRoute()->page(), screen);
    EXPECT_EQ(screen->optionsDialog(), nullptr);
    ASSERT_TRUE(app.close());
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, SearchBusyGearTest,
                         testing::Values(BusyGearRow{"Nothing", false}, BusyGearRow{"HelpOpened", true}),
                         [](const testing::TestParamInfo<BusyGearRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
