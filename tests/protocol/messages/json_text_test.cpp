/*
 * Checks two JSON text helpers. boundedJsonExplanation shortens a message to at most 200 code
 * points and adds an ellipsis character when it cuts. parseJsonText reads exactly one JSON value
 * and throws core::FormatException for anything else. The first is driven by a table of named
 * ExplanationCase rows; the second by plain tests on number typing, member order and refused text.
 */
#include "protocol/messages/json_text.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mivor::proto {
namespace {

struct ExplanationCase {
    // Makes gtest print only the row's name in listings and failures, instead of a byte dump of
    // the row.
    friend void PrintTo(const ExplanationCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::string explanation;
    std::string expected;
};

// A zero or negative times leaves the loop unentered and returns an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

class BoundedExplanationTest : public testing::TestWithParam<ExplanationCase> {};

TEST_P(BoundedExplanationTest, KeepsAtMost200CodePointsOfValidUtf8) {
    EXPECT_EQ(boundedJsonExplanation(GetParam().explanation), GetParam().expected);
}

// One code point over the limit cuts to 200 plus the ellipsis. A trailing lone lead byte becomes a
// replacement character just like an invalid byte. With 199 one-byte characters, the first
// two-byte character is the 200th, so it is kept whole before the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Rows, BoundedExplanationTest,
    testing::Values(
        ExplanationCase{"short", "invalid literal", "invalid literal"},
        ExplanationCase{"exactly200", repeated("a", 200), repeated("a", 200)},
        ExplanationCase{"201Cut", repeated("a", 201), repeated("a", 200) + "\u2026"},
        // Four-byte characters count once each.
        ExplanationCase{"fourByteCharacters", repeated("\U0001F600", 250),
                        repeated("\U0001F600", 200) + "\u2026"},
        ExplanationCase{"invalidBytesBecomeReplacements", "a\xFF\xC3", "a\uFFFD\uFFFD"},
        // The cut never splits a character.
        ExplanationCase{"cutAfterAMultiByteCharacter", repeated("a", 199) + repeated("\xC3\xA9", 5),
                        repeated("a", 199) + "\xC3\xA9\u2026"}),
    [](const testing::TestParamInfo<ExplanationCase>& row) { return std::string(row.param.name); });

// A value with no fraction becomes an unsigned integer when it fits, however it is spelled: 1e3
// gives 1000, 2.50e1 gives 25, and even -0.0 is unsigned. One past the uint64 maximum, a true
// fraction, and a value below the int64 minimum stay floating point.
TEST(ParseJsonTextTest, WholeNumbersAreIntegersHoweverWritten) {
    const auto value = parseJsonText(
        R"([1e3,2.50e1,-0.0,18446744073709551615.0,18446744073709551616,0.5,-9223372036854775809])");
    EXPECT_TRUE(value[0].is_number_unsigned());
    EXPECT_EQ(value[0].get<std::uint64_t>(), 1000u);
    EXPECT_EQ(value[1].get<std::uint64_t>(), 25u);
    EXPECT_TRUE(value[2].is_number_unsigned());
    EXPECT_EQ(value[3].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_TRUE(value[4].is_number_float());
    EXPECT_EQ(value[4].get<double>(), 18446744073709551616.0);
    EXPECT_TRUE(value[5].is_number_float());
    EXPECT_TRUE(value[6].is_number_float());
}

// The repeated "b" takes its later value 2 but keeps its first position, and nested members stay
// in document order rather than being sorted.
TEST(ParseJsonTextTest, MembersKeepDocumentOrderAndARepeatedKeyItsFirstPlace) {
    const auto value = parseJsonText(R"({"b":1,"a":{"y":[true,null],"x":"s"},"b":2})");
    EXPECT_EQ(value.dump(), R"({"b":2,"a":{"y":[true,null],"x":"s"}})");
}

TEST(ParseJsonTextTest, TextThatIsNotOneValueIsRefused) {
    for (const char* text : {"", "{", "{} {}", "[1,]"}) {
        EXPECT_THROW(parseJsonText(text), core::FormatException) << text;
    }
}

}  // namespace
}  // namespace mivor::proto
