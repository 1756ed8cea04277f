/*
 * Tests the row insert forms ("companions") and the Value wrapper they hold. Value keeps "absent"
 * apart from "present but null". validateForInsert raises an ArgumentError whose name() is the
 * first required column it finds absent. toString renders every column in order. A row's
 * toCompanion marks its columns present. The parameterized suite pairs each MissingColumnRow with
 * a plain function that builds a form lacking one column and calls validateForInsert. The error's
 * name() must equal the row's column.
 */
#include "core/errors.h"
#include "database/rows/deck.h"
#include "database/rows/ephemeral_daily_stat.h"
#include "database/rows/ephemeral_monthly_stat.h"
#include "database/rows/outbox_item.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"
#include "database/rows/setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mivor::db {
namespace {

// A default-constructed Value is absent; assigning nullopt makes it present with a null inside.
// The two compare unequal, and reading an absent value throws StateError instead of yielding
// nullopt.
TEST(ValueTest, PresentNullDiffersFromAbsent) {
    const Value<std::optional<std::int64_t>> absent;
    const Value<std::optional<std::int64_t>> presentNull = std::nullopt;
    EXPECT_FALSE(absent.present());
    EXPECT_TRUE(presentNull.present());
    EXPECT_FALSE(presentNull.value().has_value());
    EXPECT_NE(absent, presentNull);
    EXPECT_THROW(absent.value(), core::StateError);
}

// Each row drops one required column from an otherwise complete insert form.
struct MissingColumnRow {
    // Becomes the test name suffix through the name generator below, so it must stay unique and
    // use only letters, digits or underscores, as gtest requires of parameter names.
    const char* name;
    // A plain function pointer, so each case is a capture-free function that must throw
    // ArgumentError to pass.
    void (*validate)();
    // Compared with the thrown ArgumentError's name(), so it uses the companion's field spelling,
    // not the SQL column name.
    const char* column;
};

// gtest prints a parameter with this in failure output; without it the struct would be dumped as
// raw bytes.
void PrintTo(const MissingColumnRow& row, std::ostream* out) {
    *out << row.name;
}

class ValueSetRequiredColumnTest : public testing::TestWithParam<MissingColumnRow> {};

// If validate returns, FAIL() records the failure. An exception other than ArgumentError is not
// caught here and gtest reports it as unexpected.
TEST_P(ValueSetRequiredColumnTest, InsertWithoutItFails) {
    try {
        GetParam().validate();
        FAIL() << "validation passed";
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.name(), GetParam().column);
    }
}

// Complete forms that the per-column cases start from, so each case differs from a passing form in
// one column only; a test below checks that both pass as built.
DecksCompanion fullDeck() {
    return DecksCompanion::insert("d", "Deck", "eng", R"(["eng"])", 1);
}
PhrasesCompanion fullPhrase() {
    // answers is given as an empty but present byte list. Clearing it to absent is what fails, so
    // validation treats an empty value and an absent one differently.
    return PhrasesCompanion::insert("p", "d", "c", "q", {}, 1, 1, 1);
}

