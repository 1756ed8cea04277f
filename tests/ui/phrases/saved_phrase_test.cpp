// The phrase the editor shows from "Phrase saved" on: the deleted answers
// gone, the flipped ones turned, the streaks counted over what is left, and
// the times, next review and texts as the worker stores them. (That the
// history is the one the worker's read gives, time for time, is checked
// against the real worker in tests/shell/edit_phrase_real_worker_test.cpp.)

#include "ui/phrases/saved_phrase.h"

#include "core/review_scheduling.h"
#include "core/utc_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
constexpr std::int64_t kDay = core::kMicrosPerDay;
const std::string kPhrase = "0190a000-0000-7000-8000-0000000000a1";

// A history written as "1" (correct) and "0" (wrong), oldest first, about a
// day apart: odd offsets, so the times move when the newest answer goes.
std::vector<core::Answer> historyOf(const std::string& written) {
    std::vector<core::Answer> answers;
    const auto n = static_cast<std::int64_t>(written.size());
    for (std::int64_t i = 0; i < n; ++i) {
        answers.emplace_back(kNow - (n - i) * kDay - (i + 1) * 1'234'567'891, written[static_cast<std::size_t>(i)] == '1',
                             kPhrase);
    }
    return answers;
}

db::Phrase phraseWith(const std::vector<core::Answer>& answers) {
    db::Phrase phrase;
    phrase.phraseUuid = kPhrase;
    phrase.deckUuid = "deck-1";
    phrase.content = "der Hund";
    phrase.cue = "the dog";
    phrase.createdAt = kNow - 30 * kDay;
    phrase.postponeRepeatTill = kNow + kDay;
    phrase.answers = core::encodeAnswerHistory(answers);
    phrase.lastAnsweredAt = answers.empty() ? std::nullopt : std::optional(answers.back().timestamp);
    phrase.nextRepeatAt = core::computeNextRepeatAt(answers, phrase.createdAt);
    return phrase;
}

std::vector<core::Answer> decoded(const db::Phrase& phrase) {
    return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt, {std::nullopt, phrase.phraseUuid});
}

std::string written(const std::vector<core::Answer>& answers) {
    std::string text;
    for (const core::Answer& answer : answers) {
        text += answer.correct ? '1' : '0';
    }
    return text;
}

struct SavedRow {
    const char* name;
    const char* history;
    std::vector<std::size_t> toggled;
    std::vector<std::size_t> deleted;
    // The stored history after the Save, and the streaks the table shows
    // for it (oldest first).
    const char* saved;
    std::vector<int> streaks;
};

class SavedPhraseTest : public ::testing::TestWithParam<SavedRow> {};

TEST_P(SavedPhraseTest, TheSavedHistoryIsTheMarkedOneWithItsStreaks) {
    const SavedRow& row = GetParam();
    const std::vector<core::Answer> before = historyOf(row.history);
    const db::Phrase read = phraseWith(before);
    const std::vector<core::Answer> sent = decoded(read);
    AnswerMarks toggled;
    AnswerMarks deleted;
    for (const std::size_t i : row.toggled) {
        toggled.insert(sent[i].timestamp);
    }
    for (const std::size_t i : row.deleted) {
        deleted.insert(sent[i].timestamp);
    }
    const core::UtcMicros now = kNow + 5'000'000;

    const db::Phrase saved = savedPhrase(read, toggled, deleted, SavedFields{"die Katze", "the cat", "deck-2"}, now);

    const std::vector<core::Answer> after = decoded(saved);
    EXPECT_EQ(written(after), row.saved);
    // The streaks shown after the save are those the marked table showed
    // for the answers that stay.
    std::vector<int> marked;
    for (const std::optional<int>& streak : answerStreaks(sent, toggled, deleted)) {
        if (streak) {
            marked.push_back(*streak);
        }
    }
    std::vector<int> shown;
    for (const std::optional<int>& streak : answerStreaks(after, {}, {})) {
        ASSERT_TRUE(streak.has_value());
        shown.push_back(*streak);
    }
    EXPECT_EQ(shown, row.streaks);
    EXPECT_EQ(shown, marked);
    // Each answer that stays keeps its time, up to the blob's precision.
    std::size_t kept = 0;
    for (const core::Answer& answer : sent) {
        if (deleted.count(answer.timestamp) != 0) {
            continue;
        }
        ASSERT_LT(kept, after.size());
        EXPECT_LE(std::llabs(after[kept].timestamp - answer.timestamp), (kNow - answer.timestamp) / 500 + 1);
        EXPECT_EQ(after[kept].phraseUuid, kPhrase);
        ++kept;
    }
    EXPECT_EQ(kept, after.size());
    EXPECT_EQ(saved.lastAnsweredAt, after.empty() ? std::nullopt : std::optional(after.back().timestamp));
    EXPECT_EQ(saved.nextRepeatAt, core::computeNextRepeatAt(after, read.createdAt));
    EXPECT_EQ(saved.content, "die Katze");
    EXPECT_EQ(saved.cue, "the cat");
    EXPECT_EQ(saved.deckUuid, "deck-2");
    EXPECT_EQ(saved.postponeRepeatTill, now);
    EXPECT_EQ(saved.createdAt, read.createdAt);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SavedPhraseTest,
    ::testing::Values(SavedRow{"nothingMarked", "101", {}, {}, "101", {1, 0, 1}},
                      SavedRow{"oldestDeleted", "101", {}, {0}, "01", {0, 1}},
                      SavedRow{"middleFlipped", "101", {1}, {}, "111", {1, 2, 3}},
                      SavedRow{"flippedAndDeletedIsDeleted", "101", {1}, {1}, "11", {1, 2}},
                      SavedRow{"newestDeleted", "1011", {}, {3}, "101", {1, 0, 1}},
                      SavedRow{"olderDeletedNewerFlipped", "10", {1}, {0}, "1", {1}},
                      SavedRow{"newestFlippedOthersDeleted", "1101", {3}, {0, 2}, "10", {1, 0}},
                      SavedRow{"allDeleted", "10", {}, {0, 1}, "", {}}),
    [](const ::testing::TestParamInfo<SavedRow>& row) { return std::string(row.param.name); });

// A history the worker could not have edited either: the texts and deck are
// saved, the history and its schedule stay as read.
TEST(SavedPhraseUnreadableTest, AnUnreadableHistoryStaysAsRead) {
    db::Phrase read = phraseWith(historyOf("10"));
    read.answers.pop_back();
    const db::Phrase saved = savedPhrase(read, {}, {}, SavedFields{"die Katze", "the cat", "deck-2"}, kNow);
    EXPECT_EQ(saved.answers, read.answers);
    EXPECT_EQ(saved.lastAnsweredAt, read.lastAnsweredAt);
    EXPECT_EQ(saved.nextRepeatAt, read.nextRepeatAt);
    EXPECT_EQ(saved.content, "die Katze");
    EXPECT_EQ(saved.deckUuid, "deck-2");
}

}  // namespace
}  // namespace mivor::ui
