// The review screen over a scripted worker client: the client answers each
// request from a small model of the worker (decks, due lists, answers) a
// turn later, or holds it until the test releases it.

#include "repeat_screen_fixture.h"

#include "ui/repeat/repeat_screen.h"

#include "core/errors.h"
#include "support/fake_clock.h"
#include "ui/common/current_challenge.h"
#include "ui/common/decision_button.h"
#include "ui/common/fitted_text.h"
#include "ui/common/input_toggle.h"
#include "ui/common/phrase_card.h"
#include "ui/common/text_measure.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"
#include "ui/repeat/review_panel_controls.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/fake_audio_player.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::repeat_test {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using test::Outcome;
using test::kNoMatchingAnswer;

// Phrases of 100 000 letters in one word, under review and in the history,
// cost the Review what short ones do: nothing lays them out whole.
TEST_F(RepeatScreenTest, VeryLongPhrasesAreShownWithoutLayingThemOutWhole) {
    // One word of 100 000 letters with no space in it, cycling from a to z, so word wrapping finds
    // no place to break it into short pieces.
    std::string word;
    for (int i = 0; i < 100'000; ++i) {
        word.push_back(static_cast<char>('a' + i % 26));
    }
    // The shown phrase P1 gets the long cue, and P3, whose answer is the last one shown, gets it
    // as both content and cue, so the panel and the last-answer area both meet it.
    m_world.phrases[kP1].cue = word;
    m_world.phrases[kP3].content = word;
    m_world.phrases[kP3].cue = word;
    // Made before open(), so the whole opening and the repaint below happen while it is alive; its
    // longest() is then bounded by kShownTextLimit + 1.
    LayoutLengthProbe probe;
    RepeatScreen& shown = open();
    shown.repaint();
    test::settle();
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both 100 000-letter
    // strings, as EXPECT_EQ would; the cue itself must still be the full word.
    EXPECT_TRUE(cue() == word);
    // A positive length shows that something was measured at all, so the upper bound that follows
    // cannot pass on a probe that saw nothing.
    EXPECT_GT(probe.longest(), 0);
    EXPECT_LE(probe.longest(), kShownTextLimit + 1);
}

TEST_F(RepeatScreenTest, AFullLoadShowsTheFirstDuePhraseKeepsTheSecondAndFillsTheHeader) {
    RepeatScreen& shown = open();

    EXPECT_EQ(cue(), "Good morning");
    // The header reads repetitions done today over phrases due, from the worker's quick statistics
    // for the deck; the model answers 7 and 4, and the grade tests below move these two numbers.
    EXPECT_EQ(shown.headerText(), "7 / 4");
    EXPECT_EQ(shown.headerLabel()->toolTip(), "Repetitions done today / Number of phrases due for review");
    // A single due-list request served both the shown phrase and the slot; filling the cache needs
    // no second draw.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 1U);
    const auto latest = sent<app::DeckGetLatestAnswersRequest>();
    ASSERT_EQ(latest.size(), 1U);
    EXPECT_EQ(latest[0].deckUuid, kD1);
    // The last answers are asked for one deck at a time, at most 100 of them.
    EXPECT_EQ(latest[0].limit, 100);
    ASSERT_NE(shown.phraseCache().peek(), nullptr);
    // The slot holds P2, the second due phrase, ready for the next grade.
    EXPECT_EQ(shown.phraseCache().peek()->phraseUuid, kP2);
    // The last-answer area shows the content of the newest stored answer's phrase, P3's "Bis
    // später", and undo is offered for that answer.
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Bis später"));
    EXPECT_TRUE(panel().onCancelLastAnswer);
}

TEST_F(RepeatScreenTest, TheSpeechButtonReadsTheLastAnswerAndLeavingTheScreenStopsIt) {
    open();
    auto* button = screen().reviewPanel()->findChild<TtsPlayButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Play audio"));
    click(button);
    settle();

    // The raw send log is scanned instead of sent<>(), because the time limit a request was sent
    // with lives on the log entry, not in the request.
    std::vector<ScriptedBackendClient::Sent> speech;
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::TtsPlayRequest>()) {
            speech.push_back(item);
        }
    }
    ASSERT_EQ(speech.size(), 1U);
    // The speech request carries the last answer's text and language, not the cue under review.
    EXPECT_EQ(speech[0].message.get<app::TtsPlayRequest>().text, "Bis später");
    EXPECT_EQ(speech[0].message.get<app::TtsPlayRequest>().languageCode, "deu");
    // Speech is given a 60 s limit.
    EXPECT_EQ(speech[0].limit, 60000ms);
    EXPECT_EQ(button->state(), TtsState::playing);
    ASSERT_EQ(m_player->loads.size(), 1U);

    // The stop count is taken before leaving, so the check after it counts only the stop that
    // leaving the screen causes.
    const int stops = m_player->stops;
    reenter();
    // The left screen goes with the event loop's deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_player->stops, stops + 1);
    // With playback stopped, the speech controller holds no play token any more.
    EXPECT_EQ(m_tts.playToken(), nullptr);
}

TEST_F(RepeatScreenTest, TheSpeechButtonFollowsTheLastAnswer) {
    open();
    auto* button = screen().reviewPanel()->findChild<TtsPlayButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Bis später"));
    // A correct grade of P1 makes its answer the last one, so the button now reads P1's content.
    clickCorrect();
    settle();
    EXPECT_EQ(button->text(), QStringLiteral("Guten Morgen"));
    // The panel keeps the same button widget and only changes its text for the new last answer.
    EXPECT_EQ(screen().reviewPanel()->findChild<TtsPlayButton*>(), button);
}

