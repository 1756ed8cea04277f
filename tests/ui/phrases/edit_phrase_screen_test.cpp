// The phrase editor page over a scripted worker: what opening records, the
// order of Save's requests, retries after a partly failed Save, the marks
// across reloads, the questions before leaving, and unreadable histories.

#include "edit_phrase_test_world.h"

#include "ui/common/go_up_button.h"
#include "ui/common/local_history.h"
#include "ui/foundation/route_table.h"
#include "ui/phrases/edit_phrase_form.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace mivor::ui::edit_phrase_test {
namespace {

using Names = std::vector<std::string>;

// Four answers a day apart: correct, wrong, correct, correct.
std::vector<core::Answer> fourAnswers() {
    // Odd offsets: the decoded times shift when the newest answer moves.
    return {core::Answer(kNow - 4 * kDay - 3'777'777'777, true), core::Answer(kNow - 3 * kDay - 1'234'567'891, false),
            core::Answer(kNow - 2 * kDay - 987'654'321, true), core::Answer(kNow - 1 * kDay - 55'555'555, true)};
}

// Fixture around an EditorWorld, which scripts the worker, records the requests sent and holds the
// stored phrase. Tests open the editor through it.
class EditPhraseScreenTest : public ::testing::Test {
protected:
    // The history is stored before any test opens the editor, so opening decodes these four
    // answers.
    EditPhraseScreenTest() { world.setHistory(fourAnswers()); }

    // The editor's decoded answers, oldest first.
    const std::vector<core::Answer>& answers() { return world.screen()->answers(); }

    void startSave() {
        // The screen is passed as a parameter, not captured. A coroutine copies its parameters
        // into its frame, while the temporary lambda holding any captures ends with this
        // statement. Callers must settle() afterwards for the save to run.
        startGuarded([](EditPhraseScreen* screen) -> QCoro::Task<void> { co_await screen->save(); }(world.screen()),
                     "test", "save");
    }

    EditorWorld world;
};

TEST_F(EditPhraseScreenTest, OpeningRecordsOneEditedItemAndStaysQuietWhenTheFirstReadFails) {
    // The fail hook returns an error text for the requests it wants to fail and nullopt to let the
    // others through. Only the phrase read by uuid fails here.
    world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::PhraseGetByUuidRequest>()) {
            return "Exception: x";
        }
        return std::nullopt;
    };
    // Opening still succeeds with no error shown and four answers. It records one EDITED history
    // item with the loaded texts and sends one non-immediate sync. The same failing read surfaces
    // as an error only on refresh.
    EditPhraseScreen& screen = world.open();
    ASSERT_EQ(world.historyItems.size(), 1U);
    EXPECT_EQ(world.historyItems[0].deckUuid, kD1);
    EXPECT_EQ(world.historyItems[0].historyType, input_history::v1::HISTORY_TYPE_EDITED);
    EXPECT_EQ(world.historyItems[0].content, "der Hund");
    EXPECT_EQ(world.historyItems[0].cue, "the dog");
    const auto syncs = world.sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].deckUuid, kD1);
    EXPECT_FALSE(syncs[0].immediate);
    EXPECT_FALSE(syncs[0].onlyIfPending);
    EXPECT_FALSE(world.anyError());
    EXPECT_EQ(screen.answers().size(), 4U);

    startGuarded(screen.refresh(), "test", "refresh");
    test::settle();
    EXPECT_TRUE(world.shownError("Failed to reload phrase: Exception: x"));
}

