// The practice evaluation and options dialogs, alone: the evaluation is an
// action the test hands in (held, failing or answering), the options
// dialog's callbacks are recorded.

#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_settings_dialog.h"

#include "core/errors.h"
#include "ui/common/one_shot.h"
#include "ui/practice/practice_phrase_card.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card_slider.h"

#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScreenWorld;

// The evaluations the dialog starts, answered when the test says.
struct Evaluations {
    // Holds one entry per evaluation the dialog has started, in start order, so pending.size()
    // counts attempts and the tests settle attempt i through pending[i] with complete or fail.
    std::vector<OneShot<EvaluateAnswerResult>> pending;

    // Static, so the coroutine frame holds only the shot it was handed and not the Evaluations; it
    // returns whatever value the shot delivers.
    static QCoro::Task<EvaluateAnswerResult> await(OneShot<EvaluateAnswerResult> shot) {
        co_return co_await shot;
    }

    // Each call of the returned function appends a fresh entry before awaiting it. The lambda
    // captures this, so the Evaluations must outlive the dialog; every test here declares it
    // before the dialog for that reason.
    std::function<QCoro::Task<EvaluateAnswerResult>()> action() {
        return [this] {
            pending.emplace_back();
            return await(pending.back());
        };
    }
};

// Two phrases in deck d1, so the phrase slider in the forgot test has two cards and a second page
// to jump to.
PracticeEvaluationDialogFields fieldsWith(Evaluations& evaluations) {
    PracticeEvaluationDialogFields fields;
    fields.evaluate = evaluations.action();
    fields.phrases = {ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning"),
                      ScreenWorld::makePhrase("p2", "d1", "Danke schön", "Thank you very much")};
    fields.taskText = "Add a time reference.";
    fields.userAnswer = "Ich esse gern Äpfel";
    return fields;
}

// scoreColor is static, so no dialog is built; each band is checked at its edges: 3 for red, 4 and
// 6 for orange, 7 and 10 for green.
TEST(PracticeEvaluationDialogTest, ScoreBadgesAreRedOrangeOrGreen) {
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(3), QColor(0xE5, 0x39, 0x35));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(4), QColor(0xFB, 0x8C, 0x00));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(6), QColor(0xFB, 0x8C, 0x00));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(7), QColor(0x43, 0xA0, 0x47));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(10), QColor(0x43, 0xA0, 0x47));
}