TEST_F(RepeatScreenTest, TwoQuickClicksRecordOnceAndTheNextPhraseComesFromTheSlot) {
    // Three due phrases, so the slot holds P2 after opening and a prefetch still has a third
    // phrase to bring.
    m_world.due[kD1] = {kP1, kP2, kP4};
    open();
    // From here on, answer records and due-list draws stay with the client until release(), so
    // both clicks happen while the first record is still unanswered.
    m_hold = [](const app::ToWorker& message) {
        return is<app::PhraseRecordAnswerRequest>(message) || is<app::DeckGetPhrasesForReviewRequest>(message);
    };

    clickCorrect();
    // The second click lands while the first record waits for the worker; it must not send a
    // second record.
    clickCorrect();

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].phraseUuid, kP1);
    // The answer is stamped with the fake clock's time, which has not moved since opening.
    EXPECT_EQ(records[0].answeredAt, kNow);
    EXPECT_TRUE(records[0].correct);
    // The answer shows, in green, before the worker confirms it.
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_TRUE(panel().lastAnswer->correct);
    EXPECT_EQ(panel().lastAnswer->timestamp, kNow);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    // The cue stays on P1 until the worker confirms the record.
    EXPECT_EQ(cue(), "Good morning");

    // Baseline for the due-list count, so the prefetch sent after the record's answer is counted
    // alone.
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    // Only the record is answered; the held due-list requests stay with the client.
    release(is<app::PhraseRecordAnswerRequest>);

    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_ANSWER);
    EXPECT_EQ(items[0].content, "Guten Morgen");
    EXPECT_EQ(items[0].cue, "Good morning");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].deckUuid, kD1);
    // The sync that follows the history item is neither immediate nor limited to pending items.
    EXPECT_FALSE(syncs[0].immediate);
    EXPECT_FALSE(syncs[0].onlyIfPending);
    // P2 came from the slot: the one due-list request since is the prefetch,
    // still held.
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    EXPECT_FALSE(screen().busy());

    // The prefetch fills the slot with P4; a minute later it has expired.
    release(is<app::DeckGetPhrasesForReviewRequest>);
    ASSERT_NE(screen().phraseCache().peek(), nullptr);
    EXPECT_EQ(screen().phraseCache().peek()->phraseUuid, kP4);
    m_hold = {};
    m_clock.advance(61 * kSecond);
    // Baselines, so the checks after the grade count only what the expired slot makes the screen
    // ask for.
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();
    const std::size_t dueBeforeSecond = count<app::DeckGetPhrasesForReviewRequest>();

    clickCorrect();
    settle();

    // Nothing is held now, so the second grade's record goes straight through: two records in all.
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
    // The expired P4 is not used: the grade draws a fresh due list and reloads the answers, one
    // request each.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBeforeSecond + 1);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore + 1);
    EXPECT_EQ(cue(), "Please");
}

// The worker's statistics count each answer it records.
class RepeatScreenGradeReloadTest : public RepeatScreenTest {
protected:
    // Turns the world's fail hook into a counter: it never fails a request, as it always returns
    // nullopt, but for each recorded answer it adds one to the deck's answeredToday and, for a
    // correct answer only, takes one from dueCount; from 7 / 4, one correct grade gives 8 / 3.
    void countAnswersInStatistics() {
        m_world.fail = [this](const app::ToWorker& request) -> std::optional<std::string> {
            if (const auto* record = request.getIf<app::PhraseRecordAnswerRequest>()) {
                QuickStatsOutput& stats = m_world.stats[kD1];
                stats.answeredToday += 1;
                // A wrong answer leaves the phrase due, so only a correct one lowers the due
                // count.
                stats.dueCount -= record->correct ? 1 : 0;
            }
            return std::nullopt;
        };
    }
};

// A grade that takes the next phrase from the slot shows it at once, then
// holds the grading until the answers (and the statistics) have been
// reloaded; a press meanwhile records nothing, and the buttons grey out
// once the wait has lasted a moment. The prefetch starts after the reload.
TEST_F(RepeatScreenGradeReloadTest,
       APressWhileTheAnswersReloadIsIgnoredAndTheListAndHeaderThenCountTheGrade) {
    m_world.due[kD1] = {kP1, kP2, kP4};
    open();
    countAnswersInStatistics();
    // Only the answers reload is held; records, statistics and draws are still answered a turn
    // later.
    m_hold = is<app::DeckGetLatestAnswersRequest>;
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    clickCorrect();
    settle();
    ASSERT_EQ(cue(), "Thank you");
    EXPECT_TRUE(screen().busy());
    // No prefetch yet: it waits for the reload, so the due-list count is unchanged.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
    // The clock moves a second so that a second press, if it were taken, would carry its own
    // timestamp; the record count below shows none was sent.
    m_clock.advance(kSecond);
    clickCorrect();
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    // The Correct button keeps its tap handler during a short wait and loses it once
    // kAnsweringGreyAfter has passed on the UI timers.
    auto* correct = control<DecisionButton>(QStringLiteral("Correct"));
    ASSERT_NE(correct, nullptr);
    EXPECT_TRUE(correct->hasOnTap());
    m_timers.advance(RepeatReviewPanel::kAnsweringGreyAfter);
    EXPECT_FALSE(correct->hasOnTap());

    m_hold = {};
    // Answering the held reload ends the wait: busy clears, the button takes taps again and the
    // prefetch goes out.
    release(is<app::DeckGetLatestAnswersRequest>);

    EXPECT_FALSE(screen().busy());
    EXPECT_TRUE(correct->hasOnTap());
    // The world held one answer for P3, an hour old; the reload lists the new P1 answer before it,
    // newest first.
    const std::vector<core::Answer> listed = {core::Answer(kNow, true, kP1),
                                              core::Answer(kNow - 3600 * kSecond, true, kP3)};
    EXPECT_EQ(screen().answers(), listed);
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(*panel().lastAnswer, listed.front());
    // 7 + 1 answered and 4 − 1 due after one correct grade, as countAnswersInStatistics counts it.
    EXPECT_EQ(screen().headerText().toStdString(), "8 / 3");
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    EXPECT_EQ(cue(), "Thank you");
}

// Graded as fast as the screen takes grades: whenever it takes the next
// grade, the list and the header's count already hold the one before, however
// long the worker takes to list the answers.
TEST_F(RepeatScreenGradeReloadTest, DuringFastGradingTheListAndTheHeaderCountEachGradeBeforeTheNext) {
    m_world.due[kD1] = {kP1, kP2, kP4};
    open();
    countAnswersInStatistics();
    m_hold = is<app::DeckGetLatestAnswersRequest>;
    // A copy of the stored answers, compared in each round to check that exactly one answer was
    // added.
    std::vector<core::Answer> stored = m_world.answers[kD1];

    // Eight wrong grades over three due phrases; the loop asserts before each one that a phrase is
    // on screen.
    for (int grade = 0; grade < 8; ++grade) {
        ASSERT_TRUE(screen().reviewPanel()->shownPhrase()) << "grade " << grade;
        const std::string shown = screen().reviewPanel()->shownPhrase()->phraseUuid;
        // Each grade comes one second after the last, so each stored answer has its own timestamp
        // and the newest is the one just given.
        m_clock.advance(kSecond);
        clickWrong();
        settle();
        ASSERT_EQ(m_world.answers[kD1].size(), stored.size() + 1) << "grade " << grade;
        stored = m_world.answers[kD1];
        // The worker stores the new answer at the front, stamped with the clock and with the
        // phrase that was on screen.
        EXPECT_EQ(stored.front(), core::Answer(m_clock.now(), false, shown)) << "grade " << grade;
        // Still busy: the answers reload is held, so the screen has not yet taken the grade into
        // its list.
        EXPECT_TRUE(screen().busy()) << "grade " << grade;

        release(is<app::DeckGetLatestAnswersRequest>);

        ASSERT_FALSE(screen().busy()) << "grade " << grade;
        EXPECT_EQ(screen().answers(), stored) << "grade " << grade;
        // Wrong grades add to answeredToday only, so after grade g the header reads 7 + g + 1 over
        // an unchanged 4; after the second grade (g = 1) it is 9 / 4.
        EXPECT_EQ(screen().headerText().toStdString(), std::to_string(7 + grade + 1) + " / 4")
            << "grade " << grade;
    }
}

