// The search screen's history over the real worker and the fake service:
// a deck view left at row 60, and one left within the last screenful or at
// the very end of 2 000 rows, comes back there after the application was
// closed and started again over the same database, and a dictionary lookup,
// a grep and an article opened from it each leave their entry. The screen
// runs on virtual timers: the debounce, the scroll rest and the exit cap
// never fire on their own, so the only writes are the ones the test causes.

#include "application/workers/dto/dict_dto.h"
#include "application/workers/dto/history_dto.h"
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
#include "ui/common/backend_client_base.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_model.h"
#include "ui/controllers/settings_controller.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route_table.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui/support/settle.h"

#include "../ui/common/manual_ui_timers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kDictionary = test::FakeDictionary::kDictionaryUuid;
constexpr int kMatching = 120;

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, test::kUiWaitMs);
}

// One run of the application over the documents of `dir`.
class RealApp {
public:
    RealApp(const test::TempDir& dir, const std::string& documents,
            std::shared_ptr<test::MemorySecretStore> store, test::ManualUiTimers& timers)
        : m_app({.documents = documents,
                 .downloads = dir.path() / "downloads",
                 .secrets = std::move(store),
                 .windowSize = QSize(480, 900),
                 .timers = &timers}) {}

    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    bool started() const { return m_app.started(); }

    // The top-level search screen, once it has its deck.
    SearchScreen* openSearch() {
        AppNavigator* navigator = m_app->navigator();
        if (!navigator->pushNamed(routeName(TopRoute::search))) {
            return nullptr;
        }
        navigator->finishTransition();
        auto* screen = qobject_cast<SearchScreen*>(navigator->currentRoute()->page());
        if (screen == nullptr || !waitFor([screen] { return screen->selectedDeckUuid().has_value(); })) {
            return nullptr;
        }
        return screen;
    }

    // The window's close: the exit path the user takes.
    void close() { EXPECT_TRUE(m_app.close()); }

    MivorApp& app() { return m_app.app(); }

private:
    test::RealWorkerApp m_app;
};

QWidget* pageOf(SearchScreen& screen) {
    return screen.shell()->scrollView()->widget();
}

// The first row whose bottom lies below the page offset, by a plain scan.
std::optional<std::string> topRowUuid(SearchScreen& screen) {
    const int offset = screen.shell()->scrollView()->verticalScrollBar()->value();
    for (const db::Phrase& phrase : screen.resultRows()) {
        const std::optional<QRect> row = screen.results()->rowBox(phrase.phraseUuid, pageOf(screen));
        if (!row) {
            return std::nullopt;
        }
        if (offset < row->top() + row->height()) {
            return phrase.phraseUuid;
        }
    }
    return std::nullopt;
}

app::SearchHistoryLookupResponse storedEntry(MivorApp& app, const std::string& deckUuid, const std::string& query,
                                             const std::string& source) {
    app::SearchHistoryLookupRequest request;
    request.deckUuid = deckUuid;
    request.query = query;
    request.source = source;
    return test::runTask(app.client()->send(std::move(request)), test::kUiWaitMs);
}

