/*
 * Checks the language table and the lookups built on it: its size, how many rows carry an optional
 * shortCode or wiktionarySubdomain, its first and last codes, its case-insensitive order by name,
 * and exact, case-sensitive matching of standard codes. lowered gives the sort key used to check
 * the order.
 */
#include "core/languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace mivor::core {
namespace {

// Characters go through unsigned char before tolower, since passing a negative char value to
// tolower is undefined.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

TEST(LanguageTableTest, HasTheRowsAndOptionalCodes) {
    const auto table = languageTable();
    ASSERT_EQ(table.size(), 487u);
    EXPECT_EQ(std::count_if(table.begin(), table.end(),
                            [](const LanguageRow& row) { return row.shortCode.has_value(); }),
              183);
    EXPECT_EQ(
        std::count_if(table.begin(), table.end(),
                      [](const LanguageRow& row) { return row.wiktionarySubdomain.has_value(); }),
        152);
    EXPECT_EQ(table.front().code, "abk");
    EXPECT_EQ(table.back().code, "zun");
}

TEST(LanguageTableTest, SubdomainIsTheShortCodeOrTheCodeExceptMacedoRomanian) {
    for (const LanguageRow& row : languageTable()) {
        if (!row.wiktionarySubdomain) {
            continue;
        }
        // rup is the one row whose subdomain is neither its short code nor its code.
        if (row.code == "rup") {
            EXPECT_EQ(*row.wiktionarySubdomain, "roa-rup");
        } else {
            EXPECT_EQ(*row.wiktionarySubdomain, row.shortCode.value_or(row.code)) << row.code;
        }
    }
}

// The tlh row pins the case rule: compared case-insensitively, tlhingan falls after tiv and before
// tlicho, while a case-sensitive comparison would move it after every name starting with a capital
// letter.
TEST(LanguageTableTest, RowsAreSortedByNameIgnoringCase) {
    const auto table = languageTable();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return lowered(a.name) < lowered(b.name);
    }));
    const auto klingon = std::find_if(table.begin(), table.end(),
                                      [](const LanguageRow& row) { return row.code == "tlh"; });
    ASSERT_NE(klingon, table.end());
    EXPECT_EQ(klingon->name, "tlhIngan-Hol");
    EXPECT_EQ((klingon - 1)->name, "Tiv");
    EXPECT_EQ((klingon + 1)->name, "Tlicho");
}

TEST(LanguageTableTest, NamesAndCodesCoverEveryRow) {
    // Both maps hold all 487 rows; qaa-qtz is a code range kept as one key.
    EXPECT_EQ(languageNames().size(), 487u);
    EXPECT_EQ(standardLanguageCodes().size(), 487u);
    EXPECT_EQ(languageNames().at("deu"), "German");
    EXPECT_EQ(languageNames().at("qaa-qtz"), "Reserved for local use");
}

TEST(LanguageTableTest, StandardCodesAreExactAndCaseSensitive) {
    for (const char* code : {"qaa-qtz", "mis", "mul", "und", "zxx", "eng"}) {
        EXPECT_TRUE(isStandardLanguage(code)) << code;
    }
    // Rejects the empty string, a two-letter form, upper case, a trailing space and the start of
    // the qaa-qtz range.
    for (const char* code : {"", "en", "ENG", "eng ", "qaa"}) {
        EXPECT_FALSE(isStandardLanguage(code)) << code;
    }
}

TEST(LanguageTableTest, OptionLabelJoinsCodeAndName) {
    EXPECT_EQ(formatLanguageOption("eng", "English"), "eng - English");
}

}  // namespace
}  // namespace mivor::core