// A second press that comes soon after the next cue was painted: a second
// click of the Correct button, or a second Return in the typed-answer
// field.
struct SecondPressRow {
    const char* name;
    bool typed;
    // Milliseconds on the panel clock between the first press and the second.
    int afterMs;
    friend void PrintTo(const SecondPressRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenSecondPressTest : public RepeatScreenTest,
                                    public testing::WithParamInterface<SecondPressRow> {
protected:
    // A right answer, by the button or by `typed` and Return, at the panel
    // clock's time now.
    void press(bool typed, const QString& text) {
        // A typed press puts the text into the answer field and sends Return to it; a button press
        // leaves the field alone.
        if (typed) {
            QLineEdit* field = screen().reviewPanel()->answerField();
            field->setText(text);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            click(control<DecisionButton>(QStringLiteral("Correct")));
        }
    }
};

TEST_P(RepeatScreenSecondPressTest, RecordsNothingAndChangesNothingTillTheCueWasShownLongEnough) {
    const SecondPressRow& row = GetParam();
    m_world.due[kD1] = {kP1, kP2, kP4};
    // With showInput on, the answer field is visible and Return in it can grade.
    m_world.repeatOptions = db::RepeatOptions{true};
    open();
    QLineEdit* field = screen().reviewPanel()->answerField();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    // Counts the first cue as read on the panel clock, so the first press below is taken.
    m_panelClock.readCue();
    press(row.typed, QStringLiteral("Guten Morgen"));
    settle();
    ASSERT_EQ(cue(), "Thank you");
    ASSERT_TRUE(screen().reviewPanel()->shownPhrase());
    ASSERT_EQ(screen().reviewPanel()->shownPhrase()->phraseUuid, kP2);
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    // Every request from now on counts: the ignored press must send nothing at all, not only no
    // record.
    const std::size_t requestsBefore = m_client.sent.size();

    // The app clock moves a second so that the press that does count stamps kNow + kSecond; the
    // panel clock, moved on its own, decides whether a press counts.
    m_clock.advance(kSecond);
    m_panelClock.advance(std::chrono::milliseconds(row.afterMs));
    press(row.typed, QStringLiteral("Danke"));
    settle();

    EXPECT_EQ(m_client.sent.size(), requestsBefore);
    EXPECT_EQ(cue(), "Thank you");
    ASSERT_TRUE(panel().lastAnswer);
    // The last answer is still P1's from the first press: the ignored press changed nothing shown.
    EXPECT_EQ(*panel().lastAnswer, core::Answer(kNow, true, kP1));
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    // An ignored Return leaves the typed "Danke" in the field; the button rows never typed, so
    // their field stays empty.
    EXPECT_EQ(field->text(), row.typed ? QStringLiteral("Danke") : QString());
    EXPECT_FALSE(screen().busy());

    // 250 ms after the first press the cue has been read: the press counts,
    // for the phrase shown.
    m_panelClock.advance(std::chrono::milliseconds(250 - row.afterMs));
    press(row.typed, QStringLiteral("Danke"));
    settle();

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].phraseUuid, kP2);
    EXPECT_EQ(records[1].answeredAt, kNow + kSecond);
    EXPECT_TRUE(records[1].correct);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Danke"));
    // P4's cue: the answer for P2 was taken and the next phrase came.
    EXPECT_EQ(cue(), "Please");
    // A taken answer clears the field for the next phrase.
    EXPECT_TRUE(field->text().isEmpty());
}

// Each delay is tried with the button and with Return; all lie below 250 ms, so each second press
// is one to ignore. The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatScreenSecondPressTest,
    testing::Values(SecondPressRow{"Button10ms", false, 10},
                    SecondPressRow{"Button40ms", false, 40},
                    SecondPressRow{"Button80ms", false, 80}, SecondPressRow{"Return10ms", true, 10},
                    SecondPressRow{"Return40ms", true, 40}, SecondPressRow{"Return80ms", true, 80}),
    [](const testing::TestParamInfo<SecondPressRow>& row) { return std::string(row.param.name); });

struct OnlyDueRow {
    const char* name;
    bool correct;
    // The cue shown after the grade, or nullopt when nothing is shown.
    std::optional<std::string> cueAfter;
    friend void PrintTo(const OnlyDueRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenOnlyDueTest : public RepeatScreenTest, public testing::WithParamInterface<OnlyDueRow> {};

TEST_P(RepeatScreenOnlyDueTest, TheOnlyDuePhraseComesBackOnlyAfterAWrongAnswer) {
    // One due phrase only, so there is nothing to put in the slot.
    m_world.due[kD1] = {kP1};
    open();
    ASSERT_TRUE(screen().phraseCache().isEmpty());

    if (GetParam().correct) {
        clickCorrect();
    } else {
        clickWrong();
    }
    settle();

    EXPECT_EQ(cue(), GetParam().cueAfter);
    EXPECT_TRUE(screen().phraseCache().isEmpty());
    // With the slot empty, the grade draws again: the opening draw plus this one.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 2U);
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswer->correct, GetParam().correct);
}

// A correct answer leaves nothing on screen; a wrong one draws P1 back.
INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenOnlyDueTest,
                         testing::Values(OnlyDueRow{"Correct", true, std::nullopt},
                                         OnlyDueRow{"Wrong", false, std::string("Good morning")}),
                         [](const testing::TestParamInfo<OnlyDueRow>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, UndoRemovesTheLastAnswerAndKeepsThePhrase) {
    open();

    // Undo acts on the last answer shown, P3's hour-old answer, not on the phrase under review.
    click(control<QAbstractButton>(QStringLiteral("Undo previous answer")));
    settle();

    const auto cancels = sent<app::PhraseCancelAnswerRequest>();
    ASSERT_EQ(cancels.size(), 1U);
    EXPECT_EQ(cancels[0].phraseUuid, kP3);
    EXPECT_EQ(cancels[0].answer, core::Answer(kNow - 3600 * kSecond, true, kP3));
    // A plain undo postpones nothing: its hours are 0.
    EXPECT_EQ(cancels[0].hours, 0.0);
    EXPECT_TRUE(shownInfo("Undone: Bis später"));
    const UndoneCard expected{m_world.phrases.at(kP3)};
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(expected));
    // The card is kept both in the screen and in RepeatScreenStore's instance.
    EXPECT_EQ(RepeatScreenStore::instance().sharedActionCard, RepeatActionCard(expected));
    EXPECT_EQ(cue(), "Good morning");
    // The undone answer was the only stored one, so no last answer remains to show.
    EXPECT_FALSE(panel().lastAnswer);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    // The undo is written to input history as a cancelled answer with the phrase's content,
    // followed by one sync.
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER);
    EXPECT_EQ(items[0].content, "Bis später");
    EXPECT_EQ(count<app::SyncInputHistoryRequest>(), 1U);
}

