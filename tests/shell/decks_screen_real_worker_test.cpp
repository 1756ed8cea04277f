// The decks screen over the real worker, from the route of the top menu:
// a deck is created, predicted, recalculated, renamed and deleted through
// the screen's own controls, and each step is read back from the screen;
// the deck dialog opened while the worker waits for the database; a deck
// edited again while its rename waits for the database; and a new deck
// shown while the last-used save waits for it.

#include "application/workers/worker_host.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "shell/watched_worker_channel.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/app_window.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks/decks_screen.h"
#include "ui/decks/link_text.h"
#include "ui/decks/recalc_results_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route_table.h"
#include "ui/support/deck_dialog_fit.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

// The application over a fresh database; the worker waits for another
// connection's lock as long as a test holds it.
class DecksScreenRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string documents = getMivorDocumentsPath(m_dir.path());
        m_databasePath = getMivorDatabasePath(documents, "mivor");
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(m_databasePath));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        app::WorkerHostOptions worker;
        worker.tuning.lockWait = test::kWaitAsLongAsTheLockIsHeld;
        m_app.start({.documents = documents,
                     .downloads = m_dir.path() / "downloads",
                     .worker = worker,
                     .windowSize = QSize(560, 900),
                     .traffic = m_traffic});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        // A test that switched the theme and failed before switching back.
        appThemeMode().set(ThemeMode::light);
    }

    DecksScreen* screen() const {
        return qobject_cast<DecksScreen*>(m_app->navigator()->currentRoute()->page());
    }

    DeckCard* onlyCard() const {
        DecksScreen* shown = screen();
        if (shown == nullptr || shown->loading() || shown->cards().size() != 1) {
            return nullptr;
        }
        return shown->cards().front();
    }

    // The deck dialog shown now, if any (one closed may linger hidden until
    // it is deleted).
    DeckDialog* shownDeckDialog() const {
        for (DeckDialog* dialog : m_app->window().findChildren<DeckDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // The deck's name as the database holds it, read through a connection
    // of the test's own.
    std::optional<std::string> storedDeckName(const std::string& deckUuid) const {
        db::MivorDatabase database(db::openMivorDatabaseConnection(m_databasePath));
        const std::optional<db::Deck> deck = database.deckDao().getDeckByUuid(deckUuid);
        return deck ? std::optional<std::string>(deck->name) : std::nullopt;
    }

    template <typename Dialog>
    Dialog* waitForDialog(const QString& name = {}) {
        Dialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                found = m_app->window().findChild<Dialog*>(name);
                return found != nullptr && found->isVisible();
            },
            test::kUiWaitMs));
        return found;
    }

    static void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
    }

    void openDecks() {
        ASSERT_TRUE(m_app->navigator()->pushReplacement(
            m_app->navigator()->generateRoute(RouteSettings{routeName(TopRoute::decks), {}})));
        m_app->navigator()->finishTransition();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen() != nullptr && !screen()->loading(); }, test::kUiWaitMs));
    }

    // "+ NEW DECK", the name, "Create"; returns once the dialog has gone and
    // the list loaded after the create shows the deck's card. (The card
    // shows before, as soon as the worker has created the deck.)
    void createDeck(const QString& name) {
        // The reload is the first deck list asked for after the last-used
        // save.
        const auto reloaded = std::make_shared<bool>(false);
        m_traffic->beforeNext(app::ToWorker::Kind::SettingsSaveLastUsedDeckUuidRequest,
                              [traffic = m_traffic, reloaded] {
                                  traffic->beforeNext(app::ToWorker::Kind::DeckGetAllRequest,
                                                      [reloaded] { *reloaded = true; });
                              });
        click(screen()->newDeckButton());
        auto* created = waitForDialog<DeckDialog>();
        ASSERT_NE(created, nullptr);
        created->nameField()->setText(name);
        click(created->confirmButton());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return *reloaded && onlyCard() != nullptr && shownDeckDialog() == nullptr; }, test::kUiWaitMs));
    }

    test::TempDir m_dir;
    std::string m_databasePath;
    test::FakeService m_service{core::systemClock()};
    std::shared_ptr<test::WorkerTraffic> m_traffic = std::make_shared<test::WorkerTraffic>();
    test::RealWorkerApp m_app;
};

