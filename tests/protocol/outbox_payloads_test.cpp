/*
 * Checks the outbox serializers that turn stored db::Phrase, db::Deck and db::PersistedMonthlyStat
 * rows into proto3 JSON text. The expected strings fix member order, which optional row fields
 * appear, and which numbers are quoted. Several tests read the text back with proto::readJson, or
 * rewrite the parsed message with proto::writeJson, tying the hand-built text to the generated
 * message form.
 */
#include "protocol/outbox_payloads.h"

#include "core/errors.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_writer.h"
#include "protocol/messages/sync.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace mivor::protocol {
namespace {

constexpr core::UtcMicros kTime = 1736503200000000;  // 2025-01-10T10:00:00Z

// A baseline phrase with no answers, lastAnsweredAt or deletedAt, so the tests can add those one
// at a time.
db::Phrase phraseRow() {
    db::Phrase row;
    row.phraseUuid = "p1";
    row.deckUuid = "d1";
    row.content = "a b";
    row.cue = "c";
    row.nextRepeatAt = kTime;
    row.postponeRepeatTill = kTime;
    row.createdAt = kTime;
    row.updatedAt = kTime;
    row.version = 1;
    return row;
}

// targetLanguages is stored as JSON text and passed in raw, so the tests can also supply malformed
// values.
db::Deck deckWithTargets(std::string targetLanguages) {
    db::Deck row;
    row.deckUuid = "d1";
    row.name = "N";
    row.sourceLanguage = "fra";
    row.targetLanguages = std::move(targetLanguages);
    row.createdAt = kTime;
    row.version = 2;
    return row;
}

db::PersistedMonthlyStat statRow() {
    db::PersistedMonthlyStat row;
    row.persistedMonthlyStatUuid = "s1";
    row.deckUuid = "d1";
    row.month = "202501";
    row.nAnswers = 2;
    row.sessionDurationSeconds = 30;
    row.createdAt = kTime;
    row.version = 1;
    return row;
}

// The row sets no mime types, yet both appear as MIME_TYPE_TEXT_PLAIN in the payload.
TEST(PhrasePayloadTest, FreshPhraseHasNoHistoryMembers) {
    EXPECT_EQ(
        serializePhraseToProto3Json(phraseRow()),
        R"({"phraseUuid":"p1","deckUuid":"d1","content":"a b","cue":"c",)"
        R"("contentMimeType":"MIME_TYPE_TEXT_PLAIN","cueMimeType":"MIME_TYPE_TEXT_PLAIN",)"
        R"("createdAt":"1736503200000000","updatedAt":"1736503200000000",)"
        R"("nextRepeatAt":"1736503200000000","postponeRepeatTill":"1736503200000000","version":"1"})");
}

// updatedAt is reset, yet the payload still carries it, equal to createdAt. deletedAt follows
// createdAt, and the two zero bytes of answers come last as base64 "AAA=".
TEST(PhrasePayloadTest, AnsweredDeletedPhraseCarriesAllMembers) {
    auto row = phraseRow();
    row.answers = {0x00, 0x00};
    row.lastAnsweredAt = kTime + 1;
    row.deletedAt = kTime + 2;
    row.updatedAt.reset();
    row.version = 7;
    EXPECT_EQ(serializePhraseToProto3Json(row),
              R"({"phraseUuid":"p1","deckUuid":"d1","content":"a b","cue":"c",)"
              R"("contentMimeType":"MIME_TYPE_TEXT_PLAIN","cueMimeType":"MIME_TYPE_TEXT_PLAIN",)"
              R"("createdAt":"1736503200000000","deletedAt":"1736503200000002",)"
              R"("updatedAt":"1736503200000000","nextRepeatAt":"1736503200000000",)"
              R"("postponeRepeatTill":"1736503200000000","lastAnsweredAt":"1736503200000001",)"
              R"("version":"7","answers":"AAA="})");
}

// Serializing twice must give equal text. Read back, the empty cue is still present, while the
// unset answers, lastAnsweredAt and deletedAt stay absent.
TEST(PhrasePayloadTest, EmptyTextsAreWrittenAndThePayloadReadsBack) {
    auto row = phraseRow();
    row.content = "";
    row.cue = "";
    const std::string text = serializePhraseToProto3Json(row);
    EXPECT_EQ(text, serializePhraseToProto3Json(row));
    const auto message = proto::readJson<sync::v1::Phrase>(text);
    EXPECT_TRUE(message.has_cue());
    EXPECT_FALSE(message.has_answers());
    EXPECT_FALSE(message.has_last_answered_at());
    EXPECT_FALSE(message.has_deleted_at());
    EXPECT_EQ(message.content_mime_type(), sync::v1::MIME_TYPE_TEXT_PLAIN);
}

// The stored array order, eng then deu, is kept in the output rather than sorted.
TEST(DeckPayloadTest, TargetLanguagesKeepTheStoredOrder) {
    auto row = deckWithTargets(R"(["eng","deu"])");
    row.updatedAt = kTime + 5;
    EXPECT_EQ(
        serializeDeckToProto3Json(row),
        R"({"deckUuid":"d1","name":"N","createdAt":"1736503200000000","version":"2",)"
        R"("updatedAt":"1736503200000005","sourceLanguage":"fra","targetLanguages":["eng","deu"]})");
}

// With no updatedAt, the payload uses createdAt instead, and the empty stored array produces no
// targetLanguages member.
TEST(DeckPayloadTest, DeletedDeckWithoutUpdateTimeUsesCreation) {
    auto row = deckWithTargets("[]");
    row.deletedAt = kTime + 1;
    EXPECT_EQ(
        serializeDeckToProto3Json(row),
        R"({"deckUuid":"d1","name":"N","createdAt":"1736503200000000","deletedAt":"1736503200000001",)"
        R"("version":"2","updatedAt":"1736503200000000","sourceLanguage":"fra"})");
}

// An object, an array holding a number, bare text and empty text each throw instead of yielding a
// payload.
TEST(DeckPayloadTest, StoredTextThatIsNotAnArrayOfTextsThrows) {
    for (const char* stored : {"{}", "[1]", "eng", ""}) {
        EXPECT_THROW(serializeDeckToProto3Json(deckWithTargets(stored)), core::FormatException) << stored;
    }
}

// The counts nAnswers and sessionDurationSeconds are plain JSON numbers, while createdAt and
// version are quoted 64-bit values.
TEST(MonthlyStatPayloadTest, CountsAreNumbersTimesAreText) {
    EXPECT_EQ(serializePersistedMonthlyStatToProto3Json(statRow()),
              R"({"persistedMonthlyStatUuid":"s1","deckUuid":"d1","month":"202501","nAnswers":2,)"
              R"("sessionDurationSeconds":30,"createdAt":"1736503200000000","version":"1"})");
}

// A zero nAnswers is still written, and updatedAt comes after version. Rewriting the parsed
// message with proto::writeJson must reproduce the text exactly, so this order matches the
// message's own field order.
TEST(MonthlyStatPayloadTest, UpdateTimeComesLastAndMatchesTheMessageForm) {
    auto row = statRow();
    row.updatedAt = kTime + 9;
    row.nAnswers = 0;
    const std::string text = serializePersistedMonthlyStatToProto3Json(row);
    EXPECT_EQ(text,
              R"({"persistedMonthlyStatUuid":"s1","deckUuid":"d1","month":"202501","nAnswers":0,)"
              R"("sessionDurationSeconds":30,"createdAt":"1736503200000000","version":"1",)"
              R"("updatedAt":"1736503200000009"})");
    EXPECT_EQ(text, serializePersistedMonthlyStatToProto3Json(row));
    const auto message = proto::readJson<sync::v1::PersistedMonthlyStat>(text);
    EXPECT_TRUE(message.has_n_answers());
    EXPECT_EQ(proto::writeJson(message), text);
}

}  // namespace
}  // namespace mivor::protocol
