// Pictures of the review screen with the typed-answer field on and some text
// typed, in two window sizes and both themes, and of the SKIP dial held open
// on about two weeks, for looking at by eye. Written only when
// MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets it); skipped
// otherwise.

#include "ui/repeat/repeat_screen.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"
#include "ui/common/decision_button.h"
#include "ui/common/skip_duration_selector.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/global_pinch_zoom.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/dictionary/dict_dialog.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/review_panel.h"
#include "ui/repeat/review_panel_controls.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/fake_audio_player.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

const std::string kReviewDeck = "0190a000-0000-7000-8000-0000000000d1";
const std::string kReviewP1 = "0190a000-0000-7000-8000-0000000000a1";
const std::string kReviewP2 = "0190a000-0000-7000-8000-0000000000a2";
const std::string kReviewP3 = "0190a000-0000-7000-8000-0000000000a3";

constexpr core::UtcMicros kReviewNow = 1'717'171'717'123'457;
constexpr std::int64_t kReviewHour = 3'600'000'000;

// The worker for one deck "Deutsch" with "Guten Morgen" and "Danke" due,
// "Bis später" answered an hour ago and the typed-answer mode saved as on.
void fillReviewWorld(test::ScreenWorld& world) {
    using Model = test::ScreenWorld;
    world.decks = {Model::makeDeck(kReviewDeck, "Deutsch")};
    world.lastUsedDeck = kReviewDeck;
    for (const auto& phrase : {Model::makePhrase(kReviewP1, kReviewDeck, "Guten Morgen", "Good morning"),
                               Model::makePhrase(kReviewP2, kReviewDeck, "Danke", "Thank you"),
                               Model::makePhrase(kReviewP3, kReviewDeck, "Bis später", "See you later")}) {
        world.phrases[phrase.phraseUuid] = phrase;
    }
    world.due[kReviewDeck] = {kReviewP1, kReviewP2};
    world.answers[kReviewDeck] = {core::Answer(kReviewNow - kReviewHour, true, kReviewP3)};
    world.stats[kReviewDeck] = QuickStatsOutput{4, 7};
    world.repeatOptions = db::RepeatOptions{true};
}

// The review screen as the only route of a navigator in a window of its own.
class ReviewWindow {
public:
    explicit ReviewWindow(QSize size) {
        RepeatScreenStore::reset();
        fillReviewWorld(m_world);
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/other") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                if (settings.name != "/repeat") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward,
                                   [this] { return new RepeatScreen(dependencies()); });
            },
            &m_observer, size,
            // As in the application: the pinch zoom around the navigator.
            [this](QWidget* scope, AppNavigator* navigator) {
                m_zoom = new GlobalPinchZoom(scope);
                m_zoom->setContent(navigator);
                return m_zoom;
            });
        m_navigator = m_window->navigator();
    }

    ~ReviewWindow() {
        m_window.reset();
        RepeatScreenStore::reset();
    }

    ReviewWindow(const ReviewWindow&) = delete;
    ReviewWindow& operator=(const ReviewWindow&) = delete;

    // Shows the window, lets the screen load and waits until it is drawn.
    RepeatScreen* open() {
        m_navigator->showInitialRoute("/repeat");
        m_window->scope()->show();
        if (!QTest::qWaitForWindowExposed(m_window->scope())) {
            return nullptr;
        }
        settle();
        return qobject_cast<RepeatScreen*>(m_navigator->currentRoute()->page());
    }

    // Runs the pending responses and the text layout's delays.
    void settle() {
        test::settle();
        m_timers.advance(1s);
        test::pumpEvents();
    }

    // Leaves the review for another top-level screen and comes back to a
    // new review screen, once drawn.
    RepeatScreen* reenter() {
        for (const char* route : {"/other", "/repeat"}) {
            m_navigator->pushReplacement(m_navigator->generateRoute({route, {}}));
            m_navigator->finishTransition();
            settle();
        }
        return qobject_cast<RepeatScreen*>(m_navigator->currentRoute()->page());
    }

    QWidget* window() const { return m_window->scope(); }
    GlobalPinchZoom* zoom() const { return m_zoom; }
    // The worker's model; change it before open().
    test::ScreenWorld& world() { return m_world; }
    // Grades wait: the worker does not answer their records.
    void holdRecords() {
        m_world.hold = [](const app::ToWorker& request) { return request.holds<app::PhraseRecordAnswerRequest>(); };
    }
    // How long the cue has been shown, for a grade to count.
    test::ManualMonotonicClock& panelClock() { return m_panelClock; }
    // Lets `wait` pass on the screen's and the client's timers.
    void pass(std::chrono::milliseconds wait) {
        m_timers.advance(wait);
        test::settle();
    }