class SearchHistoryRealWorkerTest : public ::testing::Test {
protected:
    SearchHistoryRealWorkerTest() : m_service(core::systemClock()) {
        m_service.dictionary().setLongTaskKnobs(test::LongTaskKnobs{0});
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(m_documents, "mivor")));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        // Signed in, so the dictionaries come from the service.
        const test::IssuedTokens tokens = m_service.auth().issueTokens();
        m_store->entries[QStringLiteral("mivor_access_token")] = QString::fromStdString(tokens.accessToken);
        m_store->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(tokens.refreshToken);
        RepeatScreenStore::reset();
    }

    // A failure far from the cause (a wait that ran out) shows what the
    // application logged meanwhile.
    void TearDown() override {
        if (HasFailure()) {
            for (const core::LogRecord& record : m_log.records()) {
                if (record.level >= core::LogLevel::warning) {
                    std::fprintf(stderr, "log %s: %s\n", record.loggerName.c_str(), record.message.c_str());
                }
            }
        }
    }

    ~SearchHistoryRealWorkerTest() override { RepeatScreenStore::reset(); }

    std::unique_ptr<RealApp> startApp() {
        auto app = std::make_unique<RealApp>(m_dir, m_documents, m_store, m_timers);
        EXPECT_TRUE(app->started()) << app->app().initError().value_or("");
        return app;
    }

    // An English deck of `matching` phrases that "ca" finds and ten it does
    // not, made the last used one.
    std::string seedDeck(MivorApp& app, int matching = kMatching) {
        const db::Deck deck = test::runTask(app.decksController()->create("English", "eng", {"deu"}), test::kUiWaitMs);
        std::vector<app::BulkPhrase> seed;
        for (int i = 0; i < matching; ++i) {
            seed.push_back(app::BulkPhrase{"cat " + std::to_string(i), "Katze " + std::to_string(i)});
        }
        for (int i = 0; i < 10; ++i) {
            seed.push_back(app::BulkPhrase{"dog " + std::to_string(i), "Hund " + std::to_string(i)});
        }
        // In parts the worker takes at once.
        for (std::size_t from = 0; from < seed.size(); from += 1000) {
            const auto begin = seed.begin() + static_cast<std::ptrdiff_t>(from);
            const auto end = seed.begin() + static_cast<std::ptrdiff_t>(std::min(seed.size(), from + 1000));
            test::runTask(app.phrasesController()->bulkCreate(deck.deckUuid, std::vector<app::BulkPhrase>(begin, end)),
                          test::kUiWaitMs);
        }
        test::runTask(app.settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
        return deck.deckUuid;
    }

    test::TempDir m_dir;
    test::FakeService m_service;
    std::string m_documents = getMivorDocumentsPath(m_dir.path());
    std::shared_ptr<test::MemorySecretStore> m_store = std::make_shared<test::MemorySecretStore>();
    test::ManualUiTimers m_timers;
    test::LogSink m_log;
};

TEST_F(SearchHistoryRealWorkerTest, ADeckViewLeftAtRow60ComesBackThereAfterARestart) {
    std::string kept;
    {
        auto first = startApp();
        seedDeck(first->app());
        SearchScreen* screen = first->openSearch();
        ASSERT_NE(screen, nullptr);
        QTest::keyClicks(screen->form()->field(), QStringLiteral("ca"));
        QTest::keyClick(screen->form()->field(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] {
            return screen->totalCount() == kMatching && !screen->isSearching() && !screen->isRecovering();
        }));
        ASSERT_EQ(screen->resultRows().size(), 50U);

        // The second page, by scrolling to the bottom as a user would.
        QScrollBar* bar = screen->shell()->scrollView()->verticalScrollBar();
        ASSERT_TRUE(waitFor([&] {
            if (!screen->isLoadingMore()) {
                bar->setValue(bar->maximum());
            }
            return screen->resultRows().size() >= 100 && !screen->isLoadingMore();
        }));
        test::settle();
        kept = screen->resultRows().at(60).phraseUuid;
        const std::optional<QRect> row = screen->results()->rowBox(kept, pageOf(*screen));
        ASSERT_TRUE(row.has_value());
        bar->setValue(row->top());
        test::settle();
        ASSERT_EQ(topRowUuid(*screen), kept);
        // No scroll rest has been captured: the exit handler writes the
        // position on the way out.
        first->close();
    }

    auto second = startApp();
    SearchScreen* screen = second->openSearch();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return screen->form()->field()->text() == QStringLiteral("ca") && !screen->isRecovering() &&
               screen->totalCount() == kMatching && topRowUuid(*screen) == kept;
    })) << "query " << screen->form()->field()->text().toStdString() << ", " << screen->resultRows().size()
        << " rows, top " << topRowUuid(*screen).value_or("none");
    EXPECT_FALSE(screen->lookupDictionaryUuid().has_value());
    EXPECT_FALSE(screen->grepDictionaryUuid().has_value());
    EXPECT_GE(screen->resultRows().size(), 110U);
    // Settled there: nothing moves it on later frames.
    test::settle();
    EXPECT_EQ(topRowUuid(*screen), kept);
}

// Where a view of every row of a long list was left: which rows the page's
// offset is from the bottom of the scroll range, in pixels.
struct FarPlaceCase {
    const char* name;
    int aboveTheEnd;
};

void PrintTo(const FarPlaceCase& row, std::ostream* os) {
    *os << row.name;
}

