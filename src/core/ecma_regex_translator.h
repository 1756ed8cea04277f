#pragma once

// Reads an ECMAScript regular expression and writes the PCRE2 pattern that
// matches the same texts. The reader is strict: it refuses what an ECMAScript
// engine refuses (a SyntaxError), so PCRE2's own extensions ((?i), (?>,
// possessive quantifiers, recursion, conditionals, \Q...\E) never get
// through. Only ecma_regex.cpp should need this; see ecma_regex.h for the
// dialect and its documented differences.

#include <optional>
#include <string>
#include <string_view>

namespace mivor::core {

// The two ECMAScript flags that change how a pattern reads and matches.
struct EcmaRegexOptions {
    bool unicode = false;     // the u flag: code points, strict escapes, \p{...}
    bool ignoreCase = false;  // the i flag
};

// The PCRE2 pattern for `pattern`, or nullopt when ECMAScript refuses the
// pattern in this mode or PCRE2 cannot express it (a lone surrogate in
// Unicode mode, a count above 65535, groups nested deeper than 250). The
// result is ASCII and is meant for pcre2_compile with the options
// ecma_regex.cpp sets (DOLLAR_ENDONLY, ALLOW_EMPTY_CLASS, MATCH_UNSET_BACKREF,
// and UTF or CASELESS|UCP as the options say). Throws only std::bad_alloc.
std::optional<std::u16string> translateEcmaPattern(std::u16string_view pattern,
                                                   EcmaRegexOptions options);

}  // namespace mivor::core