// Each validates an insert form that lacks one required column.
void deckWithoutName() {
    auto c = fullDeck();
    // Assigning {} resets the Value to absent, not to an empty string.
    c.name = {};
    c.validateForInsert();
}
void deckWithoutSourceLanguage() {
    auto c = fullDeck();
    c.sourceLanguage = {};
    c.validateForInsert();
}
void deckWithoutTargetLanguages() {
    auto c = fullDeck();
    c.targetLanguages = {};
    c.validateForInsert();
}
void phraseWithoutContent() {
    auto c = fullPhrase();
    c.content = {};
    c.validateForInsert();
}
void phraseWithoutAnswers() {
    auto c = fullPhrase();
    c.answers = {};
    c.validateForInsert();
}
void settingWithoutValue() {
    // Setting key alone leaves value absent, and the error must name value.
    SettingsCompanion c;
    c.key = "k";
    c.validateForInsert();
}
void outboxWithoutBaseVersion() {
    // Starting from a complete outbox form, clearing baseVersion alone must fail, even with 0
    // given for it in the factory.
    auto c = OutboxesCompanion::insert("m", "o", "deck", "{}", 0, 1);
    c.baseVersion = {};
    c.validateForInsert();
}
void dailyWithoutDay() {
    EphemeralDailyStatsCompanion c;
    c.deckUuid = "d";
    c.validateForInsert();
}
void monthlyWithoutMonth() {
    // With every column absent the reported column is month, whatever else is also missing.
    EphemeralMonthlyStatsCompanion().validateForInsert();
}
void persistedWithoutMonth() {
    auto c = PersistedMonthlyStatsCompanion::insert("s", "d", "202501", 1);
    c.month = {};
    c.validateForInsert();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ValueSetRequiredColumnTest,
    testing::Values(
        MissingColumnRow{"DeckName", &deckWithoutName, "name"},
        MissingColumnRow{"DeckSourceLanguage", &deckWithoutSourceLanguage, "sourceLanguage"},
        MissingColumnRow{"DeckTargetLanguages", &deckWithoutTargetLanguages, "targetLanguages"},
        MissingColumnRow{"PhraseContent", &phraseWithoutContent, "content"},
        MissingColumnRow{"PhraseAnswers", &phraseWithoutAnswers, "answers"},
        MissingColumnRow{"SettingValue", &settingWithoutValue, "value"},
        MissingColumnRow{"OutboxBaseVersion", &outboxWithoutBaseVersion, "baseVersion"},
        MissingColumnRow{"DailyDay", &dailyWithoutDay, "day"},
        MissingColumnRow{"MonthlyMonth", &monthlyWithoutMonth, "month"},
        MissingColumnRow{"PersistedMonth", &persistedWithoutMonth, "month"}),
    [](const testing::TestParamInfo<MissingColumnRow>& row) {
        // Turns each row's name into the instance name, e.g.
        // Rows/ValueSetRequiredColumnTest.InsertWithoutItFails/DeckName.
        return std::string(row.param.name);
    });

// An empty string for a setting's value counts as present. Insert factories leave optional columns
// such as version and contentMimeType absent rather than filling them in.
TEST(ValueSetTest, InsertFormsPassValidationWithOptionalColumnsAbsent) {
    EXPECT_NO_THROW(fullDeck().validateForInsert());
    EXPECT_NO_THROW(fullPhrase().validateForInsert());
    EXPECT_NO_THROW(SettingsCompanion::insert("k", "").validateForInsert());
    EXPECT_NO_THROW(EphemeralDailyStatsCompanion::insert("d", "20250101").validateForInsert());
    EXPECT_FALSE(fullPhrase().version.present());
    EXPECT_FALSE(fullPhrase().contentMimeType.present());
}

// Absent renders as "absent", a present nullopt as "null", a double as -0.5, an enum as
// MimeType.textPlain and Bytes as a decimal list. rowid always comes last.
TEST(ValueSetTest, TextFormListsColumnsInOrderThenRowid) {
    auto companion = EphemeralDailyStatsCompanion::insert("d1", "20250102");
    companion.sessionDurationSeconds = std::nullopt;
    companion.learnedPhraseQuantity = -0.5;
    EXPECT_EQ(companion.toString(),
              "EphemeralDailyStatsCompanion(deckUuid: d1, day: 20250102, nNewPhrases: absent, "
              "nAnswers: absent, nCorrectAnswers: absent, sessionDurationSeconds: null, "
              "learnedPhraseQuantity: -0.5, rowid: absent)");

    auto phrase = fullPhrase();
    phrase.answers = Bytes{1, 255};
    phrase.contentMimeType = MimeType::textPlain;
    const std::string text = phrase.toString();
    EXPECT_NE(
        text.find("contentMimeType: MimeType.textPlain, cueMimeType: absent, answers: [1, 255]"),
        std::string::npos)
        << text;
}

TEST(ValueSetTest, RowToCompanionMakesEveryColumnPresent) {
    // Fields are filled positionally; nullopt entries must still come out present in the
    // companion, holding null.
    OutboxItem item{"m", "o", "phrase", "{}", 3, 10, std::nullopt, 2, 5, std::nullopt};
    const OutboxesCompanion companion = item.toCompanion();
    EXPECT_TRUE(companion.retryAfter.present());
    EXPECT_FALSE(companion.retryAfter.value().has_value());
    EXPECT_EQ(companion.lastAttemptStatus.value(), 5);
    // The companion made from a row leaves rowid absent.
    EXPECT_FALSE(companion.rowid.present());
}

}  // namespace
}  // namespace mivor::db
