// The statistics screen over the real worker: today's answers reach today's
// row through the statistics the worker keeps, and a period after the
// present month shows nothing; while the worker waits for the database, the
// table spins instead of claiming there is nothing.

#include "core/clock.h"
#include "core/period_keys.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_screen.h"
#include "ui/stats/stats_table.h"
#include "ui/common/task_probe.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <optional>
#include <string>

namespace mivor::ui {
namespace {

// The month after the instant's local month, "YYYYMM".
std::string monthAfter(core::UtcMicros now) {
    const core::CivilDateTime today = core::localCivil(now);
    return statsMonthKeyOf(today.month == 12 ? core::CivilDateTime{today.year + 1, 1, 1}
                                             : core::CivilDateTime{today.year, today.month + 1, 1});
}

TEST(StatsScreenRealWorkerTest, TodaysAnswersShowInTodaysRow) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    RepeatScreenStore::reset();

    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads"});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase first = test::runTask(app->phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid));
    const db::Phrase second = test::runTask(app->phrasesController()->create("Danke", "Thank you", deck.deckUuid));
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    const core::UtcMicros now = core::systemClock().now();
    test::runTask(app->repeatController()->recordAnswer(first.phraseUuid, now - 3'000'000, true));
    test::runTask(app->repeatController()->recordAnswer(first.phraseUuid, now - 2'000'000, false));
    test::runTask(app->repeatController()->recordAnswer(second.phraseUuid, now - 1'000'000, true));

    app->navigator()->push(app->generateRoute(RouteSettings{"/stats", NavDirection::forward}));
    app->navigator()->finishTransition();
    auto* screen = qobject_cast<StatsScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(screen, nullptr);

    // The worker updates its statistics after each answer without being
    // waited for: load again until today's row has all three.
    const QString today = QStringLiteral("stats_day_row_") + QString::fromStdString(core::localDayKey(now));
    const auto todaysRow = [&]() -> const StatsRow* {
        if (screen->loading()) {
            return nullptr;
        }
        const StatsRow* row = screen->tableBody()->row(today);
        if (row == nullptr || row->figures.reps < 3) {
            test::runTask(screen->reloadStats(), test::kUiWaitMs);
            return nullptr;
        }
        return row;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return todaysRow() != nullptr; }, test::kUiWaitMs));
    const auto cells = statsRowCells(*todaysRow());
    EXPECT_EQ(cells[3].mainText, QStringLiteral("2"));
    EXPECT_EQ(cells[6].mainText, QStringLiteral("3"));
    EXPECT_EQ(cells[7].mainText, QStringLiteral("1"));
    EXPECT_EQ(cells[7].suffix, QStringLiteral("(33.3%)"));

    const std::string later = monthAfter(now);
    screen->applyPeriod(later, later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, test::kUiWaitMs));
    EXPECT_TRUE(screen->sections().empty());
    EXPECT_TRUE(screen->tableBody()->showsEmptyState());
    EXPECT_EQ(screen->tableBody()->findChild<QLabel*>(QStringLiteral("stats_empty_state"))->text(),
              QStringLiteral("No stats available."));

    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
    appThemeMode().set(ThemeMode::light);
}

// Another connection holds the database's write lock and a grade of the
// program's own waits for it, so the worker answers nothing else: the
// screen opened meanwhile spins in its deck row and its table. Once the
// lock goes, the grade is stored and the rows come.
TEST(StatsScreenRealWorkerTest, WhileAWriteWaitsForTheDatabaseTheTableSpinsThenShowsTheRows) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    RepeatScreenStore::reset();

    test::RealWorkerApp app({.documents = documents, .downloads = dir.path() / "downloads"});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase phrase = test::runTask(app->phrasesController()->create("Danke", "Thank you", deck.deckUuid));
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    const core::UtcMicros now = core::systemClock().now();
    test::runTask(app->repeatController()->recordAnswer(phrase.phraseUuid, now - 2'000'000, true));
    // The worker keeps its statistics after each answer without being
    // waited for: ask until the deck has them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !test::runTask(app->statsController()->getAll(deck.deckUuid, std::nullopt, std::nullopt),
                                  test::kUiWaitMs)
                        .empty();
        },
        test::kUiWaitMs));

    test::HeldWriteLock lock(getMivorDatabasePath(documents, "mivor"));
    const test::TaskProbe grade(app->repeatController()->recordAnswer(phrase.phraseUuid, now - 1'000'000, false));
    test::pumpEvents();
    ASSERT_FALSE(grade.done());

    app->navigator()->push(app->generateRoute(RouteSettings{"/stats", NavDirection::forward}));
    app->navigator()->finishTransition();
    auto* screen = qobject_cast<StatsScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(screen, nullptr);
    test::pumpEvents();
    EXPECT_FALSE(grade.done());
    EXPECT_FALSE(screen->decks());
    EXPECT_TRUE(screen->tableBody()->showsSpinner());
    EXPECT_FALSE(screen->tableBody()->showsEmptyState());
    EXPECT_FALSE(screen->tableBody()->findChild<QLabel*>(QStringLiteral("stats_empty_state"))->isVisible());

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grade.done(); }, test::kUiWaitMs));
    EXPECT_FALSE(grade.failed()) << grade.errorText();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->tableBody()->row(QStringLiteral("stats_aggregate_top_row")) != nullptr; },
        test::kUiWaitMs));
    EXPECT_EQ(screen->selectedDeckUuid(), deck.deckUuid);
    EXPECT_FALSE(screen->tableBody()->showsSpinner());
    EXPECT_FALSE(screen->tableBody()->showsEmptyState());

    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
    appThemeMode().set(ThemeMode::light);
}

}  // namespace
}  // namespace mivor::ui