TEST_F(EditPhraseScreenTest, SaveSendsTheMarksOldestFirstThenTheUpdateAndReads) {
    EditPhraseScreen& screen = world.open();
    const auto a = answers();
    // Marks here: flip a0; flip and delete a1; delete a2. The flip on a1 is not sent because a1 is
    // deleted. The rest go oldest first: flip a0, cancel a1, cancel a2, with hours 0, then update
    // and read.
    screen.toggleAnswerCorrectness(a[0]);
    screen.toggleAnswerCorrectness(a[1]);
    screen.toggleAnswerDeletion(a[1]);
    screen.toggleAnswerDeletion(a[2]);
    // Clearing the recorded traffic and history items leaves only what Save sends to be checked.
    world.client.sent.clear();
    world.historyItems.clear();
    startSave();
    test::settle();

    EXPECT_EQ(world.phraseTraffic(), (Names{"flip", "cancel", "cancel", "update", "get"}));
    const auto flips = world.sent<app::PhraseSetAnswerCorrectnessRequest>();
    ASSERT_EQ(flips.size(), 1U);
    EXPECT_EQ(flips[0].answer.timestamp, a[0].timestamp);
    EXPECT_EQ(flips[0].correct, !a[0].correct);
    const auto cancels = world.sent<app::PhraseCancelAnswerRequest>();
    ASSERT_EQ(cancels.size(), 2U);
    EXPECT_EQ(cancels[0].answer.timestamp, a[1].timestamp);
    EXPECT_EQ(cancels[1].answer.timestamp, a[2].timestamp);
    EXPECT_EQ(cancels[0].hours, 0.0);
    EXPECT_EQ(world.historyItems.size(), 1U);
    EXPECT_TRUE(world.shownInfo("Phrase saved"));
    EXPECT_TRUE(screen.toggledAnswers().empty());
    EXPECT_TRUE(screen.deletedAnswers().empty());
    // Two of the four answers are cancelled, so two remain after the reload and both mark sets are
    // empty.
    EXPECT_EQ(screen.answers().size(), 2U);
    EXPECT_FALSE(screen.busy());
}

TEST_F(EditPhraseScreenTest, SaveWithoutChangesStillUpdatesButRecordsNothing) {
    EditPhraseScreen& screen = world.open();
    world.client.sent.clear();
    world.historyItems.clear();
    // The second Save starts while the first is still pending. Only one update and read pair is
    // expected, so an overlapping Save sends nothing.
    startSave();
    startSave();
    test::settle();
    EXPECT_EQ(world.phraseTraffic(), (Names{"update", "get"}));
    EXPECT_TRUE(world.historyItems.empty());
    EXPECT_FALSE(screen.hasUnsavedChanges());
}

TEST_F(EditPhraseScreenTest, SaveSendsTheTrimmedAndCollapsedTexts) {
    EditPhraseScreen& screen = world.open();
    // The loaded content is "der Hund". The padded text counts as an unsaved change, yet the
    // update carries the normalised "der Hund".
    screen.form()->contentField()->setText(QStringLiteral("  der   Hund "));
    EXPECT_TRUE(screen.hasUnsavedChanges());
    startSave();
    test::settle();
    const auto updates = world.sent<app::PhraseUpdateRequest>();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].content, "der Hund");
}

TEST_F(EditPhraseScreenTest, ARetryAfterAPartlyFailedSaveSendsOnlyWhatWasNotApplied) {
    EditPhraseScreen& screen = world.open();
    const auto a = answers();
    // Delete a0, flip a2 and edit the content, then make every flip fail. The cancel goes through,
    // the flip fails, no update is sent and the phrase is read again.
    screen.toggleAnswerDeletion(a[0]);
    screen.toggleAnswerCorrectness(a[2]);
    screen.form()->contentField()->setText(QStringLiteral("typed"));
    world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::PhraseSetAnswerCorrectnessRequest>()) {
            return "Exception: boom";
        }
        return std::nullopt;
    };
    world.client.sent.clear();
    startSave();
    test::settle();
    EXPECT_TRUE(world.shownError("Error saving phrase: Exception: boom"));
    EXPECT_EQ(world.phraseTraffic(), (Names{"cancel", "flip", "get"}));
    EXPECT_EQ(screen.answers().size(), 3U);
    EXPECT_TRUE(screen.deletedAnswers().empty());
    // The applied delete is cleared, while the failed flip stays marked for the retry. The typed
    // text also survives the reload.
    ASSERT_EQ(screen.toggledAnswers().size(), 1U);
    EXPECT_EQ(screen.form()->contentField()->text(), QStringLiteral("typed"));
    EXPECT_FALSE(screen.busy());

    world.fail = nullptr;
    world.client.sent.clear();
    startSave();
    test::settle();
    // The retry sends only the flip and the update. Old a2 is now at index 1 after a0 was
    // cancelled; it was correct, so stored[1] reads false.
    EXPECT_EQ(world.phraseTraffic(), (Names{"flip", "update", "get"}));
    EXPECT_EQ(world.stored.content, "typed");
    const auto stored = world.history();
    ASSERT_EQ(stored.size(), 3U);
    EXPECT_FALSE(stored[1].correct);
}

