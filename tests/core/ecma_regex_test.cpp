#include "core/ecma_regex.h"

#include <gtest/gtest.h>
#include <unicode/uniset.h>
#include <unicode/uset.h>

#include <string>

namespace mivor::core {
namespace {

enum class Outcome { match, noMatch, invalid };

// What a search of the subject gives, or invalid when the pattern does not
// compile in that mode.
Outcome outcomeOf(std::u16string_view pattern, EcmaRegexOptions options,
                  std::u16string_view subject) {
    auto regex = EcmaRegex::compile(pattern, options);
    EXPECT_EQ(regex.has_value(), EcmaRegex::isValid(pattern, options));
    if (!regex) return Outcome::invalid;
    return regex->search(subject) ? Outcome::match : Outcome::noMatch;
}

constexpr EcmaRegexOptions kPlain{.unicode = false, .ignoreCase = false};
constexpr EcmaRegexOptions kUnicode{.unicode = true, .ignoreCase = false};
constexpr EcmaRegexOptions kPlainIgnoreCase{.unicode = false, .ignoreCase = true};
constexpr EcmaRegexOptions kUnicodeIgnoreCase{.unicode = true, .ignoreCase = true};

struct AdapterCase {
    const char* name;
    std::u16string pattern;
    EcmaRegexOptions options;
    std::u16string subject;
    Outcome expected;
    friend void PrintTo(const AdapterCase& row, std::ostream* os) { *os << row.name; }
};

class EcmaRegexAdapterTest : public testing::TestWithParam<AdapterCase> {};

TEST_P(EcmaRegexAdapterTest, SearchesLikeEcmaScript) {
    const auto& row = GetParam();
    EXPECT_EQ(outcomeOf(row.pattern, row.options, row.subject), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EcmaRegexAdapterTest,
    testing::Values(
        AdapterCase{"LookBehindBeforeDigits", u"(?<=\\$)\\d+", kPlain, u"$42", Outcome::match},
        AdapterCase{"LookBehindBeforeDigitsUnicode", u"(?<=\\$)\\d+", kUnicode, u"$42",
                    Outcome::match},
        AdapterCase{"NegativeLookBehind", u"(?<!\\$)4", kPlain, u"$42", Outcome::noMatch},
        AdapterCase{"PropertyLongCategoryName", u"\\p{Letter}", kUnicode, u"ж", Outcome::match},
        AdapterCase{"PropertyScript", u"\\p{Script=Cyrillic}", kUnicode, u"ж", Outcome::match},
        AdapterCase{"PropertyScriptShortNames", u"\\p{sc=Latn}", kUnicode, u"ж", Outcome::noMatch},
        AdapterCase{"PropertyScriptExtensions", u"\\p{scx=Cyrl}", kUnicode, u"\u0485",
                    Outcome::match},
        AdapterCase{"PropertyScriptWithoutExtensions", u"\\p{sc=Cyrl}", kUnicode, u"\u0485",
                    Outcome::noMatch},
        AdapterCase{"PropertyAliasDigit", u"\\p{gc=digit}", kUnicode, u"\u0663", Outcome::match},
        AdapterCase{"PropertyCasedLetter", u"^\\p{LC}+$", kUnicode, u"Жж", Outcome::match},
        AdapterCase{"PropertyBinary", u"\\p{Alpha}", kUnicode, u"ж", Outcome::match},
        AdapterCase{"PropertyNegatedInClass", u"^[\\P{L}]$", kUnicode, u"ж", Outcome::noMatch},
        AdapterCase{"PropertyAssignedNegated", u"\\P{Assigned}", kUnicode, u"\u0378",
                    Outcome::match},
        AdapterCase{"PropertyAssigned", u"\\p{Assigned}", kUnicode, u"\u0378", Outcome::noMatch},
        // PCRE2 lacks these; the adapter takes their ranges from ICU.
        AdapterCase{"PropertyOnlyIcuKnows", u"\\p{CWKCF}", kUnicode, u"A", Outcome::match},
        AdapterCase{"ScriptNewerThanPcre", u"\\p{sc=Kawi}", kUnicode, u"\U00011F04",
                    Outcome::match},
        AdapterCase{"PropertyNamesAreCaseSensitive", u"\\p{letter}", kUnicode, u"ж",
                    Outcome::invalid},
        AdapterCase{"ScriptValueCaseSensitive", u"\\p{Script=cyrillic}", kUnicode, u"ж",
                    Outcome::invalid},
        AdapterCase{"ScriptNotInUnicode", u"\\p{sc=Latf}", kUnicode, u"a", Outcome::invalid},
        AdapterCase{"PcreOnlyPropertyRefused", u"\\p{Xan}", kUnicode, u"a", Outcome::invalid},
        AdapterCase{"PropertyWithoutBraces", u"\\pL", kUnicode, u"a", Outcome::invalid},
        AdapterCase{"PropertyIsLettersOutsideUnicode", u"\\p{L}", kPlain, u"p{L}", Outcome::match},
        AdapterCase{"PropertyNotLetterOutsideUnicode", u"\\p{L}", kPlain, u"ж", Outcome::noMatch},
        AdapterCase{"DotStopsAtLineFeed", u".", kPlain, u"\n", Outcome::noMatch},
        AdapterCase{"DotStopsAtCarriageReturn", u".", kUnicode, u"\r", Outcome::noMatch},
        AdapterCase{"DotStopsAtLineSeparator", u".", kPlain, u"\u2028", Outcome::noMatch},
        AdapterCase{"DotStopsAtParagraphSeparator", u".", kUnicode, u"\u2029", Outcome::noMatch},
        AdapterCase{"DotTakesVerticalTab", u".", kPlain, u"\v", Outcome::match},
        AdapterCase{"DotTakesNextLine", u".", kUnicode, u"\u0085", Outcome::match},
        AdapterCase{"DollarOnlyAtTheEnd", u"a$", kPlain, u"a\n", Outcome::noMatch},
        AdapterCase{"CaretOnlyAtTheStart", u"^b", kPlain, u"a\nb", Outcome::noMatch},
        AdapterCase{"SpaceTakesNoBreakSpace", u"\\s", kPlain, u"\u00A0", Outcome::match},
        AdapterCase{"SpaceTakesByteOrderMark", u"\\s", kUnicode, u"\uFEFF", Outcome::match},
        AdapterCase{"SpaceNotNextLine", u"\\s", kUnicode, u"\u0085", Outcome::noMatch},
        AdapterCase{"NotSpaceTakesNextLine", u"[\\S]", kPlain, u"\u0085", Outcome::match},
        AdapterCase{"VerticalTabEscapeNotLineFeed", u"\\v", kPlain, u"\n", Outcome::noMatch},
        AdapterCase{"VerticalTabEscape", u"\\v", kPlain, u"\v", Outcome::match},
        AdapterCase{"WordIsAscii", u"\\w", kUnicodeIgnoreCase, u"ж", Outcome::noMatch},
        AdapterCase{"DigitIsAscii", u"\\d", kUnicode, u"\u0663", Outcome::noMatch},
        AdapterCase{"BoundaryIsAscii", u"\\bж", kUnicode, u" ж", Outcome::noMatch},
        AdapterCase{"NotBoundaryIsAscii", u"\\Bж", kUnicode, u" ж", Outcome::match},
        AdapterCase{"CyrillicIgnoringCase", u"привет", kPlainIgnoreCase, u"ПРИВЕТ", Outcome::match},
        AdapterCase{"CyrillicIgnoringCaseUnicode", u"привет", kUnicodeIgnoreCase, u"ПРИВЕТ",
                    Outcome::match},
        AdapterCase{"CyrillicCaseSensitive", u"привет", kPlain, u"ПРИВЕТ", Outcome::noMatch},
        AdapterCase{"DotIsOneUnit", u"^.$", kPlain, u"😀", Outcome::noMatch},
        AdapterCase{"DotIsOneCodePoint", u"^.$", kUnicode, u"😀", Outcome::match},
        AdapterCase{"QuantifierCoversTheCodePoint", u"^😀{2}$", kUnicode, u"😀😀", Outcome::match},
        AdapterCase{"QuantifierCoversTheLastUnit", u"^😀{2}$", kPlain, u"😀\xDE00", Outcome::match},
        AdapterCase{"QuoteIsLettersOutsideUnicode", u"\\Qa\\E", kPlain, u"QaE", Outcome::match},
        AdapterCase{"QuoteRefusedInUnicode", u"\\Qa\\E", kUnicode, u"QaE", Outcome::invalid},
        AdapterCase{"InlineFlagRefused", u"(?i)a", kPlain, u"a", Outcome::invalid},
        AdapterCase{"PossessiveRefused", u"a++", kPlain, u"a", Outcome::invalid},
        AdapterCase{"AtomicGroupRefused", u"(?>a)", kPlain, u"a", Outcome::invalid},
        AdapterCase{"BranchResetRefused", u"(?|a)", kPlain, u"a", Outcome::invalid},
        AdapterCase{"CommentRefused", u"(?#x)a", kPlain, u"a", Outcome::invalid},
        AdapterCase{"RecursionRefused", u"a(?R)?", kPlain, u"a", Outcome::invalid},
        AdapterCase{"ConditionalRefused", u"(a)?(?(1)b)", kPlain, u"ab", Outcome::invalid},
        AdapterCase{"EscapedDashRefusedInUnicode", u"\\-", kUnicode, u"-", Outcome::invalid},
        AdapterCase{"EscapedDashOutsideUnicode", u"\\-", kPlain, u"-", Outcome::match},
        AdapterCase{"EscapedDashInClassUnicode", u"[\\-]", kUnicode, u"-", Outcome::match},
        AdapterCase{"BellEscapeRefusedInUnicode", u"\\a", kUnicode, u"a", Outcome::invalid},
        AdapterCase{"BellEscapeIsLetterOutsideUnicode", u"\\a", kPlain, u"a", Outcome::match},
        AdapterCase{"LoneBracketRefusedInUnicode", u"]", kUnicode, u"]", Outcome::invalid},
        AdapterCase{"LoneBracketOutsideUnicode", u"]", kPlain, u"]", Outcome::match},
        AdapterCase{"LoneBraceRefusedInUnicode", u"{", kUnicode, u"{", Outcome::invalid},
        AdapterCase{"LoneBraceOutsideUnicode", u"a{,2}", kPlain, u"a{,2}", Outcome::match},
        AdapterCase{"BracedQuantifierWithNothingToRepeat", u"{2}", kPlain, u"{2}",
                    Outcome::invalid},
        AdapterCase{"QuantifierAfterQuantifier", u"a{2}{3}", kPlain, u"aaaaaa", Outcome::invalid},
        AdapterCase{"CountsOutOfOrder", u"a{2,1}", kPlain, u"aa", Outcome::invalid},
        AdapterCase{"VariableLookBehindRefused", u"(?<=a+)b", kPlain, u"ab", Outcome::invalid},
        AdapterCase{"QuantifiedLookAheadOutsideUnicode", u"(?=a)*a", kPlain, u"a", Outcome::match},
        AdapterCase{"QuantifiedLookAheadRefusedInUnicode", u"(?=a)*a", kUnicode, u"a",
                    Outcome::invalid},
        AdapterCase{"BackReference", u"^(a|b)\\1$", kPlain, u"bb", Outcome::match},
        AdapterCase{"ForwardReferenceMatchesEmpty", u"^\\1(a)$", kPlain, u"a", Outcome::match},
        AdapterCase{"NumberAboveGroupsIsOctal", u"^\\2(a)$", kPlain, u"\u0002a", Outcome::match},
        AdapterCase{"NumberAboveGroupsRefusedInUnicode", u"\\2(a)", kUnicode, u"a",
                    Outcome::invalid},
        AdapterCase{"EightIsTheDigit", u"^\\8$", kPlain, u"8", Outcome::match},
        AdapterCase{"OctalStopsAt377", u"^\\400$", kPlain, u" 0", Outcome::match},
        AdapterCase{"NulEscape", u"^\\0$", kUnicode, std::u16string(1, u'\0'), Outcome::match},
        AdapterCase{"NamedGroupReference", u"^(?<year>\\d{4})-\\k<year>$", kPlain, u"2020-2020",
                    Outcome::match},
        AdapterCase{"NamedReferenceToMissingGroup", u"(?<a>x)\\k<b>", kPlain, u"x",
                    Outcome::invalid},
        AdapterCase{"DuplicateGroupNames", u"(?<a>x)|(?<a>y)", kPlain, u"x", Outcome::invalid},
        AdapterCase{"KIsLetterWithoutNamedGroups", u"^\\k$", kPlain, u"k", Outcome::match},
        AdapterCase{"KRefusedInUnicode", u"\\k", kUnicode, u"k", Outcome::invalid},
        AdapterCase{"ControlLetter", u"^\\cJ$", kPlain, u"\n", Outcome::match},
        AdapterCase{"ControlWithoutLetterIsBackslash", u"^\\c1$", kPlain, u"\\c1", Outcome::match},
        AdapterCase{"ControlDigitInClass", u"^[\\c1]$", kPlain, u"\u0011", Outcome::match},
        AdapterCase{"BackspaceInClass", u"[\\b]", kPlain, u"\b", Outcome::match},
        AdapterCase{"EmptyClassMatchesNothing", u"[]", kPlain, u"a", Outcome::noMatch},
        AdapterCase{"NegatedEmptyClassMatchesAnything", u"^[^]$", kPlain, u"\n", Outcome::match},
        AdapterCase{"ClassEscapeRangeIsUnion", u"^[\\d-z]+$", kPlain, u"1-z", Outcome::match},
        AdapterCase{"ClassEscapeRangeRefusedInUnicode", u"[\\d-z]", kUnicode, u"1",
                    Outcome::invalid},
        AdapterCase{"ClassRangeOutOfOrder", u"[z-a]", kPlain, u"a", Outcome::invalid},
        AdapterCase{"ClassOfAstralCodePoint", u"^[😀]$", kUnicode, u"😀", Outcome::match},
        AdapterCase{"ClassOfTwoUnits", u"^[😀]$", kPlain, u"😀", Outcome::noMatch},
        AdapterCase{"CodePointEscape", u"^\\u{1F600}$", kUnicode, u"😀", Outcome::match},
        AdapterCase{"EscapedSurrogatePair", u"^\\uD83D\\uDE00$", kUnicode, u"😀", Outcome::match},
        AdapterCase{"BracesAfterUAreACount", u"^\\u{3}$", kPlain, u"uuu", Outcome::match},
        AdapterCase{"LoneSurrogateRefusedInUnicode", u"\\uD83D", kUnicode, u"\xD83D",
                    Outcome::invalid},
        AdapterCase{"LoneSurrogateOutsideUnicode", u"\\uD83D", kPlain, u"😀", Outcome::match},
        AdapterCase{"LoneSurrogateInSubjectSkipped", u"a", kUnicode,
                    u"\xD800"
                    u"a",
                    Outcome::match},
        AdapterCase{"HexEscapeRefusedWhenShort", u"\\x4", kUnicode, u"x4", Outcome::invalid},
        AdapterCase{"HexEscapeShortIsLetter", u"^\\x4$", kPlain, u"x4", Outcome::match},
        AdapterCase{"TrailingBackslash", u"a\\", kPlain, u"a\\", Outcome::invalid},
        AdapterCase{"UnbalancedParenthesis", u"(", kPlain, u"(", Outcome::invalid},
        AdapterCase{"UnmatchedClosingParenthesis", u")", kPlain, u")", Outcome::invalid},
        AdapterCase{"EmptyPatternMatchesAll", u"", kUnicode, u"", Outcome::match},
        AdapterCase{"LazyQuantifier", u"^a+?$", kPlain, u"aaa", Outcome::match},
        AdapterCase{"AlternativesKeepGroupNumbers", u"^(?:(a)|(b))\\2$", kPlain, u"bb",
                    Outcome::match},
        // Unicode mode ignoring case folds long s and Kelvin into \w.
        AdapterCase{"WordIgnoringCaseTakesLongS", u"^\\w$", kUnicodeIgnoreCase, u"\u017F",
                    Outcome::match},
        AdapterCase{"NotWordClassIgnoringCase", u"[\\W]", kPlainIgnoreCase, u"s", Outcome::noMatch},
        AdapterCase{"NotWordClassIgnoringCaseUnicode", u"[\\W]", kUnicodeIgnoreCase, u"k",
                    Outcome::noMatch},
        AdapterCase{"NotWordClassTakesSpace", u"[\\W]", kPlainIgnoreCase, u" ", Outcome::match},
        // Documented: folding-only pairs match in non-Unicode mode too, and
        // ignoring case does not widen property escapes.
        AdapterCase{"FoldOnlyLongS", u"s", kPlainIgnoreCase, u"\u017F", Outcome::match},
        AdapterCase{"FoldOnlyKelvin", u"k", kPlainIgnoreCase, u"\u212A", Outcome::match},
        AdapterCase{"PropertyIgnoringCaseNotWidened", u"\\p{Lu}", kUnicodeIgnoreCase, u"a",
                    Outcome::noMatch},
        // An empty class never matches, but a quantifier may take it no times.
        AdapterCase{"EmptyClassRepeatedMatchesEmpty", u"[]*", kPlain, u"", Outcome::match},
        AdapterCase{"EmptyClassRepeatedMatchesEmptyUnicode", u"[]*", kUnicode, u"", Outcome::match},
        AdapterCase{"EmptyClassOptional", u"^a[]?b$", kPlainIgnoreCase, u"ab", Outcome::match},
        AdapterCase{"EmptyClassCountFromZero", u"^[]{0,2}x$", kUnicode, u"x", Outcome::match},
        AdapterCase{"EmptyClassNeverMatches", u"a[]", kPlain, u"a", Outcome::noMatch},
        AdapterCase{"EmptyClassOnceOrMoreNeverMatches", u"[]+", kUnicode, u"", Outcome::noMatch},
        AdapterCase{"EmptyClassInLookBehind", u"(?<![])a", kPlain, u"a", Outcome::match},
        AdapterCase{"NegatedEmptyClassRepeated", u"^[^]*$", kPlain, u"a\nb", Outcome::match},
        // A back-reference ignoring case outside Unicode mode compares as one
        // character does, whatever the script.
        AdapterCase{"BackReferenceOtherCaseCyrillic", u"(.)\\1\\-?", kPlainIgnoreCase, u"дД",
                    Outcome::match},
        AdapterCase{"NamedBackReferenceOtherCaseGreek", u"(?<c>.)\\k<c>", kPlainIgnoreCase, u"σΣ",
                    Outcome::match},
        AdapterCase{"BackReferenceOtherLetterCyrillic", u"(.)\\1", kPlainIgnoreCase, u"дЖ",
                    Outcome::noMatch},
        AdapterCase{"BackReferenceCaseSensitiveCyrillic", u"(.)\\1", kPlain, u"дД",
                    Outcome::noMatch}),
    [](const testing::TestParamInfo<AdapterCase>& row) { return std::string(row.param.name); });

// A pattern that matches the code point alone.
std::u16string codePointEscape(char32_t c) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string hex;
    for (char32_t rest = c; hex.empty() || rest != 0; rest >>= 4) {
        hex.insert(hex.begin(), kHex[rest & 0xF]);
    }
    return u"\\u{" + hex + u"}";
}

TEST(EcmaRegexBackReferenceTest, IgnoringCaseAgreesWithTheReferencedCharacter) {
    // Each character that has other cases, followed by each of them (ICU's
    // case closure): the back-reference matches exactly where the character
    // itself, ignoring case, matches its partner. The Unicode-mode pattern
    // decides, since "\u{...}" is a code point escape only there.
    auto backReference = EcmaRegex::compile(u"(.)\\1", kPlainIgnoreCase);
    auto backReferenceUnicode = EcmaRegex::compile(u"(.)\\1", kUnicodeIgnoreCase);
    ASSERT_TRUE(backReference && backReferenceUnicode);
    int matched = 0;
    for (char32_t c = 0x41; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        icu::UnicodeSet partners(static_cast<UChar32>(c), static_cast<UChar32>(c));
        partners.closeOver(USET_CASE_INSENSITIVE);
        partners.removeAllStrings();
        partners.remove(static_cast<UChar32>(c));
        for (int32_t i = 0; i < partners.size(); ++i) {
            const auto partner = static_cast<char32_t>(partners.charAt(i));
            if (partner > 0xFFFF) continue;  // two units outside Unicode mode
            auto single = EcmaRegex::compile(u"^" + codePointEscape(c) + u"$", kUnicodeIgnoreCase);
            ASSERT_TRUE(single.has_value());
            const bool expected = single->search(std::u16string(1, static_cast<char16_t>(partner)));
            const std::u16string subject{static_cast<char16_t>(c), static_cast<char16_t>(partner)};
            ASSERT_EQ(backReference->search(subject), expected)
                << std::hex << "U+" << static_cast<int>(c) << " U+" << static_cast<int>(partner);
            ASSERT_EQ(backReferenceUnicode->search(subject), expected)
                << std::hex << "U+" << static_cast<int>(c) << " U+" << static_cast<int>(partner);
            matched += expected ? 1 : 0;
        }
    }
    // Latin, Greek, Cyrillic, Armenian, Georgian, Cherokee and more.
    EXPECT_GT(matched, 2000);
}

TEST(EcmaRegexLimitsTest, CatastrophicPatternGivesUpQuickly) {
    auto regex = EcmaRegex::compile(u"(a+)+$", kPlain);
    ASSERT_TRUE(regex.has_value());
    const std::u16string subject = std::u16string(30, u'a') + u"!";

    // Unbounded, this search takes minutes and would run into the test's
    // time limit; bounded, it gives up.
    EXPECT_EQ(regex->find(subject), EcmaSearchResult::gaveUp);
    EXPECT_FALSE(regex->search(subject));

    // The same object keeps working after giving up.
    EXPECT_EQ(regex->find(u"aaa"), EcmaSearchResult::found);
    EXPECT_EQ(regex->find(u"b"), EcmaSearchResult::notFound);
}

TEST(EcmaRegexLimitsTest, LongOrdinaryValuesStayWithinTheLimits) {
    // Linear patterns over a long phrase must not be cut off by the bounds.
    const std::u16string subject =
        std::u16string(20'000, u'x') + u"ab" + std::u16string(20'000, u'y');
    for (const std::u16string_view pattern : {u"a.*b", u"x+ab", u"(?:x|y)*ab", u"\\bab\\b|ab"}) {
        auto regex = EcmaRegex::compile(pattern, kUnicodeIgnoreCase);
        ASSERT_TRUE(regex.has_value());
        EXPECT_EQ(regex->find(subject), EcmaSearchResult::found)
            << std::string(pattern.begin(), pattern.end());
    }
}

TEST(EcmaRegexTest, DeepNestingIsRefusedNotOverflowed) {
    const std::u16string shallow = std::u16string(200, u'(') + u"a" + std::u16string(200, u')');
    EXPECT_EQ(outcomeOf(shallow, kPlain, u"a"), Outcome::match);
    const std::u16string deep =
        std::u16string(100'000, u'(') + u"a" + std::u16string(100'000, u')');
    EXPECT_EQ(outcomeOf(deep, kUnicode, u"a"), Outcome::invalid);
}

TEST(EcmaRegexTest, MovedRegexKeepsSearching) {
    auto compiled = EcmaRegex::compile(u"b+", kPlain);
    ASSERT_TRUE(compiled.has_value());
    EcmaRegex moved = std::move(*compiled);
    EXPECT_TRUE(moved.search(u"abba"));
    EXPECT_FALSE(moved.search(u"a"));
}

TEST(EcmaRegexTest, EmptySubjectWithoutStorage) {
    auto regex = EcmaRegex::compile(u"^$", kUnicode);
    ASSERT_TRUE(regex.has_value());
    EXPECT_TRUE(regex->search(std::u16string_view()));
}

}  // namespace
}  // namespace mivor::core
