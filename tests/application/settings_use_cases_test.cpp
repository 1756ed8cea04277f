/*
 * Tests SettingsUseCases and the search and repeat option use cases against a real database file
 * in a fresh temporary directory, with a fake clock. Each per-deck setting is stored as one JSON
 * object per setting key, keyed by deck id. The tests plant raw text with store() and read it back
 * with stored(), so they can check both the fallbacks for unreadable rows and the exact compact
 * text each save writes. The search cases seed one deck with three phrases in a derived fixture
 * and run the asynchronous search to completion on a private loop.
 */
#include "application/usecases/settings_use_cases.h"

#include "application/usecases/repeat_use_cases.h"
#include "application/usecases/search_use_cases.h"
#include "core/config.h"
#include "core/errors.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/settings_dao.h"
#include "phrase_stats_fixture.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::PracticePhraseRange;
using db::SettingKey;

class SettingsUseCasesTest : public testing::Test {
protected:
    // Opens the database file inside the temporary directory and gives the use cases the same
    // connection and DAOs, so a row written through either side is seen by the other. The last
    // argument is a callback on a string that these tests ignore.
    SettingsUseCasesTest()
        : m_database(db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()),
                     m_clock),
          m_settings(m_database.connection(), m_database.settingsDao(),
                     m_database.dictLookupCacheDao(), m_database.dictArticleCacheDao(),
                     m_database.dictGrepCacheDao(), [](const std::string&) {}) {}

    db::MivorDatabase& database() { return m_database; }
    app::SettingsUseCases& settings() { return m_settings; }
    // Reads through the DAO and skips the use case parsing, so tests see the exact text a save
    // wrote. An absent row comes back as nullopt.
    std::optional<std::string> stored(SettingKey key) {
        return m_database.settingsDao().getSetting(key);
    }
    // Writes raw text without any checks, which is how tests plant malformed or oddly cased
    // values.
    void store(SettingKey key, const std::string& text) {
        m_database.settingsDao().upsertSetting(key, text);
    }

private:
    // Declared before m_database because members are built in declaration order, and the database
    // initializer reads both the clock and the directory path.
    FakeClock m_clock{kStart};
    TempDir m_dir;
    db::MivorDatabase m_database;
    app::SettingsUseCases m_settings;
};

// --- Reading a stored per-deck entry ---------------------------------------------

struct RangeCase {
    const char* name;
    std::optional<std::string> stored;
    PracticePhraseRange expected;
    // Printing only the name keeps failure output to the row label instead of a byte dump of the
    // struct.
    friend void PrintTo(const RangeCase& row, std::ostream* os) { *os << row.name; }
};

class PracticePhraseRangeTest : public SettingsUseCasesTest,
                                public testing::WithParamInterface<RangeCase> {};

// The row is written only when the case has text, so NoRow checks the fallback with no row at all.
TEST_P(PracticePhraseRangeTest, ReadsIntegersOrFallsBack) {
    if (GetParam().stored) {
        store(SettingKey::practicePhraseRange, *GetParam().stored);
    }
    EXPECT_EQ(settings().getPracticePhraseRange("A"), GetParam().expected);
}

// A stored pair is taken as it is, even with min above max, but any doubt falls back to 1..3. A
// real number such as 2.5, or even 2.0, rejects the whole entry and not just that field. So do a
// missing field, an entry under another deck, text that is not JSON, and JSON that is not an
// object.
INSTANTIATE_TEST_SUITE_P(
    Stored, PracticePhraseRangeTest,
    testing::Values(RangeCase{"Integers", R"({"A":{"min":2,"max":5}})", {2, 5}},
                    RangeCase{"MinAboveMaxKept", R"({"A":{"min":7,"max":5}})", {7, 5}},
                    RangeCase{"RealNumber", R"({"A":{"min":2.5,"max":5}})", {1, 3}},
                    RangeCase{"WholeReal", R"({"A":{"min":2.0,"max":5}})", {1, 3}},
                    RangeCase{"MissingMax", R"({"A":{"min":2}})", {1, 3}},
                    RangeCase{"OtherDeck", R"({"B":{"min":2,"max":5}})", {1, 3}},
                    RangeCase{"NotJson", "min=2", {1, 3}},
                    RangeCase{"NotAnObject", R"([1,2])", {1, 3}},
                    RangeCase{"NoRow", std::nullopt, {1, 3}}),
    [](const testing::TestParamInfo<RangeCase>& row) { return row.param.name; });

struct OrderCase {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::string> expected;
    friend void PrintTo(const OrderCase& row, std::ostream* os) { *os << row.name; }
};

