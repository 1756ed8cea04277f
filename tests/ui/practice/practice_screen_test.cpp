// The practice screen over a scripted worker client answering from the
// screen-test model; held requests are released by the tests. D1 "Deutsch"
// (deu → [eng]) draws P1 "Guten Morgen"/"Good morning" and P2 "Danke
// schön"/"Thank you very much"; D2 "Español" draws Q1, Q2.

#include "ui/practice/practice_screen.h"

#include "core/errors.h"
#include "support/fake_clock.h"
#include "ui/common/decision_button.h"
#include "ui/common/input_toggle.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/navigation/refresh_button.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_settings_dialog.h"
#include "ui/practice/practice_task_slider.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"
#include "practice_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::kPracticeD1;
using test::kPracticeD2;
using test::kPracticeP1;
using test::kPracticeP2;

constexpr core::UtcMicros kPracticeNow = 1'717'171'717'123'457;

template <typename Request>
bool is(const app::ToWorker& message) {
    return message.getIf<Request>() != nullptr;
}

class PracticeScreenTest : public testing::Test {
protected:
    PracticeScreenTest() {
        core::AppLogger::instance("main");
        test::fillPracticeWorld(m_world);
        m_world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP2};
        m_world.serve(m_client);

        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/practice") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new PracticeScreen(dependencies()); });
                }
                if (settings.name == "/other") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                return nullptr;
            },
            &m_observer, QSize(480, 900));
        m_navigator = m_window->navigator();
    }

    ~PracticeScreenTest() override {
        m_window.reset();
    }

    PracticeScreenDependencies dependencies() {
        PracticeScreenDependencies deps;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.practiceController = &m_practice;
        deps.phrasesController = &m_phrases;
        deps.routeObserver = &m_observer;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        deps.monotonicClock = &m_panelClock;
        deps.navigateToSearch = m_navigateToSearch;
        return deps;
    }

    PracticeScreen& open() {
        m_navigator->showInitialRoute("/practice");
        m_window->scope()->show();
        settle();
        // The user has looked at the cards.
        m_panelClock.readCards();
        return screen();
    }

    PracticeScreen& reenter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
        // The old screen goes as the event loop would end it: it hands its
        // draw to the controller.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_client.sent.clear();
        m_navigator->pushReplacement(m_navigator->generateRoute({"/practice", {}}));
        m_navigator->finishTransition();
        settle();
        return screen();
    }

    // A page pushed over the screen and popped again: a return.
    void pushAndPop() {
        m_navigator->push(Route::page(RouteSettings{}, NavDirection::forward, [] { return new QWidget; }));
        m_navigator->finishTransition();
        settle();
        m_navigator->pop();
        m_navigator->finishTransition();
    }

    PracticeScreen& screen() const {
        auto* shown = qobject_cast<PracticeScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    PracticeReviewPanel& panel() const { return *screen().panel(); }

    static void settle() { test::settle(); }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        for (const auto& item : m_client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }

    template <typename Request>
    std::size_t count() const {
        return sent<Request>().size();
    }

    std::vector<std::string> shownUuids() const {
        std::vector<std::string> uuids;
        for (const auto& phrase : screen().phrases().value_or(std::vector<db::Phrase>{})) {
            uuids.push_back(phrase.phraseUuid);
        }
        return uuids;
    }

    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }

    std::vector<std::string> errors() const {
        std::vector<std::string> found;
        for (const auto& record : m_log.records()) {
            if (record.loggerName == "main" && record.level == core::LogLevel::severe) {
                found.push_back(record.message);
            }
        }
        return found;
    }

    void release(const std::function<bool(const app::ToWorker&)>& which) { m_world.release(m_client, which); }

    // SKIP with no prepared draw: the draw it asks for waits at the worker.
    void skipIntoAHeldDraw() {
        m_practice.invalidatePreloadSlot(kPracticeD1);
        m_world.hold = is<app::PracticeDrawMultiNextRequest>;
        panel().skipButton()->click();
        settle();
    }

    // Clicks the first card's "⋮"; the menu it opened, or null.
    QMenu* openFirstCardMenu() {
        QTest::mouseClick(panel().phraseSlider()->cards().front()->optionsButton(), Qt::LeftButton);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // The screen's search opener; empty: the cards offer no search.
    std::function<QCoro::Task<void>(AppNavigator*, std::optional<std::string>)> m_navigateToSearch;

    test::LogSink m_log;
    test::FakeClock m_clock{kPracticeNow};
    test::ManualUiTimers m_timers;
    test::ManualMonotonicClock m_panelClock;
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

TEST_F(PracticeScreenTest, EnteringDrawsTheDeckAndLeavingThenComingBackRestoresPhrasesAndPages) {
    PracticeScreen& shown = open();
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    ASSERT_EQ(shown.plaques()->size(), 10u);
    panel().taskSlider()->pager()->jumpToPage(3);
    panel().phraseSlider()->pager()->jumpToPage(1);
    EXPECT_EQ(shown.taskPage(), 3);
    EXPECT_EQ(shown.phrasePage(), 1);
    const std::vector<TaskPlaque> plaques = *shown.plaques();

    PracticeScreen& back = reenter();
    const auto resolves = sent<app::PracticeResolveOnEntryRequest>();
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].savedPhraseUuids, (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    EXPECT_EQ(back.taskPage(), 3);
    EXPECT_EQ(back.phrasePage(), 1);
    EXPECT_EQ(*back.plaques(), plaques);
    EXPECT_EQ(panel().taskSlider()->pager()->currentPage(), 3);
    EXPECT_EQ(panel().phraseSlider()->pager()->currentPage(), 1);
}

// A keyboard user reaches the second card by Tab: its page comes into view,
// and its eye opens the details of that phrase, not of the one shown
// before.
TEST_F(PracticeScreenTest, TabToTheSecondCardsEyeShowsItsPageAndSpaceOpensThatPhrase) {
    open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    const std::vector<PracticePhraseCard*> cards = panel().phraseSlider()->cards();
    ASSERT_EQ(cards.size(), 2U);
    ASSERT_EQ(cards[1]->phrase().phraseUuid, kPracticeP2);
    QWidget* const eye = cards[1]->eyeButton();
    cards[0]->eyeButton()->setFocus(Qt::TabFocusReason);
    for (int tab = 0; tab < 20 && QApplication::focusWidget() != eye; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), eye);
    EXPECT_EQ(panel().phraseSlider()->pager()->currentPage(), 1);
    EXPECT_EQ(screen().phrasePage(), 1);

    QTest::keyClick(eye, Qt::Key_Space);
    settle();
    ASSERT_TRUE(screen().quickView());
    const std::vector<PracticePhraseCard*> shown = panel().phraseSlider()->cards();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown.front()->phrase().phraseUuid, kPracticeP2);
}

