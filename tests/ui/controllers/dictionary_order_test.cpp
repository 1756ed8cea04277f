/*
 * Checks the dictionary ordering helpers. mergeDictionaryOrder puts dictionaries whose uuids are
 * in a saved list first, in saved order, and sorts the rest with compareDictionariesDefault. That
 * comparator ranks by lower-cased name, then lower-cased target language, then uuid as it stands.
 * Results are compared as uuid lists built by orderUuidsOf.
 */
#include "ui/controllers/dictionary_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Every test dictionary has source language deu, so only the name, target and uuid vary between
// rows.
dict::v1::Dictionary orderDictionary(const std::string& name, const std::string& target, const std::string& uuid) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language(target);
    return result;
}

std::vector<std::string> orderUuidsOf(const std::vector<dict::v1::Dictionary>& dictionaries) {
    std::vector<std::string> uuids;
    for (const auto& entry : dictionaries) {
        uuids.push_back(entry.dictionary_uuid());
    }
    return uuids;
}

using Uuids = std::vector<std::string>;

TEST(DictionaryOrderTest, SavedUuidsComeFirstOnceAndTheRestFollowTheDefaultOrder) {
    const std::vector<dict::v1::Dictionary> given = {
        orderDictionary("beta", "eng", "u-a"),  orderDictionary("Zeta", "eng", "u-b"), orderDictionary("alpha", "fra", "u-c"),
        orderDictionary("Alpha", "deu", "u-d"), orderDictionary("alpha", "deu", "u-e"),
    };
    const std::vector<dict::v1::Dictionary> copy = given;
    // "zz" matches no dictionary and is skipped, and the second "u-b" adds nothing. The rest sort
    // with the three "alpha" names before "beta", the two deu targets before fra, and u-d before
    // u-e by uuid.
    EXPECT_EQ(orderUuidsOf(mergeDictionaryOrder(given, {"zz", "u-b", "u-b"})), (Uuids{"u-b", "u-d", "u-e", "u-c", "u-a"}));
    // Merging must leave the given vector in its original order.
    EXPECT_EQ(orderUuidsOf(given), orderUuidsOf(copy));
    EXPECT_EQ(orderUuidsOf(mergeDictionaryOrder(given, {})), (Uuids{"u-d", "u-e", "u-c", "u-a", "u-b"}));
}

TEST(DictionaryOrderTest, OfTwoDictionariesSharingASavedUuidOnlyTheFirstIsPlaced) {
    // The second "X" is dropped entirely rather than sorted among the rest, so the result is
    // shorter than the input.
    const auto merged = mergeDictionaryOrder({orderDictionary("first", "eng", "X"), orderDictionary("second", "eng", "X")}, {"X"});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged.front().name(), "first");
}

struct CompareRow {
    const char* name;
    dict::v1::Dictionary a;
    dict::v1::Dictionary b;
    int expected;
    friend void PrintTo(const CompareRow& row, std::ostream* os) { *os << row.name; }
};

class CompareDictionariesTest : public testing::TestWithParam<CompareRow> {};

TEST_P(CompareDictionariesTest, GivesTheSignOfTheDefaultOrder) {
    const CompareRow& row = GetParam();
    EXPECT_EQ(compareDictionariesDefault(row.a, row.b), row.expected);
    // Swapping the arguments must flip the sign; with an expected 0, both directions must give 0.
    EXPECT_EQ(compareDictionariesDefault(row.b, row.a), -row.expected);
}

// TargetDecidesEqualNames shows that targets are lower-cased too: "eng" after "deu" gives 1, where
// raw code units would put "ENG" first. Equal needs the case of both name and target ignored and
// the uuids identical.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompareDictionariesTest,
    testing::Values(
        // Lower-cased, so "apple" comes before "Banana" (by code units "B" < "a").
        CompareRow{"NamesIgnoreCase", orderDictionary("apple", "eng", "2"), orderDictionary("Banana", "eng", "1"), -1},
        CompareRow{"TargetDecidesEqualNames", orderDictionary("Duden", "ENG", "1"), orderDictionary("duden", "deu", "2"), 1},
        // Uuids keep their case: "B" < "a".
        CompareRow{"UuidAsItStands", orderDictionary("x", "eng", "a"), orderDictionary("x", "eng", "B"), 1},
        CompareRow{"Equal", orderDictionary("x", "eng", "u"), orderDictionary("X", "ENG", "u"), 0},
        // Full Unicode lower-casing, compared by UTF-16 units: "É" becomes
        // "é" (U+00E9), which sorts after "z"; U+1F600 sorts before U+FF41
        // (fullwidth a) by its first surrogate unit, though not by code point.
        CompareRow{"AccentedAfterAscii", orderDictionary("Éclair", "eng", "1"), orderDictionary("zebra", "eng", "2"), 1},
        CompareRow{"Utf16UnitsNotCodePoints", orderDictionary("\xF0\x9F\x98\x80", "eng", "1"),
                   orderDictionary("\xEF\xBD\x81", "eng", "2"), -1}),
    [](const testing::TestParamInfo<CompareRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
