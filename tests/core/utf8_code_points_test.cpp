// Where a text stops being well-formed UTF-8: the first byte of the first
// sequence Unicode's table of well-formed byte sequences does not allow.

#include "core/utf8_code_points.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::core {
namespace {

// One table row holds a name for test output, the bytes to scan, and the byte offset where the
// text first goes wrong. The offset is nullopt when the whole text is well-formed.
struct MalformedCase {
    const char* name;
    std::string text;
    std::optional<std::size_t> offset;
};

// Prints only the row name, so failures are reported by name instead of as raw, possibly
// unprintable bytes.
void PrintTo(const MalformedCase& row, std::ostream* out) {
    *out << row.name;
}

class FirstMalformedByteTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(FirstMalformedByteTest, PointsAtTheFirstBadSequence) {
    // The expected value is a byte index into the text, not a count of code points.
    EXPECT_EQ(firstMalformedUtf8Byte(GetParam().text), GetParam().offset);
    // When an offset is expected, requireValidUtf8 must throw a FormatException whose message
    // names the label it was given ("cue"). Otherwise it must not throw at all.
    if (GetParam().offset) {
        try {
            requireValidUtf8(GetParam().text, "cue");
            // Reached only if requireValidUtf8 returned normally for text the table marks as
            // malformed.
            ADD_FAILURE() << "accepted";
        } catch (const FormatException& failure) {
            EXPECT_STREQ(failure.what(), "FormatException: cue is not valid UTF-8");
        }
    } else {
        EXPECT_NO_THROW(requireValidUtf8(GetParam().text, "cue"));
    }
}

// Each row becomes its own test, named by the lambda at the end from the row name. Rows with an
// offset place it at the start of the first bad sequence, so a later bad sequence in the same text
// does not change the result.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstMalformedByteTest,
    testing::Values(MalformedCase{"Empty", "", std::nullopt},
                    MalformedCase{"Ascii", "plain text", std::nullopt},
                    // U+0000 is a character like any other.
                    MalformedCase{"Nul", std::string("a\0b", 3), std::nullopt},
                    MalformedCase{"TwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                  std::nullopt},
                    MalformedCase{"CombiningMark", "e\xCC\x81", std::nullopt},
                    MalformedCase{"LastScalarValue", "\xF4\x8F\xBF\xBF", std::nullopt},
                    MalformedCase{"ByteFF", "bad\xFF\xFE", 3},
                    MalformedCase{"StrayContinuation", "ab\x80", 2},
                    MalformedCase{"EncodedHighSurrogate", "x\xED\xA0\x80y", 1},
                    MalformedCase{"EncodedLowSurrogate", "\xED\xBF\xBF", 0},
                    MalformedCase{"OverlongTwoBytes", "a\xC0\xAF", 1},
                    MalformedCase{"OverlongThreeBytes", "\xE0\x80\xAF", 0},
                    MalformedCase{"OverlongFourBytes", "\xF0\x80\x80\xAF", 0},
                    MalformedCase{"AboveTheCodeSpace", "ok\xF4\x90\x80\x80", 2},
                    MalformedCase{"Truncated", "\xC3\xA9\xE2\x82", 2},
                    MalformedCase{"LeadWithoutContinuation",
                                  "\xC3"
                                  "a",
                                  0}),
    [](const testing::TestParamInfo<MalformedCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