// The eye's card is made anew as its details open and close; the eye of
// the new card has the focus each time, and the next Tab goes on from it.
TEST_F(PracticeScreenTest, TheEyeKeepsTheFocusAsItsDetailsOpenAndClose) {
    open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    panel().phraseSlider()->pager()->jumpToPage(1);
    panel().phraseSlider()->cards().at(1)->eyeButton()->setFocus(Qt::TabFocusReason);
    settle();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        const bool opening = !screen().quickView();
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        ASSERT_EQ(screen().quickView(), opening) << key;
        const std::vector<PracticePhraseCard*> cards = panel().phraseSlider()->cards();
        const auto card = std::find_if(cards.begin(), cards.end(), [](const PracticePhraseCard* shown) {
            return shown->phrase().phraseUuid == kPracticeP2;
        });
        ASSERT_NE(card, cards.end()) << key;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, (*card)->eyeButton())
            << key << ": " << (focused != nullptr ? focused->objectName().toStdString() : "no focus");
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel().phraseSlider()->cards().at(1)->optionsButton());
}

TEST_F(PracticeScreenTest, IForgotTwiceRecordsOneWrongAnswerForThePhraseInViewThenItsHistoryThenOneDraw) {
    PracticeScreen& shown = open();
    panel().phraseSlider()->pager()->jumpToPage(1);
    m_world.hold = is<app::PhraseRecordAnswerRequest>;
    const int drawsBefore = shown.drawsShown();
    panel().forgotButton()->click();
    panel().forgotButton(true)->click();
    EXPECT_FALSE(shown.canAct());
    m_world.hold = {};
    release(is<app::PhraseRecordAnswerRequest>);

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].phraseUuid, kPracticeP2);
    EXPECT_FALSE(records[0].correct);
    EXPECT_EQ(records[0].answeredAt, kPracticeNow);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].deckUuid, kPracticeD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_ANSWER);
    EXPECT_EQ(items[0].content, "Danke schön");
    EXPECT_EQ(items[0].cue, "Thank you very much");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].deckUuid, kPracticeD1);
    EXPECT_FALSE(syncs[0].immediate);
    EXPECT_FALSE(syncs[0].onlyIfPending);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    EXPECT_TRUE(shown.canAct());
}

