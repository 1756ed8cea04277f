#pragma once

// The four ways a phrase search compares a query with a phrase text, on
// UTF-16 code units: substring, exact, regular expression and fuzzy. Each
// matcher is built once per query (the SQL functions keep one per statement)
// and then asked about many values. Matchers keep scratch buffers or match
// data, so one thread at a time may use a matcher.

#include "core/ecma_regex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::core {

// `bytes` as UTF-16 in `buffer` (grown, never shrunk), each ill-formed part of
// the UTF-8 read as U+FFFD (ICU's u_strFromUTF8WithSub). Returns a view into
// the buffer. Throws PlainException for a text beyond 2^31 bytes.
std::u16string_view widenUtf8(std::string_view bytes, std::u16string& buffer);

// The text lower-cased with the root locale's full Unicode mapping (ICU's
// u_strToLower with ""), so "İ" becomes "i̇" and a final "Σ" becomes "ς".
// Lone surrogates are kept. Writes into `out`, replacing its contents.
void lowerCaseForSearch(std::u16string_view text, std::u16string& out);
std::u16string lowerCaseForSearch(std::u16string_view text);

// Rewrites a pattern so that \b, \B, \w and \W count every Unicode letter
// (general category L) as a word character, besides ASCII letters, digits
// and "_". Reads the pattern unit by unit, tracking whether it is inside a
// class; escaped pairs other than \b, \B, \w, \W outside a class (and \w
// inside one) are copied unchanged, as is a final lone backslash.
std::u16string toUnicodeBoundaryAwarePattern(std::u16string_view pattern);

// Whether a regex search could compile the pattern case-sensitively: the
// rewritten pattern in Unicode mode, or else the pattern as given in
// non-Unicode mode. Any thread. Throws only std::bad_alloc.
bool isValidSearchPattern(std::u16string_view pattern);

// The query occurs in the value as a contiguous run of code units. Ignoring
// case, both are lower-cased first (lowerCaseForSearch). The empty query
// occurs in every value.
class SubstrMatcher {
public:
    SubstrMatcher(std::u16string_view query, bool caseSensitive);
    bool matches(std::u16string_view value);

private:
    std::u16string m_query;  // lower-cased when ignoring case
    bool m_caseSensitive;
    std::u16string m_scratch;
};

// The value equals the query, code unit by code unit, after the same
// lower-casing when ignoring case.
class ExactMatcher {
public:
    ExactMatcher(std::u16string_view query, bool caseSensitive);
    bool matches(std::u16string_view value);

private:
    std::u16string m_query;  // lower-cased when ignoring case
    bool m_caseSensitive;
    std::u16string m_scratch;
};

// SubstrMatcher or ExactMatcher on UTF-8 texts, with their results on the
// texts' UTF-16 forms (widenUtf8), without widening where that cannot change
// the outcome: well-formed UTF-8 is compared on its bytes, lower-cased code
// point by code point (ASCII directly, the rest of the Basic Multilingual
// Plane through a table of u_tolower built once, astral code points through
// u_tolower) into one reused buffer; exact stops at the first code point that
// differs. A value that is not well-formed, or holds U+0130 or U+03A3 (whose
// full lower-case mapping is not u_tolower's), and any value for a query that
// is not well-formed or holds one of those, go through the UTF-16 matcher.
// A substring ignoring case whose lower-cased query is ASCII is looked for in
// the value's bytes as they are, only ASCII letters folded: no other byte can
// be part of such a match, unless the value holds U+0130 or U+212A (whose
// lower case holds "i" or "k") and the query an "i" or "k".
class Utf8TextMatcher {
public:
    enum class Kind { substring, exact };

    Utf8TextMatcher(Kind kind, std::string_view query, bool caseSensitive);
    bool matches(std::string_view value);

private:
    bool matchesWidened(std::string_view value);
    // The value lower-cased (a view into m_lowered), or none when it must be
    // widened instead.
    std::optional<std::string_view> lowerInto(std::string_view value);

    Kind m_kind;
    bool m_caseSensitive;
    bool m_queryNeedsWidening;     // the UTF-16 matcher decides every value
    bool m_queryHasReplacement;    // U+FFFD, which an ill-formed value also reads as
    bool m_asciiQuery;             // lower-cased, the query is ASCII
    bool m_queryHasFoldedTarget;   // lower-cased, the query holds "i" or "k"
    std::string m_query;           // lower-cased when ignoring case
    std::u32string m_queryPoints;  // the same, as code points
    std::optional<SubstrMatcher> m_substr;
    std::optional<ExactMatcher> m_exact;
    std::u16string m_widened;
    std::string m_lowered;  // grown, never shrunk
};

