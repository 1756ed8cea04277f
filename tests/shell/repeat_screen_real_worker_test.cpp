// The review screen over the real worker: an answer time with a part below
// the millisecond travels unchanged into the phrase row and back, so that
// the undo of that answer finds it.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/current_challenge.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/notifiers.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/review_panel.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mivor::ui {
namespace {

std::size_t historyLength(const db::Phrase& phrase) {
    return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt).size();
}

TEST(RepeatScreenRealWorkerTest, GradesAtTheScreensMicrosecondTimeAndUndoesThatAnswer) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    RepeatScreenStore::reset();
    // Messages reach the log sink through the interface thread's logger.
    core::AppLogger::instance("main");
    test::LogSink log;

    MivorAppEnvironment environment;
    environment.makeChannel = [] { return std::make_unique<app::WorkerHost>(); };
    environment.documentsPath = [documents] { return documents; };
    environment.secretStore = std::make_shared<test::MemorySecretStore>();
    environment.clientOptions.platformPaths = [downloads = (dir.path() / "downloads").string()] {
        return PlatformPaths{downloads, std::nullopt, std::nullopt};
    };
    bool closed = false;
    environment.onClosed = [&closed] { closed = true; };
    auto app = std::make_unique<MivorApp>(core::AppLogger::instance("shellMain"), std::move(environment));
    app->window().show();
    app->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->initializeFinished(); }, test::kUiWaitMs));
    ASSERT_FALSE(app->initError()) << *app->initError();

    // The first route's screen has settled on an empty deck list before the
    // deck exists, so only the screen under test draws from it.
    auto* firstScreen = qobject_cast<RepeatScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(firstScreen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstScreen->decks().has_value(); }, test::kUiWaitMs));

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    std::vector<db::Phrase> seeded;
    seeded.push_back(test::runTask(app->phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid)));
    seeded.push_back(test::runTask(app->phrasesController()->create("Bis später", "See you later", deck.deckUuid)));
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));

    // Now, with a part below the millisecond.
    test::FakeClock clock(core::systemClock().now() / 1000 * 1000 + 457);
    RepeatScreenDependencies dependencies;
    dependencies.decksController = app->decksController();
    dependencies.repeatController = app->repeatController();
    dependencies.settingsController = app->settingsController();
    dependencies.phrasesController = app->phrasesController();
    dependencies.routeObserver = &app->routeObserver();
    dependencies.clock = &clock;
    QPointer<RepeatScreen> screen;
    app->navigator()->push(Route::page(RouteSettings{}, NavDirection::forward, [&] {
        screen = new RepeatScreen(dependencies);
        return screen.data();
    }));
    app->navigator()->finishTransition();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen && screen->reviewPanel() && screen->reviewPanel()->fields().phrase; }, test::kUiWaitMs));

    const db::Phrase shown = *screen->reviewPanel()->fields().phrase;
    const db::Phrase other = shown.phraseUuid == seeded[0].phraseUuid ? seeded[1] : seeded[0];
    screen->reviewPanel()->fields().onGrade(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& next = screen->reviewPanel()->fields().phrase;
            return next && next->phraseUuid == other.phraseUuid && !screen->busy() && screen->lastAnswer() &&
                   screen->lastAnswer()->timestamp == clock.now();
        },
        test::kUiWaitMs));

    const auto answered = test::runTask(app->phrasesController()->getByUuid(shown.phraseUuid));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->lastAnsweredAt, clock.now());
    EXPECT_EQ(historyLength(*answered), 1U);

    screen->reviewPanel()->fields().onCancelLastAnswer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->actionCard().has_value() && !screen->busy(); }, test::kUiWaitMs));

    const auto undone = test::runTask(app->phrasesController()->getByUuid(shown.phraseUuid));
    ASSERT_TRUE(undone);
    EXPECT_EQ(historyLength(*undone), 0U);
    EXPECT_TRUE(log.contains("main", core::LogLevel::info, "Undone: " + shown.content));
    ASSERT_TRUE(std::holds_alternative<UndoneCard>(*screen->actionCard()));
    EXPECT_EQ(actionCardPhrase(*screen->actionCard()).phraseUuid, shown.phraseUuid);

    app->window().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, test::kUiWaitMs));
    app.reset();
    RepeatScreenStore::reset();
    ErrorNotifier::install(nullptr);
    InfoNotifier::install(nullptr);
    loggedInEmail().set(std::nullopt);
    appThemeMode().set(ThemeMode::light);
}

}  // namespace
}  // namespace mivor::ui
