/*
 * Checks writeJson, which turns a protobuf message into compact proto3 JSON text, against exact
 * strings for a table of WriteCase rows. Each row is built by a small helper or lambda, and a
 * round-trip test confirms readJson recovers an equal message. The rows pin the output form:
 * camelCase names in field-number order, quoted 64-bit integers, base64 bytes, enum names, RFC
 * 3339 timestamps, special floats as strings, and explicitly set zero, false or empty values
 * written while empty lists are left out.
 */
#include "protocol/messages/json_writer.h"

#include "protocol/messages/dict_messages.h"
#include "protocol/messages/input_history.pb.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/service_messages.h"
#include "protocol/messages/sync_messages.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace mivor::proto {
namespace {

struct WriteCase {
    const char* name;
    // Called only when the row's test runs, so each row builds its message afresh.
    std::function<std::string()> write;
    std::string expected;
};

// Rows print as their names in test listings and failures.
void PrintTo(const WriteCase& row, std::ostream* out) {
    *out << row.name;
}

class JsonWriterTableTest : public testing::TestWithParam<WriteCase> {};

TEST_P(JsonWriterTableTest, WritesTheCompactCanonicalForm) {
    EXPECT_EQ(GetParam().write(), GetParam().expected);
}

// Both fields are set to their default values, and the expected text shows they are still written,
// with the 64-bit zero quoted.
std::string explicitDefaults() {
    sync::v1::PullResponse pull;
    pull.set_next_updated_after(0);
    pull.set_has_next(false);
    return writeJson(pull);
}

// The empty name is written as "", while the empty targetLanguages list produces no member at all.
std::string emptyNameNoLanguages() {
    return writeJson(makeDeck({.name = "", .targetLanguages = {}}));
}

// Only with setCue does the item carry a cue. The two rows tell a never-set cue, which is left
// out, from a set empty one, which is written as "".
std::string historyItem(bool setCue) {
    input_history::v1::TextHistoryItem item;
    item.set_content("x");
    if (setCue) {
        item.set_cue("");
    }
    return writeJson(item);
}

// Four articles under map key "w", each with one float wrapper. 2.0 is written as 2, NaN and
// negative infinity become quoted strings, and 0.25 stays a plain number.
std::string floats() {
    dict::v1::LookupResponse response;
    auto& list = (*response.mutable_articles())["w"];
    list.add_articles()->mutable_rank()->set_value(2.0F);
    list.add_articles()->mutable_cosine()->set_value(std::numeric_limits<float>::quiet_NaN());
    list.add_articles()->mutable_euclidean()->set_value(-std::numeric_limits<float>::infinity());
    list.add_articles()->mutable_similarity()->set_value(0.25F);
    return writeJson(response);
}

std::string pushItemWithPhrase() {
    auto phrase = makePhrase({.phraseUuid = "p",
                              .contentMimeType = sync::v1::MIME_TYPE_TEXT_PLAIN,
                              .createdAt = 1736503200000000});
    // The length argument keeps both zero bytes, which a plain C string would stop at. They come
    // out as base64 "AAA=".
    phrase.set_answers(std::string("\0\0", 2));
    return writeJson(makePushRequest(
        {makePushItem({.mutationUuid = "m", .baseVersion = 0, .queuedAt = 7, .object = phrase})}));
}

std::string articleWithExpiry() {
    auto article = makeArticle({.articleUuid = "a", .title = "t"});
    article.mutable_expires_at()->set_seconds(1700000000);
    // All nine digits of 123999999 appear in the expected text, so the fraction is neither rounded
    // nor trimmed.
    article.mutable_expires_at()->set_nanos(123999999);
    return writeJson(article);
}

// The final lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWriterTableTest,
    testing::Values(
        WriteCase{"ExplicitZeroAndFalseAreWritten", explicitDefaults,
                  R"({"nextUpdatedAfter":"0","hasNext":false})"},
        WriteCase{"EmptyTextWrittenEmptyListLeftOut", emptyNameNoLanguages, R"({"name":""})"},
        WriteCase{"GrepRequestSaysCaseInsensitive",
                  [] {
                      return writeJson(makeGrepRequest(
                          {.dictionaryUuid = "d", .query = "q", .caseSensitive = false}));
                  },
                  R"({"dictionaryUuid":"d","query":"q","caseSensitive":false})"},
        WriteCase{"CueNeverSetIsLeftOut", [] { return historyItem(false); }, R"({"content":"x"})"},
        WriteCase{"CueSetEmptyIsWritten", [] { return historyItem(true); },
                  R"({"content":"x","cue":""})"},
        WriteCase{
            "FloatsWholeAndSpecial", floats,
            R"({"articles":{"w":{"articles":[{"rank":{"value":2}},{"cosine":{"value":"NaN"}},)"
            R"({"euclidean":{"value":"-Infinity"}},{"similarity":{"value":0.25}}]}}})"},
        WriteCase{
            "FieldNumberOrderQuotedInt64Base64AndEnumName", pushItemWithPhrase,
            R"({"items":[{"mutationUuid":"m","baseVersion":"0","queuedAt":"7","phrase":{"phraseUuid":"p",)"
            R"("contentMimeType":"MIME_TYPE_TEXT_PLAIN","createdAt":"1736503200000000","answers":"AAA="}}]})"},
        WriteCase{
            "TimestampAsRfc3339", articleWithExpiry,
            R"({"articleUuid":"a","title":"t","expiresAt":"2023-11-14T22:13:20.123999999Z"})"},
        WriteCase{
            "SpeechRequest",
            [] { return writeJson(makeTtsRequest({.languageCode = "deu", .text = "Hallo"})); },
            R"({"languageCode":"deu","text":"Hallo"})"},
        WriteCase{"NonAsciiTextStaysUtf8",
                  [] { return writeJson(makePhraseEntry({.content = "caf\xC3\xA9"})); },
                  "{\"content\":\"caf\xC3\xA9\"}"}),
    [](const testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.name); });

// createdAt -1 checks that a negative value survives the round trip. deleted_at is set to zero
// explicitly, and has_deleted_at after reading proves that the zero was written rather than
// dropped.
TEST(JsonWriterTest, WrittenMessagesReadBackEqual) {
    auto deck = makeDeck({.deckUuid = "d",
                          .name = "N",
                          .createdAt = -1,
                          .version = 3,
                          .sourceLanguage = "eng",
                          .targetLanguages = {"deu", "fra"}});
    deck.set_deleted_at(0);
    sync::v1::PushResultItem result;
    result.set_status(sync::v1::PUSH_ITEM_STATUS_CONFLICT);
    *result.mutable_current_server_object()->mutable_deck() = deck;
    sync::v1::PushResponse response;
    *response.add_results() = result;

    const auto back = readJson<sync::v1::PushResponse>(writeJson(response));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(back, response));
    EXPECT_TRUE(back.results(0).current_server_object().deck().has_deleted_at());
}

}  // namespace
}  // namespace mivor::proto
