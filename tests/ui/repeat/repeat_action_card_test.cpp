/*
 * Checks the repeat screen's text helpers with exact string comparisons: the plaque lines and
 * phrase of each action-card kind, the status messages that name a phrase, and the header that
 * shows two counts. Each test builds its phrases with cardPhrase.
 */
#include "ui/repeat/repeat_action_card.h"
#include "ui/repeat/repeat_screen_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The default uuid is only read when content and cue are both empty.
db::Phrase cardPhrase(std::string content, std::string cue, std::string uuid = "0190-uuid") {
    db::Phrase made;
    made.phraseUuid = std::move(uuid);
    made.content = std::move(content);
    made.cue = std::move(cue);
    return made;
}

TEST(RepeatActionCardTest, PlaqueLinesNameWhatHappenedAndTheDurationWithoutSign) {
    const db::Phrase p = cardPhrase("Guten Morgen", "Good morning");
    // The durations are in hours: 36 reads "1.5 d" and 0.5 reads "30 min", with no sign.
    EXPECT_EQ(actionCardPlaqueLines(SkippedCard{36.0, p}), (std::vector<std::string>{"SKIPPED", "1.5 d"}));
    EXPECT_EQ(actionCardPlaqueLines(UndoneCard{p}), (std::vector<std::string>{"UNDONE"}));
    EXPECT_EQ(actionCardPlaqueLines(UndoneAndSkippedCard{0.5, p}),
              (std::vector<std::string>{"UNDONE", "SKIPPED", "30 min"}));
    EXPECT_EQ(actionCardPhrase(UndoneAndSkippedCard{0.5, p}), p);
}

TEST(RepeatScreenTextsTest, MessagesNameThePhraseByItsFirstNonEmptyText) {
    EXPECT_EQ(repeat_texts::undoneMessage(cardPhrase("Bis später", "See you")), "Undone: Bis später");
    // Empty content falls back to the cue, and an empty cue to the uuid.
    EXPECT_EQ(repeat_texts::skippedMessage(360, cardPhrase("", "See you")), "Skipped for 15 d: See you");
    EXPECT_EQ(repeat_texts::undoneAndSkippedMessage(1, cardPhrase("", "", "0190-abc")),
              "Undone and skipped for 1 h: 0190-abc");
    EXPECT_EQ(repeat_texts::phraseNotFoundMessage("0190-abc"), "Phrase not found: 0190-abc");
}

TEST(RepeatScreenTextsTest, HeaderNeedsADeckAndBothNumbers) {
    EXPECT_EQ(repeat_texts::headerText(true, 7, 4), "7 / 4");
    // Zero counts still print; only a missing deck or count gives the dashes.
    EXPECT_EQ(repeat_texts::headerText(true, 0, 0), "0 / 0");
    EXPECT_EQ(repeat_texts::headerText(false, 7, 4), "-- / --");
    EXPECT_EQ(repeat_texts::headerText(true, std::nullopt, 4), "-- / --");
    EXPECT_EQ(repeat_texts::headerText(true, 7, std::nullopt), "-- / --");
}

}  // namespace
}  // namespace mivor::ui
