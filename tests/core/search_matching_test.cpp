/*
 * Tests the search matchers on UTF-16 and UTF-8 text. Fixed tables cover the rewrite that widens
 * the word escapes to Unicode letters, pattern validity in either regex mode, search lower-casing,
 * and the fuzzy, regex, exact and substring predicates. Seeded random trials then hold each fast
 * path to a reference: the fuzzy scan to the regular expression it stands for, lower-casing and
 * widenUtf8 to ICU, and each UTF-8 matcher to its UTF-16 counterpart on the widened text. The last
 * group builds patterns whose reported required units may stand for either case, and checks that
 * the UTF-8 regex matcher, which skips values lacking a required unit, still finds every match the
 * unfiltered matcher finds.
 */
#include "core/search_matching.h"

#include "core/utf8_code_points.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mivor::core {
namespace {

// ---------------------------------------------------------------------------
// The boundary-aware rewrite

struct RewriteCase {
    // PrintTo and the naming lambda of the instantiation both use this field, so a failing row is
    // reported by its name and not by its UTF-16 contents.
    const char* name;
    std::u16string pattern;
    std::u16string expected;
    friend void PrintTo(const RewriteCase& row, std::ostream* os) { *os << row.name; }
};

class BoundaryAwareRewriteTest : public testing::TestWithParam<RewriteCase> {};

// Outside a class each word escape becomes a class or a pair of lookarounds over [\w\p{L}]. Inside
// a class only \w gains \p{L}; \W and \b there are left as written, and in ECMAScript [\b] means a
// backspace.
TEST_P(BoundaryAwareRewriteTest, RewritesWordEscapes) {
    EXPECT_TRUE(toUnicodeBoundaryAwarePattern(GetParam().pattern) == GetParam().expected);
}

// \b becomes an alternation of a start-of-word pair and an end-of-word pair, \B the two pairs
// where both sides agree. An escaped backslash, a trailing backslash and an escaped [ pass through
// without rewriting what follows; inside a class an escaped ] does not close it and a second [
// does not nest.
INSTANTIATE_TEST_SUITE_P(
    Table, BoundaryAwareRewriteTest,
    testing::Values(
        RewriteCase{"Boundary", u"\\b",
                    u"(?:(?<![\\w\\p{L}])(?=[\\w\\p{L}])|(?<=[\\w\\p{L}])(?![\\w\\p{L}]))"},
        RewriteCase{"NotBoundary", u"\\B",
                    u"(?:(?<=[\\w\\p{L}])(?=[\\w\\p{L}])|(?<![\\w\\p{L}])(?![\\w\\p{L}]))"},
        RewriteCase{"NotWord", u"\\W", u"[^\\w\\p{L}]"},
        RewriteCase{"Word", u"\\w", u"[\\w\\p{L}]"},
        RewriteCase{"WordInClass", u"[\\w]", u"[\\w\\p{L}]"},
        RewriteCase{"NotWordInClassUnchanged", u"[\\W]", u"[\\W]"},
        RewriteCase{"BackspaceInClassUnchanged", u"[\\b]", u"[\\b]"},
        RewriteCase{"EscapedBackslashUnchanged", u"\\\\b", u"\\\\b"},
        RewriteCase{"TrailingBackslashUnchanged", u"a\\", u"a\\"},
        RewriteCase{"EscapedBracketKeepsClassOpen", u"[\\]\\w]", u"[\\]\\w\\p{L}]"},
        RewriteCase{"BracketInClassDoesNotNest", u"[[\\w]", u"[[\\w\\p{L}]"},
        RewriteCase{"ClassClosesThenWordOutside", u"[a]\\w", u"[a][\\w\\p{L}]"},
        RewriteCase{"EscapedOpeningBracketNoClass", u"\\[\\b",
                    u"\\[(?:(?<![\\w\\p{L}])(?=[\\w\\p{L}])|(?<=[\\w\\p{L}])(?![\\w\\p{L}]))"}),
    [](const testing::TestParamInfo<RewriteCase>& row) { return std::string(row.param.name); });

// A pattern counts as valid when it compiles in Unicode mode or, failing that, outside it. A lone
// ] and the empty pattern are accepted, while an unclosed group, a++ and a lookbehind with a
// variable-length body are rejected in both modes.
TEST(SearchPatternValidityTest, EitherModeMakesAPatternValid) {
    EXPECT_TRUE(isValidSearchPattern(u"\\bкот\\b"));
    EXPECT_TRUE(isValidSearchPattern(u"\\p{Letter}"));
    EXPECT_TRUE(isValidSearchPattern(u"\\-"));  // only outside Unicode mode
    EXPECT_TRUE(isValidSearchPattern(u"]"));
    EXPECT_TRUE(isValidSearchPattern(u""));
    EXPECT_FALSE(isValidSearchPattern(u"("));
    EXPECT_FALSE(isValidSearchPattern(u"a++"));
    EXPECT_FALSE(isValidSearchPattern(u"(?<=a+)b"));
}

// ---------------------------------------------------------------------------
// Lower-casing

TEST(LowerCaseForSearchTest, UsesTheFullRootMapping) {
    EXPECT_TRUE(lowerCaseForSearch(u"İstanbul") == u"i\u0307stanbul");
    EXPECT_TRUE(lowerCaseForSearch(u"ΟΔΟΣ ΟΔΟΣ.") == u"οδος οδος.");
    EXPECT_TRUE(lowerCaseForSearch(u"ΣΑ") == u"σα");
    EXPECT_TRUE(lowerCaseForSearch(u"ПРИВЕТ, World") == u"привет, world");
    EXPECT_TRUE(lowerCaseForSearch(u"\U00010400x\xD800") == u"\U00010428x\xD800");
    EXPECT_TRUE(lowerCaseForSearch(u"") == u"");
}

// Reference lowering through ICU's root locale, the empty locale string. The buffer holds three
// units per input unit plus one, and the length ICU returns trims it.
std::u16string icuLower(std::u16string_view text) {
    std::u16string out(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), "", &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Each code point outside the surrogate range is wrapped between an A and a b, so the lowering of
// neighbours runs as well, and the two-argument lowerCaseForSearch is compared with ICU. The loop
// stops at the first disagreement and reports it in hex.
TEST(LowerCaseForSearchTest, FastPathEqualsIcuForEveryCodePoint) {
    // The per-code-point path rests on this: only U+0130 and U+03A3 differ
    // from ICU's full mapping, and those two always go through ICU.
    std::u16string text;
    std::u16string lowered;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        text.clear();
        text.push_back(u'A');
        if (c <= 0xFFFF) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            // For U+10400: minus 0x10000 gives 0x400, so the high unit is 0xD800 + 1 = 0xD801 and
            // the low unit 0xDC00 + 0 = 0xDC00.
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        text.push_back(u'b');
        // lowered is reused across iterations, so a passing comparison also shows that each call
        // replaces the buffer's contents instead of appending to them.
        lowerCaseForSearch(text, lowered);
        if (lowered != icuLower(text)) {
            ADD_FAILURE() << "code point U+" << std::hex << static_cast<unsigned>(c);
            // Stops after the first failure, so one mapping fault yields one message instead of
            // one for each of the remaining code points.
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The four predicates

enum class Mode { fuzzy, regex, exact, substr };

// A fresh matcher is built for every call, so each table row also covers construction from its
// query. The final return is reached only for a value outside the enumeration.
bool matchesIn(Mode mode, std::u16string_view query, bool caseSensitive,
               std::u16string_view value) {
    switch (mode) {
        case Mode::fuzzy:
            return FuzzyMatcher(query, caseSensitive).matches(value);
        case Mode::regex:
            return RegexMatcher(query, caseSensitive).matches(value);
        case Mode::exact:
            return ExactMatcher(query, caseSensitive).matches(value);
        case Mode::substr:
            return SubstrMatcher(query, caseSensitive).matches(value);
    }
    return false;
}

struct MatchCase {
    const char* name;
    Mode mode;
    std::u16string query;
    bool caseSensitive;
    std::u16string value;
    bool expected;
    friend void PrintTo(const MatchCase& row, std::ostream* os) { *os << row.name; }
};

class SearchMatchingTest : public testing::TestWithParam<MatchCase> {};

TEST_P(SearchMatchingTest, MatchesLikeTheSearchFunctions) {
    const auto& row = GetParam();
    EXPECT_EQ(matchesIn(row.mode, row.query, row.caseSensitive, row.value), row.expected);
}

// Fuzzy queries match their units in order with any gaps, metacharacters taken literally, but a
// gap may not cross LF, CR, U+2028 or U+2029. A terminator in the query must meet the same
// terminator, so each query line falls in consecutive value lines. The regex rows cover \b around
// a Cyrillic word, the non-Unicode retry for \-, an invalid pattern matching nothing, and a
// catastrophic search counted as no match.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchMatchingTest,
    testing::Values(
        MatchCase{"FuzzyLettersInOrderWithGaps", Mode::fuzzy, u"kte", true, u"kitchen table", true},
        MatchCase{"FuzzyLettersReordered", Mode::fuzzy, u"etk", true, u"kitchen table", false},
        MatchCase{"FuzzyDotIsOnlyADot", Mode::fuzzy, u"a.c", true, u"abc", false},
        MatchCase{"FuzzyDotMatchesADot", Mode::fuzzy, u"a.c", true, u"xa..yc", true},
        MatchCase{"FuzzyMetacharacters", Mode::fuzzy, u"(*", true, u"f(x) * 2", true},
        MatchCase{"FuzzyNoGapAcrossLineFeed", Mode::fuzzy, u"ab", true, u"a\nb", false},
        MatchCase{"FuzzyNoGapAcrossCarriageReturn", Mode::fuzzy, u"ab", true, u"a\rb", false},
        MatchCase{"FuzzyNoGapAcrossLineSeparator", Mode::fuzzy, u"ab", true, u"a\u2028b", false},
        MatchCase{"FuzzyNoGapAcrossParagraphSeparator", Mode::fuzzy, u"ab", true, u"a\u2029b",
                  false},
        MatchCase{"FuzzyOnALaterLine", Mode::fuzzy, u"ab", true, u"a\nxaxbx", true},
        MatchCase{"FuzzyQueryHoldsTheLineFeed", Mode::fuzzy, u"a\nb", true, u"xa\nbx", true},
        MatchCase{"FuzzyQueryLineFeedNeedsAdjacentLines", Mode::fuzzy, u"a\nb", true, u"a\nx\nb",
                  false},
        MatchCase{"FuzzyQueryLineFeedMiddleLine", Mode::fuzzy, u"a\nc\nb", true, u"za\nxcy\nb",
                  true},
        MatchCase{"FuzzyQueryTerminatorMustBeTheSame", Mode::fuzzy, u"a\nb", true, u"a\rb", false},
        MatchCase{"FuzzyIgnoringCaseCyrillic", Mode::fuzzy, u"ПВТ", false, u"привет", true},
        MatchCase{"FuzzyCaseSensitive", Mode::fuzzy, u"ПВТ", true, u"привет", false},
        // Canonicalize never maps non-ASCII to ASCII and ignores multi-unit
        // upper cases; title-case forms share the capital.
        MatchCase{"FuzzyLongSIsNotS", Mode::fuzzy, u"s", false, u"\u017F", false},
        MatchCase{"FuzzyKelvinIsNotK", Mode::fuzzy, u"k", false, u"\u212A", false},
        MatchCase{"FuzzySharpSNotCapitalSharpS", Mode::fuzzy, u"\u00DF", false, u"\u1E9E", false},
        MatchCase{"FuzzyTitleCaseDz", Mode::fuzzy, u"\u01C6", false, u"\u01C5", true},
        MatchCase{"FuzzyFinalSigma", Mode::fuzzy, u"\u03C2", false, u"\u03A3", true},
        MatchCase{"FuzzySurrogateUnits", Mode::fuzzy, u"\xD83D", true, u"x😀", true},
        MatchCase{"FuzzyEmptyQuery", Mode::fuzzy, u"", true, u"anything", true},
        MatchCase{"FuzzyEmptyQueryEmptyValue", Mode::fuzzy, u"", false, u"", true},
        MatchCase{"SubstrEmptyQuery", Mode::substr, u"", false, u"anything", true},
        MatchCase{"RegexEmptyQuery", Mode::regex, u"", false, u"anything", true},
        MatchCase{"RegexEmptyQueryEmptyValue", Mode::regex, u"", true, u"", true},
        MatchCase{"ExactEmptyQueryEmptyValue", Mode::exact, u"", false, u"", true},
        MatchCase{"ExactEmptyQueryOtherValue", Mode::exact, u"", false, u"x", false},
        MatchCase{"SubstrDottedCapitalI", Mode::substr, u"i\u0307", false, u"İstanbul", true},
        MatchCase{"SubstrDottedCapitalICaseSensitive", Mode::substr, u"i\u0307", true, u"İstanbul",
                  false},
        MatchCase{"SubstrFinalSigma", Mode::substr, u"οδος", false, u"ΟΔΟΣ", true},
        MatchCase{"SubstrFinalSigmaCaseSensitive", Mode::substr, u"οδος", true, u"ΟΔΟΣ", false},
        MatchCase{"SubstrInside", Mode::substr, u"TCH", false, u"kitchen", true},
        MatchCase{"SubstrNotContiguous", Mode::substr, u"ktn", false, u"kitchen", false},
        MatchCase{"ExactIgnoringCase", Mode::exact, u"привет", false, u"ПРИВЕТ", true},
        MatchCase{"ExactCaseSensitive", Mode::exact, u"привет", true, u"ПРИВЕТ", false},
        MatchCase{"ExactNotAPrefix", Mode::exact, u"при", false, u"привет", false},
        MatchCase{"RegexCyrillicWordAlone", Mode::regex, u"\\bкот\\b", true, u"кот ест", true},
        MatchCase{"RegexCyrillicWordInsideLonger", Mode::regex, u"\\bкот\\b", true, u"котёнок",
                  false},
        MatchCase{"RegexWordClassTakesCyrillic", Mode::regex, u"[\\w]", true, u"ж", true},
        MatchCase{"RegexNotWordSkipsCyrillic", Mode::regex, u"\\W", true, u"жж", false},
        MatchCase{"RegexNonUnicodeRetry", Mode::regex, u"\\-", true, u"a-b", true},
        MatchCase{"RegexUnbalancedParenthesis", Mode::regex, u"(", true, u"(", false},
        MatchCase{"RegexIgnoringCase", Mode::regex, u"привет", false, u"ПРИВЕТ!", true},
        MatchCase{"RegexCaseSensitive", Mode::regex, u"привет", true, u"ПРИВЕТ!", false},
        MatchCase{"RegexCatastrophicIsNoMatch", Mode::regex, u"(a+)+$", true,
                  u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", false}),
    [](const testing::TestParamInfo<MatchCase>& row) { return std::string(row.param.name); });

TEST(SearchMatchingReuseTest, OneMatcherServesManyValues) {
    // The SQL functions keep one matcher per statement; scratch buffers and
    // match data must not leak state from one value into the next.
    SubstrMatcher substr(u"ΣΟ", false);
    ExactMatcher exact(u"İ", false);
    RegexMatcher regex(u"(a+)+$", true);
    FuzzyMatcher fuzzy(u"ab", false);
    for (int round = 0; round < 3; ++round) {
        // ΣΟ lowers to σο, which ΟΔΟΣΟΣ holds once lowered, while a lone σ is shorter than the
        // query.
        EXPECT_TRUE(substr.matches(u"ΟΔΟΣΟΣ"));
        EXPECT_FALSE(substr.matches(u"σ"));
        // İ lowers to the two units i and U+0307, so an exact match ignoring case needs both units
        // and fails on i alone.
        EXPECT_TRUE(exact.matches(u"i\u0307"));
        EXPECT_FALSE(exact.matches(u"i"));
        // A search that runs away is reported as gaveUp, distinct from notFound, and the next call
        // on the same matcher still finds "aa".
        EXPECT_EQ(regex.find(std::u16string(30, u'a') + u"!"), EcmaSearchResult::gaveUp);
        EXPECT_EQ(regex.find(u"aa"), EcmaSearchResult::found);
        EXPECT_TRUE(fuzzy.matches(u"xAxB"));
        EXPECT_FALSE(fuzzy.matches(u"a\nb"));
    }
    // Validity is fixed when the matcher is built: searches that gave up do not change it.
    EXPECT_TRUE(regex.isValid());
    EXPECT_FALSE(RegexMatcher(u"(", true).isValid());
}

// ---------------------------------------------------------------------------
// Fuzzy scan against the regular expression it stands for

// A pattern that matches the unit itself in non-Unicode mode, written one of
// two ways so both the escape and the literal readings are exercised.
void appendEscapedUnit(std::u16string& pattern, char16_t unit, bool asUnicodeEscape) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (asUnicodeEscape) {
        pattern += u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            pattern.push_back(static_cast<char16_t>(kHex[(unit >> shift) & 0xF]));
        return;
    }
    // The literal form puts a backslash before each of these syntax characters so that it stands
    // for itself. Every other unit, including surrogates, line terminators and the hyphen, is
    // appended as it is.
    if (std::u16string_view(u"^$\\.*+?()[]{}|/").find(unit) != std::u16string_view::npos)
        pattern.push_back(u'\\');
    pattern.push_back(unit);
}

// Each trial draws a value of up to 13 units and a query of up to 4 from an alphabet of both cases
// of Latin, Cyrillic and Greek letters, line terminators, regex metacharacters, and paired and
// lone surrogates. It then compares FuzzyMatcher with the non-Unicode expression .*q1.*q2.* built
// from the query.
TEST(FuzzyDifferentialTest, ScanAgreesWithTheRegularExpression) {
    // Avoids the pairs that only Unicode folding joins (long s, Kelvin, sharp
    // s with its capital): there the scan follows ECMAScript and the engine
    // does not, as the adapter documents.
    const std::u16string alphabet =
        u"aAbBzZ09_ абвАБВёЁжЖσςΣß\n\r\u2028\u2029\t.*+?()[]{}|\\^$/-\xD83D"
        u"\xDE00"
        u"\xD800"
        u"\xDFFF";
    // A fixed seed replays the same trials, and so the same found and not-found counts, on each
    // run with a given standard library.
    std::mt19937 random(20240607);
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    int found = 0;
    int notFound = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::u16string value;
        const std::size_t valueLength = pick(14);
        for (std::size_t i = 0; i < valueLength; ++i)
            value.push_back(alphabet[pick(alphabet.size())]);

        std::u16string query;
        const std::size_t queryLength = pick(5);
        // A query drawn from the value needs a non-empty value: the index clamp below subtracts
        // one from its size.
        const bool fromValue = !value.empty() && pick(2) == 0;
        // Query unit i comes from value index 3i to 3i + 2, clamped to the last unit, so indexes
        // never decrease. With a 5-unit value, i = 2 draws from 6 to 8 and is clamped to 4.
        for (std::size_t i = 0; i < queryLength; ++i) {
            // Half the queries are drawn from the value, in order, so that
            // matches are common.
            query.push_back(fromValue ? value[std::min(value.size() - 1, i * 3 + pick(3))]
                                      : alphabet[pick(alphabet.size())]);
        }
        const bool caseSensitive = pick(2) == 0;

        // Outside dotAll mode, . matches any unit except the four line terminators, which is why
        // the scan may not bridge them. A terminator in the query is matched only by that same
        // unit.
        std::u16string pattern = u".*";
        for (const char16_t unit : query) {
            appendEscapedUnit(pattern, unit, pick(2) == 0);
            pattern += u".*";
        }
        // unicode is off, so each UTF-16 unit, surrogate halves included, is one atom, and
        // ignoreCase is the inverse of the matcher's flag.
        auto regex = EcmaRegex::compile(pattern, {.unicode = false, .ignoreCase = !caseSensitive});
        ASSERT_TRUE(regex.has_value()) << "trial " << trial;
        const bool expected = regex->search(value);
        ASSERT_EQ(FuzzyMatcher(query, caseSensitive).matches(value), expected) << "trial " << trial;
        ++(expected ? found : notFound);
    }
    // At least 500 of each outcome keeps either answer from going untested.
    EXPECT_GT(found, 500);
    EXPECT_GT(notFound, 500);
}

// ---------------------------------------------------------------------------
// UTF-8 substring and exact matching against the UTF-16 matchers

// Byte fragments that texts are built from: ASCII of both cases, Cyrillic,
// the two code points with a context-dependent or expanding lower case, final
// and medial sigma, sharp s, Kelvin, a title-case letter, astral letters of
// both cases (Deseret), U+FFFD, and ill-formed UTF-8 (stray and truncated
// sequences, an encoded surrogate, an overlong form, bytes beyond F4).
const char* const kUtf8Fragments[] = {"a",
                                      "A",
                                      "k",
                                      "K",
                                      "s",
                                      " ",
                                      "\xD0\x96",
                                      "\xD0\xB6",
                                      "\xC4\xB0",
                                      "i\xCC\x87",
                                      "\xCE\xA3",
                                      "\xCF\x83",
                                      "\xCF\x82",
                                      "\xC3\x9F",
                                      "\xE2\x84\xAA",
                                      "\xC7\x85",
                                      "\xF0\x90\x90\x80",
                                      "\xF0\x90\x90\xA8",
                                      "\xEF\xBF\xBD",
                                      "\xFF",
                                      "\x80",
                                      "\xC3",
                                      "\xE2\x82",
                                      "\xED\xA0\x80",
                                      "\xC0\xAF",
                                      "\xF5\x80\x80\x80",
                                      "\xF0\x90\x80"};

// Joins 0 to maxFragments fragments, so a text may be empty and an ill-formed fragment may stand
// next to well-formed ones.
std::string randomUtf8Text(std::mt19937& random, std::size_t maxFragments) {
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    std::string text;
    const std::size_t count = pick(maxFragments + 1);
    for (std::size_t i = 0; i < count; ++i) {
        text += kUtf8Fragments[pick(std::size(kUtf8Fragments))];
    }
    return text;
}

// Each trial builds the UTF-8 substring and exact matchers for a query of up to two fragments,
// with UTF-16 matchers over the widened query as the reference, and checks them on eight values.
// Case sensitivity alternates with the trial's parity.
TEST(Utf8TextMatcherTest, AgreesWithTheUtf16MatchersOnEveryText) {
    std::mt19937 random(20251215);
    std::u16string query16;
    std::u16string value16;
    int matched = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const std::string query = randomUtf8Text(random, 2);
        const bool caseSensitive = trial % 2 == 0;
        Utf8TextMatcher substr(Utf8TextMatcher::Kind::substring, query, caseSensitive);
        Utf8TextMatcher exact(Utf8TextMatcher::Kind::exact, query, caseSensitive);
        // Both UTF-16 matchers are built from views into the one query16 buffer, which the second
        // widenUtf8 call refills with the same text.
        SubstrMatcher substr16(widenUtf8(query, query16), caseSensitive);
        ExactMatcher exact16(widenUtf8(query, query16), caseSensitive);
        for (int i = 0; i < 8; ++i) {
            // Every fourth value is the query itself with its case changed.
            std::string value = randomUtf8Text(random, 6);
            if (i % 4 == 0) {
                value = query;
                // Only the bytes a to z are upper-cased, by subtracting 0x20. Bytes of multi-byte
                // sequences lie outside that range and are left alone, so the value keeps the
                // query's exact well- or ill-formed structure.
                for (char& byte : value) {
                    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 0x20);
                }
            }
            const std::u16string_view wide = widenUtf8(value, value16);
            const bool expectedSubstr = substr16.matches(wide);
            const bool expectedExact = exact16.matches(wide);
            ASSERT_EQ(substr.matches(value), expectedSubstr)
                << "substr query [" << query << "] value [" << value << "] " << caseSensitive;
            ASSERT_EQ(exact.matches(value), expectedExact)
                << "exact query [" << query << "] value [" << value << "] " << caseSensitive;
            matched += expectedSubstr ? 1 : 0;
        }
    }
    // More than 1000 of the 32000 checks must be substring matches, so that matches are tested as
    // well as misses.
    EXPECT_GT(matched, 1000);
}

TEST(Utf8TextMatcherTest, SpecialCasesMatchAsInUtf16) {
    struct Case {
        Utf8TextMatcher::Kind kind;
        const char* query;
        bool caseSensitive;
        const char* value;
        bool expected;
    };
    using Kind = Utf8TextMatcher::Kind;
    const Case cases[] = {
        {Kind::substring, "i\xCC\x87", false, "\xC4\xB0stanbul", true},  // İ lowers to i̇
        {Kind::exact, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", false, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         true},  // final sigma
        {Kind::exact, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         false},
        {Kind::substring, "\xF0\x90\x90\xA8", false, "x\xF0\x90\x90\x80y", true},  // astral
        {Kind::substring, "k", false, "\xE2\x84\xAA", true},                       // Kelvin
        {Kind::substring, "I", false, "x\xC4\xB0y", true},  // an ASCII query in İ's "i"
        {Kind::substring, "is", false, "\xC4\xB0stanbul", false},
        {Kind::substring, "zk", false, "Z\xE2\x84\xAA\xD0\x96", true},
        {Kind::substring, "ab", false, "\xD0\x96xAb\xFF", true},
        {Kind::exact, "\xEF\xBF\xBD", true, "\xFF", true},  // ill-formed reads as U+FFFD
        {Kind::substring, "a\xEF\xBF\xBD", false, "xA\xC3", true},
        {Kind::substring, "ab", true,
         "a\xFF"
         "b",
         false},
        {Kind::exact, "", false, "", true},
        {Kind::substring, "", true, "\xFF", true},
    };
    // Each case builds its own matcher, so no state carries over between cases.
    for (const Case& c : cases) {
        Utf8TextMatcher matcher(c.kind, c.query, c.caseSensitive);
        EXPECT_EQ(matcher.matches(c.value), c.expected) << c.query << " in " << c.value;
    }
}

// Fragments for the fuzzy texts: those above and the four line terminators.
std::string randomFuzzyText(std::mt19937& random, std::size_t maxFragments) {
    static const char* const kTerminators[] = {"\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    std::string text;
    const std::size_t count = pick(maxFragments + 1);
    for (std::size_t i = 0; i < count; ++i) {
        // About one fragment in six is one of the four line terminators, so the fuzzy line rule is
        // met often.
        text += pick(6) == 0 ? kTerminators[pick(std::size(kTerminators))]
                             : kUtf8Fragments[pick(std::size(kUtf8Fragments))];
    }
    return text;
}

// ICU's conversion with U+FFFD as the substitute is the reference. The text.size() + 1 buffer is
// enough because each UTF-16 unit takes at least one UTF-8 byte, a pair takes four, and each
// ill-formed part of at least one byte yields one U+FFFD.
TEST(WidenUtf8Test, EqualsIcusConversionOnEveryText) {
    std::mt19937 random(20261215);
    std::u16string buffer;
    for (int trial = 0; trial < 4000; ++trial) {
        const std::string text = randomFuzzyText(random, 8);
        std::u16string expected(text.size() + 1, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &length,
                             text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                             &status);
        ASSERT_TRUE(U_SUCCESS(status));
        expected.resize(static_cast<std::size_t>(length));
        ASSERT_TRUE(widenUtf8(text, buffer) == expected) << "[" << text << "]";
    }
}

// Queries of up to two fragments and values of up to ten, widened for the UTF-16 reference. More
// than 4000 of the 32000 checks must match.
TEST(Utf8FuzzyMatcherTest, AgreesWithTheUtf16MatcherOnEveryText) {
    std::mt19937 random(20261216);
    std::u16string query16;
    std::u16string value16;
    int matched = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        // Short queries, so that many values hold them in order.
        const std::string query = randomFuzzyText(random, 2);
        const bool caseSensitive = trial % 2 == 0;
        Utf8FuzzyMatcher fuzzy(query, caseSensitive);
        FuzzyMatcher fuzzy16(widenUtf8(query, query16), caseSensitive);
        for (int i = 0; i < 8; ++i) {
            const std::string value = randomFuzzyText(random, 10);
            const bool expected = fuzzy16.matches(widenUtf8(value, value16));
            ASSERT_EQ(fuzzy.matches(value), expected)
                << "query [" << query << "] value [" << value << "] " << caseSensitive;
            matched += expected ? 1 : 0;
        }
    }
    EXPECT_GT(matched, 4000);
}

// ---------------------------------------------------------------------------
// UTF-8 regular expressions: values without a required unit are skipped

std::string utf8Of(char32_t c) {
    // Encodes one code point through appendUtf8 to build single-character values.
    std::string text;
    appendUtf8(text, c);
    return text;
}

// Each of the 15 patterns, in both case modes, is searched in 400 values of up to eight pieces,
// half from the fragments and half from the extra texts the patterns need. The UTF-8 result,
// found, not found or gave up, must equal the UTF-16 matcher's on the widened value.
TEST(Utf8RegexMatcherTest, AgreesWithTheUtf16MatcherOnEveryText) {
    // Required units of both cases, letters that others fold to (k, s),
    // alternatives and classes (no required unit), a unit at the start only,
    // non-ASCII units, and a pattern valid only outside Unicode mode.
    const char* const patterns[] = {"ab",   "a.c",      "k",      "K+s",  "(?:x|y)z",
                                    "^d.g", "\\bкот",   "[a-c]b", "b\\-", "x|y",
                                    "",     "\\u212Ab", "ж\\w",   "ſ",    "a(?=.*k)"};
    const char* const extra[] = {
        "b", "B", "c", "z", "x", "d", "g", "\xC5\xBF", "\xD0\xBA\xD0\xBE\xD1\x82", "-"};
    std::mt19937 random(20261217);
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    std::u16string pattern16;
    std::u16string value16;
    int found = 0;
    for (const char* pattern : patterns) {
        for (const bool caseSensitive : {true, false}) {
            Utf8RegexMatcher regex(pattern, caseSensitive);
            RegexMatcher regex16(widenUtf8(pattern, pattern16), caseSensitive);
            for (int trial = 0; trial < 400; ++trial) {
                std::string value;
                const std::size_t count = pick(9);
                for (std::size_t i = 0; i < count; ++i) {
                    value += pick(2) == 0 ? kUtf8Fragments[pick(std::size(kUtf8Fragments))]
                                          : extra[pick(std::size(extra))];
                }
                const EcmaSearchResult expected = regex16.find(widenUtf8(value, value16));
                ASSERT_EQ(regex.find(value), expected)
                    << "pattern [" << pattern << "] value [" << value << "] " << caseSensitive;
                found += expected == EcmaSearchResult::found ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found, 1000);
}

TEST(Utf8RegexMatcherTest, AnAsciiLetterIgnoringCaseFindsEveryCharacterItMatches) {
    // Every cased character of the Basic Multilingual Plane against each
    // letter, in Unicode mode and (the pattern valid only there) outside it.
    std::vector<char32_t> cased;
    // Collects the cased characters from A up to U+FFFF, or those whose case folding differs,
    // skipping the surrogate range.
    for (char32_t c = 0x41; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED) ||
                u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEFOLDED)) {
                cased.push_back(c);
            }
        }
    }
    std::u16string pattern16;
    std::u16string value16;
    int found = 0;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        for (const std::string& pattern :
             {std::string(1, letter), std::string(1, letter) + "\\-?"}) {
            Utf8RegexMatcher regex(pattern, false);
            RegexMatcher regex16(widenUtf8(pattern, pattern16), false);
            for (const char32_t c : cased) {
                const std::string value = utf8Of(c);
                const EcmaSearchResult expected = regex16.find(widenUtf8(value, value16));
                ASSERT_EQ(regex.find(value), expected)
                    << "pattern [" << pattern << "] U+" << std::hex << static_cast<int>(c);
                found += expected == EcmaSearchResult::found ? 1 : 0;
            }
        }
    }
    // Both cases of each letter in both modes, and more (Kelvin, long s).
    EXPECT_GT(found, 4 * 26);
}