// After "I forgot" has moved on, a press on it before the new cards have
// been read, or within the desktop's double-click interval of the first by
// their timestamps, records nothing and leaves the draw and the typed text
// (and the focus: a mouse press outside a field ends the typing by the
// shell's own rule, so that is shown with a press that does not). A press
// outside the gesture records and clears the text.
TEST_F(PracticeScreenTest, ARefusedIForgotLeavesTheDrawTheTypedTextAndTheFocus) {
    const test::ScopedDoubleClickInterval doubleClick(400ms);
    constexpr ulong kFirstPressAt = 7'000'000;
    m_world.permissions = {"llm"};
    m_world.practiceOptions = db::PracticeOptions{true};
    PracticeScreen& shown = open();
    ASSERT_TRUE(panel().answerField()->isVisibleTo(&panel()));
    test::clickAt(panel().forgotButton(), kFirstPressAt);
    settle();
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u);
    ASSERT_TRUE(shown.canAct());
    const int drawsBefore = shown.drawsShown();
    const std::vector<std::string> uuidsBefore = shownUuids();
    panel().answerField()->setFocus(Qt::OtherFocusReason);
    panel().answerField()->setText(QStringLiteral("Ich habe es"));
    ASSERT_TRUE(panel().answerField()->hasFocus());

    m_panelClock.advance(100ms);
    panel().forgotButton()->click();
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u) << "the new cards were not read yet";
    EXPECT_EQ(panel().answerField()->text(), QStringLiteral("Ich habe es"));
    EXPECT_TRUE(panel().answerField()->hasFocus());

    m_panelClock.advance(200ms);
    test::clickAt(panel().forgotButton(), kFirstPressAt + 300);
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u)
        << "within the interval of the first press";
    EXPECT_EQ(shown.drawsShown(), drawsBefore);
    EXPECT_EQ(shownUuids(), uuidsBefore);
    EXPECT_EQ(panel().answerField()->text(), QStringLiteral("Ich habe es"));

    m_panelClock.advance(400ms);
    test::clickAt(panel().forgotButton(), kFirstPressAt + 700);
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2u);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    EXPECT_TRUE(panel().answerField()->text().isEmpty());
}

TEST_F(PracticeScreenTest, AFailedRecordShowsItsTextAndNothingElse) {
    PracticeScreen& shown = open();
    const int drawsBefore = shown.drawsShown();
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::PhraseRecordAnswerRequest>(request)) {
            return "Exception: disk full";
        }
        return std::nullopt;
    };
    panel().forgotButton()->click();
    settle();
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to record answer: Exception: disk full"});
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0u);
    EXPECT_EQ(shown.drawsShown(), drawsBefore);
    EXPECT_TRUE(shown.canAct());
}

TEST_F(PracticeScreenTest, AnotherDeckChosenWhileIForgotRecordsKeepsTheItemOnTheFirstDeckAndDrawsOnlyForTheNew) {
    PracticeScreen& shown = open();
    m_world.hold = is<app::PhraseRecordAnswerRequest>;
    panel().forgotButton()->click();
    shown.changeDeck(kPracticeD2);
    settle();
    const int drawsBefore = shown.drawsShown();
    m_world.hold = {};
    release(is<app::PhraseRecordAnswerRequest>);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].deckUuid, kPracticeD1);
    EXPECT_EQ(shown.drawsShown(), drawsBefore) << "the D2 draw came with the deck change, no other";
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{test::kPracticeQ1, test::kPracticeQ2}));
    EXPECT_TRUE(shown.canAct());
}

TEST_F(PracticeScreenTest, IForgotFromACardMenuDrawsOnceAfterTheReturnRefresh) {
    PracticeScreen& shown = open();
    m_world.hold = is<app::PracticeFetchByUuidsRequest>;
    const int drawsBefore = shown.drawsShown();
    // "I forgot" chosen by keys in the card's menu. The menu's close is a
    // return: the refresh starts first and is held, and takes the cards'
    // "I forgot" away before the chosen entry runs.
    QTest::mouseClick(panel().phraseSlider()->cards().front()->optionsButton(), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), menu->actions().front());
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    ASSERT_TRUE(shown.loading());
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u);
    EXPECT_EQ(shown.drawsShown(), drawsBefore) << "no draw while the refresh holds the screen";
    m_world.hold = {};
    release(is<app::PracticeFetchByUuidsRequest>);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    EXPECT_FALSE(shown.loading());
    EXPECT_TRUE(shown.canAct());
}

