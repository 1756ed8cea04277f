// The practice panel alone: gating and the deferred disabled look, the
// typed answer against a generated task that is not ready, the layouts.

#include "ui/practice/practice_review_panel.h"

#include "ui/common/decision_button.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_task_slider.h"

#include "../common/manual_ui_timers.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

class PracticeReviewPanelTest : public testing::Test {
protected:
    PracticeReviewPanelTest() {
        m_window.resize(480, 900);
        auto* layout = new QVBoxLayout(&m_window);
        m_panel = new PracticeReviewPanel(&m_timers, nullptr, &m_clock);
        layout->addWidget(m_panel);
        m_panel->setFields(fields(true));
        m_window.show();
        test::settle(5);
        // The user has looked at the card.
        m_clock.readCards();
    }

    PracticeReviewPanelFields fields(bool canAct) {
        PracticeReviewPanelFields result;
        result.phrases = {test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning")};
        result.phrasePageController = m_phrases;
        result.taskPageController = m_tasks;
        result.deckUuid = "d1";
        result.plaques = {AiTaskPlaque::loading(), HardCodedTaskPlaque{3}};
        result.canAct = canAct;
        result.onTaskDone = [this] { return ++m_done > 0; };
        result.onIForgot = [this] { return ++m_forgot > 0; };
        result.onSkip = [this] { return ++m_skips > 0; };
        result.onSubmitAnswer = [this] { ++m_submits; };
        return result;
    }

    test::ManualUiTimers m_timers;
    test::ManualMonotonicClock m_clock;
    QWidget m_window;
    PracticeReviewPanel* m_panel = nullptr;
    std::shared_ptr<PracticePageController> m_phrases = std::make_shared<PracticePageController>();
    std::shared_ptr<PracticePageController> m_tasks = std::make_shared<PracticePageController>();
    int m_done = 0;
    int m_forgot = 0;
    int m_skips = 0;
    int m_submits = 0;
};

TEST_F(PracticeReviewPanelTest, WhileBusyInputIsIgnoredAtOnceAndTheLookGreysAfterTwoSeconds) {
    m_panel->setFields(fields(false));
    EXPECT_TRUE(m_panel->inputGated());
    // The column ignores the pointer for itself and its buttons.
    EXPECT_TRUE(m_panel->taskDoneButton()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(m_panel->skipButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Still looks enabled.
    EXPECT_TRUE(m_panel->taskDoneButton()->hasOnTap());
    EXPECT_TRUE(m_panel->forgotButton(true)->hasOnTap());
    EXPECT_FALSE(m_panel->greyed());
    // The cards and the task slider are not gated.
    EXPECT_FALSE(m_panel->taskSlider()->testAttribute(Qt::WA_TransparentForMouseEvents));
    m_timers.advance(2s);
    EXPECT_TRUE(m_panel->greyed());
    EXPECT_FALSE(m_panel->taskDoneButton()->hasOnTap());
    EXPECT_FALSE(m_panel->forgotButton()->hasOnTap());
    EXPECT_FALSE(m_panel->skipButton()->isEnabled());
    m_panel->setFields(fields(true));
    EXPECT_FALSE(m_panel->greyed());
    EXPECT_FALSE(m_panel->inputGated());
    EXPECT_TRUE(m_panel->taskDoneButton()->hasOnTap());
    EXPECT_TRUE(m_panel->skipButton()->isEnabled());
    m_panel->skipButton()->click();
    m_panel->taskDoneButton(true)->click();
    m_panel->forgotButton()->click();
    EXPECT_EQ(m_skips, 1);
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(m_forgot, 1);
}

TEST_F(PracticeReviewPanelTest, ATypedAnswerWaitsForAGeneratedTaskAndAnEmptyFieldMovesOn) {
    PracticeReviewPanelFields shown = fields(true);
    shown.showInput = true;
    shown.aiTaskNotReady = true;
    m_panel->setFields(shown);
    EXPECT_TRUE(m_panel->taskDoneButton()->hasOnTap()) << "an empty field: Task done draws the next task";
    EXPECT_FALSE(m_panel->sendAction()->isEnabled());
    m_panel->answerField()->setFocus();
    QTest::keyClicks(m_panel->answerField(), QStringLiteral("Ich esse"));
    EXPECT_FALSE(m_panel->taskDoneButton()->hasOnTap());
    EXPECT_FALSE(m_panel->sendAction()->isEnabled());
    QTest::keyClick(m_panel->answerField(), Qt::Key_Return);
    EXPECT_EQ(m_submits, 0);
    EXPECT_TRUE(m_panel->answerField()->hasFocus());
    shown.aiTaskNotReady = false;
    m_panel->setFields(shown);
    EXPECT_TRUE(m_panel->sendAction()->isEnabled());
    QTest::keyClick(m_panel->answerField(), Qt::Key_Return);
    EXPECT_EQ(m_submits, 1);
    EXPECT_EQ(m_panel->answerField()->placeholderText(), QStringLiteral("Type your answer\u2026"));
}

// Return (or Enter) held for a second in the field: its repeats, marked or
// not, submit nothing; only its fresh press does.
TEST_F(PracticeReviewPanelTest, AHeldReturnSubmitsTheTypedAnswerOnce) {
    PracticeReviewPanelFields shown = fields(true);
    shown.showInput = true;
    m_panel->setFields(shown);
    m_panel->answerField()->setFocus();
    QTest::keyClicks(m_panel->answerField(), QStringLiteral("Ich esse"));
    ASSERT_TRUE(m_panel->sendAction()->isEnabled());
    const auto settleBetween = [](ulong) { test::settle(5); };

    test::holdKeyAt(Qt::Key_Return, 3'000'000, 1s, settleBetween);
    EXPECT_EQ(m_submits, 1);
    test::holdKeyAt(Qt::Key_Enter, 4'000'000, 1s, settleBetween);
    EXPECT_EQ(m_submits, 2);
    test::holdKeyAt(Qt::Key_Return, 5'000'000, 1s, settleBetween, test::Repeats::unmarkedAsOnX11);
    EXPECT_EQ(m_submits, 3);
    EXPECT_EQ(m_panel->answerField()->text(), QStringLiteral("Ich esse"));
    EXPECT_TRUE(m_panel->answerField()->hasFocus());
}

// Space held on a focused button, its repeats unmarked as Qt delivers many
// on X11: "Task done", "I forgot" and SKIP each act once.
TEST_F(PracticeReviewPanelTest, SpaceHeldOnAButtonActsOnce) {
    const auto settleBetween = [](ulong) { test::settle(5); };
    m_panel->taskDoneButton()->setFocus(Qt::TabFocusReason);
    test::holdKeyAt(Qt::Key_Space, 3'000'000, 1s, settleBetween, test::Repeats::unmarkedAsOnX11);
    m_panel->forgotButton(true)->setFocus(Qt::TabFocusReason);
    test::holdKeyAt(Qt::Key_Space, 4'000'000, 1s, settleBetween, test::Repeats::unmarkedAsOnX11);
    m_panel->skipButton()->setFocus(Qt::TabFocusReason);
    test::holdKeyAt(Qt::Key_Space, 5'000'000, 1s, settleBetween, test::Repeats::unmarkedAsOnX11);
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(m_forgot, 1);
    EXPECT_EQ(m_skips, 1);
}

TEST_F(PracticeReviewPanelTest, TheRegionTellsLoadingNoDeckAndNoPhrasesApart) {
    PracticeReviewPanelFields shown = fields(false);
    shown.loading = true;
    m_panel->setFields(shown);
    EXPECT_EQ(m_panel->phraseMessage(), QStringLiteral("Loading..."));
    shown.loading = false;
    shown.deckUuid.reset();
    m_panel->setFields(shown);
    EXPECT_EQ(m_panel->phraseMessage(), QStringLiteral("Select a deck to start practising."));
    shown.deckUuid = "d1";
    shown.phrases.clear();
    m_panel->setFields(shown);
    EXPECT_EQ(m_panel->phraseMessage(), QStringLiteral("No phrases to practise yet."));
    EXPECT_FALSE(m_panel->taskSlider()->isVisibleTo(m_panel));
}

TEST_F(PracticeReviewPanelTest, ASquareWindowIsPortraitAWideOneLandscape) {
    m_window.resize(600, 600);
    test::settle(5);
    EXPECT_FALSE(m_panel->landscape());
    m_window.resize(900, 600);
    test::settle(5);
    EXPECT_TRUE(m_panel->landscape());
}

}  // namespace
}  // namespace mivor::ui
