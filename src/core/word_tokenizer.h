#pragma once

// Finds the words of a phrase for dictionary look-up and cuts a phrase into
// clickable words and the text between them. All functions are pure and may
// run on any thread.
//
// A word is a maximal run of word characters (a "span"): the hyphen-minus and
// every code point that is Alphabetic, a Mark, a Decimal_Number, a
// Connector_Punctuation or a Join_Control, plus U+055A..U+055C, U+055E,
// U+058A, U+05F3 and U+070F. Punctuation at either edge of a span is shown as
// text between words; punctuation inside a span is left out of the look-up
// key, except a hyphen-minus standing between two characters that are neither
// white space nor punctuation ("well-known" keeps its hyphen, "a_b" is looked
// up as "ab").
//
// Texts are UTF-8. An invalid byte classifies as U+FFFD (never part of a word)
// but is kept as it is in display and gap texts, so tokens always spell the
// input; a look-up key is always valid UTF-8.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mivor::core {

// A clickable word: the text shown and the text looked up.
struct WordToken {
    std::string displayText;
    std::string lookupKey;

    // "WordToken(displayText: <display text>, lookupKey: <key>)".
    std::string toString() const;

    friend bool operator==(const WordToken&, const WordToken&) = default;
};

// Text between words, shown but not clickable.
struct GapToken {
    std::string text;

    // "GapToken(text: <text>)".
    std::string toString() const;

    friend bool operator==(const GapToken&, const GapToken&) = default;
};

// One piece of a phrase as displayed. Two tokens are equal when they are of
// the same kind with equal texts.
using DisplayToken = std::variant<WordToken, GapToken>;

// The token's text form, as WordToken::toString or GapToken::toString.
std::string toString(const DisplayToken& token);

std::ostream& operator<<(std::ostream& out, const WordToken& token);
std::ostream& operator<<(std::ostream& out, const GapToken& token);

// The distinct non-empty look-up keys of the text's words, in order of first
// appearance; keys are compared exactly (case-sensitive).
std::vector<std::string> splitPhraseIntoWords(std::string_view text);

// Word and gap tokens, strictly alternating, whose texts concatenated give
// the input byte for byte. An empty text gives no tokens; a text without
// words gives one gap token.
std::vector<DisplayToken> tokenizePhraseForDisplay(std::string_view text);

// The look-up key of the word whose span contains the UTF-16 code unit at
// `offset` (either unit of a surrogate pair will do). Nothing when the offset
// is negative or not below the text's UTF-16 length, when the unit is outside
// every word, or when that word's key is empty.
std::optional<std::string> wordLookupKeyAtOffset(std::string_view text, std::int64_t offset);

// The look-up key of the whole text taken as one word: punctuation dropped
// (hyphens between two other characters kept), everything else kept as it is,
// white space included. Used for a word the user clicked.
std::string normalizeWordLookupKey(std::string_view text);

}  // namespace mivor::core
