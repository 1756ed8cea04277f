/*
 * Tests the JSON reader that turns service JSON into protobuf messages: which spellings it
 * accepts, the exact FormatException text for each refusal, and how it records map key order.
 * Table rows read a text as one message type and write it back with writeJson, so an accepted row
 * shows the canonical form and a refused row shows its error text. The error text gives the path
 * from root down to the failing member. Further tests cover invalid JSON, the cut of long parser
 * explanations, very large objects, and that a failed read leaves both the target and the
 * MapKeyOrder as they were. Others check that a successful read replaces the target, and that
 * orderedEntries lists map entries in the recorded order.
 */
#include "protocol/messages/json_reader.h"

#include "core/errors.h"
#include "core/utf8_code_points.h"
#include "protocol/messages/dict.pb.h"
#include "protocol/messages/json_text.h"
#include "protocol/messages/json_writer.h"
#include "protocol/messages/long_task.pb.h"
#include "protocol/messages/sync.pb.h"
#include "protocol/messages/sync_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::proto {
namespace {

using dict::v1::Article;
using sync::v1::PullResponse;
using sync::v1::PushResponse;

// Each decoding failure starts with this, followed by the bracketed path and then the reason.
constexpr const char* kFailedAt = "FormatException: Protobuf JSON decoding failed at: root";

// Reads the text as T and writes it back, so a row states what was read as the
// canonical JSON form; a failure gives its text.
template <class T>
std::string readAndWrite(const std::string& text) {
    try {
        // The round trip through writeJson makes spelling differences in the input vanish, so a
        // row compares canonical forms.
        return writeJson(readJson<T>(text));
    } catch (const core::FormatException& error) {
        return error.what();
    }
}

// read is one of the readAndWrite instantiations below, and it decides the message type.
struct ReadCase {
    const char* name;
    std::string (*read)(const std::string&);
    std::string input;
    std::string expected;  // canonical JSON, or the failure text
};

// Rows print as their names in test listings and failures.
void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

class JsonReaderTableTest : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonReaderTableTest, ReadsOrFailsWithTheExactText) {
    EXPECT_EQ(GetParam().read(GetParam().input), GetParam().expected);
}

// Function pointers to one instantiation per message type, so rows of different types can share
// one table.
const auto kPull = &readAndWrite<PullResponse>;
const auto kPush = &readAndWrite<PushResponse>;
const auto kTask = &readAndWrite<long_task::v1::Task>;
const auto kArticle = &readAndWrite<Article>;

// Builds a refusal text: failure(R"(["a"])", "X") gives kFailedAt, then ["a"], then ". X"; an
// empty path points at the root itself.
std::string failure(const std::string& path, const std::string& reason) {
    return std::string(kFailedAt) + path + ". " + reason;
}