// While a draw is under way the shown cards stay, but their menu offers "I
// forgot" greyed: a click on it records nothing for the draw being left and
// asks for no second draw.
TEST_F(PracticeScreenTest, WhileADrawIsUnderWayTheCardMenusIForgotIsGreyedAndRecordsNothing) {
    PracticeScreen& shown = open();
    const int drawsBefore = shown.drawsShown();
    skipIntoAHeldDraw();
    ASSERT_TRUE(shown.loading());
    ASSERT_FALSE(panel().phraseSlider()->cards().empty());
    QMenu* menu = openFirstCardMenu();
    ASSERT_NE(menu, nullptr);
    QAction* forgot = menu->actions().front();
    EXPECT_FALSE(forgot->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(forgot).center());
    EXPECT_TRUE(menu->isVisible()) << "a greyed entry takes no click";
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    m_world.hold = {};
    release(is<app::PracticeDrawMultiNextRequest>);
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 0u);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    EXPECT_TRUE(shown.canAct());
}

TEST_F(PracticeScreenTest, ADrawTimingOutSaysSoAndTheNextSkipDraws) {
    PracticeScreen& shown = open();
    m_practice.invalidatePreloadSlot(kPracticeD1);
    m_world.hold = is<app::PracticeDrawMultiNextRequest>;
    panel().skipButton()->click();
    settle();
    ASSERT_TRUE(shown.loading());
    const auto draws = sent<app::PracticeDrawMultiNextRequest>();
    ASSERT_FALSE(draws.empty());
    const std::string requestId = draws.back().requestId;
    m_timers.advance(10s);
    settle();
    EXPECT_FALSE(shown.loading());
    EXPECT_TRUE(shownError("Failed to load practice phrases: TimeoutException after 0:00:10.000000: Request " +
                           requestId + " timed out after 10s"));
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{kPracticeP1, kPracticeP2})) << "the shown draw stays";
    m_world.hold = {};
    const int drawsBefore = shown.drawsShown();
    panel().skipButton()->click();
    settle();
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
}

TEST_F(PracticeScreenTest, ATypedAnswerIsEvaluatedAndClosingTheDialogKeepsTheDrawWithFreshPhrases) {
    m_world.permissions = {"llm"};
    m_world.practiceOptions = db::PracticeOptions{true};
    PracticeScreen& shown = open();
    ASSERT_TRUE(shown.llmPermitted());
    ASSERT_TRUE(panel().answerField()->isVisibleTo(&panel()));
    panel().taskSlider()->pager()->jumpToPage(1);
    const auto fixed = std::get<HardCodedTaskPlaque>(shown.plaques()->at(1));
    const int drawsBefore = shown.drawsShown();
    panel().answerField()->setText(QStringLiteral("  Ich esse   gern Äpfel "));
    panel().taskDoneButton()->click();
    settle();

    const auto evaluations = sent<app::PracticeEvaluateAnswerRequest>();
    ASSERT_EQ(evaluations.size(), 1u);
    EXPECT_EQ(evaluations[0].taskText, kPracticeTaskTexts[static_cast<std::size_t>(fixed.index)]);
    EXPECT_EQ(evaluations[0].contentLanguage, "deu");
    EXPECT_EQ(evaluations[0].cueLanguages, std::vector<std::string>{"eng"});
    EXPECT_EQ(evaluations[0].sourcePhrases, (std::vector<app::PracticePhraseText>{
                                                {"Guten Morgen", "Good morning"},
                                                {"Danke schön", "Thank you very much"}}));
    EXPECT_EQ(evaluations[0].userAnswer, "Ich esse gern Äpfel");
    EXPECT_EQ(evaluations[0].deckUuid, kPracticeD1);
    for (const auto& item : m_client.sent) {
        if (is<app::PracticeEvaluateAnswerRequest>(item.message)) {
            EXPECT_EQ(item.limit, 40000ms);
        }
    }
    auto* dialog = m_window->scope()->findChild<PracticeEvaluationDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->score, 7);
    const std::size_t fetchesBefore = count<app::PracticeFetchByUuidsRequest>();
    // A card's menu inside the dialog opens over it through the navigator;
    // closing it returns to the dialog, not to the screen.
    const std::size_t depth = m_navigator->depth();
    dialog->phraseSlider()->cards().front()->openMenu();
    settle();
    ASSERT_EQ(m_navigator->depth(), depth + 1);
    m_navigator->pop();
    settle();
    EXPECT_EQ(m_navigator->depth(), depth);
    EXPECT_EQ(count<app::PracticeFetchByUuidsRequest>(), fetchesBefore);
    dialog->closeButton()->click();
    settle();
    EXPECT_EQ(count<app::PracticeFetchByUuidsRequest>(), fetchesBefore + 1);
    EXPECT_EQ(shown.drawsShown(), drawsBefore);
    EXPECT_EQ(shown.taskPage(), 1);
}