// ab reports a and b, alternatives report no required unit, and an invalid pattern reports none
// instead of failing.
TEST(Utf8RegexMatcherTest, RequiredUnitsComeFromTheCompiledPattern) {
    EXPECT_EQ(RegexMatcher(u"ab", true).requiredUnits(), (std::vector<char16_t>{u'a', u'b'}));
    EXPECT_EQ(RegexMatcher(u"x|y", true).requiredUnits(), std::vector<char16_t>{});
    EXPECT_EQ(RegexMatcher(u"(", true).requiredUnits(), std::vector<char16_t>{});
}

// ---------------------------------------------------------------------------
// The required units may stand for both cases, also case-sensitively

// PCRE2 reports the unit of a class or alternatives holding both cases ("H"
// for "[Hh]ello") as it would a literal one.
struct EitherCaseCase {
    const char* name;
    const char* pattern;
    const char* value;
    friend void PrintTo(const EitherCaseCase& row, std::ostream* os) { *os << row.name; }
};

class EitherCaseRegexTest : public testing::TestWithParam<EitherCaseCase> {};

// The reported required unit may be in the other case from the value's letter: [Hh]ello reports H
// while hello holds only h. A case-sensitive search must still find it, so a filter cannot require
// the reported unit byte for byte.
TEST_P(EitherCaseRegexTest, CaseSensitiveSearchFindsThePhrase) {
    const EitherCaseCase& row = GetParam();
    EXPECT_EQ(Utf8RegexMatcher(row.pattern, true).find(row.value), EcmaSearchResult::found);
    EXPECT_EQ(Utf8RegexMatcher(row.pattern, false).find(row.value), EcmaSearchResult::found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EitherCaseRegexTest,
    testing::Values(EitherCaseCase{"ClassFirst", "[Hh]ello", "hello"},
                    EitherCaseCase{"TwoClasses", "[Tt]he [Cc]at", "the cat"},
                    EitherCaseCase{"ClassBetweenBoundaries", "\\b[Tt]he\\b", "the cat"},
                    EitherCaseCase{"Alternatives", "hello|Hello", "hello world"},
                    EitherCaseCase{"ClassLast", "fo[Oo]", "foo"},
                    EitherCaseCase{"ClassThenWordEscape", "[Aa]\\w+", "apple"},
                    // Valid only outside Unicode mode, where k and s have one
                    // other case each.
                    EitherCaseCase{"NonUnicodeRetryK", "[Kk]ey\\-?", "key"},
                    EitherCaseCase{"NonUnicodeRetryS", "[Ss]un\\-?", "sun"},
                    EitherCaseCase{"UpperCaseClassOnLowerCaseValue", "[kK]elvin", "kelvin"}),
    [](const testing::TestParamInfo<EitherCaseCase>& row) { return std::string(row.param.name); });

// Words of several languages, in the forms a deck holds them.
const char* const kRealWords[] = {
    "hello",       "world",     "the cat", "apple",       "Kelvin",   "sunshine",   "question",
    "jazz",        "xylophone", "Straße",  "Küche",       "Zeitung",  "café",       "élève",
    "garçon",      "œuvre",     "niño",    "año nuevo",   "İstanbul", "ılık",       "şeker",
    "привет",      "Москва",    "кот ест", "οδός",        "Σοφία",    "Łódź",       "źdźbło",
    "ijsbeer",     "fjord",     "vodka",   "Quebec City", "New York", "well-known", "it's",
    "don't panic", "sky",       "Oslo",    "whisky sour", "Gdańsk",   "Ärger",      "Smørrebrød",
};

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Flips bit 0x20, which swaps an ASCII letter's case: a (0x61) becomes A (0x41). Callers pass only
// letters, since other characters would turn into unrelated ones.
char32_t otherAsciiCase(char32_t c) {
    return c ^ 0x20;
}

// Writes the low 4 × digits bits of c as lower-case hex, most significant first: hexOf('k', 2)
// gives 6b and hexOf('K', 4) gives 004b.
std::string hexOf(char32_t c, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text.push_back(kHex[(c >> shift) & 0xF]);
    }
    return text;
}

