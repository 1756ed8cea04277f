// Article wrapping. A source line is broken greedily: the window beside the
// indent is filled up to its last white space; a word longer than the window
// stays whole up to the next white space; a line without any white space left
// is cut into pieces of the window's width. The next and previous white-space
// positions of a line are computed once before it is broken, so each break
// is found in constant time and a megabyte without white space wraps in
// linear time.

#include "ui/dictionary/article_wrap.h"

#include "core/white_space.h"
#include "ui/common/text_measure.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mivor::ui {
namespace {

constexpr int kReferenceLength = 40;
constexpr int kReferenceDraws = 200;
constexpr int kSeedUnits = 16;
constexpr int kMinColumns = 20;
constexpr int kMaxColumns = 200;
constexpr int kUnmeasurableColumns = 80;
// Wide enough that no reference string wraps.
constexpr qreal kUnboundedWidth = 1e6;

// Every unit of a body passes here several times: ASCII is answered
// inline, the rest by the full set.
inline bool isWs(QChar unit) noexcept {
    const char16_t code = unit.unicode();
    if (code < 0x80) {
        return code == u' ' || (code >= u'\t' && code <= u'\r');
    }
    return isArticleWhiteSpace(code);
}

void appendWhole(WrappedArticle& article, QStringView line) {
    article.lines.push_back(WrappedLine{line.toString(), 0, 0});
}

// True when the content [begin, end) holds two white-space units in a row.
bool hasWhiteSpaceRun(QStringView line, qsizetype begin, qsizetype end) {
    for (qsizetype k = begin; k + 1 < end; ++k) {
        if (isWs(line[k]) && isWs(line[k + 1])) {
            return true;
        }
    }
    return false;
}

// The next and previous white-space positions of the line being broken,
// kept between lines so their storage is allocated once per body.
struct WhiteSpaceIndex {
    // previous[p]: the last white space at or before p (-1 when none).
    std::vector<int> previous;
    // next[p]: the first white space at or after p (the length when none).
    std::vector<int> next;

    void build(QStringView line) {
        const auto length = static_cast<int>(line.size());
        previous.resize(static_cast<std::size_t>(length));
        next.resize(static_cast<std::size_t>(length) + 1);
        int last = -1;
        for (int p = 0; p < length; ++p) {
            if (isWs(line[p])) {
                last = p;
            }
            previous[static_cast<std::size_t>(p)] = last;
        }
        next[static_cast<std::size_t>(length)] = length;
        for (int p = length - 1; p >= 0; --p) {
            next[static_cast<std::size_t>(p)] = isWs(line[p]) ? p : next[static_cast<std::size_t>(p) + 1];
        }
    }
};

void wrapLine(WrappedArticle& article, QStringView line, int columns, WhiteSpaceIndex& spaces) {
    const auto length = static_cast<int>(line.size());
    if (columns <= 0 || length <= columns) {
        appendWhole(article, line);
        return;
    }
    int indent = 0;
    while (indent < length && isWs(line[indent])) {
        ++indent;
    }
    const int window = columns - indent;
    if (window <= 0) {
        appendWhole(article, line);
        return;
    }
    int contentEnd = length;
    while (contentEnd > indent && isWs(line[contentEnd - 1])) {
        --contentEnd;
    }
    if (hasWhiteSpaceRun(line, indent, contentEnd)) {
        appendWhole(article, line);
        return;
    }
    spaces.build(line);

    const QStringView indentText = line.left(indent);
    // The indent and the segment [start, end) without the trailing white
    // space of the two together: a segment of white space only leaves an
    // empty text.
    const auto emitLine = [&](int start, int end, bool first) {
        while (end > start && isWs(line[end - 1])) {
            --end;
        }
        QString text;
        if (end > start) {
            text.reserve(indent + end - start);
            text.append(indentText);
            text.append(line.mid(start, end - start));
        }
        article.lines.push_back(WrappedLine{std::move(text), first ? 0 : start, first ? 0 : indent});
    };
    int start = indent;
    bool first = true;
    while (start + window < length) {
        const int windowEnd = start + window;
        int segmentEnd = 0;
        int nextStart = 0;
        const int before = spaces.previous[static_cast<std::size_t>(windowEnd) - 1];
        if (before >= start) {
            segmentEnd = before;
            nextStart = before + 1;
        } else if (const int after = spaces.next[static_cast<std::size_t>(windowEnd)]; after < length) {
            segmentEnd = after;
            nextStart = after + 1;
        } else {
            segmentEnd = windowEnd;
            nextStart = windowEnd;
        }
        emitLine(start, segmentEnd, first);
        first = false;
        start = nextStart;
    }
    emitLine(start, length, first);
}

// 64-bit two's-complement arithmetic without signed overflow.
std::int64_t foldSeed(std::int64_t seed, char16_t unit) {
    const std::uint64_t shifted = static_cast<std::uint64_t>(seed) - 31U;
    return static_cast<std::int64_t>(shifted ^ static_cast<std::uint64_t>(unit));
}

class SplitMixDraws final : public IndexDraws {
public:
    explicit SplitMixDraws(std::int64_t seed) : m_state(static_cast<std::uint64_t>(seed)) {}