class DictionaryOrderTest : public SettingsUseCasesTest,
                            public testing::WithParamInterface<OrderCase> {};

// Deck A's list keeps each string at its first position, drops repeats and skips non-string
// elements such as 7. Anything other than an array, broken JSON, or no row at all gives an empty
// list.
TEST_P(DictionaryOrderTest, ReadsTextElementsOnce) {
    if (GetParam().stored) {
        store(SettingKey::dictionaryOrder, *GetParam().stored);
    }
    EXPECT_EQ(settings().getDictionaryOrder("A"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, DictionaryOrderTest,
    testing::Values(OrderCase{"FirstOccurrenceKept", R"({"A":["a","b","a",7]})", {"a", "b"}},
                    OrderCase{"NotAnArray", R"({"A":"a"})", {}},
                    OrderCase{"Broken", R"({"A":["a")", {}}, OrderCase{"NoRow", std::nullopt, {}}),
    [](const testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

// --- Writing the maps ----------------------------------------------------------------

TEST_F(SettingsUseCasesTest, RewritingAMapKeepsItsOrderAndCompactText) {
    // Planted with spaces to show that a save re-serialises the whole map in compact form rather
    // than patching the text.
    store(SettingKey::practiceTaskLanguage, R"({"A": "deu", "B": "fra"})");

    settings().savePracticeTaskLanguage("A", "ita");
    EXPECT_EQ(stored(SettingKey::practiceTaskLanguage), R"({"A":"ita","B":"fra"})");
    // A new deck key goes after the existing ones, so the map keeps insertion order, not
    // alphabetical order.
    settings().savePracticeTaskLanguage("C", "spa");
    EXPECT_EQ(stored(SettingKey::practiceTaskLanguage), R"({"A":"ita","B":"fra","C":"spa"})");
    EXPECT_EQ(settings().getPracticeTaskLanguage("C"), "spa");

    settings().savePracticePhraseRange("B", 2, 4);
    settings().savePracticePhraseRange("A", 1, 6);
    // Saving B again updates it in place. B stays first because it was saved first, even though A
    // was written since.
    settings().savePracticePhraseRange("B", 3, 5);
    EXPECT_EQ(stored(SettingKey::practicePhraseRange),
              R"({"B":{"min":3,"max":5},"A":{"min":1,"max":6}})");
}

TEST_F(SettingsUseCasesTest, RemovingTheLastEntryDeletesTheRow) {
    settings().savePracticeTaskLanguage("A", "deu");
    EXPECT_EQ(settings().getPracticeTaskLanguage("A"), "deu");

    // Clearing the only entry deletes the row rather than leaving an empty object, and the getter
    // then falls back to eng.
    settings().savePracticeTaskLanguage("A", std::nullopt);
    EXPECT_FALSE(stored(SettingKey::practiceTaskLanguage));
    EXPECT_EQ(settings().getPracticeTaskLanguage("A"), "eng");

    settings().saveDictionaryOrder("A", std::vector<std::string>{"x", "y"});
    settings().saveDictionaryOrder("B", std::vector<std::string>{"z"});
    // An empty list removes deck A just as nullopt does, leaving only B.
    settings().saveDictionaryOrder("A", std::vector<std::string>{});
    EXPECT_EQ(stored(SettingKey::dictionaryOrder), R"({"B":["z"]})");
    settings().saveDictionaryOrder("B", std::nullopt);
    EXPECT_FALSE(stored(SettingKey::dictionaryOrder));
}

// Unreadable text reads as the default. The next save starts a fresh map holding only the new
// entry and discards the old text.
TEST_F(SettingsUseCasesTest, AnUnreadableMapIsReplacedOnWrite) {
    store(SettingKey::practiceTaskLanguage, "not json");
    EXPECT_EQ(settings().getPracticeTaskLanguage("A"), "eng");
    settings().savePracticeTaskLanguage("A", "deu");
    EXPECT_EQ(stored(SettingKey::practiceTaskLanguage), R"({"A":"deu"})");
}

// --- Single settings ---------------------------------------------------------------------

TEST_F(SettingsUseCasesTest, NightModeAndOrientationReadTheirTexts) {
    // No row gives nullopt, but a row reads as true only for the exact text true. Any other text,
    // even TRUE, reads as false rather than absent.
    EXPECT_EQ(settings().getNightMode(), std::nullopt);
    settings().saveNightMode(false);
    EXPECT_EQ(settings().getNightMode(), false);
    settings().saveNightMode(true);
    EXPECT_EQ(stored(SettingKey::nightMode), "true");
    EXPECT_EQ(settings().getNightMode(), true);
    store(SettingKey::nightMode, "TRUE");
    EXPECT_EQ(settings().getNightMode(), false);

    // The mode is stored as its lower-case name. Both a missing row and a name in another case,
    // such as Portrait, read as automatic.
    EXPECT_EQ(settings().getOrientationLockMode(), db::OrientationLockMode::automatic);
    settings().saveOrientationLockMode(db::OrientationLockMode::landscape);
    EXPECT_EQ(stored(SettingKey::orientationLockMode), "landscape");
    EXPECT_EQ(settings().getOrientationLockMode(), db::OrientationLockMode::landscape);
    store(SettingKey::orientationLockMode, "Portrait");
    EXPECT_EQ(settings().getOrientationLockMode(), db::OrientationLockMode::automatic);

    EXPECT_EQ(settings().getLastUsedDeckUuid(), std::nullopt);
    settings().saveLastUsedDeckUuid(kDeckA);
    EXPECT_EQ(settings().getLastUsedDeckUuid(), kDeckA);
}

// The built-in configuration is captured before any row exists. loadConfig lays stored rows over
// it, here one saved through the use case and one planted raw. clearSettings must remove both so
// that the result equals the snapshot again.
TEST_F(SettingsUseCasesTest, ClearSettingsRestoresTheBuiltInConfiguration) {
    const core::Config builtIn = settings().loadConfig();
    settings().saveEmail("user@example.org");
    store(SettingKey::apiBaseUrl, "https://api.example.org");
    EXPECT_EQ(settings().loadConfig().email, "user@example.org");
    EXPECT_EQ(settings().loadConfig().apiBaseUrl, "https://api.example.org");

    settings().clearSettings();

    const core::Config config = settings().loadConfig();
    EXPECT_EQ(config, builtIn);
    EXPECT_FALSE(config.email);
}

// The list is written through the DAO directly. clearAllDictCaches also removes that row, not just
// the lookup caches, so the cached list reads empty afterwards.
TEST_F(SettingsUseCasesTest, CachedDictionariesAndClearingTheCaches) {
    EXPECT_TRUE(settings().getCachedDictionaries().empty());
    dict::v1::Dictionary dictionary;
    dictionary.set_source_language("eng");
    dictionary.set_target_language("deu");
    database().settingsDao().saveDictionaries({dictionary});
    ASSERT_EQ(settings().getCachedDictionaries().size(), 1u);
    EXPECT_EQ(settings().getCachedDictionaries()[0].target_language(), "deu");

    settings().clearAllDictCaches();
    EXPECT_FALSE(stored(SettingKey::dictionaries));
    EXPECT_TRUE(settings().getCachedDictionaries().empty());
}

// --- Search and repeat ---------------------------------------------------------------------

class SearchUseCasesTest : public SettingsUseCasesTest {
protected:
    // The base fixture is built first, so database() is already open when m_search is made. Deck A
    // gets three phrases whose createdAt rises by one microsecond each (kStart + i), so a
    // created-ascending sort returns them in the loop's order.
    SearchUseCasesTest() : m_search(database()) {
        db::Deck deck;
        deck.deckUuid = kDeckA;
        deck.name = "Deck";
        deck.sourceLanguage = "eng";
        deck.targetLanguages = R"(["deu"])";
        deck.createdAt = kStart;
        database().deckDao().createDeck(deck);
        int i = 0;
        for (const char* content : {"foo bar", "xfoo bary", "foo"}) {
            db::Phrase phrase;
            phrase.phraseUuid = "01890a5d-ac96-774b-bcce-b302099a810" + std::to_string(i);
            phrase.deckUuid = kDeckA;
            phrase.content = content;
            phrase.cue = "cue";
            phrase.createdAt = kStart + i;
            phrase.nextRepeatAt = kStart;
            phrase.postponeRepeatTill = kStart;
            database().phraseDao().createPhrase(phrase);
            ++i;
        }
    }

    app::SearchUseCases& search() { return m_search; }

    // The search run to its end on a loop of its own.
    app::SearchPhrasesOutput runSearch(const app::SearchPhrasesInput& input,
                                       std::optional<db::SearchDeadline> deadline = std::nullopt) {
        // The deadline is moved into the search. The loop runs the search to completion and either
        // returns its result or lets its exception out to the caller.
        return m_loop.run(m_search.search(input, std::move(deadline)));
    }

    std::vector<std::string> contents(const app::SearchPhrasesOutput& output) {
        std::vector<std::string> texts;
        for (const db::Phrase& phrase : output.phrases) {
            texts.push_back(phrase.content);
        }
        return texts;
    }

private:
    app::SearchUseCases m_search;
    TestLoop m_loop;
};

struct ModeCase {
    const char* name;
    db::SearchMode mode;
    const char* query;
    std::vector<std::string> expected;
    friend void PrintTo(const ModeCase& row, std::ostream* os) { *os << row.name; }
};

class SearchModeTest : public SearchUseCasesTest, public testing::WithParamInterface<ModeCase> {};

// Every mode searches content only and sorts by creation ascending, so expected lists follow the
// seeded order. totalCount must equal the number of phrases returned.
TEST_P(SearchModeTest, NormalisesTheQueryAndUsesTheModesSearch) {
    db::SearchOptions options;
    options.mode = GetParam().mode;
    options.field = db::SearchField::content;
    options.sortField = db::SearchSortField::created;
    options.sortDirection = db::SearchSortDirection::asc;
    const app::SearchPhrasesOutput output =
        runSearch(app::SearchPhrasesInput{kDeckA, GetParam().query, options, 0, true});
    EXPECT_EQ(contents(output), GetParam().expected);
    EXPECT_EQ(output.totalCount, static_cast<std::int64_t>(GetParam().expected.size()));
}

// Each query has its blanks trimmed and inner runs, tabs included, collapsed to one space. Exact
// then matches only the whole content foo bar, not foo. Substr looks for "oo b". Fuzzy "f r"
// misses foo, which has no r.
INSTANTIATE_TEST_SUITE_P(
    Modes, SearchModeTest,
    testing::Values(
        // Unnormalised, the pattern would need the leading blanks.
        ModeCase{"Regex", db::SearchMode::regex, "  foo   bar ", {"foo bar", "xfoo bary"}},
        ModeCase{"Exact", db::SearchMode::exact, " foo \t bar", {"foo bar"}},
        ModeCase{"Substr", db::SearchMode::substr, "oo  b", {"foo bar", "xfoo bary"}},
        ModeCase{"Fuzzy", db::SearchMode::fuzzy, "f  r", {"foo bar", "xfoo bary"}}),
    [](const testing::TestParamInfo<ModeCase>& row) { return row.param.name; });

TEST_F(SearchUseCasesTest, SearchStopsAtAnExpiredDeadline) {
    // Enough rows that the statement reaches the deadline's first look.
    std::vector<db::Phrase> rows;
    for (int i = 0; i < 300; ++i) {
        db::Phrase phrase;
        phrase.phraseUuid = "01890a5d-ac96-774b-bcce-b30209" + std::to_string(100000 + i);
        phrase.deckUuid = kDeckA;
        phrase.content = "filler " + std::to_string(i);
        phrase.cue = "cue";
        phrase.createdAt = kStart + 10 + i;
        rows.push_back(phrase);
    }
    database().phraseDao().bulkCreatePhrases(rows);
    db::SearchOptions options;
    options.mode = db::SearchMode::regex;
    db::SearchDeadline deadline;
    // The deadline lies one microsecond before kStart, where the fixture clock starts, so it has
    // already passed at the first check. The search must then raise the stored failure, whose type
    // the test checks.
    deadline.at = kStart - 1;
    deadline.failure = std::make_exception_ptr(core::TimeoutException(1000, "budget"));
    EXPECT_THROW(runSearch(app::SearchPhrasesInput{kDeckA, "foo", options, 0, false}, deadline),
                 core::TimeoutException);
}

// Search options round-trip whole. Stored text that has only a mode and lacks the other fields
// reads as no options, not as a partly filled set.
TEST_F(SearchUseCasesTest, OptionsRoundTripAndUnreadableTextReadsAsNone) {
    EXPECT_FALSE(search().loadOptions().options);
    db::SearchOptions options;
    options.mode = db::SearchMode::exact;
    options.caseSensitive = true;
    search().saveOptions({options});
    EXPECT_EQ(search().loadOptions().options, options);
    store(SettingKey::searchOptions, R"({"mode":"exact"})");
    EXPECT_FALSE(search().loadOptions().options);

    // Repeat options share the database but use their own row, stored as compact JSON. Truncated
    // text reads as none.
    app::RepeatUseCases repeat(database());
    EXPECT_FALSE(repeat.loadOptions().options);
    repeat.saveOptions({db::RepeatOptions{true}});
    EXPECT_EQ(stored(SettingKey::repeatOptions), R"({"showInput":true})");
    EXPECT_EQ(repeat.loadOptions().options, db::RepeatOptions{true});
    store(SettingKey::repeatOptions, "{");
    EXPECT_FALSE(repeat.loadOptions().options);
}

}  // namespace
}  // namespace mivor::test