// A pattern built from a word: each ASCII letter may become a class or
// alternatives of both cases, its other case, an escape, "." or \w, and may
// take a quantifier; the whole may get boundaries, anchors, alternatives of
// itself in another case, or "\-?" (valid only outside Unicode mode, so the
// search falls back there).
std::string eitherCasePattern(std::mt19937& random, std::string_view word) {
    const auto pick = [&](int size) {
        return std::uniform_int_distribution<int>(0, size - 1)(random);
    };
    std::string pattern;
    for (std::size_t at = 0; at < word.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        // Reads one whole code point and its byte length, so multi-byte letters such as ß are
        // copied intact and never split into a class.
        decodeUtf8At(word, at, c, length);
        at += length;
        std::string atom;
        if (!isAsciiLetter(c)) {
            appendUtf8(atom, c);
            // Spaces, hyphens and apostrophes become \W half the time. Other characters that are
            // not ASCII letters, such as ü, are kept literally.
            if (c == ' ' || c == '-' || c == '\'') atom = pick(2) == 0 ? atom : "\\W";
        } else {
            const auto letter = static_cast<char>(c);
            const auto other = static_cast<char>(otherAsciiCase(c));
            switch (pick(10)) {
                case 0:
                    atom = std::string("[") + letter + other + "]";
                    break;
                case 1:
                    atom = std::string("[") + other + letter + "]";
                    break;
                case 2:
                    atom = std::string("(?:") + other + "|" + letter + ")";
                    break;
                case 3:
                    atom = std::string(1, other);
                    break;
                case 4:
                    atom = "\\x" + hexOf(c, 2);
                    break;
                case 5:
                    atom = "\\u" + hexOf(otherAsciiCase(c), 4);
                    break;
                case 6:
                    atom = pick(2) == 0 ? "." : "\\w";
                    break;
                default:
                    atom = std::string(1, letter);
                    break;
            }
        }
        static const char* const kQuantifiers[] = {"+", "?", "*", "{1,2}", "+?"};
        // One atom in six takes a quantifier, the lazy +? included.
        if (pick(6) == 0) atom += kQuantifiers[pick(static_cast<int>(std::size(kQuantifiers)))];
        pattern += atom;
    }
    // Boundaries, a start anchor, an end anchor and an alternation each take one of eight draws,
    // the \-? suffix takes two, and the plain pattern the other two.
    switch (pick(8)) {
        case 0:
            return "\\b" + pattern + "\\b";
        case 1:
            return "^" + pattern;
        case 2:
            return pattern + "$";
        case 3: {
            std::string other = pattern;
            // Only a leading ASCII letter has its case flipped. If the pattern starts with [, ( or
            // \, the alternation repeats the same pattern. The cast to unsigned char keeps a UTF-8
            // lead byte from being tested as a negative char.
            if (isAsciiLetter(static_cast<unsigned char>(other.front()))) other.front() ^= 0x20;
            return pattern + "|" + other;
        }
        case 4:
        case 5:
            return pattern + "\\-?";
        default:
            return pattern;
    }
}

