#include "ui/repeat/review_panel.h"

#include "ui/common/decision_button.h"
#include "ui/common/fitted_text.h"
#include "ui/common/review_panel_button_block.h"
#include "ui/common/selectable_phrase_text.h"
#include "ui/common/skip_duration_selector.h"
#include "ui/repeat/review_panel_controls.h"

#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../support/manual_monotonic_clock.h"
#include "../support/timed_input.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

const QString kTapAndHold = QStringLiteral(
    "Tap and hold, then drag to choose how long to skip this phrase. Release to confirm.");

db::Phrase panelPhraseWith(const std::string& content, const std::string& uuid = "p1") {
    db::Phrase phrase;
    phrase.phraseUuid = uuid;
    phrase.deckUuid = "d1";
    phrase.content = content;
    phrase.cue = "Good morning";
    return phrase;
}

// A window holding the panel at its top, as the review screen does, and a
// host that records every call and rebuilds the panel from inside each one
// (so a callback that outlives its own field would show up).
class ReviewPanelTest : public testing::Test {
protected:
    void build(QSize windowSize, RepeatReviewPanelFields fields) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel =
            new RepeatReviewPanel(nullptr, m_virtualTimers ? &m_timers : nullptr, &m_panelClock);
        layout->addWidget(m_panel);
        layout->addStretch(1);
        m_panel->setFields(std::move(fields));
        m_window->resize(windowSize);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // The user has read the first cue.
        m_panelClock.readCue();
    }

    RepeatReviewPanelFields fields(bool withPhrase, bool withLastAnswer,
                                   const std::string& content = "Guten Morgen") {
        RepeatReviewPanelFields result;
        if (withPhrase) {
            result.phrase = panelPhraseWith(content);
        }
        if (withLastAnswer) {
            result.lastAnswer = core::Answer(1'700'000'000'123'456, false, "p3");
            result.lastAnswerContent = QStringLiteral("Bis später");
        }
        result.showInput = true;
        result.onGrade = [this](bool correct, const std::string& phraseUuid) {
            m_gradedPhrases.push_back(phraseUuid);
            record(correct ? "grade:1" : "grade:0");
            return m_hostTakesGrades;
        };
        result.onMarkLastAnswer = [this](bool correct) { record(correct ? "mark:1" : "mark:0"); };
        result.onSkip = [this](double hours) {
            m_skipHours.push_back(hours);
            record("skip");
        };
        if (withLastAnswer) {
            result.onCancelLastAnswer = [this] { record("cancel"); };
            result.onCancelAndSkipLastAnswer = [this](double hours) {
                m_cancelAndSkipHours.push_back(hours);
                record("cancelAndSkip");
            };
        }
        return result;
    }

    void record(std::string call) {
        m_calls.push_back(std::move(call));
        m_panel->setFields(m_panel->fields());
    }

    std::vector<QWidget*> withTooltip(const QString& tooltip) const {
        std::vector<QWidget*> found;
        for (QWidget* widget : m_panel->findChildren<QWidget*>()) {
            if (widget->toolTip() == tooltip) {
                found.push_back(widget);
            }
        }
        return found;
    }

    QWidget* child(const char* name) const {
        auto* found = m_panel->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QPoint centreInWindow(const QWidget* widget) const {
        return widget->mapTo(m_window.get(), QPointF(widget->width() / 2.0, widget->height() / 2.0))
            .toPoint();
    }

    // A press, a straight drag in steps of at most 10 px and a release,
    // through the window as from a real mouse; afterPress runs once pressed.
    void drag(QPoint from, QPoint to, const std::function<void()>& afterPress = {}) {
        QWindow* handle = m_window->windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        if (afterPress) {
            afterPress();
        }
        const int steps = std::max(1, static_cast<int>(QLineF(from, to).length() / 10));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(handle, from + (to - from) * i / steps);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    }

    // Set before build: the panel's delays run on m_timers.
    bool m_virtualTimers = false;
    // What the host's onGrade answers: whether it started the grade.
    bool m_hostTakesGrades = true;
    test::ManualUiTimers m_timers;
    test::ManualMonotonicClock m_panelClock;
    std::unique_ptr<QWidget> m_window;
    RepeatReviewPanel* m_panel = nullptr;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_gradedPhrases;
    std::vector<double> m_skipHours;
    std::vector<double> m_cancelAndSkipHours;
};

struct TypedRow {
    const char* name;
    const char* content;
    const char* typed;
    bool correct;
    friend void PrintTo(const TypedRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelTypedAnswerTest : public ReviewPanelTest,
                                   public testing::WithParamInterface<TypedRow> {};

TEST_P(ReviewPanelTypedAnswerTest, EnterGradesTheTypedTextThenClearsAndKeepsTheField) {
    const TypedRow& row = GetParam();
    build(QSize(600, 600), fields(true, false, row.content));
    QLineEdit* field = m_panel->answerField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Type your answer\u2026"));
    field->setFocus();
    field->setText(QString::fromUtf8(row.typed));

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_calls, std::vector<std::string>{row.correct ? "grade:1" : "grade:0"});
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());

    // The send action grades the same way.
    field->setText(QString::fromUtf8(row.typed));
    m_panel->sendAction()->trigger();
    EXPECT_EQ(m_calls.size(), 2U);
    EXPECT_EQ(m_calls.back(), m_calls.front());
    EXPECT_TRUE(field->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReviewPanelTypedAnswerTest,
    testing::Values(TypedRow{"SurroundingBlanks", "Guten Morgen", "  guten morgen ", true},
                    TypedRow{"UpperCase", "Guten Morgen", "GUTEN MORGEN", true},
                    TypedRow{"NonAsciiCase", "Ich esse gern Äpfel", "ich esse gern äpfel", true},
                    TypedRow{"ExtraPunctuation", "Guten Morgen", "Guten Morgen!", false},
                    TypedRow{"Empty", "Guten Morgen", "", false},
                    TypedRow{"OnlyBlanks", "Guten Morgen", "   ", false}),
    [](const testing::TestParamInfo<TypedRow>& row) { return std::string(row.param.name); });

struct EnablementRow {
    const char* name;
    bool phrase;
    bool lastAnswer;
    friend void PrintTo(const EnablementRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelEnablementTest : public ReviewPanelTest,
                                  public testing::WithParamInterface<EnablementRow> {};

TEST_P(ReviewPanelEnablementTest, ControlsFollowThePhraseAndTheLastAnswer) {
    const EnablementRow& row = GetParam();
    build(QSize(600, 600), fields(row.phrase, row.lastAnswer));

    const std::vector<QWidget*> correct = withTooltip(QStringLiteral("Correct"));
    const std::vector<QWidget*> wrong = withTooltip(QStringLiteral("Wrong"));
    ASSERT_EQ(correct.size(), 2U);
    ASSERT_EQ(wrong.size(), 2U);
    for (QWidget* button : {correct[0], correct[1], wrong[0], wrong[1]}) {
        EXPECT_EQ(button->isEnabled(), row.phrase) << button->toolTip().toStdString();
        EXPECT_EQ(static_cast<DecisionButton*>(button)->hasOnTap(), row.phrase);
    }
    std::vector<QWidget*> lastAnswerButtons;
    for (const char* tooltip : {"Undo previous answer", "Previous wrong", "Previous correct"}) {
        const std::vector<QWidget*> found = withTooltip(QString::fromLatin1(tooltip));
        ASSERT_EQ(found.size(), 1U) << tooltip;
        EXPECT_EQ(found[0]->isEnabled(), row.lastAnswer) << tooltip;
        lastAnswerButtons.push_back(found[0]);
    }
    const QColor thumbDown =
        static_cast<ReviewPanelIconButton*>(lastAnswerButtons[1])->effectiveColour();
    EXPECT_EQ(thumbDown == reviewPanelRed(), row.lastAnswer);

    const std::vector<QWidget*> dials = withTooltip(kTapAndHold);
    ASSERT_EQ(dials.size(), 2U);
    EXPECT_EQ(m_panel->skipSelector()->isEnabled(), row.phrase);
    EXPECT_EQ(child("skipButton")->isEnabled(), row.phrase);
    EXPECT_EQ(m_panel->undoAndSkipSelector()->isEnabled(), row.lastAnswer);
    EXPECT_EQ(child("undoAndSkipButton")->isEnabled(), row.lastAnswer);
    EXPECT_EQ(m_panel->sendAction()->isEnabled(), row.phrase);

    // What is shown.
    EXPECT_EQ(child("emptyCueText")->isVisible(), !row.phrase);
    EXPECT_EQ(static_cast<FittedText*>(child("emptyCueText"))->text(), "No phrases to repeat");
    EXPECT_EQ(child("cueText")->isVisible(), row.phrase);
    if (row.phrase) {
        EXPECT_EQ(static_cast<SelectablePhraseText*>(child("cueText"))->text(), "Good morning");
    }
    auto* lastAnswerText = static_cast<SelectablePhraseText*>(child("lastAnswerText"));
    EXPECT_EQ(lastAnswerText->isVisible(), row.lastAnswer);
    if (row.lastAnswer) {
        EXPECT_EQ(lastAnswerText->text(), "Bis später");
        EXPECT_EQ(lastAnswerText->textColour(), reviewPanelRed());
        EXPECT_TRUE(lastAnswerText->lookupEnabled());
    }

    // Clicking everything reaches exactly the enabled actions; a click on a
    // dial does nothing.
    for (QWidget* button : {correct[0], wrong[0], correct[1], wrong[1]}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    for (QWidget* button : lastAnswerButtons) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    for (QWidget* dial : dials) {
        QTest::mouseClick(dial, Qt::LeftButton);
    }
    m_panel->answerField()->setFocus();
    QTest::keyClick(m_panel->answerField(), Qt::Key_Return);

    std::vector<std::string> expected;
    if (row.phrase) {
        expected = {"grade:1", "grade:0", "grade:1", "grade:0"};
    }
    if (row.lastAnswer) {
        expected.insert(expected.end(), {"cancel", "mark:0", "mark:1"});
    }
    if (row.phrase) {
        expected.push_back("grade:0");  // the empty field
    }
    EXPECT_EQ(m_calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReviewPanelEnablementTest,
                         testing::Values(EnablementRow{"NothingDueNoLastAnswer", false, false},
                                         EnablementRow{"PhraseOnly", true, false},
                                         EnablementRow{"LastAnswerButNothingDue", false, true},
                                         EnablementRow{"PhraseAndLastAnswer", true, true}),
                         [](const testing::TestParamInfo<EnablementRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ReviewPanelTest, TypedAnswerFieldFollowsShowInput) {
    RepeatReviewPanelFields hidden = fields(true, false);
    hidden.showInput = false;
    build(QSize(600, 600), hidden);
    EXPECT_FALSE(m_panel->answerField()->isVisible());
    RepeatReviewPanelFields shown = fields(true, false);
    m_panel->setFields(shown);
    EXPECT_TRUE(m_panel->answerField()->isVisible());
}

struct CueStateRow {
    const char* name;
    bool phrase;
    bool failure;
    bool loaded;
    // What the cue area shows: "cue", "failure", "empty" or "nothing".
    const char* shown;
    friend void PrintTo(const CueStateRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelCueStateTest : public ReviewPanelTest,
                                public testing::WithParamInterface<CueStateRow> {};

// A failed load is said in words and never reads as "No phrases to
// repeat"; a load still running says nothing yet.
TEST_P(ReviewPanelCueStateTest, TheCueAreaTellsFailureLoadingAndNothingDueApart) {
    const CueStateRow& row = GetParam();
    RepeatReviewPanelFields given = fields(row.phrase, false);
    if (row.failure) {
        given.loadFailure = QStringLiteral("Failed to load deck data: Exception: <b>malformed</b>");
    }
    given.loaded = row.loaded;
    build(QSize(600, 600), given);

    const std::string shown = row.shown;
    EXPECT_EQ(child("cueText")->isVisible(), shown == "cue");
    EXPECT_EQ(child("emptyCueText")->isVisible(), shown == "empty");
    auto* failure = static_cast<QLabel*>(child("cueFailureText"));
    EXPECT_EQ(failure->isVisible(), shown == "failure");
    if (shown == "failure") {
        EXPECT_EQ(failure->textFormat(), Qt::PlainText);
        EXPECT_EQ(failure->text(),
                  QStringLiteral("Failed to load deck data: Exception: <b>malformed</b>\n") +
                      ReviewPanelCueArea::kRetryHint);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReviewPanelCueStateTest,
    testing::Values(CueStateRow{"PhraseOverAFailedRefresh", true, true, true, "cue"},
                    CueStateRow{"FailedLoad", false, true, true, "failure"},
                    CueStateRow{"FailedBeforeAnyLoadAnswered", false, true, false, "failure"},
                    CueStateRow{"NothingDue", false, false, true, "empty"},
                    CueStateRow{"StillLoading", false, false, false, "nothing"}),
    [](const testing::TestParamInfo<CueStateRow>& row) { return std::string(row.param.name); });

struct OrientationRow {
    const char* name;
    int width;
    int height;
    bool landscape;
    friend void PrintTo(const OrientationRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelOrientationTest : public ReviewPanelTest,
                                   public testing::WithParamInterface<OrientationRow> {};

TEST_P(ReviewPanelOrientationTest, ArrangementFollowsTheWindowShape) {
    const OrientationRow& row = GetParam();
    build(QSize(row.width, row.height), fields(true, true));
    EXPECT_EQ(m_panel->isLandscape(), row.landscape);
    EXPECT_EQ(m_panel->buttonBlockLayout() == nullptr, row.landscape);

    const auto left = [this](const char* name) {
        QWidget* widget = child(name);
        return widget->mapTo(m_panel, QPoint(0, 0)).x();
    };
    const QRect cue(child("cueArea")->mapTo(m_panel, QPoint(0, 0)), child("cueArea")->size());
    if (row.landscape) {
        // A grade column at each side of the content.
        EXPECT_LT(left("startGradeColumn") + child("startGradeColumn")->width(), cue.left());
        EXPECT_GT(left("endGradeColumn"), cue.right());
    } else {
        // The row of the block, left to right, below the cue, and SKIP at its
        // bottom centre.
        const std::vector<int> order = {left("startGradeColumn"),    left("undoButton"),
                                        left("thumbDownButton"),     left("thumbUpButton"),
                                        left("undoAndSkipSelector"), left("endGradeColumn")};
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_GT(child("startGradeColumn")->mapTo(m_panel, QPoint(0, 0)).y(), cue.bottom());
        const QPoint skip =
            m_panel->skipSelector()->mapTo(m_panel, m_panel->skipSelector()->rect().center());
        EXPECT_NEAR(skip.x(), m_panel->width() / 2, 1);
        const QWidget* block = child("buttonBlock");
        EXPECT_NEAR(m_panel->skipSelector()->geometry().bottom(), block->height() - 1, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReviewPanelOrientationTest,
                         testing::Values(OrientationRow{"Square", 600, 600, false},
                                         OrientationRow{"Wide", 800, 600, true},
                                         OrientationRow{"Tall", 600, 800, false}),
                         [](const testing::TestParamInfo<OrientationRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ReviewPanelTest, TurningTheWindowKeepsTheTypedTextAndItsFocus) {
    build(QSize(800, 600), fields(true, true));
    ASSERT_TRUE(m_panel->isLandscape());
    m_panel->answerField()->setFocus();
    QTest::keyClicks(m_panel->answerField(), QStringLiteral("guten"));

    m_window->resize(600, 600);
    EXPECT_FALSE(m_panel->isLandscape());
    EXPECT_EQ(m_panel->answerField()->text(), "guten");
    EXPECT_TRUE(m_panel->answerField()->hasFocus());

    m_window->resize(900, 600);
    EXPECT_TRUE(m_panel->isLandscape());
    EXPECT_TRUE(m_panel->answerField()->hasFocus());
    // Back at full size for the landscape row.
    auto* correct = static_cast<DecisionButton*>(withTooltip(QStringLiteral("Correct"))[0]);
    EXPECT_EQ(correct->scale(), 1);

    // The landscape row does not hold the window wide.
    m_window->resize(178, 600);
    EXPECT_EQ(m_window->width(), 178);
    EXPECT_FALSE(m_panel->isLandscape());
    EXPECT_DOUBLE_EQ(correct->scale(), 0.7);
}

// The host moves on to another phrase while the user's press is under way:
// the press names the phrase whose cue was painted when it went down, and a
// new phrase takes grades only once its cue has been painted.
TEST_F(ReviewPanelTest, AGradeNamesThePhraseWhoseCueWasPaintedAtThePress) {
    build(QSize(600, 600), fields(true, false));
    ASSERT_TRUE(m_panel->shownPhrase());
    auto* correct = static_cast<DecisionButton*>(withTooltip(QStringLiteral("Correct"))[0]);
    QLineEdit* field = m_panel->answerField();

    // The host hands over p2; before its cue is painted, Enter still answers
    // the cue on screen, compared with that phrase's content, and a press
    // names it too, however late its release is handled.
    RepeatReviewPanelFields moved = fields(true, false);
    moved.phrase = panelPhraseWith("Danke", "p2");
    moved.phrase->cue = "Thank you";
    field->setFocus();
    QTest::mousePress(correct, Qt::LeftButton);
    m_panel->setFields(moved);
    field->setText(QStringLiteral("Danke"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QTest::mouseRelease(correct, Qt::LeftButton);
    EXPECT_EQ(m_gradedPhrases, (std::vector<std::string>{"p1", "p1"}));
    EXPECT_EQ(m_calls, (std::vector<std::string>{"grade:0", "grade:1"}));

    // Painted (and read): p2 takes the grades, even when its cue reads like
    // p1's.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_panel->shownPhrase(), moved.phrase);
    m_panelClock.readCue();
    QTest::mouseClick(correct, Qt::LeftButton);
    moved.phrase = panelPhraseWith("Danke", "p3");
    moved.phrase->cue = "Thank you";
    m_panel->setFields(moved);
    QCoreApplication::sendPostedEvents();
    m_panelClock.readCue();
    field->setText(QStringLiteral("danke"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_gradedPhrases, (std::vector<std::string>{"p1", "p1", "p2", "p3"}));
    EXPECT_EQ(m_calls.back(), "grade:1");

    // Nothing due: no phrase to name, at once.
    m_panel->setFields(fields(false, true));
    EXPECT_FALSE(m_panel->shownPhrase());
}

// How a second press reaches the panel.
enum class PressKind { button, returnKey, sendAction };

struct CueReadRow {
    const char* name;
    PressKind kind;
    // After the next cue was painted, on the panel's clock.
    int afterMs;
    bool counts;
    friend void PrintTo(const CueReadRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelCueReadTest : public ReviewPanelTest,
                               public testing::WithParamInterface<CueReadRow> {};

// A press that comes too soon after the next cue was painted (the second of
// a double click, a bouncing button, a second Return) grades nothing and
// leaves the cue and the typed text; once the cue has been shown 150 ms a
// press grades it. The host's rebuilds and repaints meanwhile do not
// restart the wait.
TEST_P(ReviewPanelCueReadTest, APressCountsOnlyOnceTheNewCueHasBeenShownLongEnough) {
    const CueReadRow& row = GetParam();
    build(QSize(600, 600), fields(true, false));
    RepeatReviewPanelFields next = fields(true, false);
    next.phrase = panelPhraseWith("Danke", "p2");
    next.phrase->cue = "Thank you";
    m_panel->setFields(next);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(m_panel->shownPhrase(), next.phrase);

    m_panelClock.advance(std::chrono::milliseconds(row.afterMs / 2));
    m_panel->setFields(next);
    m_panel->repaint();
    m_panelClock.advance(std::chrono::milliseconds(row.afterMs - row.afterMs / 2));
    QLineEdit* field = m_panel->answerField();
    field->setFocus();
    field->setText(QStringLiteral("danke"));
    switch (row.kind) {
        case PressKind::button:
            QTest::mouseClick(withTooltip(QStringLiteral("Correct"))[0], Qt::LeftButton);
            break;
        case PressKind::returnKey:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case PressKind::sendAction:
            m_panel->sendAction()->trigger();
            break;
    }

    if (row.counts) {
        EXPECT_EQ(m_gradedPhrases, std::vector<std::string>{"p2"});
        EXPECT_EQ(m_calls, std::vector<std::string>{"grade:1"});
        EXPECT_EQ(field->text().isEmpty(), row.kind != PressKind::button);
    } else {
        EXPECT_TRUE(m_calls.empty());
        EXPECT_EQ(field->text(), QStringLiteral("danke"));
    }
    EXPECT_EQ(m_panel->shownPhrase(), next.phrase);
    EXPECT_EQ(static_cast<SelectablePhraseText*>(child("cueText"))->text(), "Thank you");
}

INSTANTIATE_TEST_SUITE_P(Rows, ReviewPanelCueReadTest,
                         testing::Values(CueReadRow{"Button10ms", PressKind::button, 10, false},
                                         CueReadRow{"Button40ms", PressKind::button, 40, false},
                                         CueReadRow{"Button80ms", PressKind::button, 80, false},
                                         CueReadRow{"Button149ms", PressKind::button, 149, false},
                                         CueReadRow{"Button150ms", PressKind::button, 150, true},
                                         CueReadRow{"Return10ms", PressKind::returnKey, 10, false},
                                         CueReadRow{"Return40ms", PressKind::returnKey, 40, false},
                                         CueReadRow{"Return80ms", PressKind::returnKey, 80, false},
                                         CueReadRow{"Return250ms", PressKind::returnKey, 250, true},
                                         CueReadRow{"Send80ms", PressKind::sendAction, 80, false},
                                         CueReadRow{"Send250ms", PressKind::sendAction, 250, true}),
                         [](const testing::TestParamInfo<CueReadRow>& row) {
                             return std::string(row.param.name);
                         });

// The double-click interval is measured from the press that started the
// last grade, by the presses' own timestamps: a press the host did not take
// sets nothing; marking and undo are never refused and set nothing; a press
// without a timestamp (click()) is never refused and leaves nothing to
// measure from.
TEST_F(ReviewPanelTest, OnlyAPressThatStartedAGradeIsMeasuredFrom) {
    const test::ScopedDoubleClickInterval doubleClick(std::chrono::milliseconds(400));
    build(QSize(600, 600), fields(true, true));
    auto* correct = static_cast<DecisionButton*>(withTooltip(QStringLiteral("Correct"))[0]);
    QWidget* thumbUp = withTooltip(QStringLiteral("Previous correct"))[0];
    QWidget* undo = withTooltip(QStringLiteral("Undo previous answer"))[0];
    constexpr ulong kAt = 9'000'000;

    m_hostTakesGrades = false;
    test::clickAt(correct, kAt);
    m_hostTakesGrades = true;
    test::clickAt(correct, kAt + 200);
    test::clickAt(thumbUp, kAt + 300);
    test::clickAt(undo, kAt + 350);
    test::clickAt(correct, kAt + 450);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"grade:1", "grade:1", "mark:1", "cancel"}));

    test::clickAt(correct, kAt + 600);
    correct->click();
    test::clickAt(correct, kAt + 700);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"grade:1", "grade:1", "mark:1", "cancel", "grade:1",
                                                 "grade:1", "grade:1"}));
    // The cue is the same throughout: no press was refused for its reading.
    EXPECT_EQ(m_gradedPhrases, (std::vector<std::string>(5, "p1")));
}

// While an answer runs the host refuses grades: the controls keep their look
// for 100 ms (a grade at a normal pace does not flash them), then grey out
// and take no press; Enter leaves the typed text in place.
TEST_F(ReviewPanelTest, WhileAnAnswerRunsTheGradingControlsGreyOutAfterAMoment) {
    m_virtualTimers = true;
    RepeatReviewPanelFields answering = fields(true, false);
    build(QSize(600, 600), answering);
    answering.answering = true;
    m_panel->setFields(answering);
    std::vector<DecisionButton*> buttons;
    for (const char* tooltip : {"Correct", "Wrong"}) {
        for (QWidget* found : withTooltip(QString::fromLatin1(tooltip))) {
            buttons.push_back(static_cast<DecisionButton*>(found));
        }
    }
    ASSERT_EQ(buttons.size(), 4U);
    const auto taking = [&] {
        int open = 0;
        for (DecisionButton* button : buttons) {
            open += button->isEnabled() && button->hasOnTap() ? 1 : 0;
        }
        return open;
    };

    m_timers.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(taking(), 4);
    EXPECT_TRUE(m_panel->sendAction()->isEnabled());
    // The host's rebuilds meanwhile do not restart the wait.
    m_panel->setFields(answering);
    m_timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(taking(), 0);
    EXPECT_FALSE(m_panel->gradingOpen());
    EXPECT_FALSE(m_panel->sendAction()->isEnabled());
    EXPECT_EQ(buttons[0]->effectiveColour(), QColor(0x9E, 0x9E, 0x9E));

    QTest::mousePress(buttons[0], Qt::LeftButton);
    EXPECT_FALSE(buttons[0]->isDown());
    QTest::mouseRelease(buttons[0], Qt::LeftButton);
    QLineEdit* field = m_panel->answerField();
    field->setFocus();
    field->setText(QStringLiteral("guten morgen"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(field->text(), QStringLiteral("guten morgen"));

    // Done: open again at once, and the typed text is taken.
    answering.answering = false;
    m_panel->setFields(answering);
    EXPECT_EQ(taking(), 4);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_calls, std::vector<std::string>{"grade:1"});
    EXPECT_TRUE(field->text().isEmpty());
}

// Undo, the thumbs and undo-and-skip grey out with the grading buttons while
// an answer runs (the host ignores them then) and come back with them. A
// greyed button keeps the keyboard focus it held, takes neither a key nor a
// click, and a press made while greyed does nothing when released after
// the end. Skip is not held up by an answer and stays as it is.
struct CorrectingRow {
    const char* name;
    // The control's objectName; the undo-and-skip dial is driven by a drag.
    const char* control;
    // What one press of it calls on the host once the answer has ended.
    const char* call;
    friend void PrintTo(const CorrectingRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelCorrectingWhileAnsweringTest : public ReviewPanelTest,
                                                public testing::WithParamInterface<CorrectingRow> {
protected:
    bool isDial() const { return std::string(GetParam().control) == "undoAndSkipButton"; }

    // Whether the control looks ready and takes a press.
    bool open() const {
        auto* button = static_cast<ReviewPanelIconButton*>(child(GetParam().control));
        if (isDial()) {
            return m_panel->undoAndSkipSelector()->isEnabled() && button->effectiveColour() != kGrey;
        }
        return button->isEnabled() && button->hasOnTap() && button->effectiveColour() != kGrey;
    }

    bool greyed() const {
        if (isDial()) {
            return !m_panel->undoAndSkipSelector()->isEnabled() &&
                   static_cast<ReviewPanelIconButton*>(child(GetParam().control))->effectiveColour() == kGrey;
        }
        auto* button = static_cast<ReviewPanelIconButton*>(child(GetParam().control));
        return !button->hasOnTap() && button->effectiveColour() == kGrey;
    }

    // One use of the control as a user makes it: Space on the focused
    // button, or a drag on the dial.
    void use() {
        if (isDial()) {
            const QPoint press = centreInWindow(m_panel->undoAndSkipSelector());
            drag(press, QPoint(300, press.y() + 144));
        } else {
            QTest::keyClick(child(GetParam().control), Qt::Key_Space);
        }
    }

    static inline const QColor kGrey{0x9E, 0x9E, 0x9E};
};

TEST_P(ReviewPanelCorrectingWhileAnsweringTest, GreysOutWithTheGradingButtonsAndKeepsTheFocus) {
    const CorrectingRow& row = GetParam();
    m_virtualTimers = true;
    RepeatReviewPanelFields answering = fields(true, true);
    build(QSize(600, 600), answering);
    QWidget* control = child(row.control);
    if (!isDial()) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
    }
    ASSERT_TRUE(open());

    answering.answering = true;
    m_panel->setFields(answering);
    m_timers.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(open());
    EXPECT_TRUE(m_panel->gradingOpen());
    m_panel->setFields(answering);
    m_timers.advance(std::chrono::milliseconds(1));
    // At the same moment as the grading buttons.
    EXPECT_FALSE(m_panel->gradingOpen());
    EXPECT_TRUE(greyed());
    EXPECT_FALSE(open());
    if (!isDial()) {
        EXPECT_TRUE(control->isEnabled());
        EXPECT_TRUE(control->hasFocus());
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_TRUE(control->hasFocus());
    }
    use();
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_cancelAndSkipHours.empty());
    // Skip is not held up by the answer.
    EXPECT_TRUE(m_panel->skipSelector()->isEnabled());
    const QPoint skip = centreInWindow(m_panel->skipSelector());
    drag(skip, skip - QPoint(0, 144));
    EXPECT_EQ(m_calls, std::vector<std::string>{"skip"});
    m_calls.clear();

    // A key pressed while greyed and let go after the end does nothing.
    if (!isDial()) {
        QTest::keyPress(control, Qt::Key_Space);
    }
    answering.answering = false;
    m_panel->setFields(answering);
    if (!isDial()) {
        QTest::keyRelease(control, Qt::Key_Space);
    }
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(open());
    EXPECT_TRUE(m_panel->gradingOpen());
    if (!isDial()) {
        EXPECT_TRUE(control->hasFocus());
    }

    // Back: the next use is taken.
    use();
    EXPECT_EQ(m_calls, std::vector<std::string>{row.call});
}

INSTANTIATE_TEST_SUITE_P(Rows, ReviewPanelCorrectingWhileAnsweringTest,
                         testing::Values(CorrectingRow{"Undo", "undoButton", "cancel"},
                                         CorrectingRow{"ThumbDown", "thumbDownButton", "mark:0"},
                                         CorrectingRow{"ThumbUp", "thumbUpButton", "mark:1"},
                                         CorrectingRow{"UndoAndSkip", "undoAndSkipButton", "cancelAndSkip"}),
                         [](const testing::TestParamInfo<CorrectingRow>& row) {
                             return std::string(row.param.name);
                         });

struct BlockRow {
    const char* name;
    double width;
    double scale;
    double layoutWidth;
    int reservedHeight;
    friend void PrintTo(const BlockRow& row, std::ostream* os) { *os << row.name; }
};

class ReviewPanelButtonBlockMathTest : public testing::TestWithParam<BlockRow> {};

TEST_P(ReviewPanelButtonBlockMathTest, ScaleLayoutWidthAndReservedHeight) {
    const BlockRow& row = GetParam();
    EXPECT_DOUBLE_EQ(ReviewPanelButtonBlockLayout::scaleForWidth(row.width), row.scale);
    EXPECT_DOUBLE_EQ(ReviewPanelButtonBlockLayout::layoutWidthForWidth(row.width), row.layoutWidth);
    EXPECT_EQ(ReviewPanelButtonBlockLayout::reservedHeightForWidth(row.width), row.reservedHeight);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReviewPanelButtonBlockMathTest,
                         testing::Values(BlockRow{"BelowTheFloor", 178, 0.7, 356, 123},
                                         BlockRow{"AtTheFloor", 249.2, 0.7, 356, 123},
                                         BlockRow{"Between", 267, 0.75, 356, 132},
                                         BlockRow{"Reference", 356, 1, 356, 176},
                                         BlockRow{"Wider", 500, 1, 500, 176}),
                         [](const testing::TestParamInfo<BlockRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ReviewPanelTest, NarrowWindowShrinksTheBlockLaidOutAtReferenceWidth) {
    build(QSize(178, 600), fields(true, true));
    const ReviewPanelButtonBlockLayout* block = m_panel->buttonBlockLayout();
    ASSERT_NE(block, nullptr);
    EXPECT_DOUBLE_EQ(block->scale(), 0.7);
    EXPECT_DOUBLE_EQ(block->layoutWidth(), 356);
    EXPECT_EQ(child("buttonBlock")->height(), 123);

    auto* correct = static_cast<DecisionButton*>(withTooltip(QStringLiteral("Correct"))[0]);
    EXPECT_DOUBLE_EQ(correct->scale(), 0.7);
    EXPECT_EQ(correct->width(), 57);
    // 356 × 0.7 = 249.2 px centred on 89: the block overflows on both sides.
    const QRect start = child("startGradeColumn")->geometry();
    const QRect end = child("endGradeColumn")->geometry();
    EXPECT_NEAR(start.left(), 89 - 124.6, 1.5);
    EXPECT_NEAR(end.left() + end.width(), 89 + 124.6, 1.5);

    // Widening past the reference width brings the block back to full size.
    m_window->resize(500, 600);
    EXPECT_DOUBLE_EQ(block->scale(), 1);
    EXPECT_DOUBLE_EQ(block->layoutWidth(), 500);
    EXPECT_EQ(correct->width(), 82);
    EXPECT_EQ(child("buttonBlock")->height(), 176);
}

TEST_F(ReviewPanelTest, SkipDraggedUpDeliversTheHoursOnce) {
    build(QSize(600, 600), fields(true, true));
    const QPoint centre = centreInWindow(m_panel->skipSelector());
    ASSERT_GT(centre.y(), 300);  // in the lower half: the dial opens upward

    drag(centre, centre - QPoint(0, 144));
    ASSERT_EQ(m_skipHours.size(), 1U);
    EXPECT_NEAR(m_skipHours.front(), 360, 0.5);
    EXPECT_EQ(m_calls, std::vector<std::string>{"skip"});
}

TEST_F(ReviewPanelTest, UndoAndSkipOpensAtTheWindowsMiddle) {
    build(QSize(600, 600), fields(true, true));
    SkipDurationSelector* dial = m_panel->undoAndSkipSelector();
    const QPoint press = centreInWindow(dial);
    ASSERT_GT(std::abs(press.x() - 300), 48);
    ASSERT_LT(press.y(), 300);  // in the upper half: the dial opens downward

    drag(press, QPoint(300, press.y() + 144), [&] {
        ASSERT_TRUE(dial->isActive());
        EXPECT_EQ(dial->origin(), QPointF(300, press.y()));
    });
    ASSERT_EQ(m_cancelAndSkipHours.size(), 1U);
    EXPECT_NEAR(m_cancelAndSkipHours.front(), 360, 0.5);
    EXPECT_TRUE(m_skipHours.empty());
}

}  // namespace
}  // namespace mivor::ui
