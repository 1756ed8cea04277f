#pragma once

// Regular expressions from users, in the ECMAScript dialect (ECMA-262, 2018
// edition and later: look-behind, named groups, and in Unicode mode \p{...}),
// served by PCRE2's 16-bit library behind a translator
// (ecma_regex_translator.h). A search looks for the pattern anywhere in the
// subject, never multi-line: ^ and $ are the subject's ends and "." matches
// anything but LF, CR, U+2028 and U+2029.
//
// Modes:
// - Non-Unicode: every UTF-16 code unit is one character, Annex B's lenient
//   syntax applies (identity escapes such as \a, \p, \Q and \K mean the
//   letter; octal escapes; [\d-z] is a union; lone "]", "{", "}" are
//   literals).
// - Unicode: characters are code points (PCRE2_UTF with
//   PCRE2_MATCH_INVALID_UTF), escapes are strict, and \p{...}/\P{...} take
//   ECMAScript's exact names: General_Category values (long and short, as
//   gc=, General_Category= or alone), Script=/sc=, Script_Extensions=/scx=,
//   and ECMAScript's binary properties. They are checked with ICU's alias
//   tables and written in names PCRE2 knows, or as ICU's ranges where PCRE2's
//   tables lack the property.
// - Ignoring case: PCRE2_CASELESS with PCRE2_UCP in both modes.
//
// Refused in both modes, as ECMAScript refuses them: (?i) and other inline
// flags, (?>, possessive quantifiers (a++), (?|, (?#, recursion,
// conditionals, a quantifier after a quantifier, duplicate group names.
//
// Where this differs from ECMAScript:
// - Look-behind must have a fixed length in each branch: PCRE2 10.42 refuses
//   (?<=a+)b and back-references inside a look-behind, so such patterns are
//   invalid here.
// - Ignoring case follows Unicode case folding in both modes. Non-Unicode
//   ECMAScript compares upper-case forms and never maps a non-ASCII character
//   to ASCII, so it keeps apart what only folding joins: there U+017F (long s)
//   does not match "s", U+212A (Kelvin) not "k", U+00DF not U+1E9E; here they
//   match. Classes holding \W or its complement leave U+017F and U+212A out
//   when ignoring case, so [\W] never matches "s" or "k".
// - Ignoring case does not widen PCRE2's property escapes: \p{Lu} matches
//   only upper-case letters.
// - Property membership follows PCRE2's Unicode tables (14.0), except for
//   properties PCRE2 lacks (Changes_When_NFKC_Casefolded, newer scripts),
//   which follow ICU's.
// - In Unicode mode a lone surrogate in the pattern is refused, and one in
//   the subject is matched by nothing (not even "." or a negated class); it
//   never makes a search fail.
// - Counts above 65535 ({n,m}) and groups nested deeper than 250 are refused;
//   so is a pattern whose compiled form exceeds PCRE2's size limit.
// - Captures inside a repeated group keep their value from an earlier
//   iteration, which only a back-reference can notice.
// - A search is bounded (match limit, depth limit, heap limit, JIT stack).
//   One that hits a bound gives up, and a gave-up search counts as no match.

#include "core/ecma_regex_translator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace mivor::core {

// How one search ended. gaveUp: a limit stopped the engine before it knew.
enum class EcmaSearchResult { found, notFound, gaveUp };

// A compiled pattern with its own match buffers. Movable, not copyable. One
// thread at a time may search with it; different objects are independent.
class EcmaRegex {
public:
    // Backtracking steps one search may take. At this bound the catastrophic
    // (a+)+$ on thirty "a" and a "!" stops in well under a millisecond.
    static constexpr std::uint32_t kMatchLimit = 100'000;
    // Nested backtracking points (interpreter only) and its heap in KiB.
    static constexpr std::uint32_t kDepthLimit = 10'000;
    static constexpr std::uint32_t kHeapLimitKib = 32 * 1024;
    // Largest JIT stack, in bytes.
    static constexpr std::size_t kJitStackBytes = 1024 * 1024;

    // Compiles the pattern in the given mode, or nullopt when it is not a
    // valid pattern there (see the file comment). Throws only std::bad_alloc.
    static std::optional<EcmaRegex> compile(std::u16string_view pattern, EcmaRegexOptions options);

    // Whether compile() would succeed, without building match buffers or JIT
    // code. Throws only std::bad_alloc.
    static bool isValid(std::u16string_view pattern, EcmaRegexOptions options);

    // Searches the pattern anywhere in the subject (UTF-16 code units, lone
    // surrogates allowed). Never throws.
    EcmaSearchResult find(std::u16string_view subject) noexcept;

    // Code units that every match holds, as PCRE2 works them out: a fixed
    // first unit and the rightmost literal unit any match must contain. Each
    // may stand for any of its case variants, also case-sensitively: PCRE2
    // reports the unit of a class or of alternatives holding both cases
    // ("[Hh]ello" gives "H") without saying so. A subject holding no case
    // variant of a unit has no match. Empty when PCRE2 knows none.
    std::vector<char16_t> requiredUnits() const;

    // find() as a yes or no; a search that gave up is a no.
    bool search(std::u16string_view subject) noexcept {
        return find(subject) == EcmaSearchResult::found;
    }

    EcmaRegex(EcmaRegex&& other) noexcept;
    EcmaRegex& operator=(EcmaRegex&& other) noexcept;
    ~EcmaRegex();

private:
    struct Engine;
    explicit EcmaRegex(std::unique_ptr<Engine> engine);

    std::unique_ptr<Engine> m_engine;
};

}  // namespace mivor::core
