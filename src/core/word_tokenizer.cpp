#include "core/word_tokenizer.h"

// Word spans are found by classifying code points with ICU property look-ups
// rather than with a regular expression: PCRE2 does not know the property
// names Mark, Decimal_Number and Connector_Punctuation. Spans and analysis
// work on indices into the decoded code points; offsets seen by callers are
// UTF-16 code units, and every output text is a slice of the input's bytes
// (only look-up keys are rebuilt, from the code points).

#include "core/utf8_code_points.h"
#include "core/white_space.h"

#include <unicode/uchar.h>

#include <ostream>
#include <unordered_set>

namespace mivor::core {
namespace {

constexpr char32_t kHyphenMinus = U'-';

UCharCategory categoryOf(char32_t c) {
    return static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
}

// Any of the Unicode punctuation categories (Pc, Pd, Ps, Pe, Pi, Pf, Po).
bool isPunctuation(char32_t c) {
    switch (categoryOf(c)) {
        case U_CONNECTOR_PUNCTUATION:
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

// Armenian and Hebrew punctuation that occurs inside words, and the Syriac
// abbreviation mark.
bool isExtraWordCharacter(char32_t c) {
    return (c >= U'\u055A' && c <= U'\u055C') || c == U'\u055E' || c == U'\u058A' || c == U'\u05F3' ||
           c == U'\u070F';
}

bool isWordCharacter(char32_t c) {
    if (c == kHyphenMinus || isExtraWordCharacter(c)) return true;
    switch (categoryOf(c)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        default:
            break;
    }
    const auto code = static_cast<UChar32>(c);
    return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_hasBinaryProperty(code, UCHAR_JOIN_CONTROL);
}

// May stand beside a hyphen that is kept in a look-up key.
bool canJoinAcrossHyphen(char32_t c) { return c != kHyphenMinus && !isBlank(c) && !isPunctuation(c); }

// A phrase and its code points.
class DecodedText {
public:
    explicit DecodedText(std::string_view text) : m_text(text), m_points(decodeUtf8(text)) {}

    std::size_t size() const { return m_points.size(); }
    char32_t at(std::size_t index) const { return m_points[index].value; }

    // The input's bytes of the code points [from, to).
    std::string_view slice(std::size_t from, std::size_t to) const {
        const std::size_t begin = byteOffset(from);
        return m_text.substr(begin, byteOffset(to) - begin);
    }

    // The code point holding the given UTF-16 code unit, if the text is that long.
    std::optional<std::size_t> indexAtUtf16(std::int64_t offset) const {
        if (offset < 0) return std::nullopt;
        std::int64_t unit = 0;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            unit += static_cast<std::int64_t>(m_points[i].utf16Length());
            if (offset < unit) return i;
        }
        return std::nullopt;
    }

private:
    std::size_t byteOffset(std::size_t index) const {
        return index < m_points.size() ? m_points[index].byteOffset : m_text.size();
    }

    std::string_view m_text;
    std::vector<Utf8CodePoint> m_points;
};

// Code-point indices [first, last) of a maximal run of word characters.
struct Span {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct SpanAnalysis {
    std::string_view leading;
    std::string_view displayText;  // empty when the span has no core character
    std::string_view trailing;
    std::string lookupKey;
};

std::vector<Span> wordSpans(const DecodedText& text) {
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordCharacter(text.at(i))) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < text.size() && isWordCharacter(text.at(i))) ++i;
        spans.push_back({first, i});
    }
    return spans;
}

SpanAnalysis analyzeSpan(const DecodedText& text, Span span) {
    SpanAnalysis result;
    std::optional<std::size_t> firstCore;
    std::size_t lastCore = 0;
    for (std::size_t i = span.first; i < span.last; ++i) {
        const char32_t c = text.at(i);
        if (c == kHyphenMinus) {
            if (i > span.first && i + 1 < span.last && canJoinAcrossHyphen(text.at(i - 1)) &&
                canJoinAcrossHyphen(text.at(i + 1))) {
                result.lookupKey.push_back('-');
            }
            continue;
        }
        if (isPunctuation(c)) continue;
        appendUtf8(result.lookupKey, c);
        if (!firstCore) firstCore = i;
        lastCore = i;
    }
    if (!firstCore) {
        result.leading = text.slice(span.first, span.last);
        return result;
    }
    result.leading = text.slice(span.first, *firstCore);
    result.displayText = text.slice(*firstCore, lastCore + 1);
    result.trailing = text.slice(lastCore + 1, span.last);
    return result;
}

}  // namespace

std::string WordToken::toString() const {
    return "WordToken(displayText: " + displayText + ", lookupKey: " + lookupKey + ")";
}

std::string GapToken::toString() const { return "GapToken(text: " + text + ")"; }

std::string toString(const DisplayToken& token) {
    return std::visit([](const auto& alternative) { return alternative.toString(); }, token);
}

std::ostream& operator<<(std::ostream& out, const WordToken& token) { return out << token.toString(); }

std::ostream& operator<<(std::ostream& out, const GapToken& token) { return out << token.toString(); }

std::vector<std::string> splitPhraseIntoWords(std::string_view text) {
    const DecodedText decoded(text);
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (const Span& span : wordSpans(decoded)) {
        std::string key = analyzeSpan(decoded, span).lookupKey;
        if (!key.empty() && seen.insert(key).second) words.push_back(std::move(key));
    }
    return words;
}

std::vector<DisplayToken> tokenizePhraseForDisplay(std::string_view text) {
    const DecodedText decoded(text);
    std::vector<DisplayToken> tokens;
    std::string gap;
    const auto flushGap = [&tokens, &gap] {
        if (gap.empty()) return;
        tokens.emplace_back(GapToken{std::move(gap)});
        gap.clear();
    };
    std::size_t position = 0;
    for (const Span& span : wordSpans(decoded)) {
        gap.append(decoded.slice(position, span.first));
        SpanAnalysis analysis = analyzeSpan(decoded, span);
        gap.append(analysis.leading);
        if (!analysis.displayText.empty()) {
            flushGap();
            tokens.emplace_back(WordToken{std::string(analysis.displayText), std::move(analysis.lookupKey)});
        }
        gap.append(analysis.trailing);
        position = span.last;
    }
    gap.append(decoded.slice(position, decoded.size()));
    flushGap();
    return tokens;
}

std::optional<std::string> wordLookupKeyAtOffset(std::string_view text, std::int64_t offset) {
    const DecodedText decoded(text);
    const std::optional<std::size_t> index = decoded.indexAtUtf16(offset);
    if (!index || !isWordCharacter(decoded.at(*index))) return std::nullopt;
    // Spans are maximal runs of word characters, so the one holding the index
    // reaches as far as the run does on either side.
    Span span{*index, *index + 1};
    while (span.first > 0 && isWordCharacter(decoded.at(span.first - 1))) --span.first;
    while (span.last < decoded.size() && isWordCharacter(decoded.at(span.last))) ++span.last;
    std::string key = analyzeSpan(decoded, span).lookupKey;
    if (key.empty()) return std::nullopt;
    return key;
}

std::string normalizeWordLookupKey(std::string_view text) {
    const DecodedText decoded(text);
    return analyzeSpan(decoded, Span{0, decoded.size()}).lookupKey;
}

}  // namespace mivor::core
