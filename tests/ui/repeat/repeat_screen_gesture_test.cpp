// One gesture records one grade on the review screen: a held key, a slow
// double click, a press the screen reaches late and a press while an answer
// runs, each with its events' own timestamps, over the scripted worker of
// the screen's fixture. The
// panel's clock (how long a cue has been shown) is set by the test; the
// desktop's double-click interval is set to Qt's default, 400 ms.

#include "repeat_screen_fixture.h"

#include "ui/common/focus_mark.h"
#include "ui/common/skip_duration_selector.h"

#include "../support/timed_input.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QLineEdit>
#include <QWindow>

namespace mivor::ui::repeat_test {
namespace {

// An instant on the window system's clock, far from zero and from the
// timestamps QTest gives.
constexpr ulong kPressedAt = 7'000'000;

// How a grading press is made.
enum class Gesture { mouse, spaceOnButton, returnInField };

class RepeatScreenGestureTest : public RepeatScreenTest {
protected:
    RepeatScreenGestureTest() {
        m_world.due[kD1] = {kP1, kP2, kP4};
        m_world.repeatOptions = db::RepeatOptions{true};
    }

    QLineEdit* field() const { return screen().reviewPanel()->answerField(); }

    std::optional<std::string> shownUuid() const {
        const auto& shown = screen().reviewPanel()->shownPhrase();
        return shown ? std::optional(shown->phraseUuid) : std::nullopt;
    }

    // A right answer by `how` at `timestamp`: a click on the tick, Space on
    // the focused tick, or Return in the typed-answer field holding `typed`.
    void pressCorrect(Gesture how, ulong timestamp, const QString& typed) {
        DecisionButton* correct = control<DecisionButton>(QStringLiteral("Correct"));
        switch (how) {
            case Gesture::mouse:
                test::clickAt(correct, timestamp);
                break;
            case Gesture::spaceOnButton:
                correct->setFocus(Qt::TabFocusReason);
                test::tapKeyAt(Qt::Key_Space, timestamp);
                break;
            case Gesture::returnInField:
                field()->setFocus(Qt::OtherFocusReason);
                field()->setText(typed);
                test::tapKeyAt(Qt::Key_Return, timestamp);
                break;
        }
    }

    // What the user may do to the stored answers: grade, mark, undo.
    std::size_t answerChanges() const {
        return count<app::PhraseRecordAnswerRequest>() + count<app::PhraseSetAnswerCorrectnessRequest>() +
               count<app::PhraseCancelAnswerRequest>();
    }