    std::int64_t next(std::int64_t bound) override {
        const auto range = static_cast<std::uint64_t>(bound);
        // The largest multiple of range that fits, so every index is equally
        // likely.
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
        std::uint64_t value = 0;
        do {
            value = step();
        } while (value >= limit);
        return static_cast<std::int64_t>(value % range);
    }

private:
    std::uint64_t step() {
        m_state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

    std::uint64_t m_state;
};

}  // namespace

bool isArticleWhiteSpace(char16_t unit) noexcept {
    return unit == u'\u0085' || core::isBlank(unit);
}

bool isArticleBlank(const QString& text) noexcept {
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return isArticleWhiteSpace(unit.unicode()); });
}

int WrappedArticle::endOfSource(int s) const {
    const auto next = static_cast<std::size_t>(s) + 1;
    return next < firstLineOfSource.size() ? firstLineOfSource[next] : static_cast<int>(lines.size());
}

WrappedArticle wrapArticleBody(const QString& body, int columns) {
    WrappedArticle article;
    if (body.isEmpty()) {
        return article;
    }
    const QStringView view(body);
    qsizetype lineStart = 0;
    int source = 0;
    WhiteSpaceIndex spaces;
    while (true) {
        const qsizetype lineEnd = body.indexOf(QLatin1Char('\n'), lineStart);
        const QStringView line = view.mid(lineStart, (lineEnd < 0 ? body.size() : lineEnd) - lineStart);
        article.firstLineOfSource.push_back(static_cast<int>(article.lines.size()));
        const std::size_t before = article.lines.size();
        wrapLine(article, line, columns, spaces);
        article.sourceOfLine.insert(article.sourceOfLine.end(), article.lines.size() - before, source);
        if (lineEnd < 0) {
            break;
        }
        lineStart = lineEnd + 1;
        ++source;
    }
    return article;
}

std::map<int, std::vector<LineFragment>> splitHighlightsToFragments(
    const WrappedArticle& article, const std::vector<dict::v1::GrepMatchedLine>& matchedLines) {
    std::map<int, std::vector<LineFragment>> fragments;
    const auto sourceCount = static_cast<std::int64_t>(article.firstLineOfSource.size());
    for (const dict::v1::GrepMatchedLine& matched : matchedLines) {
        // The service's numbers are unsigned 32-bit: held in 64 bits, a
        // number beyond the article is skipped rather than wrapped around.
        const std::int64_t source = matched.line_number();
        if (source < 0 || source >= sourceCount) {
            continue;
        }
        const int sourceLine = static_cast<int>(source);
        for (int j = article.firstLineOfSource[static_cast<std::size_t>(sourceLine)];
             j < article.endOfSource(sourceLine); ++j) {
            const WrappedLine& line = article.lines[static_cast<std::size_t>(j)];
            const std::int64_t shift = std::int64_t{line.prefixLen} - line.sourceStart;
            const auto length = static_cast<std::int64_t>(line.text.size());
            std::vector<LineFragment> retained;
            for (const dict::v1::GrepMatch& match : matched.grep_matches()) {
                const std::int64_t start = std::clamp<std::int64_t>(std::int64_t{match.start()} + shift, 0, length);
                const std::int64_t end = std::clamp<std::int64_t>(std::int64_t{match.end()} + shift, 0, length);
                if (start < end) {
                    retained.push_back(LineFragment{static_cast<int>(start), static_cast<int>(end)});
                }
            }
            if (!retained.empty()) {
                fragments[j] = std::move(retained);
            }
        }
    }
    return fragments;
}

std::unique_ptr<IndexDraws> makeSplitMixDraws(std::int64_t seed) {
    return std::make_unique<SplitMixDraws>(seed);
}

QString buildReferenceString(const QString& body, const IndexDrawsFactory& draws) {
    const QString fallback(kReferenceLength, QLatin1Char('M'));
    if (body.isEmpty()) {
        return fallback;
    }
    auto seed = static_cast<std::int64_t>(body.size());
    for (qsizetype k = 0; k < std::min<qsizetype>(body.size(), kSeedUnits); ++k) {
        seed = foldSeed(seed, body[k].unicode());
    }
    const std::unique_ptr<IndexDraws> source = draws(seed);
    QString letters;
    for (int draw = 0; draw < kReferenceDraws && letters.size() < kReferenceLength; ++draw) {
        const QChar unit = body[static_cast<qsizetype>(source->next(body.size()))];
        // One code unit's category: a surrogate half is never a letter.
        if (unit.isLetter()) {
            letters.append(unit);
        }
    }
    if (letters.isEmpty()) {
        return fallback;
    }
    QString result;
    while (result.size() < kReferenceLength) {
        result.append(letters);
    }
    result.truncate(kReferenceLength);
    return result;
}

qreal measureOneLineWidth(const QString& text, const QFont& font) {
    return measureText(text, font, kUnboundedWidth).oneLineWidth;
}

int computeMaxCols(const QFont& font, const QString& body, qreal availableWidth, const OneLineWidth& measure,
                   const IndexDrawsFactory& draws) {
    const qreal average = measure(buildReferenceString(body, draws), font) / kReferenceLength;
    if (!(average > 0)) {
        return kUnmeasurableColumns;
    }
    const double columns = std::floor(availableWidth / average);
    return static_cast<int>(std::clamp(columns, double{kMinColumns}, double{kMaxColumns}));
}

}  // namespace mivor::ui
