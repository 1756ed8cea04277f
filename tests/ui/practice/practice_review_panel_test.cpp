// The practice panel alone: gating and the deferred disabled look, the
// typed answer against a generated task that is not ready, the layouts, and
// "I forgot" held to one gesture and to the reading time of the cards.

#include "ui/practice/practice_review_panel.h"

#include "ui/common/decision_button.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_task_slider.h"

#include "../common/manual_ui_timers.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
    // Greyed without being disabled, so a focused SKIP keeps the focus.
    EXPECT_TRUE(m_panel->skipButton()->greyed());
    EXPECT_TRUE(m_panel->skipButton()->isEnabled());
    m_panel->setFields(fields(true));
    EXPECT_FALSE(m_panel->greyed());
    EXPECT_FALSE(m_panel->inputGated());
    EXPECT_TRUE(m_panel->taskDoneButton()->hasOnTap());
    EXPECT_FALSE(m_panel->skipButton()->greyed());
    m_panel->skipButton()->click();
    m_panel->taskDoneButton(true)->click();
    m_panel->forgotButton()->click();
    EXPECT_EQ(m_skips, 1);
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(m_forgot, 1);
}

// Whether the menu of the card in view offers "I forgot" now.
bool cardMenuOffersIForgot(const PracticeReviewPanel& panel) {
    const std::vector<PracticePhraseCard*> cards = panel.phraseSlider()->cards();
    if (cards.empty() || cards.front() == nullptr) {
        ADD_FAILURE() << "no card shown";
        return false;
    }
    QMenu menu;
    cards.front()->buildMenu(menu);
    return menu.actions().front()->isEnabled();
}