TEST_F(EditPhraseScreenTest, ATimedOutCancelIsResentOnlyWhenTheHistoryStillHoldsIt) {
    struct Case {
        const char* name;
        bool applied;
        Names retry;
    };
    // In each case the cancel times out. In "applied" the hook first removes the oldest stored
    // answer, as if the worker had done the cancel before failing.
    for (const Case& c : {Case{"not applied", false, Names{"cancel", "update", "get"}},
                          Case{"applied", true, Names{"update", "get"}}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so requests and history do not carry over between
        // iterations.
        EditorWorld local;
        local.setHistory(fourAnswers());
        EditPhraseScreen& screen = local.open();
        const core::Answer first = screen.answers()[0];
        screen.toggleAnswerDeletion(first);
        // applied is copied into the hook by value. local is captured by reference and stays alive
        // until the hook is cleared below.
        const bool applied = c.applied;
        local.fail = [&local, applied](const app::ToWorker& request) -> std::optional<std::string> {
            if (request.holds<app::PhraseCancelAnswerRequest>()) {
                if (applied) {
                    auto history = local.history();
                    history.erase(history.begin());
                    local.setHistory(history);
                }
                return "timeout: no answer";
            }
            return std::nullopt;
        };
        startGuarded([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(&screen), "test", "save");
        test::settle();
        // After the reload, the delete mark is dropped only when the answer is gone from the
        // history. So only the "not applied" retry sends the cancel again.
        EXPECT_EQ(screen.deletedAnswers().size(), applied ? 0U : 1U);
        local.fail = nullptr;
        local.client.sent.clear();
        startGuarded([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(&screen), "test", "save");
        test::settle();
        EXPECT_EQ(local.phraseTraffic(), c.retry);
        EXPECT_EQ(local.history().size(), 3U);
    }
}

// Marks a0 for deletion and a1 for a flip, then records a wrong answer. The answer is confirmed
// through the dialog's questionYes button.
TEST_F(EditPhraseScreenTest, MarksFollowTheAnswersAfterIForgot) {
    EditPhraseScreen& screen = world.open();
    const auto before = answers();
    screen.toggleAnswerDeletion(before[0]);
    screen.toggleAnswerCorrectness(before[1]);
    startGuarded(screen.markForgotten(), "test", "forgot");
    test::settle();
    world.answer(QStringLiteral("recordWrongAnswerDialog"), QStringLiteral("questionYes"));
    const auto records = world.sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_FALSE(records[0].correct);
    EXPECT_TRUE(world.shownInfo("Submitted a wrong answer"));
    const auto after = answers();
    // With a fifth answer the decoded times shift (see fourAnswers). The marks move to the new
    // timestamps at the same indexes, and Save then sends the cancel and the flip without error.
    ASSERT_EQ(after.size(), 5U);
    EXPECT_NE(after[0].timestamp, before[0].timestamp);
    EXPECT_EQ(screen.deletedAnswers(), AnswerMarks{after[0].timestamp});
    EXPECT_EQ(screen.toggledAnswers(), AnswerMarks{after[1].timestamp});

    world.client.sent.clear();
    startSave();
    test::settle();
    EXPECT_EQ(world.phraseTraffic(), (Names{"cancel", "flip", "update", "get"}));
    EXPECT_FALSE(world.anyError());
}

TEST_F(EditPhraseScreenTest, BackAsksAboutUnsavedChanges) {
    EditPhraseScreen& screen = world.open();
    screen.form()->cueField()->setText(QStringLiteral("changed"));
    // The first round dismisses the save question; the editor stays open.
    EXPECT_TRUE(world.navigator->maybePop());
    test::settle();
    world.dismiss(QStringLiteral("saveChangesDialog"));
    EXPECT_NE(world.screen(), nullptr);

    // The second round answers yes while the update fails. The editor stays, shows the error and
    // enables its buttons again.
    world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (request.holds<app::PhraseUpdateRequest>()) {
            return "Exception: no";
        }
        return std::nullopt;
    };
    EXPECT_TRUE(world.navigator->maybePop());
    test::settle();
    world.answer(QStringLiteral("saveChangesDialog"), QStringLiteral("questionYes"));
    ASSERT_NE(world.screen(), nullptr);
    EXPECT_TRUE(world.shownError("Error saving phrase: Exception: no"));
    EXPECT_TRUE(world.screen()->saveButton()->isEnabled());
    EXPECT_TRUE(world.screen()->deleteButton()->isEnabled());

    world.client.sent.clear();
    // The third round answers no. The editor pops to depth 1 without sending any phrase request.
    EXPECT_TRUE(world.navigator->maybePop());
    test::settle();
    world.answer(QStringLiteral("saveChangesDialog"), QStringLiteral("questionNo"));
    world.navigator->finishTransition();
    test::settle();
    EXPECT_EQ(world.navigator->depth(), 1U);
    EXPECT_TRUE(world.closed);
    EXPECT_TRUE(world.phraseTraffic().empty());
}

TEST_F(EditPhraseScreenTest, RefreshWithMarksAsksThenReadsDecksAndPhraseTogether) {
    EditPhraseScreen& screen = world.open();
    // With a mark pending, refresh asks before discarding. Answering no keeps the mark.
    screen.toggleAnswerDeletion(answers()[0]);
    startGuarded(screen.refresh(), "test", "refresh");
    test::settle();
    world.answer(QStringLiteral("discardChangesDialog"), QStringLiteral("questionNo"));
    EXPECT_EQ(screen.deletedAnswers().size(), 1U);

    world.client.sent.clear();
    // Held requests stay unanswered. Both reads are counted as sent while neither has returned,
    // and the marks are already cleared once yes is chosen.
    world.hold = [](const app::ToWorker& request) {
        return request.holds<app::DeckGetAllRequest>() || request.holds<app::PhraseGetByUuidRequest>();
    };
    startGuarded(screen.refresh(), "test", "refresh");
    test::settle();
    world.answer(QStringLiteral("discardChangesDialog"), QStringLiteral("questionYes"));
    EXPECT_TRUE(screen.deletedAnswers().empty());
    EXPECT_EQ(world.sent<app::DeckGetAllRequest>().size(), 1U);
    EXPECT_EQ(world.sent<app::PhraseGetByUuidRequest>().size(), 1U);
    world.hold = nullptr;
    // Held requests are answered before the test ends, so none stay pending when the world is
    // destroyed.
    world.release([](const app::ToWorker&) { return true; });
}

TEST_F(EditPhraseScreenTest, DeleteRecordsTheLastLoadedTextsAndPops) {
    EditPhraseScreen& screen = world.open();
    // The edit is never saved. The recorded history item carries the loaded "der Hund", not
    // "edited".
    screen.form()->contentField()->setText(QStringLiteral("edited"));
    world.historyItems.clear();
    startGuarded(screen.deletePhrase(), "test", "delete");
    test::settle();
    QDialog* confirm = nullptr;
    // The last visible dialog under the navigator's top-level widget is taken as the delete
    // confirmation, and its deleteButton is clicked.
    for (QDialog* shown : world.navigator->topLevelWidget()->findChildren<QDialog*>()) {
        if (shown->isVisible()) {
            confirm = shown;
        }
    }
    ASSERT_NE(confirm, nullptr);
    confirm->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    test::settle();
    world.navigator->finishTransition();
    test::settle();
    EXPECT_EQ(world.sent<app::PhraseDeleteRequest>().size(), 1U);
    ASSERT_EQ(world.historyItems.size(), 1U);
    EXPECT_EQ(world.historyItems[0].content, "der Hund");
    EXPECT_TRUE(world.closed);
}

// Deleting takes the keyboard from the fields before it asks; dismissed,
// the question leaves it off them.
TEST_F(EditPhraseScreenTest, DeleteTakesTheFocusFromTheFieldsBeforeItAsks) {
    EditPhraseScreen& screen = world.open();
    QLineEdit* cue = screen.form()->cueField();
    // settle() lets the focus change apply before the check. The header delete is clicked with the
    // mouse, as a user would.
    cue->setFocus(Qt::MouseFocusReason);
    test::settle();
    ASSERT_EQ(screen.focusWidget(), cue);
    auto* headerDelete = screen.findChild<QAbstractButton*>(QStringLiteral("headerDelete"));
    ASSERT_NE(headerDelete, nullptr);
    QTest::mouseClick(headerDelete, Qt::LeftButton);
    test::settle();
    EXPECT_NE(screen.focusWidget(), cue);
    // Cancelling the question leaves the cue without focus. The editor stays open and no delete
    // request is sent.
    world.answer(QStringLiteral("confirmDeleteDialog"), QStringLiteral("cancelButton"));
    EXPECT_FALSE(cue->hasFocus());
    EXPECT_FALSE(world.closed);
    EXPECT_TRUE(world.sent<app::PhraseDeleteRequest>().empty());
}

TEST_F(EditPhraseScreenTest, LeavingForARouteStoresTheBackActionAndNavigatesAfterThePop) {
    // Opened from "/add" and leaving for repeat. The editor closes, the drawer's next back route
    // is "/repeat" and the navigator ends on "/repeat".
    EditPhraseScreen& screen = world.open(std::string("/add"));
    startGuarded(screen.handleNavAway(routeName(TopRoute::repeat)), "test", "leave");
    test::settle();
    world.navigator->finishTransition();
    test::settle();
    EXPECT_TRUE(world.closed);
    EXPECT_EQ(world.drawer.nextBackRoute(), std::optional<std::string>("/repeat"));
    EXPECT_EQ(world.navigator->currentRouteName(), "/repeat");
}

TEST_F(EditPhraseScreenTest, LeavingWithoutAnOriginReplacesThePageUnderTheEditor) {
    // With no origin route, leaving for search ends on "/search" and stores no back action.
    EditorWorld local;
    local.setHistory(fourAnswers());
    EditPhraseScreen& screen = local.open(std::nullopt);
    startGuarded(screen.handleNavAway(routeName(TopRoute::search)), "test", "leave");
    test::settle();
    local.navigator->finishTransition();
    test::settle();
    EXPECT_EQ(local.navigator->currentRouteName(), "/search");
    EXPECT_FALSE(local.drawer.hasNextBackAction());
}

// The search screen's same-route callback starts a search over; leaving the
// editor for the page it came from must show that page as it was left.
TEST_F(EditPhraseScreenTest, LeavingForTheOriginShowsThatPageAsItWasLeft) {
    int sameRoute = 0;
    // Counts same-route callbacks. The test expects none, the search page built once, and the very
    // widget found before shown again.
    world.drawer.setSameRouteCallback([&sameRoute] { ++sameRoute; });
    EditPhraseScreen& screen = world.open(std::string("/search"));
    const QWidget* origin = world.navigator->findChild<QWidget*>(QStringLiteral("/search"));
    ASSERT_NE(origin, nullptr);
    startGuarded(screen.handleNavAway(routeName(TopRoute::search)), "test", "leave");
    test::settle();
    world.navigator->finishTransition();
    test::settle();
    EXPECT_TRUE(world.closed);
    EXPECT_EQ(sameRoute, 0);
    EXPECT_EQ(world.built["/search"], 1);
    EXPECT_EQ(world.navigator->currentRoute()->page(), origin);
    EXPECT_FALSE(world.drawer.hasNextBackAction());
}

TEST(EditPhraseGoUpTest, OpacityFollowsTheOffset) {
    // 99 gives no opacity. 110 and 120 give 0.425 and 0.85, a rise of 0.425 over ten units.
    EXPECT_EQ(GoUpButton::opacityForOffset(99), 0.0);
    EXPECT_DOUBLE_EQ(GoUpButton::opacityForOffset(110), 0.425);
    EXPECT_DOUBLE_EQ(GoUpButton::opacityForOffset(120), 0.85);
}

TEST(EditPhraseUnreadableHistoryTest, TheEditorOpensWithoutAnswers) {
    struct Case {
        const char* name;
        db::Bytes blob;
        std::optional<core::UtcMicros> lastAnsweredAt;
        const char* failure;
    };
    // Three unreadable stored histories. Each must open with no answers, an empty history model
    // and a label that starts with the listed message.
    const std::vector<Case> cases{
        {"odd length", db::Bytes{0x01}, kNow,
         "Answer history could not be read: Invalid argument(s) (blob): Answer history blob must have even length"},
        {"empty with lastAnsweredAt", db::Bytes{}, kNow, "Answer history could not be read: "},
        {"non-empty without lastAnsweredAt", db::Bytes{0x00, 0x00}, std::nullopt,
         "Answer history could not be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld local;
        local.stored.answers = c.blob;
        local.stored.lastAnsweredAt = c.lastAnsweredAt;
        EditPhraseScreen& screen = local.open();
        EXPECT_TRUE(screen.answers().empty());
        EXPECT_EQ(screen.answerHistory()->model()->rowCount(), 0);
        auto* line = screen.findChild<QLabel*>(QStringLiteral("unreadable_answer_history"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(c.failure))) << line->text().toStdString();
        // Even with an unreadable history, Save sends one update and ends by reading the phrase
        // again.
        startGuarded([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(&screen), "test", "save");
        test::settle();
        EXPECT_EQ(local.phraseTraffic().back(), "get");
        EXPECT_EQ(local.sent<app::PhraseUpdateRequest>().size(), 1U);
    }
}

// Marks are answer timestamps, carried from the old decoded history to a new one.
TEST(CarryAnswerMarksTest, MarksStayMoveByIndexOrDrop) {
    const std::vector<core::Answer> old{core::Answer(100, true), core::Answer(200, false)};
    // Same times: kept.
    EXPECT_EQ(carryAnswerMarks({100, 200}, old, old), (AnswerMarks{100, 200}));
    // Shifted times, longer history with the old correctness: by index.
    const std::vector<core::Answer> shifted{core::Answer(101, true), core::Answer(199, false), core::Answer(300, false)};
    // Mark 100 at index 0 moves to 101 and mark 200 at index 1 moves to 199. The extra answer at
    // 300 takes no mark. In the flipped case below, mark 200 is dropped though index 1 stays
    // wrong; only index 0 changed, from correct to wrong.
    EXPECT_EQ(carryAnswerMarks({100, 200}, old, shifted), (AnswerMarks{101, 199}));
    // Shorter history without the time: dropped.
    EXPECT_TRUE(carryAnswerMarks({100}, old, {core::Answer(199, false)}).empty());
    // A flipped correctness at an old index: no move by index.
    EXPECT_TRUE(carryAnswerMarks({200}, old, {core::Answer(101, false), core::Answer(199, false)}).empty());
    // A mark of no old answer is dropped.
    EXPECT_TRUE(carryAnswerMarks({7}, old, old).empty());
}

}  // namespace
}  // namespace mivor::ui::edit_phrase_test
