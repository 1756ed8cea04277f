/*
 * Checks joinSelectionPieces, which turns screen rectangles that carry text into one string, and
 * withTrailingNewline. The rows show the join rules. Pieces are ordered top to bottom and then
 * left to right, whatever order they are given in. Pieces on one line are joined by a space and
 * separate lines by a line feed, unless the piece before already ends in whitespace or the next
 * starts with it. Inline joining drops every separator, and no pieces gives no string at all.
 */
#include "ui/common/selection_join.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// One join case: its name doubles as the generated test name, so each must be unique and made of
// letters and digits.
struct JoinRow {
    const char* name;
    std::vector<SelectionPiece> pieces;
    bool inlineJoin;
    std::optional<QString> expected;
    // Lets gtest print a failing row by its name rather than as raw bytes.
    friend void PrintTo(const JoinRow& row, std::ostream* os) { *os << row.name; }
};

class SelectionJoinTest : public testing::TestWithParam<JoinRow> {};

TEST_P(SelectionJoinTest, JoinsPiecesByTheirPlacesOnTheScreen) {
    EXPECT_EQ(joinSelectionPieces(GetParam().pieces, GetParam().inlineJoin), GetParam().expected);
}

// Builds a piece from a rectangle (left, top, width, height) and UTF-8 text.
SelectionPiece piece(double left, double top, double width, double height, const char* text) {
    return {QRectF(left, top, width, height), QString::fromUtf8(text)};
}

// The line rule traced on TallPieceExtendsLine: A spans y 0 to 100, so B's centre at 10 and C's
// centre at 50 both lie above that running bottom, and all three share one line, giving "A B C".
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionJoinTest,
    testing::Values(
        JoinRow{"NoPieces", {}, false, std::nullopt},
        JoinRow{"SideBySide", {piece(100, 0, 50, 20, "B"), piece(0, 0, 50, 20, "A")}, false, QStringLiteral("A B")},
        JoinRow{"LeftEndsWithSpace", {piece(0, 0, 50, 20, "A "), piece(60, 0, 50, 20, "B")}, false,
                QStringLiteral("A B")},
        JoinRow{"RightStartsWithTab", {piece(0, 0, 50, 20, "A"), piece(60, 0, 50, 20, "\tB")}, false,
                QStringLiteral("A\tB")},
        JoinRow{"Stacked", {piece(0, 30, 50, 20, "B"), piece(0, 0, 50, 20, "A")}, false, QStringLiteral("A\nB")},
        JoinRow{"UpperEndsWithNewline", {piece(0, 0, 50, 20, "A\n"), piece(0, 30, 50, 20, "B")}, false,
                QStringLiteral("A\nB")},
        // B's centre (y = 15) lies above A's bottom (20): the same line.
        JoinRow{"OverlappingHeightsOneLine", {piece(0, 0, 50, 20, "A"), piece(60, 5, 50, 20, "B")}, false,
                QStringLiteral("A B")},
        // Centre exactly at the running bottom starts a new line.
        JoinRow{"CentreAtBottomNewLine", {piece(0, 0, 50, 20, "A"), piece(60, 10, 50, 20, "B")}, false,
                QStringLiteral("A\nB")},
        // A tall piece keeps the line open for a shorter one further down.
        JoinRow{"TallPieceExtendsLine",
                {piece(0, 0, 50, 100, "A"), piece(60, 0, 50, 20, "B"), piece(60, 40, 50, 20, "C")}, false,
                QStringLiteral("A B C")},
        JoinRow{"InlineSideBySide", {piece(60, 0, 50, 20, "B"), piece(0, 0, 50, 20, "A")}, true, QStringLiteral("AB")},
        JoinRow{"InlineStacked", {piece(0, 0, 50, 20, "A"), piece(0, 30, 50, 20, "B")}, true, QStringLiteral("AB")},
        JoinRow{"TwoLinesOfTwo",
                {piece(0, 0, 50, 20, "a"), piece(60, 0, 50, 20, "b"), piece(0, 30, 50, 20, "c"),
                 piece(60, 30, 50, 20, "d")},
                false, QStringLiteral("a b\nc d")}),
    [](const testing::TestParamInfo<JoinRow>& row) { return std::string(row.param.name); });

// One trailing-newline case: `reach` is how far the selection gets into the block and `length` is
// the block's length.
struct TrailingRow {
    const char* name;
    QString text;
    bool trailingNewline;
    std::optional<int> reach;
    int length;
    QString expected;
    friend void PrintTo(const TrailingRow& row, std::ostream* os) { *os << row.name; }
};

class TrailingNewlineTest : public testing::TestWithParam<TrailingRow> {};

// Per the rows, a line feed is added only when it is asked for, reach equals a nonzero length and
// the text does not already end in one: "firs" at 4 of 5 stays as it is, and an empty block (0 of
// 0) gets nothing.
TEST_P(TrailingNewlineTest, AddsALineFeedOnlyWhenTheSelectionReachesTheBlockEnd) {
    const TrailingRow& row = GetParam();
    EXPECT_EQ(withTrailingNewline(row.text, row.trailingNewline, row.reach, row.length), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrailingNewlineTest,
    testing::Values(TrailingRow{"OnReachingEnd", QStringLiteral("first"), true, 5, 5, QStringLiteral("first\n")},
                    TrailingRow{"Off", QStringLiteral("first"), false, 5, 5, QStringLiteral("first")},
                    TrailingRow{"Partial", QStringLiteral("firs"), true, 4, 5, QStringLiteral("firs")},
                    TrailingRow{"AlreadyEndsWithNewline", QStringLiteral("a\n"), true, 2, 2, QStringLiteral("a\n")},
                    TrailingRow{"EmptyBlock", QStringLiteral("x"), true, 0, 0, QStringLiteral("x")}),
    [](const testing::TestParamInfo<TrailingRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
