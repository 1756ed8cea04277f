/*
 * Checks resolveTaskLanguage against a table of rows, each giving a deck's content language, its
 * cue languages, a stored code and the expected result. The rows expect the stored code back only
 * when it matches, in exact case, either the content language or one of the cue languages, and is
 * a standard code. Every other row expects "eng": an empty stored code, an uppercase code, a code
 * outside the deck, a deck with no cue languages, and a non-standard code that the deck itself
 * uses.
 */
#include "application/workers/practice_task_language_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

struct ResolveCase {
    std::string name;
    std::string contentLanguage;
    std::vector<std::string> cueLanguages;
    std::string stored;
    std::string expected;
    // GoogleTest calls this PrintTo in failure messages, so a failing row is reported by its name
    // instead of as a byte dump.
    friend void PrintTo(const ResolveCase& row, std::ostream* os) { *os << row.name; }
};

class ResolveTaskLanguageTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTaskLanguageTest, PicksTheStoredLanguageOnlyWhenTheDeckUsesIt) {
    const ResolveCase& row = GetParam();
    EXPECT_EQ(app::resolveTaskLanguage(row.contentLanguage, row.cueLanguages, row.stored),
              row.expected);
}

// The last lambda names each instance after row.name, so each name must be unique and made only of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTaskLanguageTest,
    ::testing::Values(ResolveCase{"StoredIsACueLanguage", "fra", {"deu"}, "deu", "deu"},
                      ResolveCase{
                          "StoredIsALaterCueLanguage", "fra", {"spa", "ita", "deu"}, "deu", "deu"},
                      ResolveCase{"StoredIsTheContentLanguage", "fra", {"deu"}, "fra", "fra"},
                      ResolveCase{"StoredNotADeckLanguage", "fra", {"spa"}, "deu", "eng"},
                      ResolveCase{"StoredNotAStandardCode", "xx", {"xx"}, "xx", "eng"},
                      ResolveCase{"StoredInWrongCase", "fra", {"deu"}, "DEU", "eng"},
                      ResolveCase{"StoredEmpty", "fra", {"deu"}, "", "eng"},
                      ResolveCase{"StoredEnglishOutsideTheDeck", "fra", {"deu"}, "eng", "eng"},
                      ResolveCase{"NoCueLanguages", "fra", {}, "deu", "eng"}),
    [](const ::testing::TestParamInfo<ResolveCase>& row) { return row.param.name; });

}  // namespace
}  // namespace mivor::test
