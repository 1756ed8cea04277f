// The add-phrase screen over the real worker: a deck of 120 phrases pages in
// to the end, a single add stores the normalised texts, and a bulk add puts
// its phrases on top in input order. Opened while the worker waits for
// another connection's write lock, it spins instead of saying the deck is
// empty, and a press on "Add" made meanwhile adds its phrase once. A move
// that waits for the database past the dialog's wait is carried out and
// shown as done.

#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/worker_host.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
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
#include "ui/add_phrase/waiting_adds.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/phrase_card.h"
#include "ui/common/run_task.h"
#include "ui/common/selectable_text.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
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
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <ostream>
#include <set>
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
// The worker waits for another connection's lock as long as a test holds
// it.
class AddPhraseScreenRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        WaitingAdds::reset();
        app::WorkerHostOptions worker;
        worker.tuning.lockWait = test::kWaitAsLongAsTheLockIsHeld;
        m_app.start({.documents = m_documents,
                     .downloads = m_dir.path() / "downloads",
                     .worker = worker,
                     .windowSize = QSize(480, 900),
                     .timers = timers()});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        WaitingAdds::reset();
        appThemeMode().set(ThemeMode::light);
    }

    // The screens' timers; null: real ones.
    virtual UiTimerFactory* timers() { return nullptr; }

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
    const test::TaskProbe<void> saving(m_app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));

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
    EXPECT_TRUE(screen->form()->waitingRow()->isVisibleTo(window));
    // Still busy: the save has not got through, nor has the deck list.
    EXPECT_FALSE(saving.done());
    EXPECT_FALSE(screen->decks().has_value());
    EXPECT_FALSE(screen->list()->emptyLabel()->isVisibleTo(window));

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return saving.done() && !screen->addKept() && !screen->isLoading() && screen->totalCount() == 301 &&
                   !screen->phrases().empty() && screen->phrases().front().content == "Haus";
        },
        test::kUiWaitMs));
    EXPECT_FALSE(screen->list()->spinner()->isVisibleTo(window));
    EXPECT_FALSE(screen->list()->emptyLabel()->isVisibleTo(window));
    EXPECT_FALSE(screen->form()->waitingRow()->isVisibleTo(window));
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

