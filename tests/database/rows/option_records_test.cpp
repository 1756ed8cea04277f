/*
 * Checks how the small settings records convert to and from text. Setting keys map to and from
 * their names, and the three one-flag option records parse and write JSON. The option records are
 * also checked for copyWith, equality and hashing. The orientation lock mode falls back to
 * automatic for any stored string it does not match exactly.
 */
#include "database/rows/added_phrases_options.h"
#include "database/rows/orientation_lock_mode.h"
#include "database/rows/practice_options.h"
#include "database/rows/repeat_options.h"
#include "database/rows/setting_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace mivor::db {
namespace {

// The expected names follow the order of kAllSettingKeys, so a key added, removed or moved in that
// array must be mirrored here.
TEST(SettingKeyTest, NamesRoundTripInDeclarationOrderAndMatchCaseSensitively) {
    const char* const expected[] = {"email",
                                    "apiBaseUrl",
                                    "lastUsedDeckUuid",
                                    "searchOptions",
                                    "addedPhrasesOptions",
                                    "nightMode",
                                    "repeatOptions",
                                    "orientationLockMode",
                                    "dictionaries",
                                    "dictionaryOrder",
                                    "deviceUuid",
                                    "practiceTaskLanguage",
                                    "webSessionActive",
                                    "practiceOptions",
                                    "practicePhraseRange"};
    // ASSERT rather than EXPECT stops the loop from indexing past the shorter of the two arrays
    // when their sizes differ.
    ASSERT_EQ(std::size(expected), kAllSettingKeys.size());
    for (std::size_t i = 0; i < kAllSettingKeys.size(); ++i) {
        EXPECT_EQ(settingKeyName(kAllSettingKeys[i]), expected[i]);
        EXPECT_EQ(settingKeyFromName(expected[i]), kAllSettingKeys[i]);
    }
    // "NightMode" differs from the valid "nightMode" only by case, which shows that names match
    // case-sensitively; the empty name is refused too.
    EXPECT_EQ(settingKeyFromName("NightMode"), std::nullopt);
    EXPECT_EQ(settingKeyFromName("foo"), std::nullopt);
    EXPECT_EQ(settingKeyFromName(""), std::nullopt);
}

// A flag of nullopt means every record's fromJson must return no value; otherwise each must read
// exactly this value.
struct FlagCase {
    const char* name;
    const char* text;
    std::optional<bool> flag;
    friend void PrintTo(const FlagCase& row, std::ostream* os) { *os << row.name; }
};

class OptionRecordFromJsonTest : public testing::TestWithParam<FlagCase> {};

// Every record reads its member alike; the table runs through all three.
TEST_P(OptionRecordFromJsonTest, ReadsOnlyABooleanMemberOfAnObject) {
    const FlagCase& row = GetParam();
    // Replaces each "$" with the record's member name, so {"$":true} becomes {"showInput":true}.
    // The search restarts from the start of the text each time, and it ends because member names
    // contain no "$".
    auto substitute = [&](const std::string& member) {
        std::string text = row.text;
        for (auto at = text.find("$"); at != std::string::npos; at = text.find("$")) {
            text.replace(at, 1, member);
        }
        return text;
    };
    const auto repeat = RepeatOptions::fromJson(substitute("showInput"));
    const auto practice = PracticeOptions::fromJson(substitute("showInput"));
    // AddedPhrasesOptions keeps its flag under unansweredOnly, while the other two records use
    // showInput.
    const auto added = AddedPhrasesOptions::fromJson(substitute("unansweredOnly"));
    // These asserts stop the test before the dereferences below when a record's presence differs
    // from the table.
    ASSERT_EQ(repeat.has_value(), row.flag.has_value());
    ASSERT_EQ(practice.has_value(), row.flag.has_value());
    ASSERT_EQ(added.has_value(), row.flag.has_value());
    if (row.flag) {
        EXPECT_EQ(repeat->showInput, *row.flag);
        EXPECT_EQ(practice->showInput, *row.flag);
        EXPECT_EQ(added->unansweredOnly, *row.flag);
    }
}

// Only a real JSON boolean inside an object is accepted. The rows show that 1, "true" and null are
// not treated as booleans, and neither are an array or a bare boolean. Extra members and blanks
// are ignored, and the upper-case names show that member names match case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionRecordFromJsonTest,
    testing::Values(FlagCase{"True", R"({"$":true})", true},
                    FlagCase{"FalseWithBlanks", R"( { "$" : false } )", false},
                    FlagCase{"ExtraMembersIgnored", R"({"other":1,"$":true,"more":[null]})", true},
                    FlagCase{"NumberOne", R"({"$":1})", std::nullopt},
                    FlagCase{"TextTrue", R"({"$":"true"})", std::nullopt},
                    FlagCase{"Null", R"({"$":null})", std::nullopt},
                    FlagCase{"MemberMissing", R"({"show":true})", std::nullopt},
                    FlagCase{"OtherCase", R"({"SHOWINPUT":true,"UNANSWEREDONLY":true})",
                             std::nullopt},
                    FlagCase{"Array", R"([{"$":true}])", std::nullopt},
                    FlagCase{"BareBoolean", "true", std::nullopt},
                    FlagCase{"Malformed", R"({"$":true)", std::nullopt},
                    FlagCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<FlagCase>& row) { return std::string(row.param.name); });

