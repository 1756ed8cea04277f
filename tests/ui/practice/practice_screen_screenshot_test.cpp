// Pictures of the practice screen, for looking at by eye: a generated task
// ready, the panel greyed during a long draw, and both dialogs, in two
// window sizes and both themes. Written only when MIVOR_SCREENSHOT_DIR
// names a folder (the Xvfb run sets it); skipped otherwise.

#include "ui/practice/practice_screen.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"
#include "ui/common/decision_button.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_settings_dialog.h"
#include "ui/practice/practice_task_slider.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "practice_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// The practice screen as the only route of a navigator in a window of its
// own, over the screen-test world with "llm", the field on and a task.
class PracticeWindow {
public:
    explicit PracticeWindow(QSize size) {
        test::fillPracticeWorld(m_world);
        m_world.practicePool[test::kPracticeD1] = {test::kPracticeP1, test::kPracticeP2};
        m_world.permissions = {"llm"};
        m_world.practiceOptions = db::PracticeOptions{true};
        m_world.generatedTask = "Greet a neighbour this morning and ask how they slept.";
        m_world.evaluation = EvaluateAnswerResult{7, "Natural and polite. \"Frau Weber\" fits a neighbour; "
                                                     "you could add \"Haben Sie gut geschlafen?\"."};
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/other") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                if (settings.name != "/practice") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward,
                                   [this] { return new PracticeScreen(dependencies()); });
            },
            &m_observer, size);
        m_navigator = m_window->navigator();
    }

    ~PracticeWindow() {
        m_window.reset();
    }

    PracticeWindow(const PracticeWindow&) = delete;
    PracticeWindow& operator=(const PracticeWindow&) = delete;

    PracticeScreen* open() {
        m_navigator->showInitialRoute("/practice");
        m_window->scope()->show();
        if (!QTest::qWaitForWindowExposed(m_window->scope())) {
            return nullptr;
        }
        settle();
        return qobject_cast<PracticeScreen*>(m_navigator->currentRoute()->page());
    }

    // Leaves for another screen, and comes back to a new practice screen.
    PracticeScreen* reenter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_navigator->pushReplacement(m_navigator->generateRoute({"/practice", {}}));
        m_navigator->finishTransition();
        test::settle();
        return qobject_cast<PracticeScreen*>(m_navigator->currentRoute()->page());
    }

    void settle() {
        test::settle();
        m_timers.advance(1s);
        test::pumpEvents();
    }

    QWidget* window() const { return m_window->scope(); }
    test::ScreenWorld& world() { return m_world; }
    test::ManualUiTimers& timers() { return m_timers; }
    test::ScriptedBackendClient& client() { return m_client; }
    PracticeController& practice() { return m_practice; }

private:
    PracticeScreenDependencies dependencies() {
        PracticeScreenDependencies deps;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.practiceController = &m_practice;
        deps.phrasesController = &m_phrases;
        deps.routeObserver = &m_observer;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    test::LogSink m_log;
    test::FakeClock m_clock{1'717'171'717'123'457};
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    PracticeController m_practice{m_client, m_clock, std::make_shared<test::SeededRandomness>()};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

class PracticeScreenScreenshotTest : public test::ScreenshotTest {
protected:
    PracticeScreenScreenshotTest() { core::AppLogger::instance("main"); }
};

TEST_F(PracticeScreenScreenshotTest, TaskGreyedPanelAndDialogsInBothThemes) {
    for (const QSize size : {QSize(480, 900), QSize(1280, 800)}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            PracticeWindow practice(size);
            PracticeScreen* screen = practice.open();
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(screen->canAct());
            const QString base = QStringLiteral("%1/practice_%2x%3_%4")
                                     .arg(m_folder)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(practice.window()->grab().save(base + QStringLiteral("_ai_task.png")));

            // A draw that takes long: the panel greys after 2 s.
            practice.practice().invalidatePreloadSlot(test::kPracticeD1);
            practice.world().hold = [](const app::ToWorker& request) {
                return request.getIf<app::PracticeDrawMultiNextRequest>() != nullptr;
            };
            screen->panel()->skipButton()->click();
            test::settle();
            practice.timers().advance(2s);
            test::pumpEvents();
            EXPECT_TRUE(screen->panel()->greyed());
            EXPECT_TRUE(practice.window()->grab().save(base + QStringLiteral("_greyed.png")));
            practice.world().hold = {};
            practice.world().release(practice.client(), [](const app::ToWorker& request) {
                return request.getIf<app::PracticeDrawMultiNextRequest>() != nullptr;
            });
            practice.settle();
            ASSERT_TRUE(screen->canAct());

            // A typed answer evaluated.
            screen->panel()->answerField()->setText(QStringLiteral("Guten Morgen, Frau Weber! Gut geschlafen?"));
            screen->panel()->taskDoneButton()->click();
            practice.settle();
            auto* evaluation = practice.window()->findChild<PracticeEvaluationDialog*>();
            ASSERT_NE(evaluation, nullptr);
            ASSERT_TRUE(evaluation->result());
            EXPECT_TRUE(evaluation->grab().save(base + QStringLiteral("_evaluation.png")));
            evaluation->reject();
            practice.settle();

            screen->openOptions();
            practice.settle();
            auto* options = practice.window()->findChild<PracticeSettingsDialog*>();
            ASSERT_NE(options, nullptr);
            EXPECT_TRUE(options->grab().save(base + QStringLiteral("_options.png")));
            options->reject();
            practice.settle();
        }
    }
}

// Left while the draw after "I forgot" waits for the worker, and entered
// again: the new screen, its deck known, says "Loading..." until that draw
// has answered, then shows it.
TEST_F(PracticeScreenScreenshotTest, ReentryWhileTheLeftDrawLoadsInBothThemes) {
    const auto isDraw = [](const app::ToWorker& request) {
        return request.getIf<app::PracticeDrawMultiNextRequest>() != nullptr;
    };
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        PracticeWindow practice(QSize(480, 900));
        PracticeScreen* screen = practice.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->canAct());
        practice.practice().invalidatePreloadSlot(test::kPracticeD1);
        practice.world().hold = isDraw;
        screen->panel()->skipButton()->click();
        test::settle();
        ASSERT_TRUE(screen->loading());

        PracticeScreen* back = practice.reenter();
        ASSERT_NE(back, nullptr);
        practice.settle();
        ASSERT_TRUE(back->selectedDeckUuid());
        EXPECT_EQ(back->panel()->phraseMessage(), QStringLiteral("Loading..."));
        const QString name = QStringLiteral("%1/practice_reentry_loading_%2.png")
                                 .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark")
                                                                        : QStringLiteral("light"));
        EXPECT_TRUE(practice.window()->grab().save(name));
        practice.world().hold = {};
        practice.world().release(practice.client(), isDraw);
        practice.settle();
        EXPECT_TRUE(back->canAct());
    }
}

// The slider over a lone task still draws its scroll bar under the plaque.
TEST_F(PracticeScreenScreenshotTest, TaskSliderWithOnePlaqueInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        QWidget host;
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        auto* slider = new PracticeTaskSlider;
        slider->setPlaques({HardCodedTaskPlaque{0}});
        column->addWidget(slider);
        host.resize(480, PracticeTaskSlider::kHeight + 32);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        test::settle();
        EXPECT_TRUE(slider->pager()->scrollBarShown());
        const QString name = QStringLiteral("%1/practice_task_slider_one_plaque_%2.png")
                                 .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark")
                                                                        : QStringLiteral("light"));
        EXPECT_TRUE(host.grab().save(name));
    }
}

}  // namespace
}  // namespace mivor::ui
