#include "core/search_matching.h"

// Lower-casing here avoids ICU's string mapping on the hot path: the root
// locale's full lower-case mapping equals the per-code-point simple mapping
// (u_tolower) for every code point except U+0130 (which expands to "i" and
// U+0307) and U+03A3 (final sigma depends on context), so only texts that
// hold one of those two go through u_strToLower.

#include "core/errors.h"
#include "core/utf8_code_points.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace mivor::core {
namespace {

// The two code points whose full lower-case mapping is not u_tolower's.
constexpr std::u16string_view kNeedsFullMapping = u"\u0130\u03A3";

bool isLeadSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isTrailSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool isLineTerminator(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u2028' || unit == u'\u2029';
}

void appendCodePoint(std::u16string& out, char32_t c) {
    if (c <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void lowerWithIcu(std::u16string_view text, std::u16string& out) {
    // ICU counts in int32_t; a lower-cased text is at most three times longer.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) {
        throw PlainException("Text too long to lower-case");
    }
    const auto length = static_cast<int32_t>(text.size());
    out.resize(text.size() + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = u_strToLower(out.data(), static_cast<int32_t>(out.size()), text.data(), length,
                                  "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(needed));
        status = U_ZERO_ERROR;
        needed = u_strToLower(out.data(), needed, text.data(), length, "", &status);
    }
    if (U_FAILURE(status)) {
        throw PlainException(std::string("Lower-case mapping failed: ") + u_errorName(status));
    }
    out.resize(static_cast<std::size_t>(needed));
}

// ECMAScript's Canonicalize for non-Unicode, case-ignoring matching, for every
// code unit: the full upper-case mapping when it is one unit and does not take
// a non-ASCII unit to ASCII, else the unit itself. Built once (about 2 ms).
const char16_t* canonicalizeTable() {
    static const std::u16string table = [] {
        std::u16string result(0x10000, u'\0');
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            result[unit] = static_cast<char16_t>(unit);
            if (isSurrogate(unit)) continue;
            const auto source = static_cast<UChar>(unit);
            UChar upper[4];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = u_strToUpper(upper, 4, &source, 1, "", &status);
            if (U_FAILURE(status) || length != 1) continue;
            if (unit >= 0x80 && upper[0] < 0x80) continue;
            result[unit] = upper[0];
        }
        return result;
    }();
    return table.data();
}

// u_tolower of every code point of the Basic Multilingual Plane (surrogates
// map to themselves). Built once.
const char32_t* bmpLowerTable() {
    static const std::u32string table = [] {
        std::u32string result(0x10000, U'\0');
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            result[c] =
                isSurrogate(c) ? c : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        }
        return result;
    }();
    return table.data();
}

char32_t lowerCodePoint(const char32_t* table, char32_t c) {
    return c <= 0xFFFF ? table[c] : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool needsFullMapping(char32_t c) {
    return c == 0x130 || c == 0x3A3;
}

char foldAscii(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 0x20) : byte;
}

// Writes the UTF-8 form of a scalar value (never a surrogate here) and
// returns the end.
char* putUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Whether the value holds U+0130 or U+212A, the only code points outside
// ASCII whose lower case holds ASCII ("i" and "k").
bool holdsAsciiFoldingSource(std::string_view value) {
    return value.find("\xC4\xB0") != std::string_view::npos ||
           value.find("\xE2\x84\xAA") != std::string_view::npos;
}

// Whether `query` (ASCII, lower case) occurs in `value` with the value's ASCII
// letters lower-cased. Bytes from 0x80 on never equal an ASCII byte, so
// whatever the rest of the value holds, this is the lower-cased search unless
// the value holds one of holdsAsciiFoldingSource's code points.
bool containsFoldedAscii(std::string_view value, std::string_view query) {
    if (query.empty()) {
        return true;
    }
    if (value.size() < query.size()) {
        return false;
    }
    const char first = query.front();
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 0x20) : first;
    const std::size_t lastStart = value.size() - query.size();
    for (std::size_t i = 0; i <= lastStart; ++i) {
        if (value[i] != first && value[i] != firstUpper) {
            continue;
        }
        std::size_t k = 1;
        while (k < query.size() && foldAscii(value[i + k]) == query[k]) {
            ++k;
        }
        if (k == query.size()) {
            return true;
        }
    }
    return false;
}