private:
    RepeatScreenDependencies dependencies() {
        RepeatScreenDependencies deps;
        deps.decksController = &m_decks;
        deps.repeatController = &m_repeat;
        deps.dictController = &m_dict;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.routeObserver = &m_observer;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        deps.monotonicClock = &m_panelClock;
        deps.databasePath = "/home/user/Documents/mivor/mivor.db";
        deps.ttsController = &m_tts;
        return deps;
    }

    test::LogSink m_log;
    test::FakeClock m_clock{kReviewNow};
    test::ManualUiTimers m_timers;
    test::ManualMonotonicClock m_panelClock;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    RepeatController m_repeat{m_client};
    DictController m_dict{m_client};
    TtsController m_tts{m_client, std::make_unique<test::FakeAudioPlayer>()};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    GlobalPinchZoom* m_zoom = nullptr;
    AppNavigator* m_navigator = nullptr;
};

class RepeatScreenScreenshotTest : public test::ScreenshotTest {
protected:
    RepeatScreenScreenshotTest() { core::AppLogger::instance("main"); }
};

TEST_F(RepeatScreenScreenshotTest, TypedAnswerAndTheSkipDialInBothThemes) {
    for (const QSize size : {QSize(480, 900), QSize(1280, 800)}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            ReviewWindow review(size);
            RepeatScreen* screen = review.open();
            ASSERT_NE(screen, nullptr);
            RepeatReviewPanel* panel = screen->reviewPanel();
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->fields().showInput);
            ASSERT_TRUE(panel->answerField()->isVisible());
            QTest::keyClicks(panel->answerField(), QStringLiteral("Guten Morg"));
            review.settle();

            const QString base = QStringLiteral("%1/repeat_%2x%3_%4")
                                     .arg(m_folder)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(review.window()->grab().save(base + QStringLiteral("_typed.png")));

            // About 144 px along the middle ray is 360 h; the last few pixels
            // find the point that shows it best.
            const SkipDurationSelector* dial = panel->skipSelector();
            const QPoint press = dial->mapTo(review.window(), dial->rect().center());
            QWindow* handle = review.window()->windowHandle();
            QTest::mousePress(handle, Qt::LeftButton, {}, press);
            ASSERT_TRUE(dial->isActive());
            const int direction = dial->isUpward() ? -1 : 1;
            for (int step = 1; step <= 13; ++step) {
                QTest::mouseMove(handle, press + QPoint(0, direction * 10 * step));
            }
            int best = 130;
            double bestMiss = 1e9;
            for (int distance = 130; distance <= 160; ++distance) {
                QTest::mouseMove(handle, press + QPoint(0, direction * distance));
                const double miss = std::abs(dial->value().value_or(0) - 360);
                if (miss < bestMiss) {
                    bestMiss = miss;
                    best = distance;
                }
            }
            QTest::mouseMove(handle, press + QPoint(0, direction * best));
            EXPECT_NEAR(dial->value().value_or(0), 360, 4);
            EXPECT_TRUE(review.window()->grab().save(base + QStringLiteral("_skip_dial.png")));
            // Back to the press point before letting go, so nothing is skipped.
            QTest::mouseMove(handle, press);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, press);
            review.settle();
        }
    }
}

// A grade whose record takes long: once it has run a moment the grading
// buttons and the send arrow are grey and take no press, the answer shows.
// "Correct", focused by Tab and pressed by Space, keeps the focus and its
// ring while greyed.
TEST_F(RepeatScreenScreenshotTest, AGradeThatTakesLongGreysTheGradingControlsInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(480, 900));
        review.holdRecords();
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        DecisionButton* correct = nullptr;
        for (auto* button : screen->reviewPanel()->findChildren<DecisionButton*>()) {
            if (button->toolTip() == QStringLiteral("Correct") && button->isVisible()) {
                correct = button;
            }
        }
        ASSERT_NE(correct, nullptr);
        review.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(review.window()));
        correct->setFocus(Qt::TabFocusReason);
        review.panelClock().readCue();
        QTest::keyClick(correct, Qt::Key_Space);
        review.settle();
        ASSERT_TRUE(screen->busy());
        EXPECT_FALSE(correct->hasOnTap());
        EXPECT_TRUE(correct->hasFocus());
        // Undo, the thumbs and undo-and-skip are greyed with them.
        for (const char* name : {"undoButton", "thumbDownButton", "thumbUpButton", "undoAndSkipButton"}) {
            const auto* button = screen->reviewPanel()->findChild<ReviewPanelIconButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->effectiveColour(), QColor(0x9E, 0x9E, 0x9E)) << name;
        }
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(review.window()->grab().save(
            QStringLiteral("%1/repeat_480x900_%2_grade_running.png").arg(m_folder, theme)));

        // Past the client's usual ten seconds the grade still waits for the
        // worker's answer: greyed as before, no red bar.
        review.pass(11s);
        ASSERT_TRUE(screen->busy());
        EXPECT_TRUE(correct->hasFocus());
        EXPECT_TRUE(review.window()->grab().save(
            QStringLiteral("%1/repeat_480x900_%2_grade_running_after_11s.png").arg(m_folder, theme)));
    }
}