TEST_F(RepeatScreenTest, UndoAndSkipOfTheCurrentPhraseDrawsAnotherUnderItsCard) {
    m_world.due[kD1] = {kP1};
    open();
    // A wrong answer brings P1 back, so the last answer belongs to the phrase on screen.
    clickWrong();
    settle();
    ASSERT_EQ(cue(), "Good morning");
    // A second due phrase is added only now, so the draw after the skip can find another phrase.
    m_world.due[kD1] = {kP1, kP2};

    // Undo-and-skip is called through the panel's handler, for 24 hours.
    panel().onCancelAndSkipLastAnswer(24.0);
    settle();

    const auto requests = sent<app::PhraseCancelAndPostponeRequest>();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].phraseUuid, kP1);
    EXPECT_EQ(requests[0].answer, core::Answer(kNow, false, kP1));
    EXPECT_EQ(requests[0].hours, 24.0);
    // 24 hours are shown as 1 d.
    EXPECT_TRUE(shownInfo("Undone and skipped for 1 d: Guten Morgen"));
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(UndoneAndSkippedCard{24.0, m_world.phrases.at(kP1)}));
    // Only the grade sent an input-history item.
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 1U);
}

TEST_F(RepeatScreenTest, UndoAndSkipOfAnotherPhraseOnlySetsItsCard) {
    open();
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    // The last answer is P3's, not that of the shown P1; it is skipped for one hour.
    panel().onCancelAndSkipLastAnswer(1.0);
    settle();

    EXPECT_TRUE(shownInfo("Undone and skipped for 1 h: Bis später"));
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(UndoneAndSkippedCard{1.0, m_world.phrases.at(kP3)}));
    EXPECT_EQ(RepeatScreenStore::instance().sharedActionCard, screen().actionCard());
    // No draw, and the slot stays full: the phrase under review was not touched.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
    EXPECT_FALSE(screen().phraseCache().isEmpty());
}

TEST_F(RepeatScreenTest, SkipPostponesAndReloadsUnderASkippedCard) {
    open();

    // Skip acts on the shown phrase, P1, for 360 hours, which the message shows as 15 d.
    panel().onSkip(360.0);
    settle();

    const auto postpones = sent<app::PhrasePostponeRequest>();
    ASSERT_EQ(postpones.size(), 1U);
    EXPECT_EQ(postpones[0].phraseUuid, kP1);
    EXPECT_EQ(postpones[0].hours, 360.0);
    EXPECT_TRUE(shownInfo("Skipped for 15 d: Guten Morgen"));
    // The next phrase, P2, takes the skipped one's place.
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(SkippedCard{360.0, m_world.phrases.at(kP1)}));
    // A skip writes no input-history item.
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

struct MarkRow {
    const char* name;
    // The worker's error for the correctness request, or nullopt when it stores the change.
    std::optional<std::string> failure;
    // The last answer's correctness once the answers are reloaded.
    bool correctAfter;
    friend void PrintTo(const MarkRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenMarkTest : public RepeatScreenTest, public testing::WithParamInterface<MarkRow> {};

TEST_P(RepeatScreenMarkTest, ThumbsDownShowsAtOnceThenWhatTheWorkerStored) {
    const MarkRow& row = GetParam();
    // The hook fails only the correctness request, with the row's text.
    m_world.fail = [failure = row.failure](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::PhraseSetAnswerCorrectnessRequest>(request) ? failure : std::nullopt;
    };
    open();
    // The request is held so the optimistic state can be seen before the worker answers.
    m_hold = is<app::PhraseSetAnswerCorrectnessRequest>;

    // Previous wrong marks the last answer, P3's correct one, as wrong.
    click(control<QAbstractButton>(QStringLiteral("Previous wrong")));
    settle();

    ASSERT_TRUE(panel().lastAnswer);
    // Shown as wrong at once, before the worker has answered.
    EXPECT_FALSE(panel().lastAnswer->correct);
    const auto marks = sent<app::PhraseSetAnswerCorrectnessRequest>();
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_EQ(marks[0].phraseUuid, kP3);
    EXPECT_EQ(marks[0].answer, core::Answer(kNow - 3600 * kSecond, true, kP3));
    EXPECT_FALSE(marks[0].correct);
    // Busy while the correctness request is out.
    EXPECT_TRUE(screen().busy());

    release(is<app::PhraseSetAnswerCorrectnessRequest>);

    ASSERT_TRUE(panel().lastAnswer);
    // After the worker's answer the shown correctness is what it stored: false when stored, true
    // again when refused.
    EXPECT_EQ(panel().lastAnswer->correct, row.correctAfter);
    // value_or("") turns the row without a failure into a check that no bare "Failed to update
    // answer: " error shows.
    EXPECT_EQ(shownError("Failed to update answer: " + row.failure.value_or("")), row.failure.has_value());
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

// The refused row's error text is shown after the screen's prefix, as the worker gave it.
INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenMarkTest,
                         testing::Values(MarkRow{"Stored", std::nullopt, false},
                                         MarkRow{"Refused",
                                                 std::string("Invalid argument(s) (target): Target answer "
                                                             "not found in history"),
                                                 true}),
                         [](const testing::TestParamInfo<MarkRow>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, TheTypedAnswerModeIsReadFromTheOptionsAndSavedWhenToggled) {
    m_world.repeatOptions = db::RepeatOptions{true};
    RepeatScreen& shown = open();
    ASSERT_TRUE(panel().showInput);
    ASSERT_TRUE(shown.inputToggle()->isActive());
    EXPECT_EQ(shown.inputToggle()->toolTip(), QStringLiteral("Toggle typing input"));
    // Saving fails with "disk full"; the toggled state must not depend on the save.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::RepeatOptionsSaveRequest>(request) ? std::optional<std::string>("disk full") : std::nullopt;
    };

    click(shown.inputToggle());
    settle();

    EXPECT_FALSE(panel().showInput);
    // The toggle stays off even though saving failed.
    EXPECT_FALSE(shown.inputToggle()->isActive());
    const auto saves = sent<app::RepeatOptionsSaveRequest>();
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].options.showInput);
    // The worker's text is shown after the screen's prefix and a "saveOptions failed:" prefix.
    EXPECT_TRUE(shownError("Failed to save repeat options: saveOptions failed: disk full"));
}