// The pattern as an ECMAScript regular expression searched anywhere in the
// value: the rewritten pattern compiled in Unicode mode, or when that is not
// valid the pattern as given in non-Unicode mode; when neither compiles
// nothing matches. A search that hits the engine's limits is no match.
class RegexMatcher {
public:
    // Throws only std::bad_alloc; an invalid pattern is not an error.
    RegexMatcher(std::u16string_view pattern, bool caseSensitive);

    // Whether one of the two compilations succeeded.
    bool isValid() const noexcept { return m_regex.has_value(); }

    // found, notFound or gaveUp; an invalid pattern gives notFound.
    EcmaSearchResult find(std::u16string_view value) noexcept;

    // EcmaRegex::requiredUnits of the compiled pattern; none when invalid.
    std::vector<char16_t> requiredUnits() const {
        return m_regex ? m_regex->requiredUnits() : std::vector<char16_t>{};
    }
    bool matches(std::u16string_view value) noexcept {
        return find(value) == EcmaSearchResult::found;
    }

private:
    std::optional<EcmaRegex> m_regex;
};

// RegexMatcher on UTF-8 texts, with its results on the texts' UTF-16 forms
// (widenUtf8). A value is widened and searched only when it holds, for each
// ASCII unit of the pattern's required units (RegexMatcher::requiredUnits),
// one of the characters that case-fold as it does (ICU's case-insensitive
// closure, which holds every character PCRE2 matches it with), in both case
// modes: a case-sensitive "[Hh]ello" reports "H" as required and finds
// "hello". In UTF-8 such characters are found in the bytes as they are. A
// value without one has no match, so it gives notFound, even where a search
// would have given up (PCRE2 only looks for the unit in subjects of up to a
// few thousand units).
class Utf8RegexMatcher {
public:
    // Throws only std::bad_alloc; an invalid pattern is not an error.
    Utf8RegexMatcher(std::string_view pattern, bool caseSensitive);

    EcmaSearchResult find(std::string_view value);

private:
    bool holdsRequired(std::string_view value) const;

    RegexMatcher m_regex;
    // Per required unit, its forms in UTF-8: a value holds one of each.
    std::vector<std::vector<std::string>> m_required;
    std::u16string m_widened;
};

// The query's code units occur in the value in order, with any gaps between
// them that hold no line terminator (LF, CR, U+2028, U+2029): what the
// regular expression ".*" u1 ".*" u2 ... un ".*" (each unit escaped,
// non-Unicode mode) finds, computed by a direct scan. Ignoring case, units
// compare by ECMAScript's non-Unicode Canonicalize: a unit's upper case when
// that is a single unit, except that nothing non-ASCII maps to ASCII. The
// empty query matches every value.
class FuzzyMatcher {
public:
    FuzzyMatcher(std::u16string_view query, bool caseSensitive);
    bool matches(std::u16string_view value) const;

private:
    bool holdsInOrder(std::u16string_view units, std::u16string_view line) const;
    bool matchesFromLine(std::u16string_view value, std::size_t lineStart) const;

    // The query (canonicalized when ignoring case) split at its line
    // terminators: m_segments.size() == m_terminators.size() + 1.
    std::vector<std::u16string> m_segments;
    std::u16string m_terminators;
    bool m_caseSensitive;
    bool m_empty;
};

// FuzzyMatcher on UTF-8 texts, with its results on the texts' UTF-16 forms
// (widenUtf8). A query that holds no line terminator and whose units (after
// canonicalizing) are neither surrogates nor U+FFFD is scanned for in the
// value's code points directly, in one pass: the value's astral code points
// and ill-formed bytes read as units such a query never holds, and its units
// must occur in order within one line; a query of ASCII units only needs the
// value's ASCII bytes and line terminators. Any other query widens each value
// for FuzzyMatcher.
class Utf8FuzzyMatcher {
public:
    Utf8FuzzyMatcher(std::string_view query, bool caseSensitive);
    bool matches(std::string_view value);

private:
    bool scan(std::string_view value) const;
    bool scanAscii(std::string_view value) const;

    FuzzyMatcher m_fuzzy;
    bool m_caseSensitive;
    bool m_direct;
    bool m_ascii = false;    // direct, and every unit is ASCII
    std::u16string m_units;  // the query's, canonicalized when ignoring case
    std::u16string m_widened;
};

}  // namespace mivor::core
