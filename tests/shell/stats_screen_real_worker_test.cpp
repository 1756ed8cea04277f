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

// The application over a real worker and a temporary documents folder,
// with a deck "Deutsch" (deu → eng) chosen as the last used deck.
class StatsScreenRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        RepeatScreenStore::reset();
        m_app.start({.documents = m_documents, .downloads = m_dir.path() / "downloads"});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
        m_deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
        test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(m_deck.deckUuid));
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        appThemeMode().set(ThemeMode::light);
    }

    db::Phrase addPhrase(const char* content, const char* cue) {
        return test::runTask(m_app->phrasesController()->create(content, cue, m_deck.deckUuid));
    }

    StatsScreen* openStats() {
        m_app->navigator()->push(m_app->generateRoute(RouteSettings{"/stats", NavDirection::forward}));
        m_app->navigator()->finishTransition();
        return qobject_cast<StatsScreen*>(m_app->navigator()->currentRoute()->page());
    }

    test::TempDir m_dir;
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::RealWorkerApp m_app;
    db::Deck m_deck;
};

TEST_F(StatsScreenRealWorkerTest, TodaysAnswersShowInTodaysRow) {
    const db::Phrase first = addPhrase("Guten Morgen", "Good morning");
    const db::Phrase second = addPhrase("Danke", "Thank you");
    const core::UtcMicros now = core::systemClock().now();
    test::runTask(m_app->repeatController()->recordAnswer(first.phraseUuid, now - 3'000'000, true));
    test::runTask(m_app->repeatController()->recordAnswer(first.phraseUuid, now - 2'000'000, false));
    test::runTask(m_app->repeatController()->recordAnswer(second.phraseUuid, now - 1'000'000, true));

    StatsScreen* screen = openStats();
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
}

// Another connection holds the database's write lock and a grade of the
// program's own waits for it, so the worker answers nothing else: the
// screen opened meanwhile spins in its deck row and its table. Once the
// lock goes, the grade is stored and the rows come.
TEST_F(StatsScreenRealWorkerTest, WhileAWriteWaitsForTheDatabaseTheTableSpinsThenShowsTheRows) {
    const db::Phrase phrase = addPhrase("Danke", "Thank you");
    const core::UtcMicros now = core::systemClock().now();
    test::runTask(m_app->repeatController()->recordAnswer(phrase.phraseUuid, now - 2'000'000, true));
    // The worker keeps its statistics after each answer without being
    // waited for: ask until the deck has them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !test::runTask(m_app->statsController()->getAll(m_deck.deckUuid, std::nullopt, std::nullopt),
                                  test::kUiWaitMs)
                        .empty();
        },
        test::kUiWaitMs));

    test::HeldWriteLock lock(getMivorDatabasePath(m_documents, "mivor"));
    const test::TaskProbe grade(m_app->repeatController()->recordAnswer(phrase.phraseUuid, now - 1'000'000, false));
    test::pumpEvents();
    ASSERT_FALSE(grade.done());

    StatsScreen* screen = openStats();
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
    EXPECT_EQ(screen->selectedDeckUuid(), m_deck.deckUuid);
    EXPECT_FALSE(screen->tableBody()->showsSpinner());
    EXPECT_FALSE(screen->tableBody()->showsEmptyState());
}

}  // namespace
}  // namespace mivor::ui
