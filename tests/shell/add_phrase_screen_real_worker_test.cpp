// The add-phrase screen over the real worker: a deck of 120 phrases pages in
// to the end, a single add stores the normalised texts, and a bulk add puts
// its phrases on top in input order. Opened while the worker waits for
// another connection's write lock, it spins instead of saying the deck is
// empty, and a press on "Add" made meanwhile adds its phrase once.

#include "application/workers/dto/deck_phrase_dto.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/add_phrase/add_phrase_drafts.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/shell/screen_shell.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTest>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

std::vector<std::string> topContents(const AddPhraseScreen& screen, std::size_t count) {
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < count && i < screen.phrases().size(); ++i) {
        contents.push_back(screen.phrases()[i].content);
    }
    return contents;
}

// The application over a fresh database, with one deck "Deutsch" of
// phrases "Wort <i>" / "word <i>" made the last used deck by seedDeck().
class AddPhraseScreenRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        m_app.start({.documents = m_documents, .downloads = m_dir.path() / "downloads", .windowSize = QSize(480, 900)});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        appThemeMode().set(ThemeMode::light);
    }

    std::string databasePath() const { return getMivorDatabasePath(m_documents, "mivor"); }

    db::Deck seedDeck(int phrases) {
        const db::Deck deck =
            test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
        std::vector<app::BulkPhrase> seeded;
        for (int i = 0; i < phrases; ++i) {
            seeded.push_back(app::BulkPhrase{"Wort " + std::to_string(i), "word " + std::to_string(i)});
        }
        test::runTask(m_app->phrasesController()->bulkCreate(deck.deckUuid, seeded), test::kUiWaitMs);
        test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
        return deck;
    }

    AddPhraseScreen* openScreen() {
        if (!m_app->navigator()->pushNamed(routeName(TopRoute::add))) {
            return nullptr;
        }
        m_app->navigator()->finishTransition();
        return qobject_cast<AddPhraseScreen*>(m_app->navigator()->currentRoute()->page());
    }

    test::TempDir m_dir;
    test::FakeService m_service{core::systemClock()};
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::LogSink m_log;
    test::RealWorkerApp m_app;
};

TEST_F(AddPhraseScreenRealWorkerTest, PagesToTheEndAddsOneNormalisedAndBulkAddsOnTop) {
    seedDeck(120);
    AddPhraseScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->totalCount() == 120 && !screen->isLoading(); },
                                test::kUiWaitMs));
    EXPECT_EQ(screen->list()->headerLabel()->text(), QStringLiteral("120 phrase(s)"));
    EXPECT_EQ(screen->phrases().front().content, "Wort 0");

    QScrollBar* bar = screen->shell()->scrollView()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!screen->isLoadingMore()) {
                bar->setValue(bar->maximum() - 1);
                bar->setValue(bar->maximum());
            }
            return screen->phrases().size() == 120 && !screen->hasMore();
        },
        test::kUiWaitMs));
    EXPECT_EQ(screen->list()->rowCount(), 120);
    EXPECT_EQ(screen->phrases().back().content, "Wort 119");

    screen->form()->contentField()->setText(QStringLiteral("  a   b  "));
    QTest::keyClick(screen->form()->cueField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !screen->isLoading() && !screen->phrases().empty() && screen->phrases().front().content == "a b"; },
        test::kUiWaitMs));
    EXPECT_EQ(screen->phrases().front().cue, "");
    EXPECT_TRUE(screen->form()->contentField()->text().isEmpty());

    screen->openBulkAddDialog();
    AddPhraseBulkDialog* bulk = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bulk = screen->findChild<AddPhraseBulkDialog*>();
            return bulk != nullptr && bulk->isVisible();
        },
        test::kUiWaitMs));
    bulk->textArea()->setPlainText(QStringLiteral("x\n\ny\n\nz"));
    bulk->submit();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !screen->isLoading() &&
                   topContents(*screen, 4) == std::vector<std::string>{"x", "y", "z", "a b"};
        },
        test::kUiWaitMs));
    EXPECT_EQ(screen->totalCount(), 124);
}

// Another connection holds the write lock and a save of the program's own
// waits for it, so every request behind it waits too; the screen opened
// then has neither its decks nor its rows. It spins rather than saying the
// deck of 300 phrases is empty, and keeps a press on "Add". Once the lock
// goes, the rows show and exactly one phrase has been stored.
TEST_F(AddPhraseScreenRealWorkerTest, OpenedWhileAWriteWaitsItSpinsAndAPressOnAddStoresOnePhraseOnceFree) {
    const db::Deck deck = seedDeck(300);
    const std::string file = databasePath();
    test::HeldWriteLock lock(file);
    bool saved = false;
    startGuarded(
        [](SettingsControllerImpl* settings, std::string deckUuid, bool* done) -> QCoro::Task<void> {
            co_await settings->saveLastUsedDeckUuid(std::move(deckUuid));
            *done = true;
        }(m_app->settingsController(), deck.deckUuid, &saved),
        "main", "The waiting save failed");

    AddPhraseScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    test::settle();
    QWidget* window = screen->window();
    EXPECT_TRUE(screen->list()->spinner()->isVisibleTo(window));
    EXPECT_FALSE(screen->list()->emptyLabel()->isVisibleTo(window));

    QTest::keyClicks(screen->form()->contentField(), QStringLiteral("Haus"));
    QTest::keyClicks(screen->form()->cueField(), QStringLiteral("house"));
    QTest::mouseClick(screen->form()->addButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(screen->addKept());
    EXPECT_TRUE(screen->form()->waitingForDecksRow()->isVisibleTo(window));
    // Still busy: the save has not got through, nor has the deck list.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(screen->decks().has_value());
    EXPECT_FALSE(screen->list()->emptyLabel()->isVisibleTo(window));

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return saved && !screen->addKept() && !screen->isLoading() && screen->totalCount() == 301 &&
                   !screen->phrases().empty() && screen->phrases().front().content == "Haus";
        },
        test::kUiWaitMs));
    EXPECT_FALSE(screen->list()->spinner()->isVisibleTo(window));
    EXPECT_FALSE(screen->list()->emptyLabel()->isVisibleTo(window));
    EXPECT_FALSE(screen->form()->waitingForDecksRow()->isVisibleTo(window));
    EXPECT_EQ(screen->list()->headerLabel()->text(), QStringLiteral("301 phrase(s)"));
    EXPECT_TRUE(screen->form()->contentField()->text().isEmpty());
    test::settle();
    {
        auto reader = db::openMivorDatabaseConnection(file);
        EXPECT_EQ(reader->select("SELECT phrase_uuid FROM phrases WHERE content = 'Haus' AND cue = 'house';").size(),
                  1U);
        EXPECT_EQ(reader->select("SELECT phrase_uuid FROM phrases;").size(), 301U);
    }
}

}  // namespace
}  // namespace mivor::ui
