// Reading a phrase's history for display: a damaged blob gives a line and a
// warning instead of an exception inside widget code.

#include "ui/common/decode_phrase_answers.h"

#include "ui/app/shell_fakes.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace mivor::ui {
namespace {

// One day in microseconds: 86,400 seconds times 1,000,000.
constexpr core::UtcMicros kDay = 86'400'000'000;
constexpr core::UtcMicros kDecodeNow = 1'700'000'000'000'000;

db::Phrase phraseWith(std::vector<core::Answer> answers) {
    db::Phrase phrase;
    phrase.phraseUuid = "p1";
    phrase.answers = core::encodeAnswerHistory(answers);
    // lastAnsweredAt follows the newest answer's timestamp, or stays empty for an empty list.
    phrase.lastAnsweredAt = answers.empty() ? std::nullopt : std::optional(answers.back().timestamp);
    return phrase;
}

TEST(DecodePhraseAnswersTest, ReadsAHistoryWithThePhrasesUuid) {
    const DecodedAnswers decoded = decodePhraseAnswers(phraseWith({{kDecodeNow - kDay, false}, {kDecodeNow, true}}));
    EXPECT_FALSE(decoded.failure);
    // Each decoded answer carries the phrase's uuid "p1", though the encoded pairs gave none.
    EXPECT_EQ(decoded.answers,
              (std::vector<core::Answer>{core::Answer(kDecodeNow - kDay, false, "p1"), core::Answer(kDecodeNow, true, "p1")}));
}

TEST(DecodePhraseAnswersTest, AnUnreadableHistoryGivesTheLineAndAWarning) {
    core::AppLogger::instance("main");
    test::LogSink log;
    db::Phrase phrase = phraseWith({{kDecodeNow, true}});
    // One extra byte makes the blob's length odd, so decoding fails; the result holds no answers
    // and a failure text, and no exception escapes.
    phrase.answers.push_back(0x3C);  // odd length

    const DecodedAnswers decoded = decodePhraseAnswers(phrase);
    EXPECT_TRUE(decoded.answers.empty());
    ASSERT_TRUE(decoded.failure);
    EXPECT_NE(decoded.failure->find("blob"), std::string::npos) << *decoded.failure;
    // The same failure text appears in a warning on the "main" log, prefixed with the phrase's
    // uuid.
    EXPECT_TRUE(log.contains("main", core::LogLevel::warning,
                             "Answer history of phrase p1 could not be read: " + *decoded.failure));

    // The returned label has no parent here, so the unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QLabel> line(makeUnreadableHistoryLine(*decoded.failure));
    EXPECT_EQ(line->text().toStdString(), "Answer history could not be read: " + *decoded.failure);
    // Plain text format keeps any markup inside the failure message from being rendered.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_EQ(line->objectName(), "unreadable_answer_history");
}

}  // namespace
}  // namespace mivor::ui