// A word as a deck might hold it: as it is, capitalised, upper or lower case,
// cases mixed, with k and s spelled as the Kelvin sign and long s, or inside
// a sentence.
std::string valueFrom(std::mt19937& random, std::string_view word) {
    const auto pick = [&](int size) {
        return std::uniform_int_distribution<int>(0, size - 1)(random);
    };
    // Style 0 capitalises the first character, 1 upper-cases all, 2 lower-cases all, 3 upper-cases
    // about half at random, 4 spells k and s as the Kelvin sign and long s, and 5 keeps the word
    // as it is.
    const int style = pick(6);
    std::string value;
    bool first = true;
    for (std::size_t at = 0; at < word.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        decodeUtf8At(word, at, c, length);
        at += length;
        if (style == 1 || (style == 3 && pick(2) == 0) || (style == 0 && first)) {
            c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
        } else if (style == 2) {
            c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        } else if (style == 4 && (c == 'k' || c == 'K')) {
            c = 0x212A;
        } else if (style == 4 && (c == 's' || c == 'S')) {
            c = 0x17F;
        }
        appendUtf8(value, c);
        first = false;
    }
    // One value in three sits inside a sentence, so anchors and boundaries meet other text.
    if (pick(3) == 0) value = "I said " + value + ", twice";
    return value;
}

