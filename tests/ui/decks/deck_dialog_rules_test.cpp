// The deck dialog's rules apart from its widgets: custom code validity by
// UTF-8 length, duplicates, the opening order of the targets, toggles, the
// language filter, the dialog's size and the daily figure of a prediction.

#include "ui/decks/deck_dialog_rules.h"

#include <gtest/gtest.h>

#include <QSize>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// One row of the validity table; PrintTo makes gtest print only the row's name when a case fails,
// and the name also becomes the test's suffix.
struct ValidityCase {
    const char* name;
    std::string code;
    bool valid;
    friend void PrintTo(const ValidityCase& row, std::ostream* os) { *os << row.name; }
};

class CustomLanguageValidity : public testing::TestWithParam<ValidityCase> {};

// Each code is checked twice: directly, and as the second entry after a standard "eng", which none
// of the table's codes equals, so customTargetIsInvalid must agree with isValidCustomLanguage when
// no duplicate is involved.
TEST_P(CustomLanguageValidity, CountsUtf8Bytes) {
    EXPECT_EQ(isValidCustomLanguage(GetParam().code), GetParam().valid);
    const std::vector<TargetLanguageEntry> entries{{"eng", false}, {GetParam().code, true}};
    EXPECT_EQ(customTargetIsInvalid(entries, 1), !GetParam().valid);
}