constexpr std::u16string_view kWordBoundary =
    u"(?:(?<![\\w\\p{L}])(?=[\\w\\p{L}])|(?<=[\\w\\p{L}])(?![\\w\\p{L}]))";
constexpr std::u16string_view kNotWordBoundary =
    u"(?:(?<=[\\w\\p{L}])(?=[\\w\\p{L}])|(?<![\\w\\p{L}])(?![\\w\\p{L}]))";
constexpr std::u16string_view kWordClass = u"[\\w\\p{L}]";
constexpr std::u16string_view kWordClassItems = u"\\w\\p{L}";
constexpr std::u16string_view kNotWordClass = u"[^\\w\\p{L}]";

// `bytes` (at most INT32_MAX of them) as UTF-16 in `buffer`, which holds at
// least as many units as there are bytes.
std::u16string_view widenWithIcu(std::string_view bytes, std::u16string& buffer) {
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer.data(), static_cast<int32_t>(buffer.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        throw PlainException(std::string("UTF-8 conversion failed: ") + u_errorName(status));
    }
    return {buffer.data(), static_cast<std::size_t>(length)};
}

}  // namespace

std::u16string_view widenUtf8(std::string_view bytes, std::u16string& buffer) {
    if (bytes.empty()) {
        return {};
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw PlainException("Text too long to search");
    }
    // A UTF-8 text never has more UTF-16 units than bytes.
    if (buffer.size() < bytes.size()) {
        buffer.resize(bytes.size());
    }
    // Well-formed text is decoded here, which for short texts costs a fraction
    // of ICU's call; ICU substitutes the ill-formed parts.
    char16_t* out = buffer.data();
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            *out++ = byte;
            ++at;
            continue;
        }
        char32_t c = 0;
        std::size_t length = 0;
        if (!decodeUtf8At(bytes, at, c, length)) {
            return widenWithIcu(bytes, buffer);
        }
        at += length;
        if (c <= 0xFFFF) {
            *out++ = static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

void lowerCaseForSearch(std::u16string_view text, std::u16string& out) {
    if (text.find_first_of(kNeedsFullMapping) != std::u16string_view::npos) {
        lowerWithIcu(text, out);
        return;
    }
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char16_t unit = text[i++];
        if (unit < 0x80) {
            out.push_back(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit);
            continue;
        }
        char32_t c = unit;
        if (isLeadSurrogate(c) && i < text.size() && isTrailSurrogate(text[i])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
        }
        appendCodePoint(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    }
}

std::u16string lowerCaseForSearch(std::u16string_view text) {
    std::u16string out;
    lowerCaseForSearch(text, out);
    return out;
}

std::u16string toUnicodeBoundaryAwarePattern(std::u16string_view pattern) {
    std::u16string out;
    out.reserve(pattern.size());
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t unit = pattern[i];
        if (unit == u'\\' && i + 1 < pattern.size()) {
            const char16_t next = pattern[++i];
            if (next == u'b' && !inClass) {
                out += kWordBoundary;
            } else if (next == u'B' && !inClass) {
                out += kNotWordBoundary;
            } else if (next == u'w') {
                out += inClass ? kWordClassItems : kWordClass;
            } else if (next == u'W' && !inClass) {
                out += kNotWordClass;
            } else {
                out.push_back(unit);
                out.push_back(next);
            }
            continue;
        }
        out.push_back(unit);
        if (!inClass && unit == u'[') {
            inClass = true;
        } else if (inClass && unit == u']') {
            inClass = false;
        }
    }
    return out;
}

