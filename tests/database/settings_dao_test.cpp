/*
 * Tests the settings DAO against a real database file. Each setting is one row in the settings
 * table, keyed by the key's name, and upserting an absent value deletes that row. Reads skip rows
 * whose key names no known SettingKey. The fixture renders the raw table through renderRows, so
 * each test can compare what the DAO returns with what is actually stored. Further tests show that
 * the device UUID is generated once and kept even when another instance stores one first, and that
 * the dictionary list is stored as a compact JSON array and given back only when the stored text
 * parses as one.
 */
#include "database/settings_dao.h"

#include "core/config.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::SettingKey;

class SettingsDaoTest : public DatabaseFileTest {
protected:
    // Returns the DAO of the fixture's database, so every call goes through the same connection
    // that rows() reads.
    db::SettingsDao& settings() { return database().settingsDao(); }

    // Sorted by key so the comparison does not depend on insertion order; each value is rendered
    // with its storage class in front, as in "t:" for text.
    std::vector<RawRow> rows() {
        return renderRows(connection(), "SELECT key, value FROM settings ORDER BY key");
    }

    // Sets four fields; the JSON test below shows them written in field order under camelCase
    // names.
    static dict::v1::Dictionary dictionary(const std::string& uuid, const std::string& name) {
        dict::v1::Dictionary message;
        message.set_dictionary_uuid(uuid);
        message.set_name(name);
        message.set_source_language("deu");
        message.set_target_language("eng");
        return message;
    }
};

// Two upserts of one key leave a single row holding the later value; upserting nullopt deletes it,
// and a second nullopt on the missing row passes without error.
TEST_F(SettingsDaoTest, UpsertKeepsOneRowPerKeyAndAbsentDeletes) {
    settings().upsertSetting(SettingKey::nightMode, "true");
    settings().upsertSetting(SettingKey::nightMode, "false");
    // The key column holds the key's name as text, not a number.
    EXPECT_EQ(rows(), (std::vector<RawRow>{{"t:nightMode", "t:false"}}));
    EXPECT_EQ(settings().getSetting(SettingKey::nightMode), "false");

    settings().upsertSetting(SettingKey::nightMode, std::nullopt);
    settings().upsertSetting(SettingKey::nightMode, std::nullopt);
    EXPECT_EQ(settings().getSetting(SettingKey::nightMode), std::nullopt);
    EXPECT_TRUE(rows().empty());
}

// Raw SQL bypasses the DAO: 'NightMode' differs from a known key only in case, so matching is
// case-sensitive, and 'foo' names no key at all.
TEST_F(SettingsDaoTest, RowsUnderUnknownKeysAreIgnoredByReadsAndRemovedByClear) {
    connection().execute(
        "INSERT INTO settings (key, value) VALUES ('NightMode', 'true'), ('foo', 'bar')");
    settings().upsertSetting(SettingKey::email, "user@example.org");
    settings().upsertSetting(SettingKey::apiBaseUrl, "https://api.example.org:1388/api");

    // Both maps leave out the two unknown rows; the string map uses the same names that the key
    // column holds.
    EXPECT_EQ(settings().getAllSettingsByKey(),
              (std::map<SettingKey, std::string>{
                  {SettingKey::email, "user@example.org"},
                  {SettingKey::apiBaseUrl, "https://api.example.org:1388/api"}}));
    EXPECT_EQ(
        settings().getAllSettings(),
        (std::map<std::string, std::string>{{"email", "user@example.org"},
                                            {"apiBaseUrl", "https://api.example.org:1388/api"}}));
    // Reads as absent even though a 'NightMode' row exists.
    EXPECT_EQ(settings().getSetting(SettingKey::nightMode), std::nullopt);

    // getConfig reads through the same object.
    core::ApiBaseUrlGuard guard([](const std::string&) {});
    // The guard's callback does nothing here; config fields come from the rows written above.
    const core::Config config = core::getConfig(settings(), guard);
    EXPECT_EQ(config.email, "user@example.org");
    EXPECT_EQ(config.apiBaseUrl, "https://api.example.org:1388/api");

    // Clearing also removes the two unknown-key rows, so the count is zero, not two.
    settings().clearSettings();
    EXPECT_EQ(count("settings"), 0);
}

// Version 7 layout: 36 characters with hyphens, the version digit at index 14 and the variant
// nibble at index 19 being one of 8, 9, a or b.
TEST_F(SettingsDaoTest, DeviceUuidIsVersion7AndStableAcrossCallsAndReopening) {
    const std::string id = settings().getOrCreateDeviceUuid();
    ASSERT_EQ(id.size(), 36U);
    EXPECT_EQ(id[14], '7');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    // The time field is the clock's milliseconds.
    char millis[13];
    // "%012llx" gives 12 lowercase hex digits, the 48-bit time field; the UUID carries them as 8
    // digits before the first hyphen and 4 after it, hence the two substrings.
    std::snprintf(millis, sizeof millis, "%012llx",
                  static_cast<unsigned long long>(clock().now() / 1000));
    EXPECT_EQ(id.substr(0, 8) + id.substr(9, 4), millis);

    // After the clock moves, a newly generated id would carry a different time field, so equality
    // shows the stored id is returned.
    clock().advance(5'000'000);
    EXPECT_EQ(settings().getOrCreateDeviceUuid(), id);
    // A second instance on the same file reads the same row instead of making its own.
    EXPECT_EQ(openAnother()->settingsDao().getOrCreateDeviceUuid(), id);
    EXPECT_EQ(count("settings"), 1);
}