class SearchHistoryFarPlaceTest : public SearchHistoryRealWorkerTest,
                                  public testing::WithParamInterface<FarPlaceCase> {};

// The first row in sight and how far into it the page's offset lies.
std::optional<std::pair<std::string, int>> placeShown(SearchScreen& screen) {
    const std::optional<std::string> top = topRowUuid(screen);
    if (!top) {
        return std::nullopt;
    }
    const int offset = screen.shell()->scrollView()->verticalScrollBar()->value();
    return std::make_pair(*top, offset - screen.results()->rowBox(*top, pageOf(screen))->top());
}

// A view left near the end of every row loaded comes back exactly there,
// although the last page arrives just before the jump, and the correcting
// jump it then makes stores the same place again.
TEST_P(SearchHistoryFarPlaceTest, ComesBackExactlyAndIsStoredTheSameAgain) {
    constexpr int kRows = 2000;
    std::string deckUuid;
    std::pair<std::string, int> left;
    int leftHeight = 0;
    {
        auto first = startApp();
        deckUuid = seedDeck(first->app(), kRows);
        SearchScreen* screen = first->openSearch();
        ASSERT_NE(screen, nullptr);
        QTest::keyClicks(screen->form()->field(), QStringLiteral("ca"));
        QTest::keyClick(screen->form()->field(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] {
            return screen->totalCount() == kRows && !screen->isSearching() && !screen->isRecovering();
        }));
        // Every page, by scrolling to the bottom as a user would.
        QScrollBar* bar = screen->shell()->scrollView()->verticalScrollBar();
        ASSERT_TRUE(waitFor([&] {
            if (!screen->isLoadingMore()) {
                bar->setValue(bar->maximum());
            }
            return screen->resultRows().size() == static_cast<std::size_t>(kRows) && !screen->isLoadingMore();
        }));
        test::settle();
        bar->setValue(bar->maximum() - GetParam().aboveTheEnd);
        test::settle();
        const auto shown = placeShown(*screen);
        ASSERT_TRUE(shown.has_value());
        left = *shown;
        leftHeight = screen->results()->rowBox(left.first, pageOf(*screen))->height();
        const auto index = screen->stableIdToIndex().find(left.first);
        ASSERT_NE(index, screen->stableIdToIndex().end());
        // Within the last screenful: the anchor's page is the last one.
        ASSERT_GT(index->second + 50, kRows);
        first->close();
    }
    {
        auto second = startApp();
        SearchScreen* screen = second->openSearch();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitFor([&] {
            return screen->form()->field()->text() == QStringLiteral("ca") && !screen->isRecovering() &&
                   screen->resultRows().size() == static_cast<std::size_t>(kRows) && topRowUuid(*screen) == left.first;
        })) << screen->resultRows().size() << " rows, top " << topRowUuid(*screen).value_or("none");
        test::settle();
        const auto shown = placeShown(*screen);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->first, left.first);
        // A fraction of the row's height, stored and multiplied back.
        EXPECT_NEAR(shown->second, left.second, 1);
        second->close();
    }
    auto third = startApp();
    const app::SearchHistoryLookupResponse entry = storedEntry(third->app(), deckUuid, "ca", "deck");
    ASSERT_TRUE(entry.found && entry.scrollBlob.has_value());
    const std::optional<SearchScrollPosition> stored = scrollPositionFromJson(*entry.scrollBlob);
    ASSERT_TRUE(stored.has_value());
    const auto* anchor = std::get_if<ListScrollAnchor>(&*stored);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->anchorKey, left.first);
    EXPECT_NEAR(anchor->fractionIntoAnchor * leftHeight, left.second, 1);
}