// A toggle pressed while the stored option is still being read is the
// user's newer choice: the late answer of the read does not turn it back.
TEST_F(RepeatScreenTest, ATogglePressedWhileTheOptionLoadsIsKeptWhenTheLoadAnswers) {
    // The stored option is off, so the press turns it on and the late read would say off.
    m_world.repeatOptions = db::RepeatOptions{false};
    // The worker answers in order: the read before the save.
    m_hold = [](const app::ToWorker& message) {
        return is<app::RepeatOptionsLoadRequest>(message) || is<app::RepeatOptionsSaveRequest>(message);
    };
    RepeatScreen& shown = open();
    ASSERT_FALSE(shown.inputToggle()->isActive());

    click(shown.inputToggle());
    settle();
    // The press applies at once, before the held read answers.
    ASSERT_TRUE(panel().showInput);
    // Released in the order sent: the read answers first and must not undo the press, then the
    // save stores it.
    release(is<app::RepeatOptionsLoadRequest>);
    release(is<app::RepeatOptionsSaveRequest>);

    EXPECT_TRUE(panel().showInput);
    EXPECT_TRUE(shown.inputToggle()->isActive());
    ASSERT_TRUE(m_world.repeatOptions);
    // The world's stored option is now the user's choice.
    EXPECT_TRUE(m_world.repeatOptions->showInput);
}

// Text typed into the answer field while the deck's first draw is on its
// way stays when the cue arrives, and so does text for a phrase drawn
// again; a draw that replaces the phrase shown empties it, as the text
// answered that phrase.
TEST_F(RepeatScreenTest, TextTypedBeforeTheFirstCueStaysAndAnotherPhraseEmptiesIt) {
    m_world.repeatOptions = db::RepeatOptions{true};
    // The first draw is held, so the field is shown while there is no cue yet.
    m_hold = is<app::DeckGetPhrasesForReviewRequest>;
    RepeatScreen& shown = open();
    ASSERT_FALSE(cue());
    QLineEdit* field = shown.reviewPanel()->answerField();
    ASSERT_TRUE(field->isVisible());
    // Typed key by key into the field before any cue exists.
    QTest::keyClicks(field, QStringLiteral("Guten"));

    release(is<app::DeckGetPhrasesForReviewRequest>);

    ASSERT_EQ(cue(), "Good morning");
    EXPECT_EQ(field->text(), QStringLiteral("Guten"));

    m_hold = {};
    // F5 draws again; P1 is still due, so the same phrase comes back and the text stays.
    QTest::keyClick(&shown, Qt::Key_F5);
    settle();
    ASSERT_EQ(cue(), "Good morning");
    EXPECT_EQ(field->text(), QStringLiteral("Guten"));

    // Only P2 is due now, so the next draw replaces P1 and the field empties.
    m_world.due[kD1] = {kP2};
    QTest::keyClick(&shown, Qt::Key_F5);
    settle();
    ASSERT_EQ(cue(), "Thank you");
    EXPECT_TRUE(field->text().isEmpty());
}

// The Tab stops of the review panel as "column/button", or the button's
// name outside the grading columns.
std::string tabStopName(const QWidget* widget) {
    // For a correct button inside startGradeColumn this gives "startGradeColumn/correctButton";
    // qobject_cast yields null for any other parent, so the plain name is used.
    const QWidget* parent = widget->parentWidget();
    const std::string own = widget->objectName().toStdString();
    return qobject_cast<const ReviewPanelGradeColumn*>(parent) != nullptr
               ? parent->objectName().toStdString() + "/" + own
               : own;
}

// On a return to the screen with a long history, built in slices, Tab
// from the screen's anchor passes the grading buttons and the buttons that
// correct the last answer in their order on the screen, in both
// arrangements, before it enters the history at its first row; with typing
// on, the field comes first.
TEST_F(RepeatScreenTest, TabFromTheAnchorReachesTheGradingButtonsBeforeTheHistory) {
    // 39 more answers for P3, each one second older than the one before, alternating correct and
    // wrong; with the existing one the history holds 40.
    for (int i = 1; i < 40; ++i) {
        m_world.answers[kD1].push_back(core::Answer(kNow - (3600 + i) * kSecond, i % 2 == 0, kP3));
    }
    open();
    RepeatScreen& shown = reenter();
    // The history is built in slices; asserting all rows built keeps the Tab walk from racing
    // them.
    ASSERT_TRUE(shown.historyList()->allRowsBuilt());
    ASSERT_FALSE(panel().showInput);
    // The expected stops in screen order; portrait and landscape share the same order.
    const std::vector<std::string> buttons{"startGradeColumn/correctButton",
                                           "startGradeColumn/wrongButton",
                                           "undoButton",
                                           "thumbDownButton",
                                           "thumbUpButton",
                                           "endGradeColumn/correctButton",
                                           "endGradeColumn/wrongButton"};
    struct Case {
        const char* name;
        bool landscape;
        bool typing;
    };
    // The cases run in order on one screen: the landscape size stays for the third case, and
    // typing is switched on only there.
    for (const Case& row : {Case{"portrait", false, false}, Case{"landscape", true, false},
                            Case{"landscape with typing", true, true}}) {
        if (row.landscape && !shown.reviewPanel()->isLandscape()) {
            // 1280 by 800 makes the panel landscape.
            m_window->scope()->resize(1280, 800);
            settle();
        }
        if (row.typing) {
            shown.toggleInput();
            settle();
        }
        ASSERT_EQ(shown.reviewPanel()->isLandscape(), row.landscape) << row.name;
        QWidget* anchor = shown.shell()->navigateOnKeys();
        // Each walk starts from the shell's key anchor.
        anchor->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), anchor) << row.name;
        std::vector<std::string> panelStops;
        QWidget* firstInHistory = nullptr;
        // At most 30 Tabs; the walk stops at the first stop in the history, and stops outside both
        // the panel and the history are not recorded.
        for (int step = 0; step < 30 && firstInHistory == nullptr; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << row.name;
            if (shown.historyList()->isAncestorOf(focused)) {
                firstInHistory = focused;
            } else if (shown.reviewPanel()->isAncestorOf(focused)) {
                panelStops.push_back(tabStopName(focused));
            }
        }
        // The cue opens the phrase at Space and Return; the speaker of the
        // last answer follows the buttons.
        std::vector<std::string> expected{"cueArea"};
        if (row.typing) {
            expected.push_back("answerField");
        }
        expected.insert(expected.end(), buttons.begin(), buttons.end());
        expected.push_back("ttsPlayButton");
        EXPECT_EQ(panelStops, expected) << row.name;
        ASSERT_NE(firstInHistory, nullptr) << row.name;
        // The first history stop lies inside the first row's card.
        EXPECT_TRUE(shown.historyList()->rowCard(0)->isAncestorOf(firstInHistory)) << row.name;
    }
}

// Without a mouse: Tab to the tick, then Space records one correct answer
// for the phrase on screen.
TEST_F(RepeatScreenTest, SpaceOnTheTickReachedByTabGradesThePhraseShown) {
    RepeatScreen& shown = open();
    ASSERT_EQ(cue(), "Good morning");
    shown.shell()->navigateOnKeys()->setFocus(Qt::OtherFocusReason);
    // At most 10 Tabs to reach the first Correct button; the assert after the loop catches a walk
    // that never got there.
    for (int step = 0;
         step < 10 && tabStopName(QApplication::focusWidget()) != "startGradeColumn/correctButton";
         ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(tabStopName(QApplication::focusWidget()), "startGradeColumn/correctButton");

    // The cue counts as read, so the Space press is taken.
    m_panelClock.readCue();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].phraseUuid, kP1);
    EXPECT_TRUE(records[0].correct);
    EXPECT_EQ(cue(), "Thank you");
}