// A correction of the last answer whose write takes long: "Previous
// correct", focused by Tab and pressed by Space, greys out with undo, the
// other thumb, undo-and-skip and the grading buttons, and keeps the focus
// and its ring.
TEST_F(RepeatScreenScreenshotTest, AMarkThatTakesLongGreysThePanelAndKeepsTheFocusInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(480, 900));
        review.world().hold = [](const app::ToWorker& request) {
            return request.holds<app::PhraseSetAnswerCorrectnessRequest>();
        };
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        auto* thumbUp = screen->reviewPanel()->findChild<ReviewPanelIconButton*>(QStringLiteral("thumbUpButton"));
        ASSERT_NE(thumbUp, nullptr);
        review.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(review.window()));
        thumbUp->setFocus(Qt::TabFocusReason);
        QTest::keyClick(thumbUp, Qt::Key_Space);
        review.settle();
        ASSERT_TRUE(screen->busy());
        EXPECT_FALSE(screen->reviewPanel()->gradingOpen());
        EXPECT_FALSE(thumbUp->hasOnTap());
        EXPECT_EQ(thumbUp->effectiveColour(), QColor(0x9E, 0x9E, 0x9E));
        EXPECT_TRUE(thumbUp->hasFocus());
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(review.window()->grab().save(
            QStringLiteral("%1/repeat_480x900_%2_mark_running.png").arg(m_folder, theme)));
    }
}

// The review left while a grade's record waits and entered again before it
// is stored: the phrase graded shows, greyed, with the list as stored so
// far, until its answer lands.
TEST_F(RepeatScreenScreenshotTest, ReenteredWhileTheLastGradeIsStillBeingRecordedInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(480, 900));
        review.holdRecords();
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        const RepeatReviewPanelFields& fields = screen->reviewPanel()->fields();
        ASSERT_TRUE(fields.onGrade(true, fields.phrase->phraseUuid));

        RepeatScreen* again = review.reenter();
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->reviewPanel(), nullptr);
        ASSERT_TRUE(again->reviewPanel()->fields().phrase);
        EXPECT_EQ(again->reviewPanel()->fields().phrase->cue, "Good morning");
        EXPECT_FALSE(again->reviewPanel()->gradingOpen());
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(review.window()->grab().save(
            QStringLiteral("%1/repeat_480x900_%2_reentered_grade_running.png").arg(m_folder, theme)));
    }
}

// The deck list that could not be loaded (the database never opened) and the
// deck's phrases that could not be read, in both themes.
TEST_F(RepeatScreenScreenshotTest, LoadFailuresInBothThemes) {
    struct Case {
        const char* name;
        bool (*which)(const app::ToWorker&);
        const char* text;
    };
    const Case cases[] = {
        {"decks_failed", [](const app::ToWorker& request) { return request.holds<app::DeckGetAllRequest>(); },
         "file is not a database"},
        {"phrases_failed",
         [](const app::ToWorker& request) { return request.holds<app::DeckGetPhrasesForReviewRequest>(); },
         "database disk image is malformed"},
    };
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        for (const Case& failure : cases) {
            ReviewWindow review(QSize(480, 900));
            review.world().fail = [failure](const app::ToWorker& request) -> std::optional<std::string> {
                if (failure.which(request)) {
                    return std::string(failure.text);
                }
                return std::nullopt;
            };
            RepeatScreen* screen = review.open();
            ASSERT_NE(screen, nullptr);
            const QString file = QStringLiteral("%1/repeat_480x900_%2_%3.png")
                                     .arg(m_folder,
                                          mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          QString::fromUtf8(failure.name));
            EXPECT_TRUE(review.window()->grab().save(file));
        }
    }
}