bool isValidSearchPattern(std::u16string_view pattern) {
    return EcmaRegex::isValid(toUnicodeBoundaryAwarePattern(pattern),
                              {.unicode = true, .ignoreCase = false}) ||
           EcmaRegex::isValid(pattern, {.unicode = false, .ignoreCase = false});
}

SubstrMatcher::SubstrMatcher(std::u16string_view query, bool caseSensitive)
    : m_query(caseSensitive ? std::u16string(query) : lowerCaseForSearch(query)),
      m_caseSensitive(caseSensitive) {}

bool SubstrMatcher::matches(std::u16string_view value) {
    if (m_caseSensitive) return value.find(m_query) != std::u16string_view::npos;
    lowerCaseForSearch(value, m_scratch);
    return m_scratch.find(m_query) != std::u16string::npos;
}

ExactMatcher::ExactMatcher(std::u16string_view query, bool caseSensitive)
    : m_query(caseSensitive ? std::u16string(query) : lowerCaseForSearch(query)),
      m_caseSensitive(caseSensitive) {}

bool ExactMatcher::matches(std::u16string_view value) {
    if (m_caseSensitive) return value == m_query;
    lowerCaseForSearch(value, m_scratch);
    return m_scratch == m_query;
}

Utf8TextMatcher::Utf8TextMatcher(Kind kind, std::string_view query, bool caseSensitive)
    : m_kind(kind), m_caseSensitive(caseSensitive) {
    bool wellFormed = true;
    bool special = false;
    bool replacement = false;
    const char32_t* table = bmpLowerTable();
    std::string lowered;
    std::u32string points;
    for (std::size_t at = 0; at < query.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        if (!decodeUtf8At(query, at, c, length)) {
            wellFormed = false;
            break;
        }
        at += length;
        special = special || needsFullMapping(c);
        replacement = replacement || c == kReplacementCharacter;
        const char32_t lower = lowerCodePoint(table, c);
        points.push_back(lower);
        appendUtf8(lowered, lower);
    }
    m_queryNeedsWidening = !wellFormed || (!caseSensitive && special);
    m_queryHasReplacement = replacement;
    m_asciiQuery = wellFormed && std::all_of(lowered.begin(), lowered.end(), [](char byte) {
                       return static_cast<unsigned char>(byte) < 0x80;
                   });
    m_queryHasFoldedTarget = lowered.find_first_of("ik") != std::string::npos;
    m_query = caseSensitive ? std::string(query) : std::move(lowered);
    m_queryPoints = std::move(points);
    std::u16string widened;
    const std::u16string_view query16 = widenUtf8(query, widened);
    if (kind == Kind::substring) {
        m_substr.emplace(query16, caseSensitive);
    } else {
        m_exact.emplace(query16, caseSensitive);
    }
}

bool Utf8TextMatcher::matchesWidened(std::string_view value) {
    const std::u16string_view value16 = widenUtf8(value, m_widened);
    return m_kind == Kind::substring ? m_substr->matches(value16) : m_exact->matches(value16);
}

std::optional<std::string_view> Utf8TextMatcher::lowerInto(std::string_view value) {
    const char32_t* table = bmpLowerTable();
    // A code point's lower case takes at most half again its bytes (two
    // bytes become three at worst), so the buffer is sized once per value and
    // written through a pointer.
    if (m_lowered.size() < value.size() * 2) {
        m_lowered.resize(value.size() * 2);
    }
    char* const begin = m_lowered.data();
    char* out = begin;
    for (std::size_t at = 0; at < value.size();) {
        const auto byte = static_cast<unsigned char>(value[at]);
        if (byte < 0x80) {
            *out++ = foldAscii(static_cast<char>(byte));
            ++at;
            continue;
        }
        char32_t c = 0;
        std::size_t length = 0;
        if (!decodeUtf8At(value, at, c, length) || needsFullMapping(c)) {
            return std::nullopt;
        }
        at += length;
        out = putUtf8(out, lowerCodePoint(table, c));
    }
    return std::string_view(begin, static_cast<std::size_t>(out - begin));
}

