/*
 * Tests the white-space helpers: the character set isBlank accepts, normalizeWhiteSpace,
 * normalizeSearchQuery and trimWhiteSpace. The tables show how each function treats U+0085 (next
 * line) differently. They also show that bytes which are not valid UTF-8 pass through unchanged.
 */
#include "core/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace mivor::core {
namespace {

TEST(WhiteSpaceTest, BlankIsTheEcmaScriptWhiteSpaceSet) {
    for (const char32_t blank : {U'\t', U'\v', U'\r', U' ', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028',
                                 U'\u2029', U'\u202F', U'\u205F', U'\u3000', U'\uFEFF'}) {
        // The cast makes a failure print the code point as a number rather than as a character.
        EXPECT_TRUE(isBlank(blank)) << static_cast<unsigned>(blank);
    }
    // Next line, the Mongolian vowel separator (white space in old Unicode),
    // zero-width space and word joiner are not blank.
    for (const char32_t other : {U'\u0085', U'\u180E', U'\u200B', U'\u2060', U'\u001C', U'a'}) {
        EXPECT_FALSE(isBlank(other)) << static_cast<unsigned>(other);
    }
}

struct NormalizeCase {
    const char* name;
    std::string input;
    std::string expected;
    friend void PrintTo(const NormalizeCase& row, std::ostream* os) { *os << row.name; }
};

class NormalizeWhiteSpaceTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeWhiteSpaceTest, TrimsAndCollapsesRuns) {
    EXPECT_EQ(normalizeWhiteSpace(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWhiteSpaceTest,
    testing::Values(
        NormalizeCase{"UnicodeBlanksAtEndsAndInside", "\u00A0two\t\nwords\u3000", "two words"},
        NormalizeCase{"LongRunOfMixedBlanks", "a \u2003\uFEFF\u205F\r b", "a b"},
        NormalizeCase{"OnlyWhiteSpace", " \t\u2028\u0085 ", ""},
        NormalizeCase{"Empty", "", ""},
        NormalizeCase{"NextLineKeptInsideRemovedAtEnds", "\u0085a\u0085b\u0085", "a\u0085b"},
        NormalizeCase{"NextLineDoesNotJoinARun", "a \u0085 b", "a \u0085 b"},
        NormalizeCase{"InvalidBytesKept", " \xFF  \xC3 ", "\xFF \xC3"},
        NormalizeCase{"AlreadyNormal", "New York", "New York"}),
    [](const testing::TestParamInfo<NormalizeCase>& row) { return std::string(row.param.name); });

struct QueryCase {
    const char* name;
    std::string input;
    std::string normalized;
    std::string trimmed;
    friend void PrintTo(const QueryCase& row, std::ostream* os) { *os << row.name; }
};

class SearchQueryWhiteSpaceTest : public testing::TestWithParam<QueryCase> {};

TEST_P(SearchQueryWhiteSpaceTest, NormalizesAndTrims) {
    // Unlike normalizeWhiteSpace, this treats an inner U+0085 as a blank, so it becomes a space or
    // merges into the run around it.
    EXPECT_EQ(normalizeSearchQuery(GetParam().input), GetParam().normalized);
    // Removes blanks and U+0085 from the ends only and leaves inner runs exactly as written.
    EXPECT_EQ(trimWhiteSpace(GetParam().input), GetParam().trimmed);
}

// Every row has expected results for both functions. The InvalidBytesKept row shows both keep a
// stray byte such as \xFF as ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchQueryWhiteSpaceTest,
    testing::Values(
        QueryCase{"InnerNextLineIsASpace", "a\u0085b", "a b", "a\u0085b"},
        QueryCase{"NextLineJoinsARun", " a \u0085\t b\u0085", "a b", "a \u0085\t b"},
        QueryCase{"TrimKeepsInnerRuns", "\u3000a  b\n", "a b", "a  b"},
        QueryCase{"OnlyWhiteSpace", "\u0085 \u00A0", "", ""},
        QueryCase{"InvalidBytesKept", " \xFF\u0085x ", "\xFF x", "\xFF\u0085x"}),
    [](const testing::TestParamInfo<QueryCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
