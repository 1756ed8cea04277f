/*
 * Tests how an article body is split into source lines at line feeds and each source line is
 * wrapped to a column count, how grep matches on source lines are mapped onto columns of the
 * wrapped lines, and how the reference string and column count are worked out. wrapArticleBody
 * returns the wrapped lines together with two index tables, firstLineOfSource and sourceOfLine.
 * splitHighlightsToFragments reads those tables. buildReferenceString takes a factory that turns a
 * seed into IndexDraws, so the tests can script the draws or record the seed. computeMaxCols takes
 * a width measurer, so the tests can fix the measured width.
 */
#include "ui/dictionary/article_wrap.h"

#include "../common/qt_printers.h"

#include <gtest/gtest.h>

#include <QFont>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {

// Lets gtest print a WrappedLine in failure output as (text, sourceStart, prefixLen). It sits in
// the type's namespace so argument-dependent lookup finds it.
void PrintTo(const WrappedLine& line, std::ostream* out) {
    *out << "(\"" << line.text.toStdString() << "\", " << line.sourceStart << ", " << line.prefixLen << ")";
}

void PrintTo(const LineFragment& fragment, std::ostream* out) {
    *out << "(" << fragment.start << ", " << fragment.end << ")";
}

namespace {

using Lines = std::vector<WrappedLine>;

// The defaults describe a line that starts its source line and carries no repeated indent.
WrappedLine line(const char16_t* text, int sourceStart = 0, int prefixLen = 0) {
    return WrappedLine{QString::fromUtf16(text), sourceStart, prefixLen};
}

// Each row holds one source line: body has no line feed, and expected lists every wrapped line it
// must give at the given column count.
struct WrapRow {
    const char* name;
    std::u16string body;
    int columns;
    Lines expected;
    friend void PrintTo(const WrapRow& row, std::ostream* os) { *os << row.name; }
};

class WrapLineTest : public testing::TestWithParam<WrapRow> {};

TEST_P(WrapLineTest, BreaksAtWhiteSpaceRepeatingTheIndent) {
    const WrapRow& row = GetParam();
    const WrappedArticle wrapped = wrapArticleBody(QString::fromStdU16String(row.body), row.columns);
    EXPECT_EQ(wrapped.lines, row.expected);
    EXPECT_EQ(wrapped.firstLineOfSource, std::vector<int>{0});
    EXPECT_EQ(wrapped.sourceOfLine, std::vector<int>(row.expected.size(), 0));
}

// Thirty letters is three times the ten columns, yet the row expects the word kept whole because a
// space follows it.
const std::u16string kThirtyLetters(30, u'w');

// In IndentRepeats, "    see also:" is 13 units, more than 10, so the line breaks at the space at
// offset 7 and drops it. "also:" starts at source offset 8 behind the repeated 4-space indent
// (prefixLen 4), and "word" starts at offset 14. In UnbrokenRunIsCut, a run with no white space at
// all is cut every 10 units, at offsets 0, 10 and 20.
INSTANTIATE_TEST_SUITE_P(
    Rows, WrapLineTest,
    testing::Values(
        WrapRow{"IndentRepeats", u"    see also: word", 10,
                {line(u"    see"), line(u"    also:", 8, 4), line(u"    word", 14, 4)}},
        WrapRow{"ShortLineKeepsTrailingSpace", u"abc   ", 10, {line(u"abc   ")}},
        WrapRow{"DoubleSpaceStaysWhole", u"aaaa bbbb  cccc dddd eeee", 10, {line(u"aaaa bbbb  cccc dddd eeee")}},
        WrapRow{"IndentAtLeastColumnsStaysWhole", u"          aaaa bbbb cccc", 10,
                {line(u"          aaaa bbbb cccc")}},
        WrapRow{"ZeroColumnsStaysWhole", u"aaaa bbbb cccc", 0, {line(u"aaaa bbbb cccc")}},
        WrapRow{"LongWordStaysWholeUpToItsSpace", kThirtyLetters + u" x", 10,
                {WrappedLine{QString::fromStdU16String(kThirtyLetters), 0, 0}, line(u"x", 31, 0)}},
        WrapRow{"UnbrokenRunIsCut", std::u16string(25, u'q'), 10,
                {WrappedLine{QString(10, QLatin1Char('q')), 0, 0}, WrappedLine{QString(10, QLatin1Char('q')), 10, 0},
                 WrappedLine{QString(5, QLatin1Char('q')), 20, 0}}},
        WrapRow{"TrailingSpacesGiveAnEmptyLastLine", u"aaa bbb   ", 8, {line(u"aaa bbb"), line(u"", 8, 0)}},
        // U+0085 is white space here though core's blank set leaves it out.
        WrapRow{"NextLineIsWhiteSpace", u"aaaa\u0085bbbb\u0085cccc", 10,
                {line(u"aaaa\u0085bbbb"), line(u"cccc", 10, 0)}},
        WrapRow{"NextLineRunStaysWhole", u"aaaa\u0085 bbbb cccc", 10, {line(u"aaaa\u0085 bbbb cccc")}}),
    [](const testing::TestParamInfo<WrapRow>& row) { return std::string(row.param.name); });

// Only '\n' splits source lines, so "a\r" keeps its carriage return. Each sourceStart counts
// within its own source line: "dddd" is at 10 in "bbbb cccc dddd". endOfSource(k) is the first
// wrapped line of source k+1, or the total line count for the last source, as with 5 for source 3.
TEST(ArticleWrapTest, SourceLinesSplitAtLineFeedsOnly) {
    EXPECT_EQ(wrapArticleBody(QString(), 10), WrappedArticle{});

    const WrappedArticle twoLines = wrapArticleBody(QStringLiteral("x\n"), 10);
    EXPECT_EQ(twoLines.lines, (Lines{line(u"x"), line(u"")}));
    EXPECT_EQ(twoLines.firstLineOfSource, (std::vector<int>{0, 1}));
    EXPECT_EQ(twoLines.sourceOfLine, (std::vector<int>{0, 1}));

    const WrappedArticle mixed = wrapArticleBody(QStringLiteral("a\r\nbbbb cccc dddd\n\nz"), 10);
    EXPECT_EQ(mixed.lines, (Lines{line(u"a\r"), line(u"bbbb cccc"), line(u"dddd", 10, 0), line(u""), line(u"z")}));
    EXPECT_EQ(mixed.firstLineOfSource, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(mixed.sourceOfLine, (std::vector<int>{0, 1, 1, 2, 3}));
    EXPECT_EQ(mixed.endOfSource(1), 3);
    EXPECT_EQ(mixed.endOfSource(3), 5);
}

TEST(ArticleWrapTest, AMegabyteWithoutWhiteSpaceIsCutIntoWindows) {
    const QString body(1 << 20, QLatin1Char('k'));
    const WrappedArticle wrapped = wrapArticleBody(QStringLiteral("  ") + body, 22);
    ASSERT_EQ(wrapped.lines.size(), static_cast<std::size_t>((1 << 20) / 20 + 1));
    EXPECT_EQ(wrapped.lines[1].sourceStart, 22);
    EXPECT_EQ(wrapped.lines[1].text, QStringLiteral("  ") + QString(20, QLatin1Char('k')));
    EXPECT_EQ(wrapped.lines.back().text.size(), 2 + (1 << 20) % 20);
}

// --- Highlights ------------------------------------------------------------------

dict::v1::GrepMatchedLine matchedLine(std::uint32_t number, std::vector<std::pair<std::uint32_t, std::uint32_t>> matches) {
    // Builds a grep result for one source line, with one [start, end) match per pair, in the given
    // order.
    dict::v1::GrepMatchedLine result;
    result.set_line_number(number);
    for (const auto& [start, end] : matches) {
        auto* match = result.add_grep_matches();
        match->set_start(start);
        match->set_end(end);
    }
    return result;
}

using Fragments = std::map<int, std::vector<LineFragment>>;

TEST(ArticleHighlightTest, MatchesMoveOntoWrappedColumnsAndIntoTheRepeatedIndent) {
    // Source line 1 wraps into lines 1 to 3 as in the indent row above.
    const WrappedArticle wrapped = wrapArticleBody(QStringLiteral("head\n    see also: word"), 10);
    ASSERT_EQ(wrapped.lines.size(), 4u);

    // The space dropped at the first break: nothing on line 1, the indent
    // of line 2.
    EXPECT_EQ(splitHighlightsToFragments(wrapped, {matchedLine(1, {{7, 8}})}), (Fragments{{2, {{3, 4}}}}));
    // "see also" spans the break: its end lands on line 2 and, through the
    // repeated indent, "also:" reaches into line 3's indent too.
    EXPECT_EQ(splitHighlightsToFragments(wrapped, {matchedLine(1, {{8, 13}, {4, 10}})}),
              (Fragments{{1, {{4, 7}}}, {2, {{4, 9}, {0, 6}}}, {3, {{0, 3}}}}));
    // Outside the article, including the largest unsigned number.
    EXPECT_EQ(splitHighlightsToFragments(wrapped, {matchedLine(2, {{0, 4}}), matchedLine(4294967295U, {{0, 4}})}),
              Fragments{});
    // A later line with the same number replaces the fragments it yields.
    EXPECT_EQ(splitHighlightsToFragments(wrapped, {matchedLine(0, {{0, 1}}), matchedLine(0, {{1, 3}})}),
              (Fragments{{0, {{1, 3}}}}));
}

// --- Reference string and column count ---------------------------------------------

// Draws a fixed cycle of indices.
class ScriptedDraws : public IndexDraws {
public:
    // Indices are returned in order and start again from the first after the last.
    explicit ScriptedDraws(std::vector<std::int64_t> indices) : m_indices(std::move(indices)) {}

    // Each scripted index is reduced modulo the bound the caller asks for.
    std::int64_t next(std::int64_t bound) override {
        const std::int64_t index = m_indices[m_next++ % m_indices.size()];
        return index % bound;
    }

private:
    std::vector<std::int64_t> m_indices;
    std::size_t m_next = 0;
};

// A body with no letter gives forty capital Ms in place of drawn letters.
TEST(ArticleReferenceTest, BodiesWithoutLettersMeasureCapitalM) {
    const QString m40(40, QLatin1Char('M'));
    EXPECT_EQ(buildReferenceString(QString()), m40);
    EXPECT_EQ(buildReferenceString(QStringLiteral("12 !!")), m40);
    // Surrogate halves are never letters, though the pair is one.
    EXPECT_EQ(buildReferenceString(QString::fromUtf16(u"\U00010400\U00010400")), m40);
}

// The bound asked for is the body length, 5. Positions 4, 1, 0, 2 and 3 give 'c', ' ', 'a', 'b'
// and '.', so every five draws add "cab". Thirteen cycles plus one 'c' make the forty letters.
TEST(ArticleReferenceTest, FortyLettersAreTakenInDrawingOrderFromTheSeededDraws) {
    std::int64_t seenSeed = 0;
    std::int64_t seenBound = 0;
    // "c", " ", "a", "b", ".": three letters every five draws, and the same
    // position counts again when drawn again.
    const QString reference = buildReferenceString(QStringLiteral("a b.c"), [&](std::int64_t seed) {
        seenSeed = seed;
        struct Recording final : IndexDraws {
            std::int64_t* bound;
            ScriptedDraws inner{{4, 1, 0, 2, 3}};
            explicit Recording(std::int64_t* seen) : bound(seen) {}
            std::int64_t next(std::int64_t limit) override {
                *bound = limit;
                return inner.next(limit);
            }
        };
        return std::make_unique<Recording>(&seenBound);
    });
    EXPECT_EQ(reference, QStringLiteral("cabcabcabcabcabcabcabcabcabcabcabcabcabc"));
    EXPECT_EQ(seenBound, 5);

    // seed = 5 (the length), then (seed - 31) ^ unit for each unit.
    std::int64_t expected = 5;
    for (const char16_t unit : std::u16string(u"a b.c")) {
        expected = (expected - 31) ^ unit;
    }
    EXPECT_EQ(seenSeed, expected);
}

// The first two bodies share their length and their first 16 units, so their seeds match. The
// third also shares those 16 units but is one unit longer, and because the seed starts from the
// length, its seed differs.
TEST(ArticleReferenceTest, OnlyTheFirstSixteenUnitsFoldIntoTheSeed) {
    std::vector<std::int64_t> seeds;
    const auto record = [&seeds](std::int64_t seed) {
        seeds.push_back(seed);
        return makeSplitMixDraws(seed);
    };
    buildReferenceString(QStringLiteral("abcdefghijklmnopXY"), record);
    buildReferenceString(QStringLiteral("abcdefghijklmnopZW"), record);
    buildReferenceString(QStringLiteral("abcdefghijklmnopZWV"), record);
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
}

// Of the 200 scripted indices, only the first three land on letters. The result repeats those
// three letters in drawing order until it has forty.
TEST(ArticleReferenceTest, ThreeLettersInTwoHundredDrawsCycleToForty) {
    // Two draws of letters a, b, c, then only non-letters.
    std::vector<std::int64_t> indices = {0, 2, 4};
    indices.resize(200, 1);
    const QString reference = buildReferenceString(QStringLiteral("a b.c"), [&indices](std::int64_t) {
        return std::make_unique<ScriptedDraws>(indices);
    });
    EXPECT_EQ(reference, QStringLiteral("abcabcabcabcabcabcabcabcabcabcabcabcabca"));
}

// With the default draws the result is deterministic, and the exact string guards it against any
// change to the seeding or to the drawing.
TEST(ArticleReferenceTest, TheApplicationsDrawsArePinned) {
    const QString body = QStringLiteral("Haus, das; -es, Häuser: Gebäude, in dem Menschen wohnen");
    const QString reference = buildReferenceString(body);
    EXPECT_EQ(reference, buildReferenceString(body));
    EXPECT_EQ(reference.size(), 40);
    EXPECT_EQ(reference.toStdString(), "edeeMHhdeHnäswsGuosammrHurnäecsHnneesiäG");
}

// The measured width of the forty-character reference gives a per-character width. The column
// count is the floor of the available width divided by it, kept between 20 and 200. For example,
// 555 / 10 = 55.5 gives 55, while 50 px is raised to 20 and 100000 px is lowered to 200.
TEST(ArticleReferenceTest, ColumnCountDividesTheWidthByTheAverageCharacter) {
    const QFont font;
    const QString body = QStringLiteral("Haus");
    const auto fixed = [](qreal width) { return [width](const QString&, const QFont&) { return width; }; };
    EXPECT_EQ(computeMaxCols(font, body, 800, fixed(0)), 80);
    // 400 px for 40 characters: 10 px each.
    EXPECT_EQ(computeMaxCols(font, body, 50, fixed(400)), 20);
    EXPECT_EQ(computeMaxCols(font, body, 555, fixed(400)), 55);
    EXPECT_EQ(computeMaxCols(font, body, 100000, fixed(400)), 200);
    // The real measurer gives a positive width, the same for the same body.
    const int measured = computeMaxCols(font, body, 640);
    EXPECT_GE(measured, 20);
    EXPECT_LE(measured, 200);
    EXPECT_EQ(computeMaxCols(font, body, 640), measured);
}

}  // namespace
}  // namespace mivor::ui