TEST_F(PracticeScreenTest, WithoutLlmThereIsNoFieldAndTaskDoneDraws) {
    m_world.practiceOptions = db::PracticeOptions{true};
    PracticeScreen& shown = open();
    EXPECT_FALSE(shown.inputToggle()->isVisibleTo(&shown));
    EXPECT_FALSE(panel().answerField()->isVisibleTo(&panel()));
    const int drawsBefore = shown.drawsShown();
    panel().taskDoneButton()->click();
    settle();
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    EXPECT_EQ(count<app::PracticeEvaluateAnswerRequest>(), 0u);
}

TEST_F(PracticeScreenTest, ADrawForADeckLeftBehindNeverShows) {
    m_world.hold = is<app::PracticeResolveOnEntryRequest>;
    PracticeScreen& shown = open();
    ASSERT_TRUE(shown.loading());
    shown.changeDeck(kPracticeD2);
    settle();
    EXPECT_FALSE(shown.phrases());
    m_world.hold = {};
    release(is<app::PracticeResolveOnEntryRequest>);
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{test::kPracticeQ1, test::kPracticeQ2}));
    const auto draws = sent<app::PracticeDrawMultiNextRequest>();
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                            [](const app::PracticeDrawMultiNextRequest& draw) { return draw.deckUuid == kPracticeD2; }));
    EXPECT_EQ(shown.selectedDeckUuid(), kPracticeD2);
}

TEST_F(PracticeScreenTest, ANewRangeIsSavedWithoutARedrawAndTheNextSkipUsesIt) {
    PracticeScreen& shown = open();
    const int drawsBefore = shown.drawsShown();
    shown.openOptions();
    settle();
    auto* dialog = m_window->scope()->findChild<PracticeSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    emit dialog->minBox()->activated(1);  // 2
    settle();
    emit dialog->maxBox()->activated(0);  // 2
    settle();
    const auto saves = sent<app::SettingsSavePracticePhraseRangeRequest>();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back().min, 2);
    EXPECT_EQ(saves.back().max, 2);
    EXPECT_EQ(shown.drawsShown(), drawsBefore);
    dialog->reject();
    settle();
    EXPECT_EQ(shown.drawsShown(), drawsBefore) << "the return keeps the draw";
    m_client.sent.clear();
    panel().skipButton()->click();
    settle();
    const auto draws = sent<app::PracticeDrawMultiNextRequest>();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().minPhraseCount, 2);
    EXPECT_EQ(draws.front().maxPhraseCount, 2);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
}

// How the user asks for the screen again after its deck list failed.
enum class RetryPath { tryAgain, refreshButton, keyF5 };

struct RetryRow {
    const char* name;
    RetryPath path;
};

void PrintTo(const RetryRow& row, std::ostream* out) {
    *out << row.name;
}

class PracticeScreenDeckRetryTest : public PracticeScreenTest, public testing::WithParamInterface<RetryRow> {};

// Without a deck the screen has nothing to draw for: each way of asking
// again runs the deck choice again, and once the list loads the last used
// deck is chosen and drawn.
TEST_P(PracticeScreenDeckRetryTest, EachPathChoosesTheDeckAgainAfterTheListFailed) {
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::DeckGetAllRequest>(request)) {
            return "Exception: disk I/O error";
        }
        return std::nullopt;
    };
    PracticeScreen& shown = open();
    ASSERT_FALSE(shown.selectedDeckUuid());
    DeckLoadFailureView* failure = shown.deckLoadFailureView();
    ASSERT_NE(failure, nullptr);
    ASSERT_TRUE(failure->isVisible());
    const std::size_t listsBefore = count<app::DeckGetAllRequest>();

    m_world.fail = nullptr;
    switch (GetParam().path) {
        case RetryPath::tryAgain:
            QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
            break;
        case RetryPath::refreshButton:
            QTest::mouseClick(shown.shell()->topMenu()->refreshButton(), Qt::LeftButton);
            break;
        case RetryPath::keyF5:
            QTest::keyClick(m_window->scope()->windowHandle(), Qt::Key_F5);
            break;
    }
    settle();

    EXPECT_EQ(count<app::DeckGetAllRequest>(), listsBefore + 1);
    EXPECT_FALSE(failure->isVisible());
    EXPECT_EQ(shown.selectedDeckUuid(), kPracticeD1);
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    EXPECT_TRUE(shown.canAct());
}