bool Utf8TextMatcher::matches(std::string_view value) {
    if (m_queryNeedsWidening) {
        return matchesWidened(value);
    }
    if (m_caseSensitive) {
        // Bytes of well-formed UTF-8 match where their code points do; an
        // ill-formed part of the value reads as U+FFFD, which only a query
        // holding U+FFFD could match.
        if (m_queryHasReplacement) {
            return matchesWidened(value);
        }
        return m_kind == Kind::substring ? value.find(m_query) != std::string_view::npos
                                         : value == m_query;
    }
    if (m_kind == Kind::exact) {
        const char32_t* table = bmpLowerTable();
        std::size_t next = 0;
        for (std::size_t at = 0; at < value.size();) {
            char32_t c = 0;
            std::size_t length = 0;
            const auto byte = static_cast<unsigned char>(value[at]);
            if (byte < 0x80) {
                c = byte >= 'A' && byte <= 'Z' ? byte + 0x20u : byte;
                length = 1;
            } else if (!decodeUtf8At(value, at, c, length) || needsFullMapping(c)) {
                return matchesWidened(value);
            } else {
                c = lowerCodePoint(table, c);
            }
            // Each code point maps to one: the first difference decides.
            if (next == m_queryPoints.size() || m_queryPoints[next] != c) {
                return false;
            }
            ++next;
            at += length;
        }
        return next == m_queryPoints.size();
    }
    if (m_asciiQuery && (!m_queryHasFoldedTarget || !holdsAsciiFoldingSource(value))) {
        return containsFoldedAscii(value, m_query);
    }
    const std::optional<std::string_view> lowered = lowerInto(value);
    if (!lowered) {
        return matchesWidened(value);
    }
    return lowered->find(m_query) != std::string_view::npos;
}

RegexMatcher::RegexMatcher(std::u16string_view pattern, bool caseSensitive)
    : m_regex(EcmaRegex::compile(toUnicodeBoundaryAwarePattern(pattern),
                                 {.unicode = true, .ignoreCase = !caseSensitive})) {
    if (!m_regex)
        m_regex = EcmaRegex::compile(pattern, {.unicode = false, .ignoreCase = !caseSensitive});
}

EcmaSearchResult RegexMatcher::find(std::u16string_view value) noexcept {
    return m_regex ? m_regex->find(value) : EcmaSearchResult::notFound;
}

namespace {

std::u16string widenedText(std::string_view text) {
    std::u16string buffer;
    const std::u16string_view view = widenUtf8(text, buffer);
    buffer.resize(view.size());
    return buffer;
}

// The UTF-8 forms of the ASCII unit and of every code point ICU's
// case-insensitive closure adds to it, whatever the case flag (a required unit
// may stand for its case variants, EcmaRegex::requiredUnits); none when the
// closure holds a string (a character that folds to several), which no byte
// search stands for.
std::optional<std::vector<std::string>> asciiUnitForms(char16_t unit) {
    std::vector<std::string> forms;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, decltype(&uset_close)> set(uset_open(unit, unit), &uset_close);
    if (!set) throw std::bad_alloc();
    uset_closeOver(set.get(), USET_CASE_INSENSITIVE);
    const int32_t items = uset_getItemCount(set.get());
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        const int32_t stringLength = uset_getItem(set.get(), i, &start, &end, nullptr, 0, &status);
        status = U_ZERO_ERROR;
        if (stringLength != 0) return std::nullopt;
        for (UChar32 c = start; c <= end; ++c) {
            std::string form;
            appendUtf8(form, static_cast<char32_t>(c));
            forms.push_back(std::move(form));
        }
    }
    // Phrases are mostly lower case: a value that holds the letter usually
    // holds that form, and the look-up stops at the first form found.
    std::stable_partition(forms.begin(), forms.end(), [](const std::string& form) {
        return form.size() == 1 && form.front() >= 'a' && form.front() <= 'z';
    });
    return forms;
}

}  // namespace

