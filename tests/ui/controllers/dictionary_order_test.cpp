#include "ui/controllers/dictionary_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

dict::v1::Dictionary dictionary(const std::string& name, const std::string& target, const std::string& uuid) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language(target);
    return result;
}

std::vector<std::string> uuidsOf(const std::vector<dict::v1::Dictionary>& dictionaries) {
    std::vector<std::string> uuids;
    for (const auto& entry : dictionaries) {
        uuids.push_back(entry.dictionary_uuid());
    }
    return uuids;
}

using Uuids = std::vector<std::string>;

TEST(DictionaryOrderTest, SavedUuidsComeFirstOnceAndTheRestFollowTheDefaultOrder) {
    const std::vector<dict::v1::Dictionary> given = {
        dictionary("beta", "eng", "u-a"),  dictionary("Zeta", "eng", "u-b"), dictionary("alpha", "fra", "u-c"),
        dictionary("Alpha", "deu", "u-d"), dictionary("alpha", "deu", "u-e"),
    };
    const std::vector<dict::v1::Dictionary> copy = given;
    EXPECT_EQ(uuidsOf(mergeDictionaryOrder(given, {"zz", "u-b", "u-b"})), (Uuids{"u-b", "u-d", "u-e", "u-c", "u-a"}));
    EXPECT_EQ(uuidsOf(given), uuidsOf(copy));
    EXPECT_EQ(uuidsOf(mergeDictionaryOrder(given, {})), (Uuids{"u-d", "u-e", "u-c", "u-a", "u-b"}));
}

TEST(DictionaryOrderTest, OfTwoDictionariesSharingASavedUuidOnlyTheFirstIsPlaced) {
    const auto merged = mergeDictionaryOrder({dictionary("first", "eng", "X"), dictionary("second", "eng", "X")}, {"X"});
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
    EXPECT_EQ(compareDictionariesDefault(row.b, row.a), -row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompareDictionariesTest,
    testing::Values(
        // Lower-cased, so "apple" comes before "Banana" (by code units "B" < "a").
        CompareRow{"NamesIgnoreCase", dictionary("apple", "eng", "2"), dictionary("Banana", "eng", "1"), -1},
        CompareRow{"TargetDecidesEqualNames", dictionary("Duden", "ENG", "1"), dictionary("duden", "deu", "2"), 1},
        // Uuids keep their case: "B" < "a".
        CompareRow{"UuidAsItStands", dictionary("x", "eng", "a"), dictionary("x", "eng", "B"), 1},
        CompareRow{"Equal", dictionary("x", "eng", "u"), dictionary("X", "ENG", "u"), 0},
        // Full Unicode lower-casing, compared by UTF-16 units: "É" becomes
        // "é" (U+00E9), which sorts after "z"; U+1F600 sorts before U+FF41
        // (fullwidth a) by its first surrogate unit, though not by code point.
        CompareRow{"AccentedAfterAscii", dictionary("Éclair", "eng", "1"), dictionary("zebra", "eng", "2"), 1},
        CompareRow{"Utf16UnitsNotCodePoints", dictionary("\xF0\x9F\x98\x80", "eng", "1"),
                   dictionary("\xEF\xBD\x81", "eng", "2"), -1}),
    [](const testing::TestParamInfo<CompareRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