INSTANTIATE_TEST_SUITE_P(Paths, PracticeScreenDeckRetryTest,
                         testing::Values(RetryRow{"TryAgain", RetryPath::tryAgain},
                                         RetryRow{"RefreshButton", RetryPath::refreshButton},
                                         RetryRow{"KeyF5", RetryPath::keyF5}),
                         [](const testing::TestParamInfo<RetryRow>& row) { return std::string(row.param.name); });

// The editor deleted a shown phrase: the return finds the set incomplete and
// draws the next set, without the deleted phrase.
TEST_F(PracticeScreenTest, ComingBackAfterAShownPhraseWasDeletedDrawsTheNextSet) {
    PracticeScreen& shown = open();
    ASSERT_EQ(shownUuids(), (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    const int drawsBefore = shown.drawsShown();
    m_world.phrases.erase(kPracticeP1);
    m_world.practicePool[kPracticeD1] = {kPracticeP2, test::kPracticeP3};
    // The application shell drops prepared draws holding a changed phrase.
    m_practice.invalidatePreloadSlotForPhrase(kPracticeP1);

    pushAndPop();
    settle();

    EXPECT_EQ(count<app::PracticeFetchByUuidsRequest>(), 1u);
    EXPECT_EQ(shown.drawsShown(), drawsBefore + 1);
    const std::vector<std::string> now = shownUuids();
    EXPECT_FALSE(now.empty());
    EXPECT_EQ(std::find(now.begin(), now.end(), kPracticeP1), now.end());
    EXPECT_FALSE(shown.loading());
    EXPECT_TRUE(shown.canAct());
}

TEST_F(PracticeScreenTest, EnglishIsStoredAsNoLanguage) {
    m_world.taskLanguages[kPracticeD1] = "deu";
    PracticeScreen& shown = open();
    shown.openOptions();
    settle();
    auto* dialog = m_window->scope()->findChild<PracticeSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    emit dialog->languageBox()->activated(0);
    settle();
    const auto saves = sent<app::SettingsSavePracticeTaskLanguageRequest>();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saves[0].language);
    dialog->reject();
    settle();
}


// --- Leaving and coming back while the worker is busy --------------------------
//
// D1 draws one phrase at a time from P1, P2, P3, so each draw is told by its
// phrase: the entry shows P1, and the draw after it P2.

enum class LeaveWith {
    // Left with no answer given: the same draw comes back.
    nothing,
    // "I forgot" held; stored after the user left, before the entry.
    forgetStoredBeforeEntry,
    // "I forgot" held; stored after the entry started.
    forgetStoredAfterEntry,
    // "I forgot" stored; its draw held until after the entry started.
    drawHeldAcrossEntry,
    // "I forgot" chosen in a card's menu and stored; its draw waits for the
    // menu's return refresh, held until the user has left.
    forgetFromMenuDrawPending,
};

struct LeaveRow {
    const char* name;
    LeaveWith with;
    // What the entry shows once everything has answered.
    std::vector<std::string> shown;
    // Whether the entry waits, saying "Loading...", until the release.
    bool entryWaits;
};

void PrintTo(const LeaveRow& row, std::ostream* out) {
    *out << row.name;
}

class PracticeScreenLeaveTest : public PracticeScreenTest, public testing::WithParamInterface<LeaveRow> {
protected:
    PracticeScreenLeaveTest() {
        m_world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP2, test::kPracticeP3};
        m_world.phraseRanges[kPracticeD1] = {1, 1};
    }

    void leave() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    // Keeps the requests sent so far: a held one is released from there.
    PracticeScreen& enter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/practice", {}}));
        m_navigator->finishTransition();
        settle();
        m_panelClock.readCards();
        return screen();
    }
};

