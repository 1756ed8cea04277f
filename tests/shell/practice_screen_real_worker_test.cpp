// The practice screen over the real worker and the fake service: a logged-in
// account holding "llm" gets a generated task, its typed answer evaluated by
// the service, and "I forgot" lands in the phrase's answer history.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "support/fake_service/fake_http.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/decision_button.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/notifiers.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_screen.h"
#include "ui/practice/practice_task_slider.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kTask = "Greet a neighbour this morning.";

// Every string value in a JSON document.
void collectStrings(const test::FakeJson& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const auto& item : value) {
            collectStrings(item, out);
        }
    }
}

TEST(PracticeScreenRealWorkerTest, AGeneratedTaskIsAnsweredEvaluatedAndIForgotRecordsAWrongAnswer) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    service.practice().setTaskText(std::string(kTask));
    service.practice().setEvaluation("Natural and correct.", 7);
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
        database.settingsDao().upsertSetting(db::SettingKey::email, "learner@example.com");
    }
    core::AppLogger::instance("main");
    auto secrets = std::make_shared<test::MemorySecretStore>();
    const test::IssuedTokens tokens = service.auth().issueTokens();
    secrets->entries[QStringLiteral("mivor_access_token")] = QString::fromStdString(tokens.accessToken);
    secrets->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(tokens.refreshToken);

    MivorAppEnvironment environment;
    environment.makeChannel = [] {
        app::WorkerHostOptions options;
        // The online probe resolves a name that needs no network.
        options.tuning.probeHost = "localhost";
        return std::make_unique<app::WorkerHost>(std::move(options));
    };
    environment.documentsPath = [documents] { return documents; };
    environment.secretStore = secrets;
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
    ASSERT_TRUE(loggedInEmail().value());

    // The permissions as the service reports them.
    app::InfoFetchRequest fetch;
    test::runTask(app->client()->send(std::move(fetch)), test::kUiWaitMs);
    ASSERT_TRUE(test::runTask(app->practiceController()->checkLlmPermission(), test::kUiWaitMs));

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase p1 =
        test::runTask(app->phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid));
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    test::runTask(app->practiceController()->saveOptions(db::PracticeOptions{true}));

    QPointer<PracticeScreen> screen;
    PracticeScreenDependencies dependencies;
    dependencies.decksController = app->decksController();
    dependencies.settingsController = app->settingsController();
    dependencies.practiceController = app->practiceController();
    dependencies.phrasesController = app->phrasesController();
    dependencies.routeObserver = &app->routeObserver();
    app->navigator()->push(Route::page(RouteSettings{}, NavDirection::forward, [&] {
        screen = new PracticeScreen(dependencies);
        return screen.data();
    }));
    app->navigator()->finishTransition();

    // The generated task arrives on the first plaque, with the mark.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!screen || !screen->plaques() || screen->plaques()->empty()) {
                return false;
            }
            const auto* ai = std::get_if<AiTaskPlaque>(&screen->plaques()->front());
            return ai != nullptr && ai->status() == AiTaskStatus::ready && screen->showInput() &&
                   screen->llmPermitted() && screen->canAct();
        },
        test::kUiWaitMs));
    EXPECT_EQ(std::get<AiTaskPlaque>(screen->plaques()->front()).task(), std::string(kTask));
    auto* mark = screen->panel()->taskSlider()->findChild<QLabel*>(QStringLiteral("practiceAiMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QStringLiteral("\u2728"));

    screen->panel()->answerField()->setText(QStringLiteral("Guten Morgen, Frau Weber!"));
    screen->panel()->taskDoneButton()->click();
    PracticeEvaluationDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = app->window().findChild<PracticeEvaluationDialog*>();
            return dialog != nullptr && dialog->result().has_value();
        },
        test::kUiWaitMs));
    EXPECT_EQ(dialog->result()->score, 7);
    ASSERT_NE(dialog->scoreBadge(), nullptr);
    EXPECT_EQ(dialog->scoreBadge()->text(), QStringLiteral("7"));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(7), QColor(0x43, 0xA0, 0x47));
    const auto evaluations = service.requestsTo(test::Endpoint::PracticeEvaluateAnswer);
    ASSERT_EQ(evaluations.size(), 1u);
    std::vector<std::string> strings;
    collectStrings(test::FakeJson::parse(evaluations[0].body), strings);
    for (const std::string& expected : {std::string(kTask), std::string("Guten Morgen, Frau Weber!"),
                                       std::string("Guten Morgen"), std::string("Good morning")}) {
        EXPECT_NE(std::find(strings.begin(), strings.end(), expected), strings.end()) << expected;
    }
    dialog->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->canAct(); }, test::kUiWaitMs));

    screen->panel()->forgotButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto fresh = test::runTask(app->phrasesController()->getByUuid(p1.phraseUuid));
            if (!fresh) {
                return false;
            }
            const auto answers = core::decodeAnswerHistory(fresh->answers, fresh->lastAnsweredAt);
            return !answers.empty() && !answers.back().correct;
        },
        test::kUiWaitMs));

    app->window().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, test::kUiWaitMs));
    app.reset();
    ErrorNotifier::install(nullptr);
    InfoNotifier::install(nullptr);
    loggedInEmail().set(std::nullopt);
    appThemeMode().set(ThemeMode::light);
}

}  // namespace
}  // namespace mivor::ui