// A draw's phrases stay on screen while the host goes free and busy again
// (a draw that reaches the panel before "I forgot" has ended, a return that
// fetches the phrases again): the cards' "I forgot" follows, offered only
// while the host can act, and reaches it then.
TEST_F(PracticeReviewPanelTest, TheCardMenusIForgotFollowsWhetherTheHostCanActOverTheSamePhrases) {
    PracticeReviewPanelFields shown = fields(false);
    shown.draw = 1;
    shown.phrases = {test::ScreenWorld::makePhrase("p2", "d1", "Danke", "Thank you")};
    m_panel->setFields(shown);
    EXPECT_FALSE(cardMenuOffersIForgot(*m_panel)) << "a new draw while busy";
    shown.canAct = true;
    m_panel->setFields(shown);
    EXPECT_TRUE(cardMenuOffersIForgot(*m_panel)) << "free again";
    m_panel->phraseSlider()->cards().front()->runEntry(QStringLiteral("i_forgot"));
    EXPECT_EQ(m_forgot, 1);
    shown.canAct = false;
    m_panel->setFields(shown);
    EXPECT_FALSE(cardMenuOffersIForgot(*m_panel)) << "busy again";
    m_panel->phraseSlider()->cards().front()->runEntry(QStringLiteral("i_forgot"));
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

// An instant on the window system's clock, far from zero.
constexpr ulong kPressedAt = 7'000'000;

// A draw's phrases: "a<n>" and "b<n>", so that each draw has cards of its own.
std::vector<db::Phrase> drawPhrases(int draw) {
    const std::string n = std::to_string(draw);
    return {test::ScreenWorld::makePhrase("a" + n, "d1", "Hallo " + n, "Hello " + n),
            test::ScreenWorld::makePhrase("b" + n, "d1", "Tschüss " + n, "Bye " + n)};
}

// "I forgot" on the panel alone, with the desktop's double-click interval
// at Qt's default, 400 ms; the host only counts its calls.
class PracticeForgotGestureTest : public PracticeReviewPanelTest {
protected:
    // The host shows `draw` with `phrases`, and the cards are painted.
    void showDraw(int draw, std::vector<db::Phrase> phrases) {
        PracticeReviewPanelFields shown = fields(true);
        shown.draw = draw;
        shown.phrases = std::move(phrases);
        m_panel->setFields(shown);
        test::settle(5);
    }

    test::ScopedDoubleClickInterval m_doubleClick{400ms};
};

// What starts the gesture.
enum class First { forgot, taskDone, skip };

struct ForgotGestureRow {
    const char* name;
    First first;
    // The "I forgot" press's timestamp after the first press's; absent: a
    // press without one (a click() or an accessibility action).
    std::optional<int> pressedAfterMs;
    // How long the next draw's cards have been shown at that press.
    int shownForMs;
    // How many times "I forgot" reaches the host, both presses counted.
    int forgotten;
    friend void PrintTo(const ForgotGestureRow& row, std::ostream* os) { *os << row.name; }
};

class PracticeForgotSecondPressTest : public PracticeForgotGestureTest,
                                      public testing::WithParamInterface<ForgotGestureRow> {};

// A first press on "I forgot", "Task done" or SKIP starts its action and the
// host shows the next draw; an "I forgot" press within the double-click
// interval of the first, by their timestamps, or before the new cards have
// been shown for their reading time, does not reach the host.
TEST_P(PracticeForgotSecondPressTest,
       APressOnIForgotCountsOnlyOutsideTheGestureAndOnceTheCardsWereRead) {
    const ForgotGestureRow& row = GetParam();
    switch (row.first) {
        case First::forgot:
            test::clickAt(m_panel->forgotButton(), kPressedAt);
            break;
        case First::taskDone:
            test::clickAt(m_panel->taskDoneButton(), kPressedAt);
            break;
        case First::skip:
            test::clickAt(m_panel->skipButton(), kPressedAt);
            break;
    }
    test::settle(5);
    ASSERT_EQ(m_forgot + m_done + m_skips, 1);
    showDraw(1, drawPhrases(1));
    ASSERT_EQ(m_panel->shownDraw(), 1);

    m_clock.advance(std::chrono::milliseconds(row.shownForMs));
    if (row.pressedAfterMs) {
        test::clickAt(m_panel->forgotButton(),
                      kPressedAt + static_cast<ulong>(*row.pressedAfterMs));
    } else {
        m_panel->forgotButton()->click();
    }
    test::settle(5);
    EXPECT_EQ(m_forgot, row.forgotten);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PracticeForgotSecondPressTest,
    testing::Values(ForgotGestureRow{"DoubleClick100ms", First::forgot, 100, 50, 1},
                    ForgotGestureRow{"DoubleClick300msCardsRead", First::forgot, 300, 250, 1},
                    ForgotGestureRow{"DoubleClick399msCardsRead", First::forgot, 399, 349, 1},
                    ForgotGestureRow{"TwoClicks400ms", First::forgot, 400, 350, 2},
                    ForgotGestureRow{"TwoClicks700ms", First::forgot, 700, 150, 2},
                    ForgotGestureRow{"TwoClicks700msCardsShown149ms", First::forgot, 700, 149, 1},
                    ForgotGestureRow{"APressWithoutTimestamp", First::forgot, std::nullopt, 150, 2},
                    ForgotGestureRow{"APressWithoutTimestampBeforeTheCardsWereRead", First::forgot,
                                     std::nullopt, 100, 1},
                    ForgotGestureRow{"TaskDoneThenIForgot200ms", First::taskDone, 200, 150, 0},
                    ForgotGestureRow{"SkipThenIForgot200ms", First::skip, 200, 150, 0},
                    ForgotGestureRow{"TaskDoneThenIForgot500ms", First::taskDone, 500, 150, 1},
                    ForgotGestureRow{"SkipThenIForgot500ms", First::skip, 500, 150, 1}),
    [](const testing::TestParamInfo<ForgotGestureRow>& row) {
        return std::string(row.param.name);
    });

// Only a press that started the host's action is measured from: a "Task
// done" the host did not act on leaves "I forgot" free.
TEST_F(PracticeForgotGestureTest, APressTheHostDidNotActOnIsNotMeasuredFrom) {
    PracticeReviewPanelFields shown = fields(true);
    shown.onTaskDone = [this] {
        ++m_done;
        return false;
    };
    m_panel->setFields(shown);
    test::clickAt(m_panel->taskDoneButton(), kPressedAt);
    test::clickAt(m_panel->forgotButton(), kPressedAt + 200);
    test::settle(5);
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(m_forgot, 1);
}

// Turning the page and fetching the same draw again (its phrases edited
// meanwhile) keep the cards' reading time; a new draw restarts it, even
// with the same phrases, whose cards stay.
TEST_F(PracticeForgotGestureTest, OnlyANewDrawRestartsTheReadingTime) {
    showDraw(1, drawPhrases(1));
    m_clock.advance(100ms);
    m_panel->phraseSlider()->pager()->jumpToPage(1);
    test::settle(5);
    std::vector<db::Phrase> edited = drawPhrases(1);
    edited[1].content = "Tschüss, bis bald";
    showDraw(1, edited);
    m_clock.advance(50ms);
    m_panel->forgotButton()->click();
    EXPECT_EQ(m_forgot, 1) << "read 150 ms after the draw's first paint";

    showDraw(2, edited);
    ASSERT_EQ(m_panel->shownDraw(), 2);
    m_clock.advance(149ms);
    m_panel->forgotButton()->click();
    EXPECT_EQ(m_forgot, 1) << "the same phrases in a new draw are new to the user";
    m_clock.advance(1ms);
    m_panel->forgotButton()->click();
    EXPECT_EQ(m_forgot, 2);
}

// A press names the draw whose cards were read: when the host shows another
// before the click comes, the click records nothing.
TEST_F(PracticeForgotGestureTest, AClickAfterTheHostReplacedTheDrawOfItsPressRecordsNothing) {
    m_panel->forgotButton()->setFocus(Qt::TabFocusReason);
    test::sendKeyAt(QEvent::KeyPress, Qt::Key_Space, kPressedAt);
    showDraw(1, drawPhrases(1));
    m_clock.readCards();
    test::sendKeyAt(QEvent::KeyRelease, Qt::Key_Space, kPressedAt + 60);
    EXPECT_EQ(m_forgot, 0);
    test::tapKeyAt(Qt::Key_Space, kPressedAt + 1000);
    EXPECT_EQ(m_forgot, 1);
}

// "I forgot" in a card's menu is a deliberate choice: it records right
// after a draw and inside a gesture, and leaves the gesture's measure alone.
TEST_F(PracticeForgotGestureTest, TheCardMenusIForgotIsNeitherRefusedNorMeasuredFrom) {
    test::clickAt(m_panel->forgotButton(), kPressedAt);
    showDraw(1, drawPhrases(1));
    m_panel->phraseSlider()->cards().front()->runEntry(QStringLiteral("i_forgot"));
    EXPECT_EQ(m_forgot, 2);
    m_clock.advance(250ms);
    test::clickAt(m_panel->forgotButton(), kPressedAt + 250);
    test::settle(5);
    EXPECT_EQ(m_forgot, 2) << "still within the interval of the first button press";
    test::clickAt(m_panel->forgotButton(), kPressedAt + 700);
    test::settle(5);
    EXPECT_EQ(m_forgot, 3);
}

}  // namespace
}  // namespace mivor::ui