// The DAO takes its generator as a constructor argument; here the generator lets the other
// instance store an id before returning a constant of its own.
TEST_F(SettingsDaoTest, DeviceUuidStoredByAnotherInstanceFirstIsTheOneReturned) {
    auto other = openAnother();
    std::string othersId;
    // A's generator runs after A found no id; B stores its own meanwhile.
    db::SettingsDao first(connection(), [&] {
        othersId = other->settingsDao().getOrCreateDeviceUuid();
        return std::string("01890a5d-ac96-7000-8000-000000000001");
    });
    // The DAO returns the id already stored, and its generated constant never reaches the table.
    const std::string id = first.getOrCreateDeviceUuid();
    ASSERT_FALSE(othersId.empty());
    EXPECT_EQ(id, othersId);
    EXPECT_EQ(other->settingsDao().getOrCreateDeviceUuid(), othersId);
    // Exactly one row, holding the other instance's id.
    EXPECT_EQ(rows(), (std::vector<RawRow>{{"t:deviceUuid", "t:" + othersId}}));
}

TEST_F(SettingsDaoTest, DictionariesAreStoredAsACompactArrayAndReadBack) {
    // An empty list is stored as "[]" and reads back as a present, empty list, unlike the nullopt
    // after clearDictionaries below.
    settings().saveDictionaries({});
    EXPECT_EQ(settings().getSetting(SettingKey::dictionaries), "[]");
    ASSERT_TRUE(settings().getDictionaries().has_value());
    EXPECT_TRUE(settings().getDictionaries()->empty());

    // The name is set to an empty string and the languages are left unset: the JSON keeps
    // "name":"" and omits the unset fields, and has_name survives the round trip.
    dict::v1::Dictionary partial;
    partial.set_dictionary_uuid("d2");
    partial.set_name("");
    settings().saveDictionaries({dictionary("d1", "Wörterbuch"), partial});
    // The non-ASCII name appears in the text as it was given, not as escape sequences.
    EXPECT_EQ(settings().getSetting(SettingKey::dictionaries),
              R"([{"dictionaryUuid":"d1","name":"Wörterbuch","sourceLanguage":"deu",)"
              R"("targetLanguage":"eng"},{"dictionaryUuid":"d2","name":""}])");
    const auto read = settings().getDictionaries();
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2U);
    // Comparing serialized bytes checks every field, including which fields are present.
    EXPECT_EQ((*read)[0].SerializeAsString(), dictionary("d1", "Wörterbuch").SerializeAsString());
    EXPECT_TRUE((*read)[1].has_name());
    EXPECT_FALSE((*read)[1].has_source_language());

    settings().clearDictionaries();
    EXPECT_FALSE(settings().getDictionaries().has_value());
}

// name is the test-name suffix and what PrintTo shows; text is the raw value stored under the
// dictionaries key.
struct StoredListCase {
    const char* name;
    const char* text;
    friend void PrintTo(const StoredListCase& row, std::ostream* os) { *os << row.name; }
};

class StoredDictionaryListTest : public SettingsDaoTest,
                                 public testing::WithParamInterface<StoredListCase> {};

// Reading a text that is not a valid list neither repairs nor deletes it; the stored text stays as
// it was.
TEST_P(StoredDictionaryListTest, GivesNoListAndKeepsTheText) {
    settings().upsertSetting(SettingKey::dictionaries, std::string(GetParam().text));
    EXPECT_FALSE(settings().getDictionaries().has_value());
    EXPECT_EQ(settings().getSetting(SettingKey::dictionaries), GetParam().text);
}

// The cases are a bare object, an unknown member, a non-object element, a wrongly typed field,
// truncated JSON and an empty string.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredDictionaryListTest,
    testing::Values(StoredListCase{"Object", R"({"dictionaryUuid":"d1"})"},
                    StoredListCase{"UnknownMember", R"([{"dictionaryUuid":"d1","rank":1}])"},
                    StoredListCase{"ElementNotAnObject", R"([{"dictionaryUuid":"d1"},"d2"])"},
                    StoredListCase{"WrongFieldType", R"([{"name":5}])"},
                    StoredListCase{"Malformed", R"([{"dictionaryUuid":"d1")"},
                    StoredListCase{"Empty", ""}),
    [](const testing::TestParamInfo<StoredListCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::test