std::string repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// The rows straddle both ends of the 3 to 64 byte range: 2 and 65 ASCII bytes fail, 3 and 64 pass,
// and 21 euro signs pass while 22 fail although both are far under 64 characters, so length is
// counted in UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Table, CustomLanguageValidity,
                         testing::Values(ValidityCase{"TwoBytes", "ab", false}, ValidityCase{"ThreeBytes", "abc", true},
                                         ValidityCase{"SixtyFour", repeated("a", 64), true},
                                         ValidityCase{"SixtyFive", repeated("a", 65), false},
                                         // U+20AC is three bytes: 63 and 66 bytes.
                                         ValidityCase{"TwentyOneEuros", repeated("\u20AC", 21), true},
                                         ValidityCase{"TwentyTwoEuros", repeated("\u20AC", 22), false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Codes are compared after trimming, so " deu " clashes with "deu"; only the later entry, index 1,
// is marked, and that one failure is enough to make allTargetsValid false.
TEST(DeckDialogRules, OnlyTheLaterOfTwoEqualTrimmedCodesIsInvalid) {
    std::vector<TargetLanguageEntry> entries{{"deu", false}, {" deu ", true}};
    EXPECT_FALSE(customTargetIsInvalid(entries, 0));
    EXPECT_TRUE(customTargetIsInvalid(entries, 1));
    EXPECT_FALSE(allTargetsValid(entries));

    // A toggle of "deu" removes the first entry with that code: the custom
    // one is then alone and valid.
    entries = toggledTargets(entries, "deu");
    // ASSERT rather than EXPECT, so entries[0] is never read from an empty vector.
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_TRUE(entries[0].isCustom);
    EXPECT_TRUE(allTargetsValid(entries));
}

// The toggle matches on code alone, ignoring isCustom: the custom "fra" comes first and is the one
// removed; a code not present is appended at the end, not sorted in.
TEST(DeckDialogRules, AToggleRemovesTheFirstEntryWithTheCodeEvenACustomOneElseAppends) {
    std::vector<TargetLanguageEntry> entries{{"fra", true}, {"fra", false}};
    entries = toggledTargets(entries, "fra");
    EXPECT_EQ(entries, (std::vector<TargetLanguageEntry>{{"fra", false}}));
    entries = toggledTargets(entries, "deu");
    EXPECT_EQ(entries, (std::vector<TargetLanguageEntry>{{"fra", false}, {"deu", false}}));
}

// Names known for a code decide the order (French before German), an unknown code sorts by the
// code itself and becomes a custom entry; in raw byte order 'Z' (0x5A) precedes 'a' (0x61), so
// "aaa" before "Zzz" only results from lower-casing.
TEST(DeckDialogRules, TargetsOpenSortedByLowerCasedNameOrCodeAndMarkUnknownCodesCustom) {
    // French, German, "my-lang".
    EXPECT_EQ(initialTargetEntries({"fra", "my-lang", "deu"}),
              (std::vector<TargetLanguageEntry>{{"fra", false}, {"deu", false}, {"my-lang", true}}));
    // "Abc" sorts after "aaa" only once lower-cased.
    EXPECT_EQ(initialTargetEntries({"Zzz", "aaa"}),
              (std::vector<TargetLanguageEntry>{{"aaa", true}, {"Zzz", true}}));
}

// "deu" comes first since its ASCII code units are below both the surrogate and U+FF21.
TEST(DeckDialogRules, CodesSortInUtf16CodeUnitsNotUtf8Bytes) {
    // U+1F600 is the surrogate pair D83D DE00, before U+FF21; in UTF-8 it is
    // F0.., after EF BC A1.
    EXPECT_EQ(sortedByCodeUnits({"\uFF21bc", "\U0001F600", "deu"}),
              (std::vector<std::string>{"deu", "\U0001F600", "\uFF21bc"}));
}

// An empty filter matches anything; otherwise the filter is lower-cased and looked for inside the
// code or the lower-cased name: "ENG" finds "ben" through "Bengali", "english " keeps its space
// and finds "English based", while "eng " finds nothing in "eng" or "English".
TEST(DeckDialogRules, FilterIsLowerCasedNotTrimmedAndMatchesCodeOrName) {
    EXPECT_TRUE(matchesLanguageFilter("eng", "English", QString()));
    EXPECT_TRUE(matchesLanguageFilter("ben", "Bengali", QStringLiteral("ENG")));
    EXPECT_TRUE(matchesLanguageFilter("eng", "English", QStringLiteral("ENG")));
    EXPECT_FALSE(matchesLanguageFilter("fra", "French", QStringLiteral("ENG")));
    EXPECT_FALSE(matchesLanguageFilter("eng", "English", QStringLiteral("eng ")));
    EXPECT_TRUE(matchesLanguageFilter("cpe", "Creoles and pidgins, English based", QStringLiteral("english ")));
}

// A known code reads "code - Name", an unknown one is bare; a chip marked custom shows the bare
// code even when the code, like "eng", has a name.
TEST(DeckDialogRules, LabelsNameKnownCodesOnly) {
    EXPECT_EQ(languageLabel("eng"), QStringLiteral("eng - English"));
    EXPECT_EQ(languageLabel("my-lang"), QStringLiteral("my-lang"));
    EXPECT_EQ(targetChipLabel({"eng", true}), QStringLiteral("eng"));
    EXPECT_EQ(targetChipLabel({"eng", false}), QStringLiteral("eng - English"));
}

// window is the room the dialog may use, formHeight the form's height at 528 px wide, size the
// expected result.
struct DialogSizeCase {
    const char* name;
    QSize window;
    int formHeight;
    QSize size;
    friend void PrintTo(const DialogSizeCase& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogSize : public testing::TestWithParam<DialogSizeCase> {};

// A form 300 px wide at the least, which needs `formHeight` at 528 px and
// 100 px more at any narrower width.
TEST_P(DeckDialogSize, IsAsTallAsTheFormUpToTheWindowsRoom) {
    const int formHeight = GetParam().formHeight;
    // Being 100 px taller below 528 px lets the narrowed rows prove that the height is asked for
    // at the width the dialog settles on.
    const auto heightForWidth = [formHeight](int width) { return width < 528 ? formHeight + 100 : formHeight; };
    EXPECT_EQ(deckDialogSize(GetParam().window, 300, heightForWidth), GetParam().size);
}

// Width is the window less 24 px a side, capped at 528 and at least 300: 560 gives 512 and 320
// gives 272, raised to 300, both then needing 480. Height is the form's height capped by the
// window less 16 px a side, that room floored at 200: a 300 px window leaves 268; 150 leaves 118,
// floored to 200, so 380 shrinks to 200 while a 120 px form stays 120.
INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogSize,
    testing::Values(DialogSizeCase{"WideAndTallWindow", QSize(1200, 900), 380, QSize(528, 380)},
                    DialogSizeCase{"TwentyFourPixelsFromTheSides", QSize(560, 900), 380, QSize(512, 480)},
                    DialogSizeCase{"NeverNarrowerThanTheForm", QSize(320, 900), 380, QSize(300, 480)},
                    DialogSizeCase{"SixteenPixelsFromTopAndBottom", QSize(1200, 300), 380, QSize(528, 268)},
                    DialogSizeCase{"TwoHundredAtTheLeast", QSize(1200, 150), 380, QSize(528, 200)},
                    DialogSizeCase{"AShortFormInATinyWindow", QSize(1200, 150), 120, QSize(528, 120)}),
    [](const auto& row) { return std::string(row.param.name); });

// count events over hours; perDay is the expected whole count per 24 hours.
struct RulePerDayCase {
    double hours;
    std::int64_t count;
    std::int64_t perDay;
    friend void PrintTo(const RulePerDayCase& row, std::ostream* os) { *os << row.count << " in " << row.hours << " hours"; }
};

class PredictionPerDay : public testing::TestWithParam<RulePerDayCase> {};

TEST_P(PredictionPerDay, RoundsHalfAwayFromZero) {
    EXPECT_EQ(predictionPerDay(GetParam().count, GetParam().hours), GetParam().perDay);
}

// perDay is count × 24 / hours rounded: 10 in 168 h is 1.43 and gives 1, 4 is 0.57 and gives 1, 3
// is 0.43 and gives 0; 45 in 730.485 h is 1.48 and gives 1, 46 is 1.51 and gives 2.
INSTANTIATE_TEST_SUITE_P(Table, PredictionPerDay,
                         testing::Values(RulePerDayCase{24.0, 7, 7}, RulePerDayCase{168.0, 10, 1}, RulePerDayCase{168.0, 4, 1},
                                         RulePerDayCase{168.0, 3, 0}, RulePerDayCase{730.485, 45, 1},
                                         RulePerDayCase{730.485, 46, 2}));

}  // namespace
}  // namespace mivor::ui
