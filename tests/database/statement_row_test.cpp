// Rows read in place, as the statement stands on them, against the same rows
// collected into values: every column of a phrase comes back as it was
// written through each read path, and a bad value fails with the same text.

#include "database/statement_row.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/phrase_dao.h"
#include "database/typed_rows.h"
#include "database_test_support.h"
#include "support/failure_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using db::ColumnIndex;
using db::Phrase;
using db::SqlValue;

// The answers blob of `count` answers (two bytes each), every byte value used.
db::Bytes history(std::size_t count) {
    // Byte i is (i * 7 + 3) mod 256. Because 7 is odd, any 256 consecutive i give 256 different
    // bytes, so a history of 128 or more answers covers every value: i = 0 gives 3, i = 36 gives
    // 255, and i = 37 gives 262 - 256 = 6.
    db::Bytes answers(2 * count);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        answers[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return answers;
}

// Fixed UUIDs and times 10, 20 and 30, with every optional field left unset, so the base case
// stores NULL in those columns.
Phrase phraseRow(std::string content, std::string cue) {
    Phrase phrase;
    phrase.phraseUuid = kPhraseA;
    phrase.deckUuid = kDeckA;
    phrase.content = std::move(content);
    phrase.cue = std::move(cue);
    phrase.nextRepeatAt = 10;
    phrase.postponeRepeatTill = 20;
    phrase.createdAt = 30;
    return phrase;
}

// make builds the phrase when the test runs, so each test gets a fresh value.
struct PhraseCase {
    const char* name;
    std::function<Phrase()> make;
};

// Prints only the case name, so gtest never tries to print the std::function.
void PrintTo(const PhraseCase& row, std::ostream* out) {
    *out << row.name;
}

class PhraseRowReadTest : public DatabaseFileTest, public testing::WithParamInterface<PhraseCase> {
protected:
    // The phrase as stored, written column by column without the DAO's
    // normalisation, so the value read back must be exactly this one.
    Phrase store() {
        // The deck row must exist: the joined read below reaches the phrase only through its deck.
        insertDeck(kDeckA);
        const Phrase phrase = GetParam().make();
        // The row is written straight from the companion, so the read-back value must equal the
        // phrase exactly.
        db::insertRow(connection(), phrase.toCompanion());
        return phrase;
    }
};

// Five read paths: selectPhrases, selectFirstPhrase, readPhrase over a collected ResultRow, and
// the DAO by one UUID and by a set of UUIDs.
TEST_P(PhraseRowReadTest, EveryColumnReadsBackThroughEveryPath) {
    const Phrase stored = store();
    const std::string sql = "SELECT * FROM phrases WHERE phrase_uuid = ?";
    // Bound as SqlValue::uuid, the same form in which UUID columns are read back, as 16-byte BLOBs
    // according to the failure cases below.
    const db::SqlParams params{SqlValue::uuid(kPhraseA)};

    EXPECT_EQ(db::selectPhrases(connection(), sql, params), std::vector<Phrase>{stored});
    EXPECT_EQ(db::selectFirstPhrase(connection(), sql, params), stored);
    EXPECT_EQ(db::readPhrase(connection().select(sql, params).at(0)), stored)
        << "the values collected into a ResultRow";
    EXPECT_EQ(database().phraseDao().getPhraseByUuidIncludingDeleted(kPhraseA), stored);
    // The result is keyed by UUID, so a single match gives a map of size one.
    const auto byUuid = database().phraseDao().getPhrasesByUuidsIncludingDeleted({kPhraseA});
    ASSERT_EQ(byUuid.size(), 1U);
    EXPECT_EQ(byUuid.begin()->second, stored);

    // A joined read finds the phrase's columns under their prefix.
    const std::string joined =
        "SELECT d.name AS \"d.name\", p.phrase_uuid AS \"p.phrase_uuid\", p.deck_uuid AS "
        "\"p.deck_uuid\", p.content AS \"p.content\", p.cue AS \"p.cue\", p.content_mime_type "
        "AS \"p.content_mime_type\", p.cue_mime_type AS \"p.cue_mime_type\", p.answers AS "
        "\"p.answers\", p.last_answered_at AS \"p.last_answered_at\", p.next_repeat_at AS "
        "\"p.next_repeat_at\", p.postpone_repeat_till AS \"p.postpone_repeat_till\", "
        "p.created_at AS \"p.created_at\", p.deleted_at AS \"p.deleted_at\", p.updated_at AS "
        "\"p.updated_at\", p.version AS \"p.version\" FROM phrases p JOIN decks d ON "
        "d.deck_uuid = p.deck_uuid";
    // The deck name comes first, so the phrase's columns do not start at index 0 and must be found
    // by their "p." names rather than by position.
    std::vector<Phrase> inPlace;
    connection().forEachRow(joined, {}, [&](const db::StatementRow& row) {
        // PhraseColumns resolves the prefixed column indices from the row, and read then pulls
        // each value from the row while the statement still stands on it.
        inPlace.push_back(db::PhraseColumns(row, "p").read(row));
    });
    EXPECT_EQ(inPlace, std::vector<Phrase>{stored});
    // The same prefix lookup, made on a collected ResultRow.
    EXPECT_EQ(db::readPhrase(connection().select(joined).at(0), "p"), stored);
}

// The cases cover never-answered and empty texts, texts far larger than a page, embedded NUL and
// non-ASCII bytes, every optional set, and 64-bit extremes.
INSTANTIATE_TEST_SUITE_P(
    Database, PhraseRowReadTest,
    testing::Values(
        PhraseCase{"NeverAnsweredWithoutOptionals", [] { return phraseRow("hola", "hello"); }},
        PhraseCase{"BothTextsEmpty", [] { return phraseRow("", ""); }},
        PhraseCase{"LongTextsOnOverflowPages",
                   [] {
                       // "слово " is 11 UTF-8 bytes, so the content is 220,000 bytes and the cue
                       // is 70,000 bytes, both spread over overflow pages.
                       std::string content;
                       for (int i = 0; i < 20'000; ++i) {
                           content += "слово ";
                       }
                       return phraseRow(content, std::string(70'000, 'q'));
                   }},
        PhraseCase{"NonAsciiAndInnerNul",
                   [] {
                       // The explicit length of 22 keeps the embedded NUL and the "b" after it;
                       // constructing from the literal alone would stop at the NUL.
                       return phraseRow(std::string("日本語 e\xcc\x81 🦊 a\0b", 22),
                                        "Ёжик в тумане");
                   }},
        PhraseCase{"LargeHistoryEveryOptionalSet",
                   [] {
                       Phrase phrase = phraseRow("content", "cue");
                       // 40,000 answers make an 80,000-byte blob.
                       phrase.answers = history(40'000);
                       phrase.lastAnsweredAt = 1'700'000'000'123'456;
                       phrase.deletedAt = 1'700'000'000'999'999;
                       phrase.updatedAt = 1;
                       phrase.version = 12;
                       return phrase;
                   }},
        PhraseCase{"ExtremeTimes",
                   [] {
                       Phrase phrase = phraseRow("x", "y");
                       phrase.answers = history(1);
                       // The minimum and maximum 64-bit values show that no time or version column
                       // is narrowed or clamped on the way through; -1 checks a negative
                       // updatedAt.
                       phrase.lastAnsweredAt = std::numeric_limits<std::int64_t>::min();
                       phrase.nextRepeatAt = std::numeric_limits<std::int64_t>::max();
                       phrase.postponeRepeatTill = std::numeric_limits<std::int64_t>::min();
                       phrase.createdAt = 0;
                       phrase.updatedAt = -1;
                       phrase.version = std::numeric_limits<std::int64_t>::max();
                       return phrase;
                   }}),
    [](const testing::TestParamInfo<PhraseCase>& row) { return std::string(row.param.name); });

// Generated phrases of every shape, read in place and collected: the same rows.
class GeneratedPhrasesTest : public DatabaseFileTest {
protected:
    // The cut-off for "answered since" in the queries below; the seeded times fall up to 1,000,000
    // either side of it.
    static constexpr core::UtcMicros kMidnight = 1'700'000'000'000'000;

    // `count` phrases over two decks from a fixed seed: texts of 0 to 3 000
    // bytes (Latin, Cyrillic, emoji), histories of 0 to 3 000 answers, every
    // optional NULL or set, a tenth deleted, a third answered since midnight.
    std::vector<Phrase> seedPhrases(int count) {
        insertDeck(kDeckA);
        insertDeck(kDeckB);
        // A fixed seed gives the same phrases on every run; the check that each deck has more than
        // five answered phrases relies on it.
        std::mt19937 random(53);
        // chance(p) is true with probability p percent, drawing one number from 0 to 99.
        const auto chance = [&](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        const auto number = [&](int from, int to) {
            return std::uniform_int_distribution<int>(from, to)(random);
        };
        const std::vector<std::string> pieces = {"a", "слово ", "🦊", " ", "e\xcc\x81", "日本"};
        const auto text = [&] {
            std::string made;
            // The loop stops at the first piece that reaches the length, so a text can run past it
            // by less than the longest piece, which is 11 bytes.
            const int length = chance(10) ? 0 : number(1, 3'000);
            while (static_cast<int>(made.size()) < length) {
                made += pieces[static_cast<std::size_t>(number(0, 5))];
            }
            return made;
        };
        std::vector<Phrase> phrases;
        for (int n = 1; n <= count; ++n) {
            Phrase phrase;
            // n fills the last 12 hex digits, so every phrase gets its own UUID.
            phrase.phraseUuid = fmt::format("01890a5d-0000-7000-8000-{:012x}", n);
            phrase.deckUuid = chance(80) ? kDeckA : kDeckB;
            phrase.content = text();
            phrase.cue = text();
            // Four in five phrases get a history; the rest leave both answers and lastAnsweredAt
            // as NULL.
            if (!chance(20)) {
                phrase.answers = history(static_cast<std::size_t>(number(1, 3'000)));
                // About a third of the answered phrases fall within 1,000,000 after midnight, and
                // the rest fall before it.
                phrase.lastAnsweredAt =
                    kMidnight + (chance(33) ? number(0, 1'000'000) : -number(1, 1'000'000));
            }
            phrase.nextRepeatAt = kMidnight + number(-1'000'000, 1'000'000);
            phrase.postponeRepeatTill = kMidnight + number(-1'000'000, 1'000'000);
            // createdAt = n is unique and follows insertion, so ORDER BY created_at returns the
            // rows in the vector's order.
            phrase.createdAt = n;
            if (chance(10)) {
                phrase.deletedAt = kMidnight;
            }
            if (chance(50)) {
                phrase.updatedAt = number(0, 1'000);
            }
            phrase.version = number(1, 9);
            db::insertRow(connection(), phrase.toCompanion());
            phrases.push_back(std::move(phrase));
        }
        return phrases;
    }

    // The collected path: each row is copied into a ResultRow first and decoded afterwards.
    std::vector<Phrase> collected(const std::string& sql, const db::SqlParams& params) {
        std::vector<Phrase> phrases;
        for (const db::ResultRow& row : connection().select(sql, params)) {
            phrases.push_back(db::readPhrase(row));
        }
        return phrases;
    }
};

TEST_F(GeneratedPhrasesTest, InPlaceReadsMatchCollectedRows) {
    const std::vector<Phrase> stored = seedPhrases(400);
    EXPECT_EQ(db::selectPhrases(connection(), "SELECT * FROM phrases ORDER BY created_at", {}),
              stored);
    EXPECT_EQ(collected("SELECT * FROM phrases ORDER BY created_at", {}), stored);

    db::PhraseDao& dao = database().phraseDao();
    for (const char* deck : {kDeckA, kDeckB}) {
        SCOPED_TRACE(deck);
        // The same deck and cut-off that the DAO query is given.
        const db::SqlParams params{SqlValue::uuid(deck), kMidnight};
        const std::vector<Phrase> answered = dao.getPhrasesAnsweredSince(deck, kMidnight);
        // Raw SQL restating the DAO's filter: only non-deleted phrases of the deck whose
        // last_answered_at is at or after midnight.
        EXPECT_EQ(answered, collected("SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at "
                                      "IS NULL AND last_answered_at >= ?",
                                      params));
        EXPECT_GT(answered.size(), 5U) << "the seed answers some of each deck's phrases today";
        std::vector<db::AnswerHistoryOfPhrase> histories;
        for (const Phrase& phrase : answered) {
            // value() cannot throw here: the filter's comparison excludes a NULL last_answered_at.
            histories.push_back({phrase.answers, phrase.lastAnsweredAt.value()});
        }
        // Both in no defined order.
        auto narrow = dao.getAnswerHistoriesSince(deck, kMidnight);
        // Sorting both lists by time and then by bytes makes the comparison independent of row
        // order.
        const auto byTimeAndHistory = [](const db::AnswerHistoryOfPhrase& a,
                                         const db::AnswerHistoryOfPhrase& b) {
            return std::tie(a.lastAnsweredAt, a.answers) < std::tie(b.lastAnsweredAt, b.answers);
        };
        std::sort(histories.begin(), histories.end(), byTimeAndHistory);
        std::sort(narrow.begin(), narrow.end(), byTimeAndHistory);
        EXPECT_EQ(narrow, histories);
    }
}

// --- Failures: the same text whether the row is read in place or collected ---

enum class Read { integer, optionalInteger, text, blob, uuid, missingColumn };

// sql is a one-row query whose column "v" holds the bad value; failure is the exact text expected
// from both row types.
struct FailureCase {
    const char* name;
    const char* sql;
    Read read;
    const char* failure;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

// Reads column "v" (or the absent column "w") of `row` the way `read` says.
template <typename Row>
void readColumn(const Row& row, Read read) {
    // Each case resolves "v" by name and calls one typed accessor on it; missingColumn only looks
    // up a name that the query lacks.
    switch (read) {
        case Read::integer:
            row.integer(row.index("v"));
            break;
        case Read::optionalInteger:
            row.optionalInteger(row.index("v"));
            break;
        case Read::text:
            row.text(row.index("v"));
            break;
        case Read::blob:
            row.blob(row.index("v"));
            break;
        case Read::uuid:
            row.uuid(row.index("v"));
            break;
        case Read::missingColumn:
            row.index("w");
            break;
    }
}

class RowReadFailureTest : public DatabaseFileTest,
                           public testing::WithParamInterface<FailureCase> {};

// failureText runs the lambda and gives the text of what it throws; the collected row and the
// in-place row must yield the same text.
TEST_P(RowReadFailureTest, SameTextInPlaceAndCollected) {
    const FailureCase& row = GetParam();
    const db::ResultRow collected = connection().select(row.sql).at(0);
    EXPECT_EQ(failureText([&] { readColumn(collected, row.read); }), row.failure);
    EXPECT_EQ(failureText([&] {
                  connection().forEachRow(row.sql, {}, [&](const db::StatementRow& inPlace) {
                      readColumn(inPlace, row.read);
                  });
              }),
              row.failure);
}

// StateError texts begin with "Bad state:" and ArgumentError texts with "Invalid argument(s):". A
// UUID stored as TEXT fails the storage-class check before any length check, and X'' is a
// zero-byte BLOB that fails on length, not as NULL.
INSTANTIATE_TEST_SUITE_P(
    Database, RowReadFailureTest,
    testing::Values(FailureCase{"NullInteger", "SELECT NULL AS v", Read::integer,
                                "Bad state: Unexpected NULL in column v"},
                    FailureCase{"NullText", "SELECT NULL AS v", Read::text,
                                "Bad state: Unexpected NULL in column v"},
                    FailureCase{"NullBlob", "SELECT NULL AS v", Read::blob,
                                "Bad state: Unexpected NULL in column v"},
                    // SQLite would convert each of these without a word.
                    FailureCase{"TextAsInteger", "SELECT '12' AS v", Read::integer,
                                "Bad state: Column v holds TEXT, not INTEGER"},
                    FailureCase{"RealAsOptionalInteger", "SELECT 1.5 AS v", Read::optionalInteger,
                                "Bad state: Column v holds REAL, not INTEGER"},
                    FailureCase{"IntegerAsText", "SELECT 7 AS v", Read::text,
                                "Bad state: Column v holds INTEGER, not TEXT"},
                    FailureCase{"BlobAsText", "SELECT X'00' AS v", Read::text,
                                "Bad state: Column v holds BLOB, not TEXT"},
                    FailureCase{"TextAsBlob", "SELECT 'x' AS v", Read::blob,
                                "Bad state: Column v holds TEXT, not BLOB"},
                    FailureCase{"TextAsUuid", "SELECT '01890a5d-ac96-774b-bcce-b302099a8057' AS v",
                                Read::uuid, "Bad state: Column v holds TEXT, not BLOB"},
                    FailureCase{"ShortUuid", "SELECT X'0102' AS v", Read::uuid,
                                "Invalid argument(s): UUID must be exactly 16 bytes"},
                    FailureCase{"EmptyUuid", "SELECT X'' AS v", Read::uuid,
                                "Invalid argument(s): UUID must be exactly 16 bytes"},
                    FailureCase{"MissingColumn", "SELECT 1 AS v", Read::missingColumn,
                                "Bad state: No column named w in the result"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

class StatementRowTest : public DatabaseFileTest {};

// Each of the six storage classes survives as itself; in particular an empty blob stays an empty
// blob and does not become NULL.
TEST_F(StatementRowTest, ValuesKeepTheirStorageClass) {
    const std::string sql = "SELECT NULL, 5, 0.5, 'tekst', X'', X'0a0b'";
    std::vector<SqlValue> inPlace;
    connection().forEachRow(sql, {}, [&](const db::StatementRow& row) {
        // size() counts the result's columns, six here.
        for (int i = 0; i < row.size(); ++i) {
            inPlace.push_back(row.value(ColumnIndex{i}));
        }
    });
    EXPECT_EQ(inPlace, (std::vector<SqlValue>{SqlValue(), 5, 0.5, "tekst", db::Bytes{},
                                              db::Bytes{0x0a, 0x0b}}));
    const db::ResultRow collected = connection().select(sql).at(0);
    for (std::size_t i = 0; i < inPlace.size(); ++i) {
        EXPECT_EQ(collected.at(i), inPlace[i]) << i;
    }
}

TEST_F(StatementRowTest, AFailingHandlerStopsTheStatementAndTheNextRunStartsOver) {
    connection().execute("CREATE TABLE numbers (n INTEGER)");
    connection().execute("INSERT INTO numbers VALUES (1), (2), (3), (4), (5)");
    const std::string numbers = "SELECT n FROM numbers ORDER BY n";
    std::vector<std::int64_t> seen;
    EXPECT_THROW(connection().forEachRow(numbers, {},
                                         [&](const db::StatementRow& row) {
                                             seen.push_back(row.integer(ColumnIndex{0}));
                                             if (seen.size() == 2) {
                                                 // Throws on the second row, so rows 3 to 5 are never
                                                 // handed over.
                                                 throw core::StateError("stop");
                                             }
                                         }),
                 core::StateError);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));
    // The statement was reset when the handler failed: the same text runs
    // again from its first row, and nothing keeps the file locked.
    seen.clear();
    // The same SQL text starts again from its first row rather than resuming at row 3.
    connection().forEachRow(numbers, {}, [&](const db::StatementRow& row) {
        seen.push_back(row.integer(ColumnIndex{0}));
    });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // The failed run leaves no transaction open, and the DELETE returning 5 changed rows shows the
    // table can still be written.
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(connection().execute("DELETE FROM numbers"), 5);
}

// With no matching rows, selectPhrases gives an empty vector and selectFirstPhrase gives nullopt;
// neither throws.
TEST_F(StatementRowTest, NoRowsGiveNoPhrases) {
    insertDeck(kDeckA);
    const std::string sql = "SELECT * FROM phrases WHERE deck_uuid = ?";
    EXPECT_TRUE(db::selectPhrases(connection(), sql, {SqlValue::uuid(kDeckA)}).empty());
    EXPECT_EQ(db::selectFirstPhrase(connection(), sql, {SqlValue::uuid(kDeckA)}), std::nullopt);
}

// The MIME code is changed with raw SQL after the phrase is inserted, so only the read meets the
// code 3.
TEST_F(StatementRowTest, AStoredMimeCodeOtherThanZeroFailsTheReadInPlace) {
    insertDeck(kDeckA);
    insertPhrase(kPhraseA, kDeckA);
    connection().execute("UPDATE phrases SET cue_mime_type = 3");
    try {
        database().phraseDao().getPhraseByUuid(kPhraseA);
        // Reached only if the read accepted the code.
        FAIL();
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Invalid MIME type code: 3");
    }
}

}  // namespace
}  // namespace mivor::test
