/*
 * Checks that a deck's stored target-language text becomes a list in stored order, with "[]"
 * giving an empty list, and that malformed or empty text throws core::FormatException.
 */
#include "database/rows/deck.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::db {
namespace {

// Builds a deck whose only set field is the raw stored target-language text, so each test
// exercises the parsing alone.
Deck deckWithTargets(std::string targets) {
    Deck deck;
    deck.targetLanguages = std::move(targets);
    return deck;
}

TEST(DeckTest, TargetLanguageListKeepsStoredOrder) {
    EXPECT_EQ(deckWithTargets(R"(["eng","fra"])").targetLanguageList(),
              (std::vector<std::string>{"eng", "fra"}));
    EXPECT_TRUE(deckWithTargets("[]").targetLanguageList().empty());
}

struct BadTargetsRow {
    const char* name;
    const char* text;
};

// Prints only the row name, so a failing case is reported by name and not by its bytes.
void PrintTo(const BadTargetsRow& row, std::ostream* out) {
    *out << row.name;
}

class DeckBadTargetsTest : public testing::TestWithParam<BadTargetsRow> {};

TEST_P(DeckBadTargetsTest, FailsAsFormatException) {
    EXPECT_THROW(deckWithTargets(GetParam().text).targetLanguageList(), core::FormatException);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeckBadTargetsTest,
    testing::Values(BadTargetsRow{"NotJson", "[eng"}, BadTargetsRow{"NotAnArray", R"({"a":"eng"})"},
                    BadTargetsRow{"ElementNotText", R"(["eng",7])"}, BadTargetsRow{"Empty", ""}),
    [](const testing::TestParamInfo<BadTargetsRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::db