TEST_F(DecksScreenRealWorkerTest, CreatesPredictsRecalculatesRenamesAndDeletesADeck) {
    ASSERT_NO_FATAL_FAILURE(openDecks());
    EXPECT_TRUE(screen()->cards().empty());

    // Create.
    ASSERT_NO_FATAL_FAILURE(createDeck(QStringLiteral("Test deck")));
    EXPECT_EQ(onlyCard()->nameLabel()->text(), "Test deck");
    EXPECT_EQ(onlyCard()->countLabel()->text(), "0 phrases");
    EXPECT_EQ(onlyCard()->learntLabel()->text(), "0.00 learnt");
    const std::string deckUuid = onlyCard()->fields().deck.deckUuid;

    // The day's prediction of an empty deck.
    click(onlyCard()->valueCell(0)->findChild<LinkText*>(QStringLiteral("estimate")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return onlyCard() != nullptr && onlyCard()->valueCell(0)->findChild<QLabel*>("count") != nullptr; },
        test::kUiWaitMs));
    EXPECT_EQ(onlyCard()->valueCell(0)->findChild<QLabel*>("count")->text(), "0");
    EXPECT_EQ(onlyCard()->valueCell(0)->findChild<QLabel*>("perDayCaption")->text(), "per day:");
    EXPECT_EQ(onlyCard()->valueCell(0)->findChild<QLabel*>("perDay")->text(), "0");

    // Edit: both recalculations succeed, then the rename is saved.
    click(onlyCard()->editButton());
    auto* edited = waitForDialog<DeckDialog>();
    ASSERT_NE(edited, nullptr);
    click(edited->refreshLink());
    auto* done = waitForDialog<RecalcResultsDialog>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->scheduleOutcome()->text(), "success");
    EXPECT_EQ(done->statsOutcome()->text(), "success");
    click(done->okButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done->isVisible(); }, test::kUiWaitMs));
    edited->nameField()->setText(QStringLiteral("Renamed deck"));
    click(edited->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return onlyCard() != nullptr && onlyCard()->nameLabel()->text() == "Renamed deck"; }, test::kUiWaitMs));
    EXPECT_EQ(onlyCard()->fields().deck.deckUuid, deckUuid);

    // Delete.
    click(onlyCard()->deleteButton());
    auto* question = waitForDialog<QDialog>(QStringLiteral("confirmDeleteDialog"));
    ASSERT_NE(question, nullptr);
    click(question->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen() != nullptr && !screen()->loading() && screen()->cards().empty(); },
                                test::kUiWaitMs));
}

// Two night-mode switches wait for the database, held by another
// connection, and every later request waits behind them; "Edit" opens the
// dialog meanwhile, sized to its whole form, and so it stays once the
// worker has stored both.
TEST_F(DecksScreenRealWorkerTest, TheDeckDialogOpenedWhileTheWorkerWaitsShowsItsWholeForm) {
    ASSERT_NO_FATAL_FAILURE(openDecks());
    ASSERT_NO_FATAL_FAILURE(createDeck(QStringLiteral("Busy deck")));

    test::HeldWriteLock lock(m_databasePath);
    appThemeMode().set(ThemeMode::dark);
    const test::TaskProbe<void> firstSave(m_app->settingsController()->saveNightMode(true));
    appThemeMode().set(ThemeMode::light);
    const test::TaskProbe<void> secondSave(m_app->settingsController()->saveNightMode(false));
    test::settle();
    click(onlyCard()->editButton());
    auto* edited = waitForDialog<DeckDialog>();
    ASSERT_NE(edited, nullptr);
    test::settle();
    EXPECT_FALSE(firstSave.done()) << "the worker should still wait for the lock";
    EXPECT_TRUE(test::showsTheWholeForm(edited, m_app->window())) << "while the worker waits";

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstSave.done() && secondSave.done(); }, test::kUiWaitMs));
    EXPECT_FALSE(firstSave.failed() || secondSave.failed());
    test::settle();
    EXPECT_TRUE(test::showsTheWholeForm(edited, m_app->window())) << "once the worker has answered";
    click(edited->cancelButton());
}