// --- Failures ------------------------------------------------------------------------

TEST_F(RepeatScreenTest, AFailedUndoShowsTheWorkersTextAndChangesNothing) {
    open();
    // Emptied after opening: the screen still shows P3's answer, but the worker no longer has it
    // to undo.
    m_world.answers[kD1].clear();

    click(control<QAbstractButton>(QStringLiteral("Undo previous answer")));
    settle();

    EXPECT_TRUE(shownError(std::string("Failed to undo answer: ") + kNoMatchingAnswer));
    // No card is set and the last answer stays shown, as nothing was undone.
    EXPECT_FALSE(screen().actionCard());
    EXPECT_TRUE(panel().lastAnswer);
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

TEST_F(RepeatScreenTest, ARecordThatTimesOutKeepsTheOptimisticAnswerAndThePhrase) {
    open();
    m_hold = is<app::PhraseRecordAnswerRequest>;
    clickCorrect();
    settle();
    // The wait for the worker's own answer: its budget and a margin.
    m_timers.advance(62s);
    settle();

    // The request id is taken from the send log, since the error text quotes it.
    const auto records = m_client.sent;
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& item) {
        return item.message.template holds<app::PhraseRecordAnswerRequest>();
    });
    ASSERT_NE(record, records.end());
    EXPECT_TRUE(shownError("Failed to record answer: TimeoutException after 0:01:02.000000: Request " +
                           record->requestId + " timed out after 62s"));
    // The phrase stays, and the optimistic answer remains shown.
    EXPECT_EQ(cue(), "Good morning");
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

// A busy worker stores the grade after the client's usual ten seconds: the
// screen waits for that answer and moves on, as after a quick one.
TEST_F(RepeatScreenTest, AGradeStoredAfterTenSecondsMovesOnWithoutAFailure) {
    open();
    m_hold = is<app::PhraseRecordAnswerRequest>;
    clickCorrect();
    settle();
    // Ten seconds pass without an answer; the screen is still waiting, still on P1.
    m_timers.advance(10s);
    settle();
    EXPECT_TRUE(screen().busy());
    EXPECT_EQ(cue(), "Good morning");

    m_hold = {};
    release(is<app::PhraseRecordAnswerRequest>);
    settle();

    // No severe log entry: the late answer is not treated as a failure.
    for (const auto& record : m_log.records()) {
        EXPECT_NE(record.level, core::LogLevel::severe) << record.message;
    }
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 1U);
    EXPECT_FALSE(screen().busy());
}

TEST_F(RepeatScreenTest, AFailedSkipLeavesTheLastAnswerAreaEmptyWithoutReloading) {
    open();
    // Only the postpone fails, with "boom".
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::PhrasePostponeRequest>(request)) {
            return "boom";
        }
        return std::nullopt;
    };
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();

    panel().onSkip(1.0);
    settle();

    EXPECT_TRUE(shownError("Failed to postpone: boom"));
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore);
    // After the failure no last answer is shown, and neither the due list nor the answers were
    // reloaded.
    EXPECT_FALSE(panel().lastAnswer);
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, FailedQuickStatisticsLeaveTheHeaderEmptyWhileThePhraseShows) {
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::DeckGetQuickStatsRequest>(request)) {
            return "stats broken";
        }
        return std::nullopt;
    };

    RepeatScreen& shown = open();

    // "-- / --" stands in the header when the statistics fail; the phrase loads regardless.
    EXPECT_EQ(shown.headerText(), "-- / --");
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, WithoutDecksNothingIsDueAndNoPanelShows) {
    // No decks and no last used deck.
    m_world.decks.clear();
    m_world.lastUsedDeck.reset();

    RepeatScreen& shown = open();

    EXPECT_EQ(shown.headerText(), "-- / --");
    EXPECT_EQ(shown.reviewPanel(), nullptr);
    ASSERT_TRUE(shown.decks());
    // decks() holds a list here, an empty one, unlike the deck-list failure below where it holds
    // none.
    EXPECT_TRUE(shown.decks()->empty());
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 0U);
}

// --- The deck list and the deck's phrases fail to load ----------------------------------

template <typename Request>
bool asks(const app::ToWorker& message) {
    // As a function template, asks<Request> can be given wherever a std::function predicate is
    // wanted.
    return message.holds<Request>();
}

// The worker fails every request that `which` picks with `text`.
std::function<std::optional<std::string>(const app::ToWorker&)> failing(
    std::function<bool(const app::ToWorker&)> which, std::string text) {
    // The predicate and the text are moved into the lambda, which owns them from then on.
    return [which = std::move(which), text = std::move(text)](const app::ToWorker& request) -> std::optional<std::string> {
        if (which(request)) {
            return text;
        }
        return std::nullopt;
    };
}