// The output is compact, with no blanks around the colon or braces, and writing then reading a
// record returns an equal value.
TEST(OptionRecordTest, WritesOneMemberCompactlyAndReadsItBack) {
    EXPECT_EQ(RepeatOptions{false}.toJson(), R"({"showInput":false})");
    EXPECT_EQ(PracticeOptions{true}.toJson(), R"({"showInput":true})");
    EXPECT_EQ(AddedPhrasesOptions{true}.toJson(), R"({"unansweredOnly":true})");
    EXPECT_EQ(AddedPhrasesOptions::fromJson(AddedPhrasesOptions{true}.toJson()),
              AddedPhrasesOptions{true});
}

// copyWith returns a new record and leaves the original unchanged.
TEST(OptionRecordTest, CopyWithReplacesTheFlagAndHashFollowsEquality) {
    const AddedPhrasesOptions original{false};
    EXPECT_EQ(original.copyWith(true), AddedPhrasesOptions{true});
    EXPECT_EQ(original, AddedPhrasesOptions{false});
    // The set keeps two elements from three inserts, so equal records must hash and compare alike.
    std::unordered_set<RepeatOptions> seen{RepeatOptions{true}, RepeatOptions{true},
                                           RepeatOptions{false}};
    EXPECT_EQ(seen.size(), 2U);
}

// Only the exact lower-case names "portrait", "landscape" and "auto" are recognised. Anything
// else, including "Portrait", the empty string and nullopt, gives automatic, and automatic is
// stored as "auto".
TEST(OrientationLockModeTest, ExactNamesOnlyAnythingElseIsAuto) {
    EXPECT_EQ(orientationLockModeFromStorageString("portrait"), OrientationLockMode::portrait);
    EXPECT_EQ(orientationLockModeFromStorageString("landscape"), OrientationLockMode::landscape);
    EXPECT_EQ(orientationLockModeFromStorageString("auto"), OrientationLockMode::automatic);
    EXPECT_EQ(orientationLockModeFromStorageString("Portrait"), OrientationLockMode::automatic);
    EXPECT_EQ(orientationLockModeFromStorageString(std::nullopt), OrientationLockMode::automatic);
    EXPECT_EQ(orientationLockModeFromStorageString(""), OrientationLockMode::automatic);
    EXPECT_EQ(orientationLockModeName(OrientationLockMode::automatic), "auto");
}

}  // namespace
}  // namespace mivor::db