// A rename waits for the database, held by another connection; "Edit"
// pressed again meanwhile opens nothing until the rename is stored, then
// opens with the stored name, and saving it unchanged keeps the rename.
TEST_F(DecksScreenRealWorkerTest, EditWhileARenameWaitsForTheDatabaseOpensWithTheStoredNameAndKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(openDecks());
    ASSERT_NO_FATAL_FAILURE(createDeck(QStringLiteral("Kurzliste")));
    const std::string deckUuid = onlyCard()->fields().deck.deckUuid;

    test::HeldWriteLock lock(m_databasePath);
    click(onlyCard()->editButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeckDialog() != nullptr; }, test::kUiWaitMs));
    shownDeckDialog()->nameField()->setText(QStringLiteral("Kurzliste A"));
    click(shownDeckDialog()->confirmButton());
    test::settle();
    ASSERT_EQ(shownDeckDialog(), nullptr);
    ASSERT_NE(onlyCard(), nullptr);
    const QPointer<QWidget> spinner = onlyCard()->findChild<QWidget*>(QStringLiteral("deckSaving"));
    EXPECT_TRUE(spinner != nullptr && spinner->isVisible()) << "no spinner while the rename waits";
    click(onlyCard()->editButton());
    test::settle();
    EXPECT_EQ(shownDeckDialog(), nullptr) << "opened while the rename waits";
    EXPECT_TRUE(spinner != nullptr && spinner->isVisible());

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeckDialog() != nullptr; }, test::kUiWaitMs));
    DeckDialog* again = shownDeckDialog();
    EXPECT_EQ(again->nameField()->text().toStdString(), "Kurzliste A");
    const QPointer<DeckCard> before = onlyCard();
    click(again->confirmButton());
    // Saved, and the list loaded again after it (which replaced the card).
    ASSERT_TRUE(QTest::qWaitFor([&] { return before.isNull() && onlyCard() != nullptr; }, test::kUiWaitMs));
    EXPECT_EQ(onlyCard()->nameLabel()->text().toStdString(), "Kurzliste A");
    EXPECT_EQ(storedDeckName(deckUuid), "Kurzliste A");
}

// Another connection holds the database's write lock from before "Create"
// until the create's turn, and takes it again right after the create's
// commit, before the last-used save reaches the worker, as a second copy
// of the program would. "+ NEW DECK" shows its spinner while the create
// waits, and a press on it then waits for the create; the new card shows
// while the save waits for the lock. Once the lock is let go the deck is
// the last used one, the list is loaded again, and the database holds one
// deck.
TEST_F(DecksScreenRealWorkerTest, ANewDeckShowsWhileTheLastUsedSaveWaitsForTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(openDecks());
    std::optional<test::HeldWriteLock> lock(std::in_place, m_databasePath);
    click(screen()->newDeckButton());
    auto* created = waitForDialog<DeckDialog>();
    ASSERT_NE(created, nullptr);
    created->nameField()->setText(QStringLiteral("Neu C3"));
    click(created->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeckDialog() == nullptr; }, test::kUiWaitMs));
    test::settle();
    ASSERT_NE(screen()->newDeckButton(), nullptr);
    const auto spinning = [&] {
        QPushButton* button = screen()->newDeckButton();
        auto* spinner = button != nullptr ? button->findChild<QWidget*>(QStringLiteral("busySpinner")) : nullptr;
        return spinner != nullptr && spinner->isVisibleTo(button);
    };
    EXPECT_TRUE(spinning()) << "no spinner while the create waits";
    EXPECT_TRUE(screen()->cards().empty());
    click(screen()->newDeckButton());
    test::settle();
    EXPECT_EQ(shownDeckDialog(), nullptr) << "opened while the create waits";

    std::optional<test::HeldWriteLock> again;
    m_traffic->beforeNext(app::ToWorker::Kind::SettingsSaveLastUsedDeckUuidRequest,
                          [&] { again.emplace(m_databasePath); });
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onlyCard() != nullptr; }, test::kUiWaitMs));
    EXPECT_TRUE(again.has_value()) << "the save was not sent";
    EXPECT_EQ(onlyCard()->nameLabel()->text(), "Neu C3");
    EXPECT_EQ(onlyCard()->countLabel()->text(), "0 phrases");
    EXPECT_FALSE(spinning());
    const std::string deckUuid = onlyCard()->fields().deck.deckUuid;
    // The press made while the create waited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeckDialog() != nullptr; }, test::kUiWaitMs));
    click(shownDeckDialog()->cancelButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeckDialog() == nullptr; }, test::kUiWaitMs));
    test::settle();
    ASSERT_TRUE(again.has_value() && again->held());
    EXPECT_NE(onlyCard(), nullptr) << "the card went while the save waits";

    const QPointer<DeckCard> before = onlyCard();
    again.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before.isNull() && onlyCard() != nullptr; }, test::kUiWaitMs));
    EXPECT_EQ(onlyCard()->fields().deck.deckUuid, deckUuid);
    db::MivorDatabase database(db::openMivorDatabaseConnection(m_databasePath));
    EXPECT_EQ(database.settingsDao().getSetting(db::SettingKey::lastUsedDeckUuid), deckUuid);
    EXPECT_EQ(database.deckDao().getAllDecks().size(), 1U);
}

}  // namespace
}  // namespace mivor::ui
