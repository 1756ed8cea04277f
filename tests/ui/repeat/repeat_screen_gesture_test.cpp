// One gesture records one grade on the review screen: a held key, a slow
// double click and a press the screen reaches late, each with its events'
// own timestamps, over the scripted worker of the screen's fixture. The
// panel's clock (how long a cue has been shown) is set by the test; the
// desktop's double-click interval is set to Qt's default, 400 ms.

#include "repeat_screen_fixture.h"

#include "../support/timed_input.h"

#include <QLineEdit>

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

}  // namespace
}  // namespace mivor::ui::repeat_test
