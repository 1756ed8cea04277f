#pragma once

// Dictionary article bodies laid out for a width: each line of the body (a
// source line) becomes one or more display lines (wrapped lines), broken at
// white space, with the line's indent repeated on its continuation lines;
// lines that hold a run of white space inside their content stay whole. A
// two-way map between source and wrapped lines is kept, grep highlights are
// moved from source columns onto wrapped-line columns, and the column count
// comes from the measured width of a sample of the body's own letters.
//
// Positions and lengths are UTF-16 code units (QString indices). White
// space is one code unit for which core::isBlank holds, or U+0085.
// Everything here is pure except computeMaxCols' default measurer (fonts:
// interface thread only).

#include "protocol/messages/dict.pb.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mivor::ui {

// One display line. On the first wrapped line of a source line, column c of
// `text` is column c of the source line (sourceStart and prefixLen are 0).
// On a continuation line the first prefixLen columns repeat the source
// line's indent, and column c >= prefixLen is source column
// sourceStart + c - prefixLen.
struct WrappedLine {
    QString text;
    int sourceStart = 0;
    int prefixLen = 0;

    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// The wrapped form of one body. Every source line has at least one wrapped
// line, so firstLineOfSource is strictly increasing; the wrapped lines of
// source line s run from firstLineOfSource[s] up to the next entry (or the
// end). An empty body has three empty lists.
struct WrappedArticle {
    std::vector<WrappedLine> lines;
    std::vector<int> firstLineOfSource;
    std::vector<int> sourceOfLine;

    // The wrapped lines of source line `s` as [begin, end) indices.
    int endOfSource(int s) const;

    friend bool operator==(const WrappedArticle&, const WrappedArticle&) = default;
};

// A highlighted stretch of a wrapped line's text, [start, end).
struct LineFragment {
    int start = 0;
    int end = 0;

    friend bool operator==(const LineFragment&, const LineFragment&) = default;
};

// True for the code units that wrapping and trimming treat as white space.
bool isArticleWhiteSpace(char16_t unit) noexcept;

// True when `text` holds nothing but such white space (also when empty).
bool isArticleBlank(const QString& text) noexcept;

// Wraps `body` at `columns` columns. The body is split at every "\n" only (a
// trailing one gives a last, empty source line; "\r" is an ordinary
// character). Runs in time linear in the body's length, however long a line
// without white space is.
WrappedArticle wrapArticleBody(const QString& body, int columns);

// The grep matches of `matchedLines` (source line numbers and source
// columns, end exclusive) as fragments of wrapped lines: wrapped-line index
// to its fragments, in the order of the matches, each clamped to the line's
// text and kept when not empty. Lines outside the article are skipped; a
// later matched line with the same number replaces the fragments of the
// earlier one. Source columns before a continuation line's own text land
// inside its repeated indent.
std::map<int, std::vector<LineFragment>> splitHighlightsToFragments(
    const WrappedArticle& article, const std::vector<dict::v1::GrepMatchedLine>& matchedLines);

// A seeded source of uniform indices: next(bound) is in [0, bound), bound > 0.
class IndexDraws {
public:
    virtual ~IndexDraws() = default;
    virtual std::int64_t next(std::int64_t bound) = 0;
};

// Makes the draws of one reference string from its seed.
using IndexDrawsFactory = std::function<std::unique_ptr<IndexDraws>(std::int64_t seed)>;

// The application's draws: SplitMix64 from the seed, bounded without bias
// by rejection. Fixed, so a body always gives the same reference string.
std::unique_ptr<IndexDraws> makeSplitMixDraws(std::int64_t seed);

// Exactly 40 characters sampled from the body's letters (general category
// L, one code unit each, surrogate halves never): the seed is the body's
// length folded with its first 16 code units (seed = (seed - 31) XOR unit,
// 64-bit), then at most 200 uniform draws of a position, stopping at 40
// letters; fewer letters repeat end to end; none (or an empty body) gives
// "M" 40 times.
QString buildReferenceString(const QString& body, const IndexDrawsFactory& draws = makeSplitMixDraws);

// Width of a text laid out on one unbounded line in a font.
using OneLineWidth = std::function<qreal(const QString& text, const QFont& font)>;

// measureText's one-line width.
qreal measureOneLineWidth(const QString& text, const QFont& font);

// The column count to wrap `body` at in `availableWidth` pixels: the width
// divided by the average character width of the body's reference string in
// `font`, floored and clamped to 20..200; 80 when the average is not
// positive.
int computeMaxCols(const QFont& font, const QString& body, qreal availableWidth,
                   const OneLineWidth& measure = measureOneLineWidth,
                   const IndexDrawsFactory& draws = makeSplitMixDraws);

}  // namespace mivor::ui