// Snake and camel keys are both read. An int64 given as text, number, whole float or exponent is
// written back as text, exact to its limits even where a double can't hold it:
// 922337203685477580.1e1 gives 9223372036854775801. Enums given by number are written by name.
// Null leaves a field absent. Unpadded or URL-safe bytes are written padded and standard. Of two
// oneof members the later wins, and a null member clears nothing. Timestamps move to UTC with
// three fraction digits, so +01:00 loses an hour and .5 becomes .500.
INSTANTIATE_TEST_SUITE_P(
    Accepted, JsonReaderTableTest,
    testing::Values(
        ReadCase{"SnakeCaseKeysAndTextInt64", kPull,
                 R"({"next_updated_after":"5","has_next":true})",
                 R"({"nextUpdatedAfter":"5","hasNext":true})"},
        ReadCase{"CamelCaseKeysAndNumberInt64", kPull, R"({"nextUpdatedAfter":5,"hasNext":true})",
                 R"({"nextUpdatedAfter":"5","hasNext":true})"},
        ReadCase{"Int64FromWholeFloat", kPull, R"({"nextUpdatedAfter":1e3})",
                 R"({"nextUpdatedAfter":"1000"})"},
        ReadCase{"Int64Extremes", kPull, R"({"nextUpdatedAfter":"-9223372036854775808"})",
                 R"({"nextUpdatedAfter":"-9223372036854775808"})"},
        ReadCase{"NullLeavesFieldAbsent", kPull, R"({"nextUpdatedAfter":null,"objects":null})",
                 "{}"},
        ReadCase{"ExplicitZeroAndFalseKept", kPull, R"({"hasNext":false,"nextUpdatedAfter":"0"})",
                 R"({"nextUpdatedAfter":"0","hasNext":false})"},
        ReadCase{"StatusByNumber", kPush, R"({"results":[{"status":7}]})",
                 R"({"results":[{"status":"PUSH_ITEM_STATUS_CONCURRENCY_ERROR"}]})"},
        ReadCase{"StatusByName", kPush, R"({"results":[{"status":"PUSH_ITEM_STATUS_CONFLICT"}]})",
                 R"({"results":[{"status":"PUSH_ITEM_STATUS_CONFLICT"}]})"},
        ReadCase{
            "ConflictWithServerObject", kPush,
            R"({"results":[{"current_server_object":{"deck":{"deck_uuid":"d","target_languages":["eng"]}}}]})",
            R"({"results":[{"currentServerObject":{"deck":{"deckUuid":"d","targetLanguages":["eng"]}}}]})"},
        ReadCase{
            "Int32AsTextAndAtItsLimits", kPull,
            R"({"objects":[{"persistedMonthlyStat":{"nAnswers":"2147483647","sessionDurationSeconds":-2147483648}}]})",
            R"({"objects":[{"persistedMonthlyStat":{"nAnswers":2147483647,"sessionDurationSeconds":-2147483648}}]})"},
        ReadCase{"BytesUnpaddedAndUrlSafe", kPull,
                 R"({"objects":[{"phrase":{"answers":"AAA"}},{"phrase":{"answers":"-_8="}}]})",
                 R"({"objects":[{"phrase":{"answers":"AAA="}},{"phrase":{"answers":"+/8="}}]})"},
        ReadCase{"LaterOneOfMemberWins", kPull,
                 R"({"objects":[{"deck":{"name":"a"},"phrase":{"content":"b"}}]})",
                 R"({"objects":[{"phrase":{"content":"b"}}]})"},
        ReadCase{"NullOneOfMemberDoesNotClearTheOther", kPull,
                 R"({"objects":[{"deck":{"name":"a"},"phrase":null}]})",
                 R"({"objects":[{"deck":{"name":"a"}}]})"},
        ReadCase{"LaterSpellingOfAListReplacesIt", kPull,
                 R"({"objects":[{"deck":{"targetLanguages":["a"],"target_languages":["b"]}}]})",
                 R"({"objects":[{"deck":{"targetLanguages":["b"]}}]})"},
        ReadCase{"TaskWithIgnoredCeleryId", kTask,
                 R"({"taskId":"t","status":"TASK_STATUS_PENDING","celeryTaskId":"c"})",
                 R"({"taskId":"t","status":"TASK_STATUS_PENDING","celeryTaskId":"c"})"},
        ReadCase{
            "FloatFromNumbersAndTexts", kTask,
            R"({"grepResponse":{"grepArticles":[]},"lookupResponse":{"articles":{"w":{"articles":[{"rank":{"value":2.0}},{"cosine":{"value":"NaN"}},{"euclidean":{"value":"-Infinity"}},{"similarity":{"value":"0.5"}},{"negative_inner_product":{"value":"1e2"}}]}}}})",
            R"({"lookupResponse":{"articles":{"w":{"articles":[{"rank":{"value":2}},{"cosine":{"value":"NaN"}},{"euclidean":{"value":"-Infinity"}},{"similarity":{"value":0.5}},{"negativeInnerProduct":{"value":100}}]}}}})"},
        ReadCase{"TimestampWithOffsetAndNoFraction", kArticle,
                 R"({"expiresAt":"2023-11-14T23:13:20+01:00"})",
                 R"({"expiresAt":"2023-11-14T22:13:20Z"})"},
        ReadCase{"TimestampLowerCaseAndShortFraction", kArticle,
                 R"({"expires_at":"2024-02-29t00:00:00.5z"})",
                 R"({"expiresAt":"2024-02-29T00:00:00.500Z"})"},
        // The int64 limits exactly, however they are written.
        ReadCase{"Int64MinimumAsNumber", kPull, R"({"nextUpdatedAfter":-9223372036854775808})",
                 R"({"nextUpdatedAfter":"-9223372036854775808"})"},
        ReadCase{"Int64MaximumAsNumber", kPull, R"({"nextUpdatedAfter":9223372036854775807})",
                 R"({"nextUpdatedAfter":"9223372036854775807"})"},
        ReadCase{"Int64MaximumAsText", kPull, R"({"nextUpdatedAfter":"9223372036854775807"})",
                 R"({"nextUpdatedAfter":"9223372036854775807"})"},
        ReadCase{"Int64MinimumWithExponent", kPull,
                 R"({"nextUpdatedAfter":-9.223372036854775808e18})",
                 R"({"nextUpdatedAfter":"-9223372036854775808"})"},
        ReadCase{"Int64MaximumWithZeroFraction", kPull,
                 R"({"nextUpdatedAfter":9223372036854775807.000})",
                 R"({"nextUpdatedAfter":"9223372036854775807"})"},
        ReadCase{"Int64NearMaximumBeyondADouble", kPull,
                 R"({"nextUpdatedAfter":922337203685477580.1e1})",
                 R"({"nextUpdatedAfter":"9223372036854775801"})"},
        ReadCase{"Int64NegativeZeroFraction", kPull, R"({"nextUpdatedAfter":-0.0})",
                 R"({"nextUpdatedAfter":"0"})"}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// An unknown enum or field fails, even when its value is null. Types must match exactly. Int64
// limits are checked on the decimal text, so values a double would round into range still fail. A
// number beyond any double is refused by the parser itself. A raw NUL byte fails with its 1-based
// line and column, so one right after the 16-character object is at column 17. A repeated key
// keeps its first place with the later value, so "bad" is never checked and the failure is at zz.
// Timestamps need a zone, at most nine fraction digits, and a day the calendar has.
INSTANTIATE_TEST_SUITE_P(
    Refused, JsonReaderTableTest,
    testing::Values(
        ReadCase{
            "UnknownEnumName", kPush, R"({"results":[{"status":"NOPE"}]})",
            R"(FormatException: Protobuf JSON decoding failed at: root["results"]["0"]["status"]. Unknown enum value)"},
        ReadCase{"UnknownEnumNumber", kPush, R"({"results":[{"status":8}]})",
                 failure(R"(["results"]["0"]["status"])", "Unknown enum value")},
        ReadCase{"EnumAsBool", kPush, R"({"results":[{"status":true}]})",
                 failure(R"(["results"]["0"]["status"])", "Expected enum as a string or integer")},
        ReadCase{"EnumAsFraction", kPush, R"({"results":[{"status":1.5}]})",
                 failure(R"(["results"]["0"]["status"])", "Expected enum as a string or integer")},
        ReadCase{"UnknownFieldInListElement", kPull, R"({"objects":[{"foo":1}]})",
                 failure(R"(["objects"]["0"]["foo"])", "Unknown field name 'foo'")},
        ReadCase{"UnknownFieldEvenWhenNull", kPull, R"({"hasNext":true,"extra":null})",
                 failure(R"(["extra"])", "Unknown field name 'extra'")},
        ReadCase{"ListGivenAsObject", kPull, R"({"objects":{}})",
                 failure(R"(["objects"])", "Expected a list")},
        ReadCase{"BoolGivenAsText", kPull, R"({"hasNext":"true"})",
                 failure(R"(["hasNext"])", "Expected bool value")},
        ReadCase{"BoolGivenAsNumber", kPull, R"({"has_next":1})",
                 failure(R"(["has_next"])", "Expected bool value")},
        ReadCase{"ListElementNotAnObject", kPull, R"({"objects":[5]})",
                 failure(R"(["objects"]["0"])", "Expected JSON object")},
        ReadCase{"RootNotAnObject", kPull, "[]", failure("", "Expected JSON object")},
        ReadCase{"StringGivenAsNumber", kPull, R"({"objects":[{"deck":{"name":5}}]})",
                 failure(R"(["objects"]["0"]["deck"]["name"])", "Expected String value")},
        ReadCase{"ListElementOfWrongType", kPull,
                 R"({"objects":[{"deck":{"targetLanguages":["eng",1]}}]})",
                 failure(R"(["objects"]["0"]["deck"]["targetLanguages"]["1"])",
                         "Expected String value")},
        ReadCase{"Int32OutOfRange", kPull,
                 R"({"objects":[{"persistedMonthlyStat":{"nAnswers":4294967296}}]})",
                 failure(R"(["objects"]["0"]["persistedMonthlyStat"]["nAnswers"])",
                         "Expected int or stringified int")},
        ReadCase{"Int32TextOutOfRange", kPull,
                 R"({"objects":[{"persistedMonthlyStat":{"nAnswers":"-2147483649"}}]})",
                 failure(R"(["objects"]["0"]["persistedMonthlyStat"]["nAnswers"])",
                         "Expected int or stringified int")},
        ReadCase{"Int32Fraction", kPull,
                 R"({"objects":[{"persistedMonthlyStat":{"nAnswers":1.5}}]})",
                 failure(R"(["objects"]["0"]["persistedMonthlyStat"]["nAnswers"])",
                         "Expected int or stringified int")},
        ReadCase{"Int64TextNotDecimal", kPull, R"({"nextUpdatedAfter":"5x"})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64Overflow", kPull, R"({"nextUpdatedAfter":9223372036854775808})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64OverflowAsText", kPull, R"({"nextUpdatedAfter":"9223372036854775808"})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        // A double rounds these to -2^63, the minimum itself.
        ReadCase{"Int64UnderflowByOne", kPull, R"({"nextUpdatedAfter":-9223372036854775809})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64UnderflowByOneAsText", kPull,
                 R"({"nextUpdatedAfter":"-9223372036854775809"})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64UnderflowBy1024", kPull, R"({"nextUpdatedAfter":-9223372036854776832})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64MinimumWithAFraction", kPull,
                 R"({"nextUpdatedAfter":-9223372036854775808.5})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64FractionBeyondADouble", kPull,
                 R"({"nextUpdatedAfter":1.0000000000000000001})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"Int64TinyExponent", kPull, R"({"nextUpdatedAfter":1e-400})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        // Beyond a double: the parser itself refuses it.
        ReadCase{"Int64HugeExponent", kPull, R"({"nextUpdatedAfter":1e999999999999999999})",
                 "FormatException: Invalid JSON: [json.exception.out_of_range.406] number "
                 "overflow parsing '1e999999999999999999'"},
        ReadCase{"Int32WholeButBeyondItsRange", kPull,
                 R"({"objects":[{"persistedMonthlyStat":{"nAnswers":2.147483648e9}}]})",
                 failure(R"(["objects"]["0"]["persistedMonthlyStat"]["nAnswers"])",
                         "Expected int or stringified int")},
        // A raw NUL byte is never JSON; the library's lexer would end the
        // text there and let the unknown member after it pass.
        ReadCase{"NulAtTheStart", kPull, std::string("\0{\"hasNext\":true}", 17),
                 "FormatException: Invalid JSON: a NUL byte at line 1, column 1 is not JSON"},
        ReadCase{"NulInTheMiddle", kPull, std::string("{\"hasNext\":\n\0true}", 18),
                 "FormatException: Invalid JSON: a NUL byte at line 2, column 1 is not JSON"},
        ReadCase{"NulAfterTheValue", kPull,
                 std::string("{\"hasNext\":true}\0{\"zzUnknown\":1}", 32),
                 "FormatException: Invalid JSON: a NUL byte at line 1, column 17 is not JSON"},
        ReadCase{"NulAtTheEnd", kPull, std::string("{\"hasNext\":true}\0", 17),
                 "FormatException: Invalid JSON: a NUL byte at line 1, column 17 is not JSON"},
        // A key given twice keeps its first place and takes the later value.
        ReadCase{"RepeatedKeyTakesTheLaterValueAtItsFirstPlace", kPull,
                 R"({"hasNext":"bad","objects":[{"zz":1}],"hasNext":true})",
                 failure(R"(["objects"]["0"]["zz"])", "Unknown field name 'zz'")},
        ReadCase{"Int64AsBool", kPull, R"({"nextUpdatedAfter":true})",
                 failure(R"(["nextUpdatedAfter"])", "Expected int or stringified int")},
        ReadCase{"BytesNotBase64", kPull, R"({"objects":[{"phrase":{"answers":"%%"}}]})",
                 failure(R"(["objects"]["0"]["phrase"]["answers"])",
                         "Expected bytes encoded as base64 String")},
        ReadCase{"BytesAsList", kPull, R"({"objects":[{"phrase":{"answers":[0,0]}}]})",
                 failure(R"(["objects"]["0"]["phrase"]["answers"])",
                         "Expected bytes encoded as base64 String")},
        ReadCase{"FloatTextNotNumeric", kArticle, R"({"rank":{"value":"inf"}})",
                 failure(R"(["rank"]["value"])", "Expected String to encode a double")},
        ReadCase{
            "FloatAsBool", kArticle, R"({"rank":{"value":false}})",
            failure(R"(["rank"]["value"])", "Expected a double represented as a String or number")},
        ReadCase{
            "UnsignedNegative", kTask,
            R"({"grepResponse":{"grepArticles":[{"grepMatchedLines":[{"grepMatches":[{"start":-1}]}]}]}})",
            failure(
                R"(["grepResponse"]["grepArticles"]["0"]["grepMatchedLines"]["0"]["grepMatches"]["0"]["start"])",
                "Expected int or stringified int")},
        ReadCase{"MapGivenAsList", kTask, R"({"lookupResponse":{"articles":[]}})",
                 failure(R"(["lookupResponse"]["articles"])", "Expected a map")},
        ReadCase{"MapValueNotAnObject", kTask, R"({"lookupResponse":{"articles":{"w":[]}}})",
                 failure(R"(["lookupResponse"]["articles"]["w"])", "Expected JSON object")},
        ReadCase{"UnknownTaskStatus", kTask, R"({"status":"TASK_STATUS_LOST"})",
                 failure(R"(["status"])", "Unknown enum value")},
        ReadCase{"TimestampAsObject", kArticle, R"({"expiresAt":{"seconds":1}})",
                 failure(R"(["expiresAt"])", "Expected RFC 3339 timestamp String")},
        ReadCase{"TimestampWithoutZone", kArticle, R"({"expiresAt":"2023-11-14T22:13:20"})",
                 failure(R"(["expiresAt"])", "Expected RFC 3339 timestamp String")},
        ReadCase{"TimestampTenFractionDigits", kArticle,
                 R"({"expiresAt":"2023-11-14T22:13:20.1234567890Z"})",
                 failure(R"(["expiresAt"])", "Expected RFC 3339 timestamp String")},
        ReadCase{"TimestampNoSuchDay", kArticle, R"({"expiresAt":"2023-02-29T00:00:00Z"})",
                 failure(R"(["expiresAt"])", "Expected RFC 3339 timestamp String")}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(JsonReaderTest, NullAndMissingMembersAreAbsentButExplicitZeroIsPresent) {
    const auto absent = readJson<PullResponse>(R"({"nextUpdatedAfter":null})");
    EXPECT_FALSE(absent.has_next_updated_after());
    EXPECT_FALSE(absent.has_has_next());
    const auto zero = readJson<PullResponse>(R"({"nextUpdatedAfter":0,"hasNext":false})");
    // An explicit 0 or false read from JSON is marked present, so it can be told apart from a
    // missing member.
    EXPECT_TRUE(zero.has_next_updated_after());
    EXPECT_TRUE(zero.has_has_next());
}

TEST(JsonReaderTest, SyncObjectWithoutMembersHasNoCase) {
    const auto pull = readJson<PullResponse>(R"({"objects":[{}]})");
    ASSERT_EQ(pull.objects_size(), 1);
    // An empty object gives a sync object whose oneof is unset, and objectCaseText names that case
    // notSet.
    EXPECT_EQ(objectCaseText(pull.objects(0)), "SyncObject_Object.notSet");
}

TEST(JsonReaderTest, InvalidJsonIsAFormatException) {
    // The inputs are empty text, an unclosed object, a bad literal, text after the value, and a
    // key holding a byte that isn't valid UTF-8. Each is a syntax error rather than a decoding
    // error, so the message starts with the Invalid JSON prefix.
    for (const char* text : {"", "{", R"({"hasNext":tru})", "{} x", "{\"a\xFF\":1}"}) {
        try {
            readJson<PullResponse>(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const core::FormatException& error) {
            // rfind from position 0 returns 0 only when the text starts with the prefix.
            EXPECT_EQ(std::string(error.what()).rfind("FormatException: Invalid JSON: ", 0), 0u)
                << error.what();
        }
    }
}

// The failure text of reading `text` as a pull response.
std::string pullFailureOf(const std::string& text) {
    // Returns the exception's text; if the text reads without error, it records a test failure and
    // returns an empty string.
    try {
        readJson<PullResponse>(text);
    } catch (const core::FormatException& error) {
        return error.what();
    }
    ADD_FAILURE() << "read";
    return {};
}

TEST(JsonReaderTest, SyntaxErrorExplanationIsCutTo200CodePoints) {
    constexpr std::string_view kPrefix = "FormatException: Invalid JSON: ";
    // The parser quotes all it read of the unterminated string: 60 000
    // two-byte characters.
    std::string text = R"({"objects":[{"deck":{"name":")";
    for (int i = 0; i < 60'000; ++i) {
        text.append("\xC3\xA9");
    }
    const std::string failure = pullFailureOf(text);
    ASSERT_TRUE(failure.starts_with(kPrefix)) << failure.substr(0, 300);
    const std::string explanation = failure.substr(kPrefix.size());
    const std::vector<core::Utf8CodePoint> codePoints = core::decodeUtf8(explanation);
    // The explanation is cut to the limit in code points, not bytes, plus one code point for the
    // trailing ellipsis.
    EXPECT_EQ(codePoints.size(), kMaxJsonExplanationCodePoints + 1);
    // Each code point decodes as valid, so the cut never splits a two-byte character.
    EXPECT_TRUE(std::all_of(codePoints.begin(), codePoints.end(),
                            [](const core::Utf8CodePoint& point) { return point.valid; }));
    EXPECT_TRUE(explanation.ends_with("\u2026")) << explanation;
    // The cut keeps the beginning, where the parser gives the error's position.
    EXPECT_THAT(explanation, testing::HasSubstr("parse error at line 1"));

    // A short explanation stays whole.
    EXPECT_EQ(pullFailureOf(R"({"hasNext":tru})"),
              "FormatException: Invalid JSON: [json.exception.parse_error.101] parse error at "
              "line 1, column 15: syntax error while parsing value - invalid literal; last "
              "read: '\"hasNext\":tru}'");
}

// Many members: every key is kept in document order, which is neither
// sorted nor reversed; repeated keys keep their first place.
TEST(JsonReaderLargeObjectTest, AHundredThousandMapKeysKeepTheirOrder) {
    constexpr int kKeys = 100'000;
    std::vector<std::string> keys;
    keys.reserve(kKeys);
    std::string text = R"({"lookupResponse":{"articles":{)";
    for (int i = 0; i < kKeys; ++i) {
        // A stride coprime to the count visits every number once, unsorted.
        keys.push_back("k" + std::to_string((static_cast<long>(i) * 7919) % kKeys));
        text.append(i == 0 ? "" : ",").append("\"" + keys.back() + "\":{}");
    }
    // The first key again, with a value of its own.
    text.append(",\"" + keys.front() + R"(":{"articles":[{"articleUuid":"last"}]}}}})");
    MapKeyOrder order;
    const auto task = readJson<long_task::v1::Task>(text, &order);
    // below narrows the recorded order to the object under lookupResponse, where the map is then
    // found by the name articles alone.
    const MapKeyOrder nested = order.below("lookupResponse");
    const auto* read = nested.keys("articles");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, keys);
    const auto& articles = task.lookup_response().articles();
    EXPECT_EQ(articles.size(), static_cast<std::size_t>(kKeys));
    EXPECT_EQ(articles.at(keys.front()).articles(0).article_uuid(), "last");
}

TEST(JsonReaderLargeObjectTest, FiftyThousandUnknownMembersFailAtTheFirst) {
    std::string text = "{";
    for (int i = 0; i < 50'000; ++i) {
        // Keys run from u50000 down to u1, so sorted order would meet u1 first; the failure names
        // u50000, the first key in the document.
        text.append(i == 0 ? "" : ",").append("\"u" + std::to_string(50'000 - i) + "\":1");
    }
    text.append("}");
    EXPECT_EQ(pullFailureOf(text), failure(R"(["u50000"])", "Unknown field name 'u50000'"));
}

TEST(JsonReaderTest, FailureLeavesTargetAndOrderUntouched) {
    auto task = readJson<long_task::v1::Task>(R"({"taskId":"before"})");
    MapKeyOrder order;
    // Order keys are dotted paths from the root.
    order.record("lookupResponse.articles", {"kept"});
    // The map and the first result are fine; the failure comes last.
    const std::string text =
        R"({"taskId":"after","lookupResponse":{"articles":{"w":{}}},"status":"BROKEN"})";
    // Only status fails, after taskId and the map would already have been read.
    EXPECT_THROW(readJsonTextInto(text, task, &order), core::FormatException);
    EXPECT_EQ(task.task_id(), "before");
    EXPECT_FALSE(task.has_lookup_response());
    ASSERT_NE(order.keys("lookupResponse.articles"), nullptr);
    EXPECT_EQ(*order.keys("lookupResponse.articles"), std::vector<std::string>{"kept"});
}

TEST(JsonReaderTest, SuccessReplacesRatherThanMerges) {
    auto pull = readJson<PullResponse>(R"({"objects":[{}],"hasNext":true})");
    // The second read clears the objects and hasNext set by the first, so the target holds only
    // what the new text gives.
    readJsonTextInto(R"({"nextUpdatedAfter":"1"})", pull);
    EXPECT_EQ(pull.objects_size(), 0);
    EXPECT_FALSE(pull.has_has_next());
    EXPECT_EQ(pull.next_updated_after(), 1);
}

TEST(JsonReaderTest, ReadsAnElementOfADecodedArray) {
    const auto list = nlohmann::ordered_json::parse(
        R"([{"dictionaryUuid":"d1","name":"N","sourceLanguage":"eng","targetLanguage":"deu"},{"bogus":1}])");
    // readJsonValue takes an already parsed ordered_json value, so a single element of an array
    // can be read; the second element's unknown member still throws.
    const auto first = readJsonValue<dict::v1::Dictionary>(list.at(0));
    EXPECT_EQ(first.name(), "N");
    EXPECT_EQ(first.target_language(), "deu");
    EXPECT_THROW(readJsonValue<dict::v1::Dictionary>(list.at(1)), core::FormatException);
}

// Keeps only the keys of orderedEntries' result, in the same order.
std::vector<std::string> keysOf(
    const std::vector<std::pair<std::string, const dict::v1::ArticleList*>>& entries) {
    std::vector<std::string> keys;
    for (const auto& entry : entries) {
        keys.push_back(entry.first);
    }
    return keys;
}

TEST(JsonReaderMapOrderTest, LookupArticlesKeepTheServiceOrder) {
    MapKeyOrder order;
    const auto task = readJson<long_task::v1::Task>(
        R"({"status":"TASK_STATUS_SUCCESS","lookupResponse":{"dictionaryUuid":"d",)"
        R"("articles":{"zeta":{"articles":[{"articleUuid":"z1"},{"articleUuid":"z2"}]},"alpha":{"articles":[]},"mid":{}}}})",
        &order);
    const MapKeyOrder nested = order.below("lookupResponse");
    // Keys come back in document order, not sorted; each entry points at the map's own value, so
    // an empty list and a missing articles member both show zero articles.
    const auto entries = orderedEntries(task.lookup_response().articles(), nested.keys("articles"));
    EXPECT_EQ(keysOf(entries), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(entries[0].second->articles_size(), 2);
    EXPECT_EQ(entries[1].second->articles_size(), 0);
    EXPECT_EQ(entries[2].second->articles_size(), 0);
}

TEST(JsonReaderMapOrderTest, NestedLookupByUuidResultKeepsOrderToo) {
    MapKeyOrder order;
    const auto task = readJson<long_task::v1::Task>(
        R"({"lookupUuidResponse":{"result":{"articles":{"b":{},"a":{},"c":{}}}}})", &order);
    // A dotted path reaches the nested map straight from the root order, without below.
    const auto* keys = order.keys("lookupUuidResponse.result.articles");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(*keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(keysOf(orderedEntries(task.lookup_uuid_response().result().articles(), keys)),
              (std::vector<std::string>{"b", "a", "c"}));
}

TEST(JsonReaderMapOrderTest, EntriesMissingFromTheOrderFollowSorted) {
    dict::v1::LookupResponse response;
    (*response.mutable_articles())["y"];
    (*response.mutable_articles())["x"];
    (*response.mutable_articles())["w"];
    const std::vector<std::string> order{"x", "gone", "x"};
    // orderedEntries takes the order's keys that the map has, once each, and skips the others;
    // then it adds the map's remaining keys in sorted order. {x, gone, x} gives x, then w and y.
    // With no order, all keys come sorted.
    EXPECT_EQ(keysOf(orderedEntries(response.articles(), &order)),
              (std::vector<std::string>{"x", "w", "y"}));
    EXPECT_EQ(keysOf(orderedEntries(response.articles(), nullptr)),
              (std::vector<std::string>{"w", "x", "y"}));
}

TEST(JsonReaderArticleTest, ArticleWithoutMetricHasNoCase) {
    const auto article = readJson<Article>(R"({"articleUuid":"a","title":"t","body":"b"})");
    // None of the metric members is given, so the oneof stays unset; a missing expiresAt stays
    // absent.
    EXPECT_EQ(article.match_metric_case(), Article::MATCH_METRIC_NOT_SET);
    EXPECT_FALSE(article.has_expires_at());
}

TEST(JsonReaderArticleTest, ExpiryIsReadIntoSecondsAndNanos) {
    const auto article = readJson<Article>(R"({"expiresAt":"2023-11-14T22:13:20.123999999Z"})");
    ASSERT_TRUE(article.has_expires_at());
    EXPECT_EQ(article.expires_at().seconds(), 1700000000);
    // All nine fraction digits go into nanos exactly, with no rounding through a floating-point
    // value.
    EXPECT_EQ(article.expires_at().nanos(), 123999999);
}

TEST(JsonReaderArticleTest, FloatTextsGiveSpecialValues) {
    // Only the exact texts NaN, Infinity and -Infinity give special values; the Refused table
    // rejects "inf".
    const auto nan = readJson<Article>(R"({"cosine":{"value":"NaN"}})");
    EXPECT_TRUE(std::isnan(nan.cosine().value()));
    const auto infinity = readJson<Article>(R"({"rank":{"value":"Infinity"}})");
    EXPECT_TRUE(std::isinf(infinity.rank().value()));
    // Beyond the float range: no float holds it, so it becomes infinity.
    const auto huge = readJson<Article>(R"({"rank":{"value":1e300}})");
    EXPECT_TRUE(std::isinf(huge.rank().value()));
}

}  // namespace
}  // namespace mivor::proto