TEST_P(PracticeScreenLeaveTest, TheEntryShowsWhatTheLeftScreensWorkEndsWith) {
    const LeaveRow& row = GetParam();
    open();
    ASSERT_EQ(shownUuids(), (std::vector<std::string>{kPracticeP1}));
    std::function<bool(const app::ToWorker&)> held;
    switch (row.with) {
        case LeaveWith::nothing:
            break;
        case LeaveWith::forgetStoredBeforeEntry:
        case LeaveWith::forgetStoredAfterEntry:
            held = is<app::PhraseRecordAnswerRequest>;
            break;
        case LeaveWith::drawHeldAcrossEntry:
            // No prepared draw: the draw after "I forgot" asks the worker.
            m_practice.invalidatePreloadSlot(kPracticeD1);
            held = is<app::PracticeDrawMultiNextRequest>;
            break;
        case LeaveWith::forgetFromMenuDrawPending:
            held = is<app::PracticeFetchByUuidsRequest>;
            break;
    }
    if (row.with == LeaveWith::forgetFromMenuDrawPending) {
        m_world.hold = held;
        QMenu* menu = openFirstCardMenu();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
        settle();
        ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u);
        ASSERT_EQ(m_world.historyItems.size(), 1u);
    } else if (held) {
        m_world.hold = held;
        QTest::keyClick(panel().forgotButton(), Qt::Key_Space);
        settle();
        ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1u);
    }
    leave();
    if (row.with == LeaveWith::forgetStoredBeforeEntry || row.with == LeaveWith::forgetFromMenuDrawPending) {
        m_world.hold = {};
        release(held);
    }

    const std::size_t resolvesBefore = count<app::PracticeResolveOnEntryRequest>();
    PracticeScreen& back = enter();
    if (row.entryWaits) {
        EXPECT_TRUE(back.loading());
        EXPECT_EQ(panel().phraseMessage(), QStringLiteral("Loading..."));
        EXPECT_FALSE(back.phrases());
        m_world.hold = {};
        release(held);
    }
    settle();

    EXPECT_EQ(panel().phraseMessage(), QString());
    EXPECT_EQ(shownUuids(), row.shown);
    EXPECT_FALSE(back.loading());
    EXPECT_TRUE(back.canAct());
    // One entry, one restore request; the answer was recorded once, and
    // once stored it had its history item, as on the screen.
    EXPECT_EQ(count<app::PracticeResolveOnEntryRequest>(), resolvesBefore + 1);
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), row.with == LeaveWith::nothing ? 0u : 1u);
    if (row.with != LeaveWith::nothing) {
        ASSERT_EQ(m_world.historyItems.size(), 1u);
        EXPECT_EQ(m_world.historyItems[0].content, "Guten Morgen");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PracticeScreenLeaveTest,
    testing::Values(LeaveRow{"NoAnswerRestoresTheSameDraw", LeaveWith::nothing, {kPracticeP1}, false},
                    LeaveRow{"ForgetStoredAfterLeavingDrawsAnew", LeaveWith::forgetStoredBeforeEntry,
                             {kPracticeP2}, false},
                    LeaveRow{"ForgetStoredDuringTheEntryWaitsThenDrawsAnew", LeaveWith::forgetStoredAfterEntry,
                             {kPracticeP2}, true},
                    LeaveRow{"DrawHeldAcrossTheEntryWaitsThenShowsThatDraw", LeaveWith::drawHeldAcrossEntry,
                             {kPracticeP2}, true},
                    LeaveRow{"ForgetFromTheMenuLeftBeforeItsDrawDrawsAnew", LeaveWith::forgetFromMenuDrawPending,
                             {kPracticeP2}, false}),
    [](const testing::TestParamInfo<LeaveRow>& row) { return std::string(row.param.name); });

// A deck whose draws come back empty still says so on entry.
TEST_F(PracticeScreenTest, ADeckWithoutPhrasesSaysSo) {
    m_world.practicePool[kPracticeD1].clear();
    PracticeScreen& shown = open();
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(panel().phraseMessage(), QStringLiteral("No phrases to practise yet."));
}

QCoro::Task<void> countCall(int* calls) {
    ++*calls;
    co_return;
}

// A card's menu opened while a draw loads offers the phrase being left; the
// new draw closes it, and nothing it offered runs.
TEST_F(PracticeScreenTest, ACardMenuOpenWhileADrawLoadsClosesWhenTheDrawReplacesItsCard) {
    int searches = 0;
    m_navigateToSearch = [&searches](AppNavigator*, std::optional<std::string>) { return countCall(&searches); };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    PracticeScreen& shown = open();
    const int drawsBefore = shown.drawsShown();
    skipIntoAHeldDraw();
    ASSERT_TRUE(shown.loading());
    const QPointer<QMenu> menu = openFirstCardMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->findChild<QAction*>(QStringLiteral("search_content")), nullptr);
    // Walk to an entry, as a user about to choose one.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    m_world.practicePool[kPracticeD1] = {test::kPracticeP3};
    m_world.hold = {};
    release(is<app::PracticeDrawMultiNextRequest>);
    settle();

    ASSERT_EQ(shown.drawsShown(), drawsBefore + 1);
    ASSERT_TRUE(!menu || !menu->isVisible()) << "the menu of the card replaced is closed";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(shownUuids(), (std::vector<std::string>{test::kPracticeP3}));
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 0u);
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(m_navigator->currentRoute()->page(), &shown) << "no route is left over the screen";
    EXPECT_TRUE(shown.canAct());
}

