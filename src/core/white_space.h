#pragma once

// The one white-space set of the system. "Blank" here is the ECMAScript `\s`
// class: U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000 and U+FEFF. It is fixed on purpose rather
// than taken from a Unicode property, so stored texts normalise the same way
// whatever the ICU version. U+0085 (NEXT LINE) is not in it.

#include <string>
#include <string_view>

namespace mivor::core {

// True when the code point belongs to the white-space set above.
bool isBlank(char32_t codePoint) noexcept;

// Normalises user-entered text (deck names, phrase content and cue, search
// queries): removes leading and trailing white space, where U+0085 also
// counts, and replaces every inner run of white space by one U+0020. An inner
// U+0085 is kept as it is. White space only gives "". Invalid UTF-8 bytes are
// kept unchanged and count as ordinary characters. Never throws for bad input.
std::string normalizeWhiteSpace(std::string_view text);

// A search query counts every U+0085 as white space, an inner one too: the
// query normalised as above after each U+0085 became U+0020.
std::string normalizeSearchQuery(std::string_view text);

// Removes leading and trailing white space (U+0085 included) and nothing
// else: inner runs stay as typed.
std::string trimWhiteSpace(std::string_view text);

}  // namespace mivor::core
