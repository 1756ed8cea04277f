// The review screen left while an answer is on its way to the worker: the
// answer is filed once, and the phrase it answered is not asked again,
// whether the user comes back after it was stored or before.

#include "repeat_screen_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::repeat_test {
namespace {

enum class Grade { none, right, wrong };
// When the worker answers the record: while the user is on another screen,
// or once the user is back on the review.
enum class Landing { whileAway, afterReturn };

struct LeaveRow {
    const char* name;
    // D1's due phrases when the screen opens; P1, the first, is skipped
    // (its card shows), so the grade is of the second.
    std::vector<std::string> due;
    Grade grade;
    bool recordFails;
    Landing landing;
    // What the review shows in the end, and whether the skip's card is still
    // there.
    std::optional<std::string> cueAfter;
    bool cardAfter;
    // Answer items filed in the input history.
    std::size_t answerItems;
    bool failureShown;
    // Whether the screen left is deleted before the record lands, as the
    // event loop does at once; else it lingers, hidden, as during its slide.
    bool leftScreenDeleted = true;
    // Whether the record waits its turn behind a busy worker past the 62 s
    // a write was once given before it lands.
    bool pastTheOldLimit = false;
    friend void PrintTo(const LeaveRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenLeaveTest : public RepeatScreenTest, public testing::WithParamInterface<LeaveRow> {
protected:
    // Another top-level route replaces the review, as the drawer does.
    void leave() {
        const QPointer<RepeatScreen> left(&screen());
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
        if (GetParam().leftScreenDeleted) {
            // The pump of the tests leaves deferred deletions alone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(left.isNull());
        } else {
            ASSERT_FALSE(left.isNull());
        }
    }

    RepeatScreen& enter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/repeat", {}}));
        m_navigator->finishTransition();
        settle();
        return screen();
    }

    std::size_t answerItems() const {
        return static_cast<std::size_t>(
            std::count_if(m_world.historyItems.begin(), m_world.historyItems.end(), [](const auto& item) {
                return item.historyType == input_history::v1::HISTORY_TYPE_ANSWER;
            }));
    }

    void landRecord() {
        if (GetParam().recordFails) {
            m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                if (message.holds<app::PhraseRecordAnswerRequest>()) {
                    return kMalformed;
                }
                return std::nullopt;
            };
        }
        release(is<app::PhraseRecordAnswerRequest>);
    }
};

TEST_P(RepeatScreenLeaveTest, TheAnsweredPhraseIsNotAskedAgainAndItsAnswerIsFiledOnce) {
    const LeaveRow& row = GetParam();
    m_world.due[kD1] = row.due;
    open();
    panel().onSkip(2.0);
    settle();
    ASSERT_EQ(cue(), "Thank you");
    const RepeatActionCard card = SkippedCard{2.0, m_world.phrases.at(kP1)};
    ASSERT_EQ(screen().actionCard(), card);

    if (row.pastTheOldLimit) {
        m_world.busy = is<app::PhraseRecordAnswerRequest>;
    } else {
        m_hold = is<app::PhraseRecordAnswerRequest>;
    }
    if (row.grade == Grade::right) {
        clickCorrect();
    } else if (row.grade == Grade::wrong) {
        clickWrong();
    }
    settle();
    ASSERT_NO_FATAL_FAILURE(leave());
    if (row.pastTheOldLimit) {
        m_timers.advance(70s);
        settle();
    }
    if (row.landing == Landing::whileAway) {
        landRecord();
    }
    RepeatScreen& again = enter();

    if (row.landing == Landing::afterReturn) {
        // The phrase graded on the screen left shows, but takes no grade
        // while its answer is on its way.
        ASSERT_EQ(cue(), "Thank you");
        EXPECT_EQ(again.actionCard(), card);
        EXPECT_TRUE(panel().answering);
        clickCorrect();
        settle();
        EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
        landRecord();
    }

    EXPECT_EQ(cue(), row.cueAfter);
    EXPECT_EQ(again.actionCard().has_value(), row.cardAfter);
    EXPECT_EQ(answerItems(), row.answerItems);
    EXPECT_EQ(shownError("Failed to record answer: " + kMalformed), row.failureShown);
    EXPECT_FALSE(panel().answering);
    EXPECT_FALSE(again.busy());
    // What is shown now takes one grade, recorded once.
    const std::size_t recordsBefore = count<app::PhraseRecordAnswerRequest>();
    if (row.cueAfter) {
        m_world.fail = {};
        m_hold = {};
        m_world.busy = {};
        clickWrong();
        settle();
        EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), recordsBefore + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatScreenLeaveTest,
    testing::Values(
        LeaveRow{"RightStoredWhileAway", {kP1, kP2, kP4}, Grade::right, false, Landing::whileAway, "Please", false,
                 1U, false},
        LeaveRow{"RightStoredAfterReturn", {kP1, kP2, kP4}, Grade::right, false, Landing::afterReturn, "Please",
                 false, 1U, false},
        LeaveRow{"OnlyDueRightStoredAfterReturn", {kP1, kP2}, Grade::right, false, Landing::afterReturn,
                 std::nullopt, false, 1U, false},
        LeaveRow{"OnlyDueWrongStoredWhileAway", {kP1, kP2}, Grade::wrong, false, Landing::whileAway, "Thank you",
                 false, 1U, false},
        LeaveRow{"OnlyDueWrongStoredAfterReturn", {kP1, kP2}, Grade::wrong, false, Landing::afterReturn,
                 "Thank you", false, 1U, false},
        LeaveRow{"FailedWhileAway", {kP1, kP2, kP4}, Grade::right, true, Landing::whileAway, "Thank you", true, 0U,
                 false},
        LeaveRow{"FailedAfterReturn", {kP1, kP2, kP4}, Grade::right, true, Landing::afterReturn, "Thank you", true,
                 0U, true},
        LeaveRow{"RightStoredWhileTheLeftScreenLingers", {kP1, kP2, kP4}, Grade::right, false, Landing::whileAway,
                 "Please", false, 1U, false, false},
        LeaveRow{"RightStoredAfterReturnWhileTheLeftScreenLingers", {kP1, kP2, kP4}, Grade::right, false,
                 Landing::afterReturn, "Please", false, 1U, false, false},
        LeaveRow{"NoGrade", {kP1, kP2, kP4}, Grade::none, false, Landing::whileAway, "Thank you", true, 0U, false},
        LeaveRow{"RightStoredPastTheOldLimitWhileAway", {kP1, kP2, kP4}, Grade::right, false, Landing::whileAway,
                 "Please", false, 1U, false, true, true},
        LeaveRow{"RightStoredPastTheOldLimitAfterReturn", {kP1, kP2, kP4}, Grade::right, false, Landing::afterReturn,
                 "Please", false, 1U, false, true, true},
        LeaveRow{"FailedPastTheOldLimitAfterReturn", {kP1, kP2, kP4}, Grade::right, true, Landing::afterReturn,
                 "Thank you", true, 0U, true, true, true}),
    [](const testing::TestParamInfo<LeaveRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::repeat_test