Utf8RegexMatcher::Utf8RegexMatcher(std::string_view pattern, bool caseSensitive)
    : m_regex(widenedText(pattern), caseSensitive) {
    for (const char16_t unit : m_regex.requiredUnits()) {
        if (unit >= 0x80) continue;
        if (std::optional<std::vector<std::string>> forms = asciiUnitForms(unit)) {
            m_required.push_back(std::move(*forms));
        }
    }
}

// An ASCII character is its own byte in UTF-8 and in no other sequence, and
// an ill-formed part widens to U+FFFD, so a well-formed character occurs in
// the widened value exactly where its bytes occur in the value.
bool Utf8RegexMatcher::holdsRequired(std::string_view value) const {
    for (const std::vector<std::string>& forms : m_required) {
        const bool held = std::any_of(forms.begin(), forms.end(), [&](const std::string& form) {
            return form.size() == 1 ? value.find(form.front()) != std::string_view::npos
                                    : value.find(form) != std::string_view::npos;
        });
        if (!held) return false;
    }
    return true;
}

EcmaSearchResult Utf8RegexMatcher::find(std::string_view value) {
    if (!holdsRequired(value)) {
        return EcmaSearchResult::notFound;
    }
    return m_regex.find(widenUtf8(value, m_widened));
}

FuzzyMatcher::FuzzyMatcher(std::u16string_view query, bool caseSensitive)
    : m_caseSensitive(caseSensitive), m_empty(query.empty()) {
    const char16_t* canonical = caseSensitive ? nullptr : canonicalizeTable();
    std::u16string segment;
    for (const char16_t unit : query) {
        if (isLineTerminator(unit)) {
            m_segments.push_back(std::move(segment));
            segment.clear();
            m_terminators.push_back(unit);
            continue;
        }
        segment.push_back(canonical != nullptr ? canonical[unit] : unit);
    }
    m_segments.push_back(std::move(segment));
}

// A match is a chain of value positions, one per query unit, with no line
// terminator strictly between two neighbours. So the query's k-th terminator
// must be the value's terminator that ends the line holding the segment
// before it, and the segments fall into consecutive lines: the first
// anywhere in its line, middle ones within their whole line, the last from
// its line's start. Within a line, taking each unit at its first occurrence
// is optimal.
bool FuzzyMatcher::matches(std::u16string_view value) const {
    if (m_empty) return true;
    std::size_t lineStart = 0;
    while (true) {
        if (matchesFromLine(value, lineStart)) return true;
        std::size_t lineEnd = lineStart;
        while (lineEnd < value.size() && !isLineTerminator(value[lineEnd])) ++lineEnd;
        if (lineEnd == value.size()) return false;
        lineStart = lineEnd + 1;
    }
}

bool FuzzyMatcher::matchesFromLine(std::u16string_view value, std::size_t lineStart) const {
    for (std::size_t k = 0;; ++k) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < value.size() && !isLineTerminator(value[lineEnd])) ++lineEnd;
        if (!holdsInOrder(m_segments[k], value.substr(lineStart, lineEnd - lineStart)))
            return false;
        if (k == m_terminators.size()) return true;
        if (lineEnd == value.size() || value[lineEnd] != m_terminators[k]) return false;
        lineStart = lineEnd + 1;
    }
}

bool FuzzyMatcher::holdsInOrder(std::u16string_view units, std::u16string_view line) const {
    if (units.empty()) return true;
    const char16_t* canonical = m_caseSensitive ? nullptr : canonicalizeTable();
    std::size_t next = 0;
    for (const char16_t unit : line) {
        const char16_t compared = canonical != nullptr ? canonical[unit] : unit;
        if (compared == units[next] && ++next == units.size()) return true;
    }
    return false;
}