// The answer history under the panel: a skipped card with its details open,
// rows of a right, a wrong and a deleted phrase's answer, one row open; then
// two rows selected with the bulk panel. Both themes.
TEST_F(RepeatScreenScreenshotTest, HistoryRowsCardAndSelectionInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(600, 1300));
        test::ScreenWorld& world = review.world();
        world.repeatOptions = db::RepeatOptions{false};
        world.answers[kReviewDeck] = {core::Answer(kReviewNow - kReviewHour, true, kReviewP3), core::Answer(kReviewNow - 2 * kReviewHour, false, kReviewP2),
                              core::Answer(kReviewNow - 30 * kReviewHour, true, "0190a000-0000-7000-8000-00000000dead"),
                              core::Answer(kReviewNow - 50 * kReviewHour, true, kReviewP1)};
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        screen->skip(24);
        review.settle();
        screen->onActionCardQuickViewToggle();
        ASSERT_GE(screen->answers().size(), 2U);
        screen->onQuickViewToggle(screen->answers()[1]);
        review.settle();
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QScrollBar* bar = screen->shell()->scrollView()->verticalScrollBar();
        bar->setValue(screen->historyList()->mapTo(screen->shell()->scrollView()->widget(), QPoint(0, 0)).y());
        review.settle();
        EXPECT_TRUE(review.window()->grab().save(QStringLiteral("%1/repeat_history_%2.png").arg(m_folder, theme)));

        screen->onSelectAnswer(screen->answers()[0]);
        screen->onToggleAnswerSelection(screen->answers()[2]);
        review.settle();
        EXPECT_TRUE(
            review.window()->grab().save(QStringLiteral("%1/repeat_history_selection_%2.png").arg(m_folder, theme)));
    }
}

// The keyboard's place among the grading buttons: Tab from the screen's
// anchor (past the top menu's buttons, the typing toggle, the deck and the
// cue) to the tick, then on to undo. Both themes.
TEST_F(RepeatScreenScreenshotTest, TabOnTheGradingButtonsInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(480, 900));
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        review.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(review.window()));
        screen->shell()->navigateOnKeys()->setFocus(Qt::OtherFocusReason);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char* name : {"correctButton", "undoButton"}) {
            for (int step = 0;
                 step < 20 && QApplication::focusWidget()->objectName() != QLatin1String(name);
                 ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            ASSERT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
            review.settle();
            EXPECT_TRUE(
                review.window()->grab().save(QStringLiteral("%1/repeat_480x900_%2_tab_%3.png")
                                                 .arg(m_folder, theme, QLatin1String(name))));
        }
    }
}

// The dictionary dialog opened from the last answer's word "später", with
// its article shown, in both themes.
TEST_F(RepeatScreenScreenshotTest, DictionaryDialogFromTheLastAnswerInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ReviewWindow review(QSize(600, 900));
        test::ScreenWorld& world = review.world();
        world.repeatOptions = db::RepeatOptions{false};
        for (const auto& [uuid, name] : {std::pair<std::string, std::string>{"0190a000-0000-7000-8000-0000000000e1", "Alpha"},
                                         {"0190a000-0000-7000-8000-0000000000e3", "Zeta"}}) {
            dict::v1::Dictionary dictionary;
            dictionary.set_dictionary_uuid(uuid);
            dictionary.set_name(name);
            dictionary.set_source_language("deu");
            dictionary.set_target_language("eng");
            world.dictionaries.push_back(dictionary);
            dict::v1::ArticleList list;
            dict::v1::Article* article = list.add_articles();
            article->set_article_uuid("0190a000-0000-7000-8000-0000000000f1");
            article->set_title("später");
            article->set_body("später (adv.)\n  1. later, afterwards\n  2. at a later time: bis später — see you later");
            world.articles[uuid]["später"] = list;
        }
        RepeatScreen* screen = review.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->reviewPanel()->fields().onLookupWord);
        screen->reviewPanel()->fields().onLookupWord(QStringLiteral("Bis später"), QStringLiteral("später"));
        review.settle();
        auto* dialog = review.window()->findChild<DictDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        review.settle();
        EXPECT_EQ(dialog->areaFace(), DictDialog::AreaFace::article);
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(dialog->grab().save(QStringLiteral("%1/repeat_dictionary_%2.png").arg(m_folder, theme)));
        dialog->reject();
        review.settle();
    }
}

// The review frame magnified twice by a vertical two-finger pinch near the
// last answer and its speech button.
TEST_F(RepeatScreenScreenshotTest, TheFrameMagnifiedTwice) {
    appThemeMode().set(ThemeMode::light);
    QApplication::setPalette(appPalette(ThemeMode::light));
    ReviewWindow review(QSize(480, 900));
    ASSERT_NE(review.open(), nullptr);
    QPointingDevice* device = QTest::createTouchDevice();
    QWidget* window = review.window();
    const QPoint centre(460, 300);
    const QPoint near(0, 50);
    const QPoint far(0, 100);
    QTest::touchEvent(window, device).press(0, centre - near, window).press(1, centre + near, window);
    QTest::touchEvent(window, device).move(0, centre - far, window).move(1, centre + far, window);
    QTest::touchEvent(window, device).release(0, centre - far, window).release(1, centre + far, window);
    review.settle();
    ASSERT_DOUBLE_EQ(review.zoom()->model().scale(), 2.0);
    ASSERT_TRUE(review.zoom()->lens()->isVisible());
    EXPECT_TRUE(window->grab().save(m_folder + QStringLiteral("/frame_zoomed_2x.png")));
}

}  // namespace
}  // namespace mivor::ui
