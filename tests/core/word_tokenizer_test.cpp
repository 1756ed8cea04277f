/*
 * Tests the word tokenizer through table-driven cases and one random property test.
 * tokenizePhraseForDisplay must split a phrase into alternating word and gap tokens.
 * splitPhraseIntoWords must return the words' lookup keys, once each, in order of first
 * appearance. wordLookupKeyAtOffset is checked at UTF-16 offsets and normalizeWordLookupKey on
 * whole texts. The property test builds phrases from pieces of many character classes. It checks
 * that the tokens spell the phrase back, are never empty, alternate in kind, and give every UTF-16
 * offset inside a word that word's key. The word and gap helpers build expected tokens, and
 * utf16Length measures texts in the units the offsets use.
 */
#include "core/word_tokenizer.h"

#include "core/utf8_code_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mivor::core {
namespace {

// Two-argument form builds a word whose lookup key differs from its displayed text, e.g. display
// "a_b" with key "ab".
DisplayToken word(std::string display, std::string key) { return WordToken{std::move(display), std::move(key)}; }
// Word whose key equals its display text, the usual case for plain letters and digits.
DisplayToken word(const std::string& same) { return WordToken{same, same}; }
DisplayToken gap(std::string text) { return GapToken{std::move(text)}; }

// Sums each decoded point's UTF-16 length, so an astral character counts 2 while a BMP character
// counts 1. The property test relies on this count agreeing with the offsets wordLookupKeyAtOffset
// takes.
std::int64_t utf16Length(std::string_view text) {
    std::int64_t length = 0;
    for (const Utf8CodePoint& point : decodeUtf8(text)) length += static_cast<std::int64_t>(point.utf16Length());
    return length;
}

// One row: the input phrase, the display tokens expected for it, and the deduplicated word list
// expected from splitPhraseIntoWords.
struct TokenizeCase {
    const char* name;
    std::string input;
    std::vector<DisplayToken> tokens;
    std::vector<std::string> words;
    // Lets gtest print the row's name instead of its raw strings, which may hold invalid bytes.
    friend void PrintTo(const TokenizeCase& row, std::ostream* os) { *os << row.name; }
};

class TokenizePhraseTest : public testing::TestWithParam<TokenizeCase> {};

// Both functions get the same input, so each row pins the tokens and the word list together.
TEST_P(TokenizePhraseTest, GivesTokensAndWords) {
    EXPECT_EQ(tokenizePhraseForDisplay(GetParam().input), GetParam().tokens);
    EXPECT_EQ(splitPhraseIntoWords(GetParam().input), GetParam().words);
}

// Rows cover punctuation and apostrophes splitting words, and hyphens or underscores inside a span
// that stay in the display but leave the key (a--b gives key ab, while well-known keeps its single
// hyphen). They also cover spans with no letter merging into the neighbouring gap, combining marks
// and join controls staying inside words, and invalid bytes staying in gaps. "no, no" gives two
// word tokens but one word. The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizePhraseTest,
    testing::Values(
        TokenizeCase{"Sentence", "Hello, world!", {word("Hello"), gap(", "), word("world"), gap("!")}, {"Hello", "world"}},
        TokenizeCase{"Apostrophe", "don't", {word("don"), gap("'"), word("t")}, {"don", "t"}},
        TokenizeCase{"TypographicApostrophe", "l\u2019eau", {word("l"), gap("\u2019"), word("eau")}, {"l", "eau"}},
        TokenizeCase{"HyphensAtEdges", "--abc--", {gap("--"), word("abc"), gap("--")}, {"abc"}},
        TokenizeCase{"OnlyPunctuation", "?! ... \u00AB\u00BB", {gap("?! ... \u00AB\u00BB")}, {}},
        TokenizeCase{"OnlySpaces", " \t ", {gap(" \t ")}, {}},
        TokenizeCase{"Empty", "", {}, {}},
        TokenizeCase{"CaseSensitive", "The the THE",
                     {word("The"), gap(" "), word("the"), gap(" "), word("THE")}, {"The", "the", "THE"}},
        TokenizeCase{"RepeatedWordOnce", "no, no", {word("no"), gap(", "), word("no")}, {"no"}},
        TokenizeCase{"Digits", "in 2024 \u0661\u0662", {word("in"), gap(" "), word("2024"), gap(" "), word("\u0661\u0662")},
                     {"in", "2024", "\u0661\u0662"}},
        TokenizeCase{"CombiningMarks", "cafe\u0301 noir", {word("cafe\u0301"), gap(" "), word("noir")},
                     {"cafe\u0301", "noir"}},
        TokenizeCase{"InnerHyphenKept", "well-known", {word("well-known")}, {"well-known"}},
        TokenizeCase{"DoubleHyphenDropped", "a--b", {word("a--b", "ab")}, {"ab"}},
        TokenizeCase{"HyphenBesideUnderscoreDropped", "a-_b", {word("a-_b", "ab")}, {"ab"}},
        TokenizeCase{"UnderscoreDropped", "a_b", {word("a_b", "ab")}, {"ab"}},
        TokenizeCase{"EdgeUnderscoresJoinTheGaps", "x _a_ y", {word("x"), gap(" _"), word("a"), gap("_ "), word("y")},
                     {"x", "a", "y"}},
        TokenizeCase{"SpanWithoutCoreMergesIntoOneGap", "a -_- b", {word("a"), gap(" -_- "), word("b")}, {"a", "b"}},
        // Persian "I want" holds a zero-width non-joiner.
        TokenizeCase{"JoinControlInsideWord", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645!",
                     {word("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), gap("!")},
                     {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"}},
        // The Hebrew geresh is part of the span but left out of the key.
        TokenizeCase{"HebrewGeresh", "\u05E6\u05F3\u05D9\u05E4\u05E1",
                     {word("\u05E6\u05F3\u05D9\u05E4\u05E1", "\u05E6\u05D9\u05E4\u05E1")}, {"\u05E6\u05D9\u05E4\u05E1"}},
        TokenizeCase{"AstralLetters", "\U0001D49Cb \U0001F600", {word("\U0001D49Cb"), gap(" \U0001F600")},
                     {"\U0001D49Cb"}},
        TokenizeCase{"InvalidBytesStayInGaps", "ab\xFF" "cd\xC3", {word("ab"), gap("\xFF"), word("cd"), gap("\xC3")},
                     {"ab", "cd"}},
        TokenizeCase{"EncodedSurrogateIsInvalid", "a\xED\xA0\x80" "b", {word("a"), gap("\xED\xA0\x80"), word("b")},
                     {"a", "b"}}),
    [](const testing::TestParamInfo<TokenizeCase>& row) { return std::string(row.param.name); });

// Row for wordLookupKeyAtOffset: an offset in UTF-16 units and the key expected there, or nullopt
// when no word covers it.
struct OffsetCase {
    const char* name;
    std::string input;
    std::int64_t offset;
    std::optional<std::string> key;
    friend void PrintTo(const OffsetCase& row, std::ostream* os) { *os << row.name; }
};

class WordLookupKeyAtOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(WordLookupKeyAtOffsetTest, FindsTheWordUnderTheOffset) {
    EXPECT_EQ(wordLookupKeyAtOffset(GetParam().input, GetParam().offset), GetParam().key);
}

// Gap characters, negative offsets and offsets at or past the text's length give nullopt. In "x "
// followed by an astral letter and "y", offsets 2 and 3 are the two units of the pair and 4 is y,
// all in the same word. The length is 1+1+2+1 = 5, so offset 5 finds nothing. An emoji before "ab"
// pushes it to offset 3, and an invalid byte counts as one unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordLookupKeyAtOffsetTest,
    testing::Values(OffsetCase{"FirstCharacter", "Hello, world", 0, "Hello"},
                    OffsetCase{"LastCharacterOfWord", "Hello, world", 4, "Hello"},
                    OffsetCase{"Comma", "Hello, world", 5, std::nullopt},
                    OffsetCase{"Space", "Hello, world", 6, std::nullopt},
                    OffsetCase{"SecondWord", "Hello, world", 7, "world"},
                    OffsetCase{"LastCharacter", "Hello, world", 11, "world"},
                    OffsetCase{"TextLength", "Hello, world", 12, std::nullopt},
                    OffsetCase{"Negative", "Hello, world", -1, std::nullopt},
                    OffsetCase{"EmptyText", "", 0, std::nullopt},
                    OffsetCase{"EdgeHyphenBelongsToTheSpan", "--abc--", 0, "abc"},
                    OffsetCase{"SpanWithoutCore", "a __ b", 2, std::nullopt},
                    OffsetCase{"HighSurrogateUnit", "x \U0001D49Cy", 2, "\U0001D49Cy"},
                    OffsetCase{"LowSurrogateUnit", "x \U0001D49Cy", 3, "\U0001D49Cy"},
                    OffsetCase{"AfterTheSurrogatePair", "x \U0001D49Cy", 4, "\U0001D49Cy"},
                    OffsetCase{"PastAstralText", "x \U0001D49Cy", 5, std::nullopt},
                    OffsetCase{"AfterEmojiCountsTwoUnits", "\U0001F600 ab", 3, "ab"},
                    OffsetCase{"InvalidByteIsOneUnit", "\xFF" "ab", 1, "ab"}),
    [](const testing::TestParamInfo<OffsetCase>& row) { return std::string(row.param.name); });

// Row for normalizeWordLookupKey: a whole text and the single key it reduces to.
struct NormalizeKeyCase {
    const char* name;
    std::string input;
    std::string key;
    friend void PrintTo(const NormalizeKeyCase& row, std::ostream* os) { *os << row.name; }
};

class NormalizeWordLookupKeyTest : public testing::TestWithParam<NormalizeKeyCase> {};

TEST_P(NormalizeWordLookupKeyTest, GivesTheKeyOfTheWholeText) {
    EXPECT_EQ(normalizeWordLookupKey(GetParam().input), GetParam().key);
}

// Edge punctuation is trimmed but inner blanks are kept, so a quoted two-word name keeps its
// space. A hyphen beside a blank is dropped, leaving "a  b" with two spaces. An invalid byte
// becomes U+FFFD, and text with no word gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWordLookupKeyTest,
    testing::Values(NormalizeKeyCase{"QuotedPhraseKeepsInnerSpace", "\u00ABNew York\u00BB,", "New York"},
                    NormalizeKeyCase{"HyphenatedWordWithFullStop", "well-known.", "well-known"},
                    NormalizeKeyCase{"HyphenBesideBlankDropped", "a - b", "a  b"},
                    NormalizeKeyCase{"OnlyPunctuation", "...", ""},
                    NormalizeKeyCase{"Empty", "", ""},
                    NormalizeKeyCase{"InvalidByteBecomesReplacementCharacter", "a\xFF" "b", "a\uFFFDb"}),
    [](const testing::TestParamInfo<NormalizeKeyCase>& row) { return std::string(row.param.name); });

// toString shows the kind and every field. Equality needs the same kind and the same texts, so a
// word differing only in its key, or a gap with a word's display text, compares unequal.
TEST(DisplayTokenTest, TextFormsAndEqualityByKindAndTexts) {
    EXPECT_EQ(toString(word("a_b", "ab")), "WordToken(displayText: a_b, lookupKey: ab)");
    EXPECT_EQ(toString(gap(", ")), "GapToken(text: , )");
    EXPECT_EQ(word("a"), word("a"));
    EXPECT_NE(word("a_b", "ab"), word("a_b", "a_b"));
    EXPECT_NE(word("a", ""), gap("a"));
}

// Random phrases built from pieces of every character class the tokeniser
// distinguishes, invalid bytes included.
std::string randomPhrase(std::mt19937& random) {
    // The hyphen is listed twice, so the uniform pick draws it twice as often and hyphen runs
    // appear more. The last pieces are lone bytes that are not valid UTF-8 on their own.
    static const std::vector<std::string> kPieces = {
        "a", "Z", "\u00E9", "\u03A9", "\u4E2D", "\u0645", "\u0301", "\u093F", "7", "\u0661", ",", ".", "!", "'",
        "\u2019", "\u00AB", "\u00BB", "_", "\u203F", " ", "\u00A0", "\t", "-", "-", "\u058A", "\u055B", "\u05F3",
        "\u070F", "\u200C", "\u200D", "\U0001D49C", "\U0001F600", "\U00020000", "\xFF", "\xC3", "\x80"};
    // Lengths run from 0 to 24 pieces, so the empty phrase is among the inputs.
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::string phrase;
    for (std::size_t n = length(random); n > 0; --n) phrase += kPieces[pick(random)];
    return phrase;
}

TEST(WordTokenizerPropertyTest, RandomPhrasesAreSpelledByAlternatingTokens) {
    // The fixed seed makes every run see the same 3000 phrases, and SCOPED_TRACE prints the phrase
    // of a failing round.
    std::mt19937 random(20250503);
    for (int round = 0; round < 3000; ++round) {
        const std::string phrase = randomPhrase(random);
        SCOPED_TRACE(testing::PrintToString(phrase));
        const std::vector<DisplayToken> tokens = tokenizePhraseForDisplay(phrase);

        std::string spelled;
        std::vector<std::string> distinctKeys;
        // UTF-16 position where the current token starts, advanced over gaps and words alike.
        std::int64_t offset = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0) {
                // Comparing variant indices catches two gaps or two words in a row; tokens must
                // alternate.
                ASSERT_NE(tokens[i].index(), tokens[i - 1].index()) << "adjacent tokens of one kind at " << i;
            }
            if (const auto* gapToken = std::get_if<GapToken>(&tokens[i])) {
                ASSERT_FALSE(gapToken->text.empty());
                spelled += gapToken->text;
                offset += utf16Length(gapToken->text);
                continue;
            }
            const auto& wordToken = std::get<WordToken>(tokens[i]);
            ASSERT_FALSE(wordToken.displayText.empty());
            ASSERT_FALSE(wordToken.lookupKey.empty());
            // Collects each key once in first-seen order, the order splitPhraseIntoWords must
            // give.
            if (std::find(distinctKeys.begin(), distinctKeys.end(), wordToken.lookupKey) == distinctKeys.end()) {
                distinctKeys.push_back(wordToken.lookupKey);
            }
            spelled += wordToken.displayText;
            const std::int64_t end = offset + utf16Length(wordToken.displayText);
            // Every UTF-16 unit inside a word, including the second unit of a surrogate pair, must
            // look up that word's key. Gap offsets are not checked here.
            for (; offset < end; ++offset) {
                ASSERT_EQ(wordLookupKeyAtOffset(phrase, offset), wordToken.lookupKey) << "offset " << offset;
            }
        }
        // Concatenated tokens must reproduce the input byte for byte, invalid bytes included.
        ASSERT_EQ(spelled, phrase);
        ASSERT_EQ(splitPhraseIntoWords(phrase), distinctKeys);
        // The offset equal to the phrase's UTF-16 length lies past the last character and must
        // find nothing.
        ASSERT_EQ(wordLookupKeyAtOffset(phrase, utf16Length(phrase)), std::nullopt);
    }
}

}  // namespace
}  // namespace mivor::core