Utf8FuzzyMatcher::Utf8FuzzyMatcher(std::string_view query, bool caseSensitive)
    : m_fuzzy(widenedText(query), caseSensitive), m_caseSensitive(caseSensitive), m_direct(true) {
    const char16_t* canonical = caseSensitive ? nullptr : canonicalizeTable();
    for (const char16_t unit : widenedText(query)) {
        const char16_t compared = canonical != nullptr ? canonical[unit] : unit;
        if (isLineTerminator(unit) || isSurrogate(unit) || isSurrogate(compared) ||
            compared == kReplacementCharacter) {
            m_direct = false;
        }
        m_units.push_back(compared);
    }
    m_ascii = m_direct && std::all_of(m_units.begin(), m_units.end(),
                                      [](char16_t unit) { return unit < 0x80; });
}

bool Utf8FuzzyMatcher::matches(std::string_view value) {
    if (m_ascii) {
        return scanAscii(value);
    }
    if (m_direct) {
        return scan(value);
    }
    return m_fuzzy.matches(widenUtf8(value, m_widened));
}

// Canonicalizing never takes a unit from beyond ASCII into it, so an ASCII
// query can only meet the value's ASCII bytes; of the rest only U+2028 and
// U+2029 matter, and their bytes (E2 80 A8, E2 80 A9) mean them wherever
// they stand, as E2 never continues a sequence.
bool Utf8FuzzyMatcher::scanAscii(std::string_view value) const {
    if (m_units.empty()) return true;
    // Before the first unit nothing but that unit matters (a line end would
    // only start over), so the scan jumps to its next occurrence: the unit
    // and, ignoring case, its lower case.
    const auto first = static_cast<char>(m_units.front());
    const char firstLower =
        !m_caseSensitive && first >= 'A' && first <= 'Z' ? static_cast<char>(first + 0x20) : first;
    const auto firstFrom = [&](std::size_t from) {
        const std::size_t exact = value.find(first, from);
        return firstLower == first ? exact : std::min(exact, value.find(firstLower, from));
    };
    std::size_t next = 0;
    const std::size_t size = value.size();
    for (std::size_t at = 0; at < size; ++at) {
        if (next == 0) {
            at = firstFrom(at);
            if (at == std::string_view::npos) return false;
        }
        const auto byte = static_cast<unsigned char>(value[at]);
        if (byte < 0x80) {
            if (byte == '\n' || byte == '\r') {
                next = 0;
                continue;
            }
            const char16_t unit = !m_caseSensitive && byte >= 'a' && byte <= 'z'
                                      ? static_cast<char16_t>(byte - 0x20)
                                      : static_cast<char16_t>(byte);
            if (unit == m_units[next] && ++next == m_units.size()) return true;
        } else if (byte == 0xE2 && at + 2 < size &&
                   static_cast<unsigned char>(value[at + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[at + 2]) == 0xA8 ||
                    static_cast<unsigned char>(value[at + 2]) == 0xA9)) {
            next = 0;
            at += 2;
        }
    }
    return false;
}

// Within a line, taking each query unit at its first occurrence is optimal, so
// a terminator only starts the query over.
bool Utf8FuzzyMatcher::scan(std::string_view value) const {
    if (m_units.empty()) return true;
    const char16_t* canonical = m_caseSensitive ? nullptr : canonicalizeTable();
    std::size_t next = 0;
    for (std::size_t at = 0; at < value.size();) {
        const auto byte = static_cast<unsigned char>(value[at]);
        char32_t c = byte;
        std::size_t length = 1;
        if (byte >= 0x80 && !decodeUtf8At(value, at, c, length)) {
            ++at;  // reads as U+FFFD
            continue;
        }
        at += length;
        if (c > 0xFFFF) continue;  // two surrogates
        if (isLineTerminator(static_cast<char16_t>(c))) {
            next = 0;
            continue;
        }
        const auto unit = static_cast<char16_t>(c);
        const char16_t compared = canonical != nullptr ? canonical[unit] : unit;
        if (compared == m_units[next] && ++next == m_units.size()) return true;
    }
    return false;
}

}  // namespace mivor::core