// name labels the instance both in failure output (through PrintTo) and in the generated test
// name; failure is the exception fed to the held evaluation.
struct FailureCase {
    const char* name;
    std::exception_ptr failure;
    friend void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeEvaluationFailureTest : public testing::TestWithParam<FailureCase> {};

// The constructor already starts the first attempt, hence one pending entry before any call.
// Whatever the exception type, the dialog shows the same text, and Retry starts a second attempt,
// so pending grows to two and loading turns back on.
TEST_P(PracticeEvaluationFailureTest, EveryFailureShowsTheOneTextWithRetry) {
    Evaluations evaluations;
    PracticeEvaluationDialog dialog(fieldsWith(evaluations));
    ASSERT_EQ(evaluations.pending.size(), 1u);
    EXPECT_TRUE(dialog.loading());
    evaluations.pending.front().fail(GetParam().failure);
    // Checked only after settle, once the failed attempt has had the event loop to report to the
    // dialog.
    test::settle();
    EXPECT_FALSE(dialog.loading());
    EXPECT_EQ(dialog.errorText(), "Evaluation failed. Check your connection and try again.");
    ASSERT_NE(dialog.retryButton(), nullptr);
    dialog.retryButton()->click();
    EXPECT_TRUE(dialog.loading());
    EXPECT_EQ(evaluations.pending.size(), 2u);
}

// Three different core exception types; the generator turns each row's name into the suffix, e.g.
// Failures/PracticeEvaluationFailureTest.EveryFailureShowsTheOneTextWithRetry/timeout.
INSTANTIATE_TEST_SUITE_P(
    Failures, PracticeEvaluationFailureTest,
    testing::Values(
        FailureCase{"workerError", std::make_exception_ptr(core::PlainException("Exception: rate limited"))},
        FailureCase{"timeout",
                    std::make_exception_ptr(core::TimeoutException(40'000'000, "Request r timed out after 40s"))},
        FailureCase{"lostWorker", std::make_exception_ptr(core::StateError("Backend isolate exited unexpectedly"))}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The constructor's attempt becomes pending[0] and startEvaluation's pending[1]. Trace: pending[1]
// answers 8 and the badge shows "8"; then the older pending[0] answers 2, and the score stays 8,
// so an attempt that is no longer the latest is dropped even when it finishes last.
TEST(PracticeEvaluationDialogTest, OnlyTheLatestAttemptReports) {
    Evaluations evaluations;
    PracticeEvaluationDialog dialog(fieldsWith(evaluations));
    // The first is still held when the user retries (after a failure shown
    // by an earlier attempt, say).
    dialog.startEvaluation();
    ASSERT_EQ(evaluations.pending.size(), 2u);
    evaluations.pending[1].complete(EvaluateAnswerResult{8, "Good."});
    test::settle();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->score, 8);
    ASSERT_NE(dialog.scoreBadge(), nullptr);
    EXPECT_EQ(dialog.scoreBadge()->text(), QStringLiteral("8"));
    evaluations.pending[0].complete(EvaluateAnswerResult{2, "Poor."});
    test::settle();
    EXPECT_EQ(dialog.result()->score, 8);
}

// onForgot receives the phrase of the card it runs on. Two runs on the second card report p2
// twice, so repeats are passed on unfiltered, and the dialog stays visible afterwards.
TEST(PracticeEvaluationDialogTest, IForgotNamesThePhraseInViewAndKeepsTheDialogOpen) {
    Evaluations evaluations;
    PracticeEvaluationDialogFields fields = fieldsWith(evaluations);
    std::vector<std::string> forgotten;
    fields.onForgot = [&forgotten](const db::Phrase& phrase) { forgotten.push_back(phrase.phraseUuid); };
    PracticeEvaluationDialog dialog(std::move(fields));
    dialog.show();
    test::settle(5);
    auto cards = dialog.phraseSlider()->cards();
    ASSERT_EQ(cards.size(), 2u);
    // Turns to the second card's page before running its entry, as a user would.
    dialog.phraseSlider()->pager()->jumpToPage(1);
    cards[1]->runEntry(QStringLiteral("i_forgot"));
    cards[1]->runEntry(QStringLiteral("i_forgot"));
    EXPECT_EQ(forgotten, (std::vector<std::string>{"p2", "p2"}));
    EXPECT_TRUE(dialog.isVisible());
    // Inside the dialog the card menu offers no search entries, the same list as the kit test's
    // inTheDialog case.
    QMenu menu;
    EXPECT_EQ(cards[0]->buildMenu(menu), (QStringList{"i_forgot", "copy_content", "copy_cue"}));
}

// --- Options ------------------------------------------------------------------------------

TEST(PracticeSettingsDialogTest, LanguagesAreEnglishTheSourceThenStandardTargetsByCode) {
    // English comes first, then the source, then the targets sorted by code, with no repeats and
    // without codes outside the standard set. Trace: source deu, targets fra, eng, deu, ita, xx
    // gives eng, deu, fra, ita; with source eng and targets spa, deu the result is eng, deu, spa,
    // since eng is not repeated.
    db::Deck deck = ScreenWorld::makeDeck("d1", "Deutsch");
    deck.sourceLanguage = "deu";
    deck.targetLanguages = R"(["fra","eng","deu","ita","xx"])";
    EXPECT_EQ(buildLanguageOptions(deck), (std::vector<std::string>{"eng", "deu", "fra", "ita"}));
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["spa","deu"])";
    EXPECT_EQ(buildLanguageOptions(deck), (std::vector<std::string>{"eng", "deu", "spa"}));
}

// The stored minimum 3 lies above the stored maximum 1. The minimum list runs from 1 up to the
// stored maximum and the maximum list from the stored minimum up to 3, so each has one entry and
// each box shows it. spa is not among the deck's options, so the language box falls back to eng.
// Filling the boxes fires neither callback, even after the event loop has run.
TEST(PracticeSettingsDialogTest, StoredValuesShowWithoutCallingBackAndALanguageNotOfferedShowsEnglish) {
    int calls = 0;
    PracticeSettingsDialogFields fields;
    fields.deck = ScreenWorld::makeDeck("d1", "Deutsch");
    fields.taskLanguage = "spa";
    fields.min = 3;
    fields.max = 1;
    fields.onTaskLanguageChanged = [&calls](const std::string&) { ++calls; };
    fields.onPhraseRangeChanged = [&calls](std::int64_t, std::int64_t) { ++calls; };
    PracticeSettingsDialog dialog(std::move(fields));
    EXPECT_EQ(dialog.minOptions(), std::vector<std::int64_t>{1});
    EXPECT_EQ(dialog.maxOptions(), std::vector<std::int64_t>{3});
    EXPECT_EQ(dialog.minBox()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(dialog.maxBox()->currentText(), QStringLiteral("3"));
    EXPECT_EQ(dialog.languageBox()->currentData().toString(), QStringLiteral("eng"));
    test::settle(5);
    EXPECT_EQ(calls, 0);
}

// The lists follow the same rule: the minimum offers 1 up to the maximum, and the maximum offers
// the minimum up to 3.
TEST(PracticeSettingsDialogTest, ChoosingAMaximumCallsBackWithBothAndNarrowsTheMinimumList) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::string> languages;
    PracticeSettingsDialogFields fields;
    fields.deck = ScreenWorld::makeDeck("d1", "Deutsch");
    fields.taskLanguage = "deu";
    fields.min = 2;
    fields.max = 3;
    fields.onTaskLanguageChanged = [&languages](const std::string& code) { languages.push_back(code); };
    fields.onPhraseRangeChanged = [&ranges](std::int64_t min, std::int64_t max) { ranges.emplace_back(min, max); };
    PracticeSettingsDialog dialog(std::move(fields));
    EXPECT_EQ(dialog.minOptions(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(dialog.maxOptions(), (std::vector<std::int64_t>{2, 3}));
    // The maximum list offers 2, 3: choose 2.
    emit dialog.maxBox()->activated(0);
    // Choosing a maximum reports both bounds: (2, 2), with the minimum unchanged.
    EXPECT_EQ(ranges, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
    // The new maximum 2 cuts 3 from the minimum list.
    EXPECT_EQ(dialog.minOptions(), (std::vector<std::int64_t>{1, 2}));
    // Index 0 is always English, since buildLanguageOptions puts eng first; the stored deu
    // therefore changes to eng.
    emit dialog.languageBox()->activated(0);
    EXPECT_EQ(languages, std::vector<std::string>{"eng"});
}

}  // namespace
}  // namespace mivor::ui