// Whether the value holds each ASCII letter the compiled pattern reports as
// required exactly as reported: where it does not and still matches, a filter
// that took the report literally would have missed the match.
bool holdsRequiredLettersLiterally(const RegexMatcher& regex, std::string_view value) {
    // Only ASCII letters are checked, byte for byte. For [Hh]ello reported as H, the value hello
    // gives false even though it matches.
    for (const char16_t unit : regex.requiredUnits()) {
        if (unit < 0x80 && isAsciiLetter(unit) &&
            value.find(static_cast<char>(unit)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// For each of 3000 random words, builds an either-case pattern and, in both case modes, checks six
// values, four from the same word. The filtered UTF-8 matcher must agree with the unfiltered
// UTF-16 one on every value.
TEST(Utf8RegexMatcherTest, AgreesWithTheUnfilteredMatcherOnEitherCasePatternsOfRealWords) {
    std::mt19937 random(20261215);
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    std::u16string pattern16;
    std::u16string value16;
    int found = 0;
    int foundWithoutTheLiteralLetter = 0;
    int nonUnicode = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::string_view word = kRealWords[pick(std::size(kRealWords))];
        const std::string pattern = eitherCasePattern(random, word);
        for (const bool caseSensitive : {true, false}) {
            Utf8RegexMatcher regex(pattern, caseSensitive);
            RegexMatcher unfiltered(widenUtf8(pattern, pattern16), caseSensitive);
            ASSERT_TRUE(unfiltered.isValid()) << pattern;
            // Counts the patterns ending in \-?, which go through the non-Unicode retry. About a
            // quarter of the patterns carry it, and each is counted once per case mode.
            nonUnicode += pattern.ends_with("\\-?") ? 1 : 0;
            for (int i = 0; i < 6; ++i) {
                // Mostly the pattern's own word, sometimes another.
                const std::string value =
                    valueFrom(random, i < 4 ? word : kRealWords[pick(std::size(kRealWords))]);
                const EcmaSearchResult expected = unfiltered.find(widenUtf8(value, value16));
                ASSERT_EQ(regex.find(value), expected)
                    << "pattern [" << pattern << "] value [" << value << "] case-sensitive "
                    << caseSensitive;
                if (expected == EcmaSearchResult::found) {
                    ++found;
                    if (caseSensitive && !holdsRequiredLettersLiterally(unfiltered, value)) {
                        ++foundWithoutTheLiteralLetter;
                    }
                }
            }
        }
    }
    EXPECT_GT(found, 8000);
    // Case-sensitive matches that lack a reported letter as reported: the
    // ones a literal reading of the report would miss.
    EXPECT_GT(foundWithoutTheLiteralLetter, 200);
    EXPECT_GT(nonUnicode, 1000);
}

TEST(Utf8RegexMatcherTest, ACaseSensitiveClassOfBothCasesFindsEveryCharacterItMatches) {
    // Each letter as a class of both cases and as alternatives of them, in
    // Unicode mode and (the pattern valid only there) outside it, against
    // every cased character of the Basic Multilingual Plane.
    std::vector<char32_t> cased;
    for (char32_t c = 0x41; c <= 0xFFFF; ++c) {
        if ((c < 0xD800 || c > 0xDFFF) &&
            (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED) ||
             u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEFOLDED))) {
            cased.push_back(c);
        }
    }
    std::u16string pattern16;
    std::u16string value16;
    int found = 0;
    for (char lower = 'a'; lower <= 'z'; ++lower) {
        // Subtracting 0x20 gives the ASCII capital: a (0x61) becomes A (0x41).
        const char upper = static_cast<char>(lower - 0x20);
        const std::string both = std::string("[") + upper + lower + "]";
        const std::string lowerX = std::string(1, lower) + "x";
        const std::string upperX = std::string(1, upper) + "x";
        // Each pattern with whether the letter comes before the "x".
        const std::pair<std::string, bool> patterns[] = {
            {both + "x", true},
            {both + "x\\-?", true},
            {"x" + both, false},
            {"x(?:" + std::string(1, lower) + "|" + upper + ")", false},
            {lowerX + "|" + upperX, true},
            {upperX + "|" + lowerX + "\\-?", true}};
        for (const auto& [pattern, letterFirst] : patterns) {
            Utf8RegexMatcher regex(pattern, true);
            RegexMatcher unfiltered(widenUtf8(pattern, pattern16), true);
            for (const char32_t c : cased) {
                // letterFirst puts the character on the side of the x where the pattern expects
                // its letter, so a value matches only if that character matches the letter class
                // or its alternatives.
                const std::string value = letterFirst ? utf8Of(c) + "x" : "x" + utf8Of(c);
                const EcmaSearchResult expected = unfiltered.find(widenUtf8(value, value16));
                ASSERT_EQ(regex.find(value), expected)
                    << "pattern [" << pattern << "] U+" << std::hex << static_cast<int>(c);
                found += expected == EcmaSearchResult::found ? 1 : 0;
            }
        }
    }
    // Both cases of each letter for each pattern.
    EXPECT_GE(found, 26 * 6 * 2);
}

}  // namespace
}  // namespace mivor::core
