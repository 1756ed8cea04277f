/*
 * Tests DeckDao against a real database file. Text normalisation is checked over Unicode blanks;
 * creation normalises the name and source language but stores the target-language JSON as given.
 * Update keeps the stored creation and deletion times, and an update of an unknown deck raises a
 * StateError. A server upsert stores every field exactly as received. Soft deletion stamps the
 * fake clock's time and hides the deck from the live reads.
 */
#include "database/deck_dao.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::Deck;

struct NormalizeCase {
    const char* name;
    const char* text;
    const char* expected;
    // gtest prints a failing parameter with this, showing the case name instead of the raw bytes
    // of the texts.
    friend void PrintTo(const NormalizeCase& row, std::ostream* os) { *os << row.name; }
};

class NormalizeTextTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTextTest, TrimsAndCollapses) {
    EXPECT_EQ(db::DeckDao::normalizeText(GetParam().text), GetParam().expected);
}

// Each case name doubles as the test name, so names must be unique and valid identifiers. The
// U+0085 cases show it is trimmed at the ends but neither collapsed nor treated as a blank beside
// spaces inside.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeTextTest,
    testing::Values(NormalizeCase{"NoBreakTabLineFeedIdeographic", "\u00a0two\t\nwords\u3000",
                                  "two words"},
                    NormalizeCase{"WhiteSpaceOnly", " \t\u2028\ufeff ", ""},
                    NormalizeCase{"Empty", "", ""},
                    NormalizeCase{"NextLineKeptInside", "a\u0085b", "a\u0085b"},
                    NormalizeCase{"NextLineTrimmedAtEnds", "\u0085 a b \u0085", "a b"},
                    NormalizeCase{"NextLineBesideBlanksInside", "a \u0085 b", "a \u0085 b"}),
    [](const testing::TestParamInfo<NormalizeCase>& row) { return std::string(row.param.name); });

class DeckDaoTest : public DatabaseFileTest {
protected:
    db::DeckDao& decks() { return database().deckDao(); }

    Deck deck(const std::string& uuid) {
        return Deck{uuid, "Deck", "eng", R"(["eng"])", 1000, 1, std::nullopt, std::nullopt};
    }

    // Reads deleted rows too; when the deck is absent, a failure is recorded and a default Deck is
    // returned, so the comparison fails instead of crashing.
    Deck stored(const std::string& uuid) {
        const auto found = decks().getDeckByUuidIncludingDeleted(uuid);
        EXPECT_TRUE(found.has_value());
        return found.value_or(Deck{});
    }
};

TEST_F(DeckDaoTest, CreateNormalisesNameAndLanguageOnly) {
    Deck given = deck(kDeckA);
    given.name = "  My\t\tdeck ";
    given.sourceLanguage = " eng\n";
    given.targetLanguages = R"([ "fra" ,"deu"])";
    decks().createDeck(given);

    Deck expected = given;
    expected.name = "My deck";
    expected.sourceLanguage = "eng";
    EXPECT_EQ(stored(kDeckA), expected);
    // A second create with the same UUID is rejected by the database itself, surfacing as
    // SqliteException.
    EXPECT_THROW(decks().createDeck(given), db::SqliteException);
}

TEST_F(DeckDaoTest, UpdateOfADeletedDeckKeepsDeletionAndCreationTimes) {
    Deck given = deck(kDeckA);
    given.deletedAt = 5000;
    decks().createDeck(given);

    Deck changed = given;
    changed.name = " renamed ";
    changed.sourceLanguage = "fra";
    changed.targetLanguages = R"(["eng","deu"])";
    changed.createdAt = 1;
    changed.deletedAt = std::nullopt;
    changed.updatedAt = 7000;
    changed.version = 3;
    // The argument asks for creation time 1 and no deletion time; the stored 1000 and 5000 must
    // survive, while name, language, targets, update time and version are taken.
    decks().updateDeck(changed);

    Deck expected = changed;
    expected.name = "renamed";
    expected.createdAt = 1000;
    expected.deletedAt = 5000;
    EXPECT_EQ(stored(kDeckA), expected);
}

TEST_F(DeckDaoTest, UpdateOfAnUnknownDeckIsABadState) {
    try {
        decks().updateDeck(deck(kDeckB));
        FAIL();
    } catch (const core::StateError& error) {
        // The exact message text is part of the contract, including the UUID.
        EXPECT_EQ(std::string(error.what()),
                  std::string("Bad state: Deck with UUID ") + kDeckB + " does not exist");
    }
}

TEST_F(DeckDaoTest, SecondUpsertOverwritesEveryColumnButTheUuidAsReceived) {
    decks().upsertFromServer(deck(kDeckA));
    // Update and deletion time apart, so a swapped parameter shows.
    const Deck second{kDeckA, "  raw  name ", " fra ", R"(["deu"])", 2000, 6, 3000, 4000};
    // Blanks in name and language stay, proving the server path skips normalisation; the count of
    // 1 proves a replace, not a second row.
    decks().upsertFromServer(second);
    EXPECT_EQ(stored(kDeckA), second);
    EXPECT_EQ(count("decks"), 1);
}

TEST_F(DeckDaoTest, SoftDeletionAndTheLiveReads) {
    decks().createDeck(deck(kDeckA));
    decks().createDeck(deck(kDeckB));
    decks().softDeleteDeck(kDeckB);
    EXPECT_EQ(stored(kDeckB).deletedAt, clock().now());

    clock().advance(10);
    // Deleting an already deleted deck moves its deletion time to the new now, 10 later.
    decks().softDeleteDeck(kDeckB);
    EXPECT_EQ(stored(kDeckB).deletedAt, clock().now());
    // An unknown UUID is a no-op: any exception here would fail the test.
    decks().softDeleteDeck("01890a5d-0000-7000-8000-ffffffffffff");

    const std::vector<Deck> live = decks().getAllDecks();
    ASSERT_EQ(live.size(), 1U);
    EXPECT_EQ(live[0].deckUuid, kDeckA);
    EXPECT_FALSE(decks().getDeckByUuid(kDeckB).has_value());
    EXPECT_TRUE(decks().getDeckByUuid(kDeckA).has_value());
}

}  // namespace
}  // namespace mivor::test