INSTANTIATE_TEST_SUITE_P(SearchHistoryRealWorker, SearchHistoryFarPlaceTest,
                         testing::Values(FarPlaceCase{"WithinTheLastScreenful", 157},
                                         FarPlaceCase{"AtTheVeryEnd", 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchHistoryRealWorkerTest, ALookupAGrepAndAnArticleFromItEachLeaveTheirEntry) {
    auto running = startApp();
    const std::string deckUuid = seedDeck(running->app());
    // A new deck's languages make the worker refresh its dictionary list in
    // the background; the screen reads the stored list when it opens.
    ASSERT_TRUE(waitFor([&] {
        const app::GetCachedDictionariesResponse cached =
            test::runTask(running->app().client()->send(app::GetCachedDictionariesRequest{}), test::kUiWaitMs);
        return cached.dictionaries && !cached.dictionaries->empty();
    }));
    SearchScreen* screen = running->openSearch();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->sourceSlider()->lookupButtons().size() == 1U; }));
    const std::string lookupSource = "lookup:" + std::string(kDictionary);

    QTest::keyClicks(screen->form()->field(), QStringLiteral("house"));
    screen->sourceSlider()->lookupButtons().front()->click();
    ASSERT_TRUE(waitFor([&] { return screen->lookupArticle().has_value() && !screen->isLookupLoading(); }));
    EXPECT_EQ(screen->lookupArticle()->article_uuid(), test::FakeDictionary::kHouseArticleUuid);
    EXPECT_EQ(screen->lookupDictionaryUuid(), kDictionary);
    EXPECT_FALSE(screen->isLookupFailed());
    ASSERT_TRUE(waitFor([&] { return storedEntry(running->app(), deckUuid, "house", lookupSource).found; }));
    const app::SearchHistoryLookupResponse lookup = storedEntry(running->app(), deckUuid, "house", lookupSource);
    EXPECT_EQ(lookup.sourceStableId, lookupSource);
    EXPECT_EQ(lookup.resultSignature, "{}");
    EXPECT_FALSE(lookup.grepAuxBlob.has_value());

    // The grep of the same query: two lines of the "house" article.
    screen->sourceSlider()->grepButtons().front()->click();
    ASSERT_TRUE(waitFor([&] { return screen->grepCards() != nullptr && !screen->isGrepLoading(); }));
    ASSERT_TRUE(screen->grepResult().has_value());
    EXPECT_TRUE(screen->grepResult()->success);
    ASSERT_NE(screen->grepHeader(), nullptr);
    EXPECT_EQ(screen->grepHeader()->summary()->text(),
              QStringLiteral("2 matched lines (2 unique) found in 1 article"));
    const std::string grepSource = "grep:" + std::string(kDictionary);
    ASSERT_TRUE(waitFor([&] { return storedEntry(running->app(), deckUuid, "house", grepSource).found; }));
    EXPECT_EQ(storedEntry(running->app(), deckUuid, "house", grepSource).resultSignature,
              resultSignatureFor(SearchSourceKey::grep(kDictionary), defaultSearchOptions(), false));

    // The article from its card's title (by article): opened by its uuid, with a
    // way back to the grep, and recorded with the grep it came from.
    screen->setGrepGrouping(GrepGrouping::byArticle);
    ASSERT_TRUE(waitFor([&] { return screen->grepCards() != nullptr && !screen->grepCards()->cards().empty(); }));
    screen->grepCards()->activate(0, QStringLiteral("t"));
    ASSERT_TRUE(waitFor([&] { return screen->lookupArticle().has_value() && !screen->isLookupLoading(); }));
    EXPECT_EQ(screen->form()->field()->text(), QStringLiteral("house"));
    EXPECT_TRUE(screen->hasSavedGrepView());
    ASSERT_NE(screen->backToGrepButton(), nullptr);
    EXPECT_EQ(screen->lookupArticle()->article_uuid(), test::FakeDictionary::kHouseArticleUuid);
    ASSERT_TRUE(waitFor([&] {
        const auto entry = storedEntry(running->app(), deckUuid, "house", lookupSource);
        return entry.found && entry.grepAuxBlob.has_value();
    }));
    const std::optional<GrepAux> aux =
        grepAuxFromJson(*storedEntry(running->app(), deckUuid, "house", lookupSource).grepAuxBlob);
    ASSERT_TRUE(aux.has_value());
    EXPECT_EQ(aux->grepQuery, "house");
    EXPECT_EQ(aux->grepDictionaryUuid, kDictionary);
    EXPECT_EQ(aux->grouping, GrepGrouping::byArticle);
    EXPECT_EQ(aux->matchedLines.size(), 2U);

    screen->backToGrepButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->grepDictionaryUuid() == kDictionary; }));
    EXPECT_FALSE(screen->hasSavedGrepView());
    EXPECT_FALSE(screen->lookupDictionaryUuid().has_value());
}

}  // namespace
}  // namespace mivor::ui
