/*
 * Table-driven tests for parseBulkInput: each row gives raw text and the result it expects. The
 * result has two parts: the (content, cue) phrases, in order with repeats dropped, and the
 * overlong groups, which are blocks of more than two lines kept as typed.
 */
#include "ui/add_phrase/bulk_input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using Phrases = std::vector<app::BulkPhrase>;
using Groups = std::vector<std::vector<std::string>>;

// name labels the row both in test names and in failure output; overlong lists each group's lines
// in input order.
struct ParseCase {
    const char* name;
    std::string text;
    Phrases phrases;
    Groups overlong;
    friend void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }
};

class BulkInputParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(BulkInputParserTest, SplitsBlocksNormalisesAndDropsRepeats) {
    const ParseCase& given = GetParam();
    const BulkParseResult result = parseBulkInput(given.text);
    // Both outputs are checked. For example, "a\nb\n\nc" gives {a,b} and {c,""}, because a
    // one-line block gets an empty cue.
    EXPECT_EQ(result.phrases, given.phrases);
    EXPECT_EQ(result.overlongGroups, given.overlong);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BulkInputParserTest,
    testing::Values(
        ParseCase{"TwoBlocks", "a\nb\n\nc", {{"a", "b"}, {"c", ""}}, {}},
        ParseCase{"ThreeLinesAreOverlong", "a\nb\nc", {}, {{"a", "b", "c"}}},
        ParseCase{"ExtraBlankLinesBelongToTheSeparator", "a\n\n\n\nb", {{"a", ""}, {"b", ""}}, {}},
        ParseCase{"ATabLineDoesNotSeparate", "a\n\t\nb", {{"a", "b"}}, {}},
        ParseCase{"SpacesAndTabsDoNotSeparate", "a\n \t \nb", {{"a", "b"}}, {}},
        ParseCase{"SpacesAroundTheSeparator", "a  \n  \n  b", {{"a", ""}, {"b", ""}}, {}},
        ParseCase{"CarriageReturnsAreDropped", "a\r\nb\r\n\r\nc\r\n", {{"a", "b"}, {"c", ""}}, {}},
        ParseCase{"EqualPairsCountOnce", "a\nb\n\na\nb", {{"a", "b"}}, {}},
        ParseCase{"APairDiffersFromItsContentAlone", "a\n\na\nb", {{"a", ""}, {"a", "b"}}, {}},
        ParseCase{"CaseMatters", "a\n\nA", {{"a", ""}, {"A", ""}}, {}},
        ParseCase{"TrimmedWithInnerRunsMadeOneSpace", "  x   y\t z  \n  cue  ", {{"x y z", "cue"}}, {}},
        ParseCase{"NextLineCountsAsWhiteSpace", "a\xC2\x85" "b\n\xC2\xA0" "c\xEF\xBB\xBF", {{"a b", "c"}}, {}},
        ParseCase{"OnlyWhiteSpaceGivesNothing", "  \n\t\n \n", {}, {}},
        ParseCase{"OverlongLinesStayAsTyped", " a \nb\n\tc \n\nd", {{"d", ""}}, {{" a ", "b", "\tc"}}},
        ParseCase{"OverlongAndPhrasesKeepTheirOrder", "a\nb\nc\n\nd\ne\nf\n\ng",
                  {{"g", ""}}, {{"a", "b", "c"}, {"d", "e", "f"}}}),
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