    test::ScopedDoubleClickInterval m_doubleClick{std::chrono::milliseconds(400)};
};

struct SecondPressRowTimed {
    const char* name;
    Gesture how;
    // The second press's timestamp after the first's.
    int pressedAfterMs;
    // How long the new cue has been shown when the screen handles it.
    int handledAfterMs;
    bool records;
    friend void PrintTo(const SecondPressRowTimed& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenSecondGestureTest : public RepeatScreenGestureTest,
                                      public testing::WithParamInterface<SecondPressRowTimed> {};

// The first press grades P1 and P2's cue is painted; a second press made
// within the double-click interval of the first, by its timestamp, records
// nothing even once P2 has been shown long enough to be read, and even when
// the screen reaches it long after it was made; it leaves the cue, the last
// answer and the typed text. One made beyond the interval grades P2.
TEST_P(RepeatScreenSecondGestureTest, APressWithinTheIntervalOfTheGradingPressRecordsNothing) {
    const SecondPressRowTimed& row = GetParam();
    open();
    m_panelClock.readCue();
    pressCorrect(row.how, kPressedAt, QStringLiteral("Guten Morgen"));
    settle();
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    ASSERT_EQ(cue(), "Thank you");
    ASSERT_EQ(shownUuid(), kP2);

    m_clock.advance(kSecond);
    m_panelClock.advance(std::chrono::milliseconds(row.handledAfterMs));
    pressCorrect(row.how, kPressedAt + static_cast<ulong>(row.pressedAfterMs), QStringLiteral("Danke"));
    settle();

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    EXPECT_EQ(records[0].phraseUuid, kP1);
    if (row.records) {
        ASSERT_EQ(records.size(), 2U);
        EXPECT_EQ(records[1].phraseUuid, kP2);
        EXPECT_TRUE(records[1].correct);
        EXPECT_EQ(cue(), "Please");
        EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Danke"));
        return;
    }
    EXPECT_EQ(records.size(), 1U);
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(shownUuid(), kP2);
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(*panel().lastAnswer, core::Answer(kNow, true, kP1));
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    EXPECT_EQ(field()->text(), row.how == Gesture::returnInField ? QStringLiteral("Danke") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatScreenSecondGestureTest,
    testing::Values(
        SecondPressRowTimed{"Mouse200ms", Gesture::mouse, 200, 200, false},
        SecondPressRowTimed{"Mouse300ms", Gesture::mouse, 300, 300, false},
        SecondPressRowTimed{"Mouse380ms", Gesture::mouse, 380, 380, false},
        SecondPressRowTimed{"MouseMade100msHandled300ms", Gesture::mouse, 100, 300, false},
        SecondPressRowTimed{"Mouse500ms", Gesture::mouse, 500, 500, true},
        SecondPressRowTimed{"Space200ms", Gesture::spaceOnButton, 200, 200, false},
        SecondPressRowTimed{"Space300ms", Gesture::spaceOnButton, 300, 300, false},
        SecondPressRowTimed{"Space380ms", Gesture::spaceOnButton, 380, 380, false},
        SecondPressRowTimed{"SpaceMade100msHandled300ms", Gesture::spaceOnButton, 100, 300, false},
        SecondPressRowTimed{"Space500ms", Gesture::spaceOnButton, 500, 500, true},
        SecondPressRowTimed{"Return200ms", Gesture::returnInField, 200, 200, false},
        SecondPressRowTimed{"Return300ms", Gesture::returnInField, 300, 300, false},
        SecondPressRowTimed{"Return380ms", Gesture::returnInField, 380, 380, false},
        SecondPressRowTimed{"ReturnMade100msHandled300ms", Gesture::returnInField, 100, 300, false},
        SecondPressRowTimed{"Return500ms", Gesture::returnInField, 500, 500, true}),
    [](const testing::TestParamInfo<SecondPressRowTimed>& row) { return std::string(row.param.name); });

// A key held down for a second on a control.
struct HeldKeyRow {
    const char* name;
    // The control's tooltip; empty: the typed-answer field.
    const char* tooltip;
    Qt::Key key;
    test::Repeats repeats;
    friend void PrintTo(const HeldKeyRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenHeldKeyTest : public RepeatScreenGestureTest, public testing::WithParamInterface<HeldKeyRow> {};

// Held for a second, the key sends its repeats (marked as such, or not, as
// Qt delivers many on X11) while the screen moves on and each new cue is
// shown long enough to be read: the held key grades, marks or undoes once.
// (An undo the first unmarked repeat's release makes leaves nothing to undo,
// and the focus moves on; the repeats go wherever it is, as a keyboard's.)
TEST_P(RepeatScreenHeldKeyTest, AHeldKeyChangesTheAnswersOnce) {
    const HeldKeyRow& row = GetParam();
    open();
    ASSERT_TRUE(panel().lastAnswer);
    if (std::string(row.tooltip).empty()) {
        field()->setFocus(Qt::OtherFocusReason);
        field()->setText(QStringLiteral("xyz"));
    } else {
        control<QAbstractButton>(QString::fromLatin1(row.tooltip))->setFocus(Qt::TabFocusReason);
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);

    m_panelClock.readCue();
    ulong now = kPressedAt;
    test::holdKeyAt(row.key, kPressedAt, std::chrono::seconds(1), [&](ulong timestamp) {
        settle();
        m_panelClock.advance(std::chrono::milliseconds(timestamp - now));
        m_clock.advance(static_cast<core::UtcMicros>(timestamp - now) * 1000);
        now = timestamp;
    }, row.repeats);
    settle();

    EXPECT_EQ(answerChanges(), 1U);
    const auto records = sent<app::PhraseRecordAnswerRequest>();
    if (!records.empty()) {
        EXPECT_EQ(records[0].phraseUuid, kP1);
        EXPECT_EQ(records[0].correct, std::string(row.tooltip) == "Correct");
        EXPECT_EQ(cue(), "Thank you");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenHeldKeyTest,
                         testing::Values(
                             HeldKeyRow{"ReturnInTheTypedField", "", Qt::Key_Return, test::Repeats::marked},
                             HeldKeyRow{"EnterInTheTypedField", "", Qt::Key_Enter, test::Repeats::marked},
                             HeldKeyRow{"SpaceOnTheTick", "Correct", Qt::Key_Space, test::Repeats::marked},
                             HeldKeyRow{"SpaceOnTheCross", "Wrong", Qt::Key_Space, test::Repeats::marked},
                             HeldKeyRow{"SpaceOnThumbsUp", "Previous correct", Qt::Key_Space, test::Repeats::marked},
                             HeldKeyRow{"SpaceOnUndo", "Undo previous answer", Qt::Key_Space, test::Repeats::marked},
                             HeldKeyRow{"UnmarkedReturnInTheTypedField", "", Qt::Key_Return,
                                        test::Repeats::unmarkedAsOnX11},
                             HeldKeyRow{"UnmarkedSpaceOnTheTick", "Correct", Qt::Key_Space,
                                        test::Repeats::unmarkedAsOnX11},
                             HeldKeyRow{"UnmarkedSpaceOnThumbsUp", "Previous correct", Qt::Key_Space,
                                        test::Repeats::unmarkedAsOnX11},
                             HeldKeyRow{"UnmarkedSpaceOnUndo", "Undo previous answer", Qt::Key_Space,
                                        test::Repeats::unmarkedAsOnX11}),
                         [](const testing::TestParamInfo<HeldKeyRow>& row) { return std::string(row.param.name); });

// Clicks on the cross four a second, by their timestamps and on the panel's
// clock, each on a cue shown long enough to be read: every second click
// comes within the interval of the one that graded and records nothing, so
// the cue it was made on is still there for the click after it.
TEST_F(RepeatScreenGestureTest, FourClicksASecondRecordEverySecondOneForThePhraseShownAtIt) {
    open();
    m_panelClock.readCue();
    std::vector<std::string> shownAtClick;
    for (int click = 0; click < 8; ++click) {
        if (click > 0) {
            m_panelClock.advance(std::chrono::milliseconds(250));
        }
        m_clock.advance(kSecond);
        ASSERT_TRUE(shownUuid()) << "click " << click;
        shownAtClick.push_back(*shownUuid());
        test::clickAt(control<DecisionButton>(QStringLiteral("Wrong")), kPressedAt + 250 * static_cast<ulong>(click));
        settle();
    }

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 4U);
    for (std::size_t graded = 0; graded < records.size(); ++graded) {
        EXPECT_EQ(records[graded].phraseUuid, shownAtClick[2 * graded]) << "record " << graded;
        EXPECT_FALSE(records[graded].correct);
        if (2 * graded + 2 < shownAtClick.size()) {
            EXPECT_EQ(shownAtClick[2 * graded + 1], shownAtClick[2 * graded + 2]) << "record " << graded;
        }
    }
}

// How a press is made on the focused tick while an answer runs.
enum class BusyPress { space, returnKey, mouse, accessiblePress };

struct BusyPressRow {
    const char* name;
    BusyPress how;
    friend void PrintTo(const BusyPressRow& row, std::ostream* os) { *os << row.name; }
};

// "Correct" focused by Tab grades by Space; the record of that answer takes
// long (the worker holds it), as on a slow disk or with the database locked.
class RepeatScreenSlowAnswerTest : public RepeatScreenGestureTest {
protected:
    DecisionButton* focusCorrect() {
        DecisionButton* correct = control<DecisionButton>(QStringLiteral("Correct"));
        if (correct != nullptr) {
            correct->setFocus(Qt::TabFocusReason);
            // As a keyboard user has it: the focus shows after a key.
            QTest::keyClick(correct, Qt::Key_Shift);
        }
        return correct;
    }

    // Grades the shown phrase by Space at `timestamp` and lets the answer
    // run until its controls have greyed out.
    void gradeSlowly(ulong timestamp) {
        m_hold = is<app::PhraseRecordAnswerRequest>;
        m_panelClock.readCue();
        test::tapKeyAt(Qt::Key_Space, timestamp);
        settle();
        ASSERT_TRUE(screen().busy());
        m_timers.advance(RepeatReviewPanel::kAnsweringGreyAfter);
        settle();
    }

    // Lets the held record through and the screen finish the answer.
    void finishAnswer() {
        m_hold = {};
        release(is<app::PhraseRecordAnswerRequest>);
        settle();
        ASSERT_FALSE(screen().busy());
    }

    // The colours of the tick's border and of its focus ring, as drawn.
    struct Drawn {
        QColor border;
        QColor ring;
    };
    static Drawn drawn(DecisionButton& button) {
        const QImage image = button.grab().toImage();
        const int middle = image.height() / 2;
        return {image.pixelColor(2, middle), image.pixelColor(7, middle)};
    }
};

class RepeatScreenBusyPressTest : public RepeatScreenSlowAnswerTest,
                                  public testing::WithParamInterface<BusyPressRow> {};

// While the answer runs the tick is greyed and keeps the focus with its
// ring; a press on it meanwhile records nothing. When the answer has ended,
// the tick still has the focus and a fresh Space 600 ms after the first, by
// its timestamp, grades the phrase then shown.
TEST_P(RepeatScreenBusyPressTest, TheFocusedTickStaysFocusedAndAFreshSpaceGradesTheNextPhrase) {
    const BusyPressRow& row = GetParam();
    open();
    DecisionButton* correct = focusCorrect();
    ASSERT_NE(correct, nullptr);
    gradeSlowly(kPressedAt);
    ASSERT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);

    EXPECT_EQ(QApplication::focusWidget(), correct);
    const Drawn greyed = drawn(*correct);
    EXPECT_EQ(greyed.border, QColor(0x9E, 0x9E, 0x9E));
    const QColor window = correct->palette().color(QPalette::Window);
    EXPECT_EQ(greyed.ring, focusMarkColour(correct->palette(), window, window));

    m_panelClock.advance(std::chrono::milliseconds(300));
    switch (row.how) {
        case BusyPress::space:
            test::tapKeyAt(Qt::Key_Space, kPressedAt + 300);
            break;
        case BusyPress::returnKey:
            test::tapKeyAt(Qt::Key_Return, kPressedAt + 300);
            break;
        case BusyPress::mouse:
            test::clickAt(correct, kPressedAt + 300);
            break;
        case BusyPress::accessiblePress: {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(correct);
            ASSERT_NE(accessible, nullptr);
            ASSERT_NE(accessible->actionInterface(), nullptr);
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !correct->isDown(); }, test::kUiWaitMs));
            break;
        }
    }
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    EXPECT_EQ(QApplication::focusWidget(), correct);

    finishAnswer();
    ASSERT_EQ(cue(), "Thank you");
    EXPECT_EQ(QApplication::focusWidget(), correct);
    EXPECT_EQ(drawn(*correct).border, reviewPanelGreen());

    m_panelClock.advance(std::chrono::milliseconds(300));
    m_clock.advance(kSecond);
    test::tapKeyAt(Qt::Key_Space, kPressedAt + 600);
    settle();
    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].phraseUuid, kP1);
    EXPECT_EQ(records[1].phraseUuid, kP2);
    EXPECT_TRUE(records[1].correct);
    EXPECT_EQ(cue(), "Please");
    EXPECT_EQ(QApplication::focusWidget(), correct);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenBusyPressTest,
                         testing::Values(BusyPressRow{"Space", BusyPress::space},
                                         BusyPressRow{"Return", BusyPress::returnKey},
                                         BusyPressRow{"Mouse", BusyPress::mouse},
                                         BusyPressRow{"AccessiblePress", BusyPress::accessiblePress}),
                         [](const testing::TestParamInfo<BusyPressRow>& row) { return std::string(row.param.name); });

struct HeldAcrossRow {
    const char* name;
    // The press comes once the controls have greyed out, or before.
    bool greyed;
    friend void PrintTo(const HeldAcrossRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenPressAcrossTheEndTest : public RepeatScreenSlowAnswerTest,
                                          public testing::WithParamInterface<HeldAcrossRow> {};

// The only phrase due, graded wrong, comes back when its answer ends. A
// Space pressed while that answer ran (greyed or not yet) and let go after
// the end, beyond the double-click interval of the grading press, records
// nothing; the next fresh Space grades the phrase again.
TEST_P(RepeatScreenPressAcrossTheEndTest, APressMadeWhileTheAnswerRanRecordsNothingWhenReleasedAfter) {
    const HeldAcrossRow& row = GetParam();
    m_world.due[kD1] = {kP1};
    open();
    DecisionButton* wrong = control<DecisionButton>(QStringLiteral("Wrong"));
    ASSERT_NE(wrong, nullptr);
    wrong->setFocus(Qt::TabFocusReason);
    m_hold = is<app::PhraseRecordAnswerRequest>;
    m_panelClock.readCue();
    test::tapKeyAt(Qt::Key_Space, kPressedAt);
    settle();
    ASSERT_TRUE(screen().busy());
    if (row.greyed) {
        m_timers.advance(RepeatReviewPanel::kAnsweringGreyAfter);
    }

    test::sendKeyAt(QEvent::KeyPress, Qt::Key_Space, kPressedAt + 500);
    finishAnswer();
    ASSERT_EQ(cue(), "Good morning");
    m_panelClock.readCue();
    test::sendKeyAt(QEvent::KeyRelease, Qt::Key_Space, kPressedAt + 560);
    settle();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    EXPECT_EQ(QApplication::focusWidget(), wrong);

    m_clock.advance(kSecond);
    test::tapKeyAt(Qt::Key_Space, kPressedAt + 1100);
    settle();
    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].phraseUuid, kP1);
    EXPECT_FALSE(records[1].correct);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenPressAcrossTheEndTest,
                         testing::Values(HeldAcrossRow{"Greyed", true}, HeldAcrossRow{"BeforeTheGrey", false}),
                         [](const testing::TestParamInfo<HeldAcrossRow>& row) { return std::string(row.param.name); });

// What makes the screen busy: a grade, a mark, an undo or an undo-and-skip,
// each made as a user makes it, its request held by the worker.
enum class BusyAction { gradeByClick, thumbsUpBySpace, undoBySpace, undoAndSkipByDrag };

struct CorrectingRow {
    const char* name;
    BusyAction action;
    friend void PrintTo(const CorrectingRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenCorrectingWhileBusyTest : public RepeatScreenGestureTest,
                                            public testing::WithParamInterface<CorrectingRow> {
protected:
    RepeatScreenCorrectingWhileBusyTest() {
        // Two answers, so one is left to correct after an undo.
        m_world.answers[kD1].push_back(core::Answer(kNow - 7200 * kSecond, false, kP4));
    }

    ReviewPanelIconButton* iconButton(const char* name) const {
        return screen().reviewPanel()->findChild<ReviewPanelIconButton*>(QString::fromLatin1(name));
    }

    SkipDurationSelector* undoAndSkip() const { return screen().reviewPanel()->undoAndSkipSelector(); }

    // Undo, the thumbs and undo-and-skip: how many look ready and take a
    // press, and how many look disabled.
    int correctingOpen() const {
        int open = 0;
        for (const char* name : {"undoButton", "thumbDownButton", "thumbUpButton"}) {
            const ReviewPanelIconButton* button = iconButton(name);
            open += button->isEnabled() && button->hasOnTap() && button->effectiveColour() != kGrey ? 1 : 0;
        }
        return open +
               (undoAndSkip()->isEnabled() && iconButton("undoAndSkipButton")->effectiveColour() != kGrey ? 1 : 0);
    }
    int correctingGreyed() const {
        int greyed = 0;
        for (const char* name : {"undoButton", "thumbDownButton", "thumbUpButton"}) {
            const ReviewPanelIconButton* button = iconButton(name);
            greyed += !button->hasOnTap() && button->effectiveColour() == kGrey ? 1 : 0;
        }
        return greyed + (!undoAndSkip()->isEnabled() && iconButton("undoAndSkipButton")->effectiveColour() == kGrey
                             ? 1
                             : 0);
    }

    // A press, a drag of 144 px towards the window's middle and a release
    // on the undo-and-skip dial, through the window as from a real mouse.
    void dragUndoAndSkip() {
        QWindow* handle = m_window->scope()->windowHandle();
        const QPoint press =
            undoAndSkip()->mapTo(m_window->scope(), QPoint(undoAndSkip()->width() / 2, undoAndSkip()->height() / 2));
        const QPoint to(m_window->scope()->width() / 2, press.y() + 144);
        QTest::mousePress(handle, Qt::LeftButton, {}, press);
        for (int step = 1; step <= 15; ++step) {
            QTest::mouseMove(handle, press + (to - press) * step / 15);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
        settle();
    }

    std::size_t answerActions() const {
        return count<app::PhraseRecordAnswerRequest>() + count<app::PhraseSetAnswerCorrectnessRequest>() +
               count<app::PhraseCancelAnswerRequest>() + count<app::PhraseCancelAndPostponeRequest>();
    }

    static bool answerRequest(const app::ToWorker& message) {
        return is<app::PhraseRecordAnswerRequest>(message) || is<app::PhraseSetAnswerCorrectnessRequest>(message) ||
               is<app::PhraseCancelAnswerRequest>(message) || is<app::PhraseCancelAndPostponeRequest>(message);
    }

    static inline const QColor kGrey{0x9E, 0x9E, 0x9E};
};

// While an answer-changing request runs, undo, the thumbs and
// undo-and-skip grey out at the same moment as the grading buttons; a
// control focused by Tab keeps the focus, and presses on them meanwhile
// change nothing. When the request ends they come back with the grading
// buttons.
TEST_P(RepeatScreenCorrectingWhileBusyTest, GreyOutWithTheGradingButtonsAndComeBackWithThem) {
    const CorrectingRow& row = GetParam();
    open();
    ASSERT_EQ(correctingOpen(), 4);
    m_hold = answerRequest;
    QWidget* focused = nullptr;
    switch (row.action) {
        case BusyAction::gradeByClick:
            m_panelClock.readCue();
            test::clickAt(control<DecisionButton>(QStringLiteral("Correct")), kPressedAt);
            break;
        case BusyAction::thumbsUpBySpace:
            focused = iconButton("thumbUpButton");
            focused->setFocus(Qt::TabFocusReason);
            test::tapKeyAt(Qt::Key_Space, kPressedAt);
            break;
        case BusyAction::undoBySpace:
            focused = iconButton("undoButton");
            focused->setFocus(Qt::TabFocusReason);
            test::tapKeyAt(Qt::Key_Space, kPressedAt);
            break;
        case BusyAction::undoAndSkipByDrag:
            dragUndoAndSkip();
            break;
    }
    settle();
    ASSERT_TRUE(screen().busy());
    ASSERT_EQ(answerActions(), 1U);

    // Not yet: an answer at a normal pace does not flash them.
    m_timers.advance(RepeatReviewPanel::kAnsweringGreyAfter - 1ms);
    settle();
    EXPECT_TRUE(screen().reviewPanel()->gradingOpen());
    EXPECT_EQ(correctingOpen(), 4);
    m_timers.advance(1ms);
    settle();
    EXPECT_FALSE(screen().reviewPanel()->gradingOpen());
    EXPECT_EQ(correctingGreyed(), 4);
    EXPECT_EQ(correctingOpen(), 0);
    if (focused != nullptr) {
        EXPECT_EQ(QApplication::focusWidget(), focused);
        test::tapKeyAt(Qt::Key_Space, kPressedAt + 600);
        settle();
    }
    test::clickAt(iconButton("undoButton"), kPressedAt + 700);
    test::clickAt(iconButton("thumbDownButton"), kPressedAt + 1400);
    dragUndoAndSkip();
    EXPECT_EQ(answerActions(), 1U);
    if (focused != nullptr) {
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }

    m_hold = {};
    release(answerRequest);
    settle();
    ASSERT_FALSE(screen().busy());
    EXPECT_TRUE(screen().reviewPanel()->gradingOpen());
    EXPECT_EQ(correctingOpen(), 4);
    EXPECT_EQ(iconButton("thumbDownButton")->effectiveColour(), reviewPanelRed());
    EXPECT_EQ(iconButton("thumbUpButton")->effectiveColour(), reviewPanelGreen());
    if (focused != nullptr) {
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }
    // Taken again.
    test::clickAt(iconButton("thumbDownButton"), kPressedAt + 2100);
    settle();
    EXPECT_EQ(count<app::PhraseSetAnswerCorrectnessRequest>(),
              row.action == BusyAction::thumbsUpBySpace ? 2U : 1U);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenCorrectingWhileBusyTest,
                         testing::Values(CorrectingRow{"Grade", BusyAction::gradeByClick},
                                         CorrectingRow{"ThumbsUp", BusyAction::thumbsUpBySpace},
                                         CorrectingRow{"Undo", BusyAction::undoBySpace},
                                         CorrectingRow{"UndoAndSkip", BusyAction::undoAndSkipByDrag}),
                         [](const testing::TestParamInfo<CorrectingRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::repeat_test