struct DeckListFailureCase {
    const char* name;
    std::function<bool(const app::ToWorker&)> which;
    // Whether the deck list itself failed, so the database never opened.
    bool namesFile;
    // The red bar's text.
    const char* message;
    friend void PrintTo(const DeckListFailureCase& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenDeckListFailureTest : public RepeatScreenTest,
                                        public testing::WithParamInterface<DeckListFailureCase> {};

// A database that never opened fails the deck list (or the last used deck
// beside it): the screen says so in words, names the file and how to get
// out, and never shows the loading indicator for it; refresh tries again.
TEST_P(RepeatScreenDeckListFailureTest, TheFailureLastsNamesTheDatabaseAndRefreshRetries) {
    m_world.fail = failing(GetParam().which, "file is not a database");

    RepeatScreen& shown = open();

    const std::string message = GetParam().message;
    EXPECT_TRUE(shownError(message));
    // decks() holds no list at all when the list failed to load.
    EXPECT_FALSE(shown.decks());
    EXPECT_EQ(shown.reviewPanel(), nullptr);
    DeckLoadFailureView* failure = shown.deckLoadFailureView();
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->messageLabel()->text().toStdString(), message);
    // Plain text, so the worker's error shows as written, never as markup.
    EXPECT_EQ(failure->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(failure->databaseLabel()->isVisible(), GetParam().namesFile);
    if (GetParam().namesFile) {
        EXPECT_EQ(failure->databaseLabel()->text().toStdString(),
                  std::string(kDatabaseNotOpenedText) + "\nDatabase file: " + kDatabasePath);
    }
    auto* spinner = shown.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());
    auto* failed = shown.deckDropdown()->findChild<QLabel*>(QStringLiteral("deckDropdownFailed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());

    // Still failing: the refresh asks again and the failure stays.
    const std::size_t listsBefore = count<app::DeckGetAllRequest>();
    // TaskProbe keeps the refresh task while settle() lets it run.
    test::TaskProbe refreshing(shown.refresh());
    settle();
    EXPECT_EQ(count<app::DeckGetAllRequest>(), listsBefore + 1);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(spinner->isVisible());

    // The file was put right: "Try again" loads the deck and its phrase.
    m_world.fail = nullptr;
    click(failure->retryButton());
    settle();

    EXPECT_FALSE(failure->isVisible());
    EXPECT_FALSE(failed->isVisible());
    ASSERT_TRUE(shown.decks());
    EXPECT_EQ(cue(), "Good morning");
}

// "Try again" pressed by key hides with the failure once the decks load:
// the keyboard goes on to the deck picker that shows in its place.
TEST_P(RepeatScreenDeckListFailureTest, TryAgainByKeyLeavesTheFocusOnTheDeckPicker) {
    m_world.fail = failing(GetParam().which, "file is not a database");
    RepeatScreen& shown = open();
    // Focus moves only inside an active window, so the window is activated and awaited first.
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    DeckLoadFailureView* failure = shown.deckLoadFailureView();
    ASSERT_NE(failure, nullptr);
    // The retry button gets focus as Tab would give it.
    failure->retryButton()->setFocus(Qt::TabFocusReason);
    settle();
    m_world.fail = nullptr;
    QTest::keyClick(failure->retryButton(), Qt::Key_Space);
    settle();
    ASSERT_FALSE(failure->isVisible());
    const QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus lands on the deck dropdown or on one of its children.
    EXPECT_TRUE(shown.deckDropdown()->isAncestorOf(focused) || focused == shown.deckDropdown())
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RepeatScreenDeckListFailureTest,
    testing::Values(DeckListFailureCase{"DeckList", asks<app::DeckGetAllRequest>, true,
                                        "Failed to load decks: file is not a database"},
                    DeckListFailureCase{"LastUsedDeck",
                                        asks<app::SettingsGetLastUsedDeckUuidRequest>, false,
                                        "Failed to load decks: getLastUsedDeckUuid failed: file is not a "
                                        "database"}),
    [](const testing::TestParamInfo<DeckListFailureCase>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, ADeckListFailureAfterTheDatabaseOpenedNamesNoFile) {
    open();
    // The database opened on the first visit; only the return meets the failure.
    m_world.fail = failing(is<app::DeckGetAllRequest>, "disk I/O error");

    RepeatScreen& again = reenter();

    DeckLoadFailureView* failure = again.deckLoadFailureView();
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->messageLabel()->text(), QStringLiteral("Failed to load decks: disk I/O error"));
    EXPECT_FALSE(failure->databaseLabel()->isVisible());
}

struct PhraseLoadFailureCase {
    const char* name;
    std::function<bool(const app::ToWorker&)> which;
    friend void PrintTo(const PhraseLoadFailureCase& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenPhraseLoadFailureTest : public RepeatScreenTest,
                                          public testing::WithParamInterface<PhraseLoadFailureCase> {};

// Unreadable phrase data is a failure, never "nothing to repeat"; refresh
// tries again and shows the phrase once it can be read.
TEST_P(RepeatScreenPhraseLoadFailureTest, ThePanelShowsTheFailureAndRefreshRetries) {
    // The whole deck load fails with kMalformed from one of its two requests.
    m_world.fail = failing(GetParam().which, kMalformed);

    RepeatScreen& shown = open();

    const std::string text = "Failed to load deck data: " + kMalformed;
    EXPECT_TRUE(shownError(text));
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);
    // The deck is selected but no phrase is shown; the failure text is kept for the panel.
    EXPECT_FALSE(panel().phrase);
    EXPECT_EQ(panel().loadFailure, QString::fromStdString(text));
    ReviewPanelCueArea* area = shown.reviewPanel()->findChild<ReviewPanelCueArea*>();
    ASSERT_NE(area, nullptr);
    // The failure replaces the empty text in the cue area.
    EXPECT_FALSE(area->emptyText()->isVisible());
    EXPECT_TRUE(area->failureText()->isVisible());
    // The failure text is followed on a new line by the retry hint.
    EXPECT_EQ(area->failureText()->text(), QString::fromStdString(text) + "\n" + ReviewPanelCueArea::kRetryHint);

    // The first refresh still fails and the failure stays.
    test::TaskProbe stillFailing(shown.refresh());
    settle();
    EXPECT_TRUE(area->failureText()->isVisible());
    EXPECT_FALSE(area->emptyText()->isVisible());

    m_world.fail = nullptr;
    test::TaskProbe refreshing(shown.refresh());
    settle();
    EXPECT_EQ(cue(), "Good morning");
    // A load that succeeds clears the stored failure.
    EXPECT_FALSE(panel().loadFailure);
    EXPECT_FALSE(area->failureText()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RepeatScreenPhraseLoadFailureTest,
    testing::Values(PhraseLoadFailureCase{"DueList", asks<app::DeckGetPhrasesForReviewRequest>},
                    PhraseLoadFailureCase{"LatestAnswers", asks<app::DeckGetLatestAnswersRequest>}),
    [](const testing::TestParamInfo<PhraseLoadFailureCase>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, ADeckWithNothingDueSaysSoOnlyAfterItsLoadAnswered) {
    m_world.due[kD1].clear();
    // Nothing is due, and the draw is held so the state before its answer can be seen.
    m_hold = is<app::DeckGetPhrasesForReviewRequest>;

    RepeatScreen& shown = open();
    ReviewPanelCueArea* area = shown.reviewPanel()->findChild<ReviewPanelCueArea*>();
    ASSERT_NE(area, nullptr);
    // Still loading: neither the empty text nor a failure.
    EXPECT_FALSE(area->emptyText()->isVisible());
    EXPECT_FALSE(area->failureText()->isVisible());

    release(is<app::DeckGetPhrasesForReviewRequest>);

    EXPECT_FALSE(panel().phrase);
    EXPECT_FALSE(panel().loadFailure);
    EXPECT_TRUE(area->emptyText()->isVisible());
    EXPECT_EQ(area->emptyText()->text(), QStringLiteral("No phrases to repeat"));
    EXPECT_FALSE(area->failureText()->isVisible());
}

TEST_F(RepeatScreenTest, AFailedDueCheckOnReturningToTheDeckIsShownNotNothingDue) {
    m_world.due[kD1] = {kP1};
    open();
    clickCorrect();
    settle();
    // P1 answered correctly leaves nothing on screen.
    ASSERT_FALSE(cue());
    // A phrase is due again on return, but the check for it fails.
    m_world.due[kD1] = {kP2};
    m_world.fail = failing(is<app::DeckGetPhrasesForReviewRequest>, kMalformed);

    reenter();

    // The failure is logged as a warning and shown in the panel as a load failure.
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::warning,
                               "Failed to check for phrases to review: " + kMalformed));
    EXPECT_FALSE(panel().phrase);
    EXPECT_EQ(panel().loadFailure,
              QString::fromStdString("Failed to check for phrases to review: " + kMalformed));
}

// --- Leaving and returning -------------------------------------------------------------

TEST_F(RepeatScreenTest, ReenteringOnTheSameDeckKeepsThePhraseAndItsCard) {
    open();
    // Skipping P1 for 2 hours brings P2 on screen and sets a skipped card.
    panel().onSkip(2.0);
    settle();
    ASSERT_EQ(cue(), "Thank you");

    RepeatScreen& again = reenter();

    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(again.actionCard(), RepeatActionCard(SkippedCard{2.0, m_world.phrases.at(kP1)}));
    // The counts start from the return, as open() had sent a due list before it: no draw, one
    // answers load, one statistics load.
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 0U);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetQuickStatsRequest>(), 1U);
}

// Each load a return to the review needs goes to the worker once: on a heavy
// deck the statistics are its slowest request, and a second one would hold
// the worker as long again.
struct ReturnLoadsRow {
    const char* name;
    // The deck's due phrases while the screen is first shown, then on return.
    std::vector<std::string> dueFirst;
    std::vector<std::string> dueOnReturn;
    // Due-list requests expected on the return.
    std::size_t dueListsOnReturn;
    // The cue expected on return, or nullopt when no phrase should show.
    std::optional<std::string> cueOnReturn;
    friend void PrintTo(const ReturnLoadsRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenReturnLoadsTest : public RepeatScreenTest, public testing::WithParamInterface<ReturnLoadsRow> {};

TEST_P(RepeatScreenReturnLoadsTest, AReturnAsksForTheStatisticsAndTheAnswersOnce) {
    const ReturnLoadsRow& row = GetParam();
    m_world.due[kD1] = row.dueFirst;
    open();
    m_world.due[kD1] = row.dueOnReturn;

    RepeatScreen& again = reenter();

    EXPECT_EQ(count<app::DeckGetQuickStatsRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), row.dueListsOnReturn);
    // The header again shows the model's unchanged 7 / 4.
    EXPECT_EQ(again.headerText(), "7 / 4");
    if (row.cueOnReturn) {
        EXPECT_EQ(cue(), *row.cueOnReturn);
    } else {
        EXPECT_FALSE(panel().phrase);
    }
}

// KeptPhrase keeps P1 and draws nothing; with nothing due at first, the return draws once and
// shows P2, or nothing when still none is due.
INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenReturnLoadsTest,
                         testing::Values(ReturnLoadsRow{"KeptPhrase", {kP1, kP2}, {kP1, kP2}, 0U, "Good morning"},
                                         ReturnLoadsRow{"DueSinceLeaving", {}, {kP2}, 1U, "Thank you"},
                                         ReturnLoadsRow{"NothingDue", {}, {}, 1U, std::nullopt}),
                         [](const testing::TestParamInfo<ReturnLoadsRow>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, ClosingTheHelpDialogChoosesTheDeckAgainAndEmptiesTheSlot) {
    RepeatScreen& shown = open();
    // The slot is full after opening.
    ASSERT_FALSE(shown.phraseCache().isEmpty());
    const std::size_t deckListsBefore = count<app::DeckGetAllRequest>();
    HelpButton* help = shown.shell()->topMenu()->helpButton();

    help->showHelp();
    settle();
    ASSERT_NE(help->openDialog(), nullptr);
    EXPECT_EQ(help->helpText().toStdString(), repeat_texts::kHelpText);
    // Accepting closes the dialog.
    help->openDialog()->accept();
    settle();

    // Closing it lists the decks again and empties the slot, while the shown phrase stays.
    EXPECT_EQ(count<app::DeckGetAllRequest>(), deckListsBefore + 1);
    EXPECT_TRUE(shown.phraseCache().isEmpty());
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, TheRefreshKeyDrawsAnewAndDropsTheActionCardExceptUnderADialog) {
    RepeatScreen& shown = open();
    EXPECT_EQ(shown.shell()->title(), QStringLiteral("Repeat"));
    panel().onSkip(2.0);
    settle();
    ASSERT_TRUE(shown.actionCard());
    // Baseline, so the F5 draws are counted alone.
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    QTest::keyClick(&shown, Qt::Key_F5);
    settle();

    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    // The card is dropped from the screen and from the store.
    EXPECT_FALSE(shown.actionCard());
    EXPECT_FALSE(RepeatScreenStore::instance().sharedActionCard);

    HelpButton* help = shown.shell()->topMenu()->helpButton();
    help->showHelp();
    settle();
    ASSERT_NE(help->openDialog(), nullptr);
    // F5 sent to the dialog draws nothing.
    QTest::keyClick(help->openDialog(), Qt::Key_F5);
    settle();

    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    help->openDialog()->accept();
    settle();
}

// --- Work for a deck left behind ---------------------------------------------------------

TEST_F(RepeatScreenTest, ALateLoadOfTheDeckLeftBehindDoesNotReplaceTheNewDecksData) {
    // Every request for D1 is held from the start, so D1's first load is still out when D2 is
    // chosen.
    m_hold = [](const app::ToWorker& message) { return forDeck(message, kD1); };
    RepeatScreen& shown = open();
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);

    shown.deckDropdown()->choose(kD2);
    settle();
    // D2 loads at once with its own phrase and counts.
    ASSERT_EQ(cue(), "Hello");
    ASSERT_EQ(shown.headerText(), "2 / 1");

    // D1's late answers arrive only after the switch.
    release([](const app::ToWorker& message) { return forDeck(message, kD1); });

    EXPECT_EQ(shown.selectedDeckUuid(), kD2);
    EXPECT_EQ(cue(), "Hello");
    EXPECT_EQ(shown.headerText(), "2 / 1");
    EXPECT_EQ(RepeatScreenStore::instance().sharedPhraseDeckUuid, kD2);
    // The world's last used deck stays D2.
    EXPECT_EQ(m_world.lastUsedDeck, kD2);
}

TEST_F(RepeatScreenTest, ALateRecordFilesItsHistoryItemUnderTheDeckItWasGivenOn) {
    RepeatScreen& shown = open();
    // The record is held so it is still out when the deck changes.
    m_hold = is<app::PhraseRecordAnswerRequest>;
    clickCorrect();
    settle();

    shown.deckDropdown()->choose(kD2);
    settle();
    ASSERT_EQ(cue(), "Hello");
    // The record is answered after the switch to D2.
    release(is<app::PhraseRecordAnswerRequest>);

    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    // The history item and its sync go under D1, the deck the grade was given on.
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].content, "Guten Morgen");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].deckUuid, kD1);
    EXPECT_EQ(cue(), "Hello");
    EXPECT_FALSE(shown.busy());
}

}  // namespace
}  // namespace mivor::ui::repeat_test