// What the user does while an add of "Haus" / "house" waits behind a write
// that waits for another connection's lock, and the fields once it lands.
struct AddWhileBusyCase {
    const char* name;
    std::function<void(AddPhraseScreen&)> meanwhile;
    QString content;
    QString cue;
    friend void PrintTo(const AddWhileBusyCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseScreenRealWorkerAddWhileBusyTest : public AddPhraseScreenRealWorkerTest,
                                                  public testing::WithParamInterface<AddWhileBusyCase> {};

// Exactly one phrase is stored however often the same add is pressed while
// it waits, and what was typed meanwhile stays in the fields.
TEST_P(AddPhraseScreenRealWorkerAddWhileBusyTest, StoresOnePhraseAndKeepsWhatWasTypedMeanwhile) {
    const AddWhileBusyCase& given = GetParam();
    const db::Deck deck = seedDeck(3);
    AddPhraseScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->totalCount() == 3 && !screen->isLoading(); },
                                test::kUiWaitMs));
    QWidget* window = screen->window();
    QWidget* waiting = screen->form()->waitingRow();

    const std::string file = databasePath();
    test::HeldWriteLock lock(file);
    const test::TaskProbe<void> saving(m_app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    QTest::keyClicks(screen->form()->contentField(), QStringLiteral("Haus"));
    QTest::keyClicks(screen->form()->cueField(), QStringLiteral("house"));
    QTest::mouseClick(screen->form()->addButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(waiting->isVisibleTo(window));
    given.meanwhile(*screen);
    test::settle();
    EXPECT_FALSE(saving.done());
    EXPECT_EQ(screen->phrases().size(), 3U);

    // The worker waited for the lock however long the steps above took.
    lock.release();
    // The list reloads after the add, behind every write queued with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saving.done() && !screen->isLoading() && screen->totalCount().value_or(0) > 3; },
        test::kUiWaitMs));
    // The write ahead of the add was stored too, not given up.
    EXPECT_FALSE(saving.failed()) << saving.errorText();
    EXPECT_EQ(screen->totalCount(), 4);
    EXPECT_FALSE(waiting->isVisibleTo(window));
    EXPECT_EQ(screen->phrases().front().content, "Haus");
    EXPECT_EQ(screen->form()->contentField()->text(), given.content);
    EXPECT_EQ(screen->form()->cueField()->text(), given.cue);
    test::settle();
    {
        auto reader = db::openMivorDatabaseConnection(file);
        EXPECT_EQ(reader->select("SELECT phrase_uuid FROM phrases WHERE content = 'Haus';").size(), 1U);
        EXPECT_EQ(reader->select("SELECT phrase_uuid FROM phrases;").size(), 4U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, AddPhraseScreenRealWorkerAddWhileBusyTest,
    testing::Values(
        AddWhileBusyCase{"AddPressedAgain",
                         [](AddPhraseScreen& screen) {
                             QTest::mouseClick(screen.form()->addButton(), Qt::LeftButton);
                             QTest::keyClick(screen.form()->cueField(), Qt::Key_Return);
                         },
                         QString(), QString()},
        AddWhileBusyCase{"CueTypedOver",
                         [](AddPhraseScreen& screen) {
                             screen.form()->cueField()->selectAll();
                             QTest::keyClicks(screen.form()->cueField(), QStringLiteral("home"));
                         },
                         QString(), QStringLiteral("home")}),
    [](const testing::TestParamInfo<AddWhileBusyCase>& row) { return std::string(row.param.name); });

// The worker waits for another connection's write lock behind a write of
// the program's own, so a move from Add's selection outlives the dialog's
// wait (on virtual time). The screen says the move goes on, no failure;
// once the lock goes, the moved row leaves the list and the selection, and
// the database holds the phrase in the target deck.
// The screens' timers are virtual, so the dialog's wait passes without
// waiting for it.
class AddPhraseScreenRealWorkerMoveTest : public AddPhraseScreenRealWorkerTest {
protected:
    UiTimerFactory* timers() override { return &m_timers; }

    // Outlives the application, which TearDown closes.
    test::ManualUiTimers m_timers;
};

TEST_F(AddPhraseScreenRealWorkerMoveTest, AMoveThatWaitsForTheDatabaseIsShownDoneOnceItEnds) {
    const db::Deck deutsch = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Deck spanish = test::runTask(m_app->decksController()->create("Español", "spa", {"eng"}), test::kUiWaitMs);
    test::runTask(m_app->phrasesController()->bulkCreate(
                      deutsch.deckUuid, {{"eins", "one"}, {"zwei", "two"}, {"drei", "three"}}),
                  test::kUiWaitMs);
    test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(deutsch.deckUuid));

    AddPhraseScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phrases().size() == 3 && !screen->isLoading(); },
                                test::kUiWaitMs));
    const db::Phrase moved = screen->phrases().front();
    QTest::mouseClick(screen->list()->item(0)->card()->contentText(), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(screen->selectedUuids(), std::set<std::string>{moved.phraseUuid});

    test::HeldWriteLock lock(databasePath());
    test::TaskProbe<void> saving(m_app->settingsController()->saveLastUsedDeckUuid(deutsch.deckUuid));
    test::settle();
    ASSERT_FALSE(saving.done());

    QTest::mouseClick(screen->bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button")),
                      Qt::LeftButton);
    QPointer<MovePhrasesDeckDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = screen->findChild<MovePhrasesDeckDialog*>();
            return dialog != nullptr && dialog->isVisible();
        },
        test::kUiWaitMs));
    const QList<QLabel*> rows = dialog->findChildren<QLabel*>(QStringLiteral("moveDeckRow"));
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows.front(), Qt::LeftButton);
    QTest::mouseClick(dialog->moveButton(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(dialog->isMoving());

    m_timers.advance(kMoveWaitLimit);
    test::settle();
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::info, kStillMovingText));
    EXPECT_FALSE(m_log.contains("main", core::LogLevel::severe, "Failed to move phrases. Please try again."));
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(screen->phrases().size(), 3U);
    ASSERT_FALSE(saving.done());

    // The worker waited for the lock however long the steps above took.
    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_log.contains("main", core::LogLevel::info, "Moved 1 phrase from Deutsch to Español."); },
        test::kUiWaitMs));
    EXPECT_FALSE(m_log.contains("main", core::LogLevel::severe, "Failed to move phrases. Please try again."));
    EXPECT_EQ(screen->phrases().size(), 2U);
    for (const db::Phrase& row : screen->phrases()) {
        EXPECT_NE(row.phraseUuid, moved.phraseUuid);
    }
    EXPECT_TRUE(screen->selectedUuids().empty());
    EXPECT_EQ(screen->bulkActionsPanel(), nullptr);
    EXPECT_TRUE(saving.done() && !saving.failed());

    ASSERT_TRUE(m_app.close());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
        EXPECT_EQ(database.phraseDao().getPhraseByUuid(moved.phraseUuid).value_or(db::Phrase{}).deckUuid,
                  spanish.deckUuid);
        const auto counts = database.phraseDao().countPhrasesByDeckUuids({deutsch.deckUuid, spanish.deckUuid});
        EXPECT_EQ(counts.at(deutsch.deckUuid), 2);
        EXPECT_EQ(counts.at(spanish.deckUuid), 1);
    }
}

}  // namespace
}  // namespace mivor::ui