// The typing toggle flipped while the stored options load stays as the
// user set it; their choice is what is saved.
TEST_F(PracticeScreenTest, TheTypingToggleFlippedWhileTheOptionsLoadKeepsTheUsersChoice) {
    m_world.permissions = {"llm"};
    m_world.practiceOptions = db::PracticeOptions{};
    // The worker answers in order: the load, with the value stored before
    // the flip, then the flip's save.
    m_world.hold = [](const app::ToWorker& request) {
        return is<app::PracticeOptionsLoadRequest>(request) || is<app::PracticeOptionsSaveRequest>(request);
    };
    PracticeScreen& shown = open();
    ASSERT_TRUE(shown.inputToggle()->isVisible());
    ASSERT_FALSE(shown.showInput());
    QTest::mouseClick(shown.inputToggle(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shown.showInput());
    m_world.hold = {};
    release(is<app::PracticeOptionsLoadRequest>);
    release(is<app::PracticeOptionsSaveRequest>);
    settle();
    EXPECT_TRUE(shown.showInput());
    EXPECT_TRUE(panel().answerField()->isVisible());
    ASSERT_TRUE(m_world.practiceOptions);
    EXPECT_TRUE(m_world.practiceOptions->showInput);
}

// Two presses on the options button while the worker is slow to read the
// deck's options open one dialog, once the reads have answered.
TEST_F(PracticeScreenTest, TwoOptionsPressesWhileTheReadsWaitOpenOneDialog) {
    PracticeScreen& shown = open();
    m_world.hold = is<app::SettingsGetPracticeTaskLanguageRequest>;
    QTest::mouseClick(shown.optionsButton(), Qt::LeftButton);
    QTest::mouseClick(shown.optionsButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(m_window->scope()->findChildren<PracticeSettingsDialog*>().isEmpty());
    m_world.hold = {};
    release(is<app::SettingsGetPracticeTaskLanguageRequest>);
    settle();
    const auto dialogs = m_window->scope()->findChildren<PracticeSettingsDialog*>();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(count<app::SettingsGetPracticeTaskLanguageRequest>(), 1u);
    for (PracticeSettingsDialog* dialog : dialogs) {
        dialog->reject();
        settle();
    }
    // Closed, the button opens it again.
    QTest::mouseClick(shown.optionsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_window->scope()->findChildren<PracticeSettingsDialog*>().size(), 1);
    m_window->scope()->findChild<PracticeSettingsDialog*>()->reject();
    settle();
}

// The options button only opens its dialog: whichever way the dialog
// closes, the button has the focus again, so the next key goes on from it.
enum class OptionsWayOut { escape, close, windowClose };

struct OptionsWayOutRow {
    const char* name;
    OptionsWayOut way;
    friend void PrintTo(const OptionsWayOutRow& row, std::ostream* os) { *os << row.name; }
};

class PracticeScreenOptionsFocusBackTest : public PracticeScreenTest,
                                           public testing::WithParamInterface<OptionsWayOutRow> {};

TEST_P(PracticeScreenOptionsFocusBackTest, TheOptionsButtonHasTheFocusAgain) {
    PracticeScreen& shown = open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    shown.optionsButton()->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
    settle();
    QPointer<PracticeSettingsDialog> dialog = m_window->scope()->findChild<PracticeSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    settle();
    switch (GetParam().way) {
        case OptionsWayOut::escape:
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
            break;
        case OptionsWayOut::close:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("practiceSettingsClose")),
                              Qt::LeftButton);
            break;
        case OptionsWayOut::windowClose:
            dialog->windowHandle()->close();
            break;
    }
    settle();
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, shown.optionsButton()) << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, PracticeScreenOptionsFocusBackTest,
                         testing::Values(OptionsWayOutRow{"Escape", OptionsWayOut::escape},
                                         OptionsWayOutRow{"Close", OptionsWayOut::close},
                                         OptionsWayOutRow{"WindowClose", OptionsWayOut::windowClose}),
                         [](const testing::TestParamInfo<OptionsWayOutRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
